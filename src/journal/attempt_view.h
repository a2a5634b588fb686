#pragma once

#include "journal/attempt.h"

#include <QWidget>

class QLabel;
class QTableWidget;

// The results page's view of one attempt: who took which test, when and how
// it went, and each question with the pupil's answer and the right one, green
// where they agree and red where they do not.
class AttemptView : public QWidget {
    Q_OBJECT

public:
    explicit AttemptView(QWidget* parent);

    // Shows `attempt` with its answers.
    void show_attempt(const Attempt& attempt);

    QLabel* attempt_heading;
    QTableWidget* answers_table;
};
