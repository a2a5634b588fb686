#pragma once

#include "storage/bank.h"
#include "student/scoring.h"

#include <QWidget>

class Navigator;
class QScrollArea;
class QuestionView;

// One question as a pupil will see it in a run: the question editor prepares it
// (show_question) with the question as typed, saved or not, and raises it. It is
// drawn as a run of that one question by the student core and shown by the run
// page's own QuestionView, so options are shuffled as a run shuffles them.
// Nothing is scored or stored; «Закрыть» and the back button return to the
// editor, which keeps its input.
class QuestionPreview : public QWidget {
public:
    explicit QuestionPreview(Navigator* root);

    // Shows `question`; its options in a new random order when `shuffle`. A
    // picture that cannot be decoded is left out and said so below the text.
    void show_question(const Question& question, bool shuffle);

    Navigator* root;
    QuestionView* view;
    QScrollArea* scroll;
    // Draws the order of shuffled options; a test may seed it.
    DrawEngine engine;
};
