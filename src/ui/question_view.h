#pragma once

#include "storage/bank.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class PageColumn;

// One question as a pupil sees it: the text wrapped at QUESTION_TEXT_WIDTH (a
// very long one in a text view of its own), the picture within
// QUESTION_PICTURE_BOUND, and one radio button per option in the order the run
// shows them. The run page asks with it and the teacher's «Просмотр» shows with
// it, so the preview is what the pupil will see. It only shows and holds the
// choice; the page around it passes the choice on. A page puts it in its column
// at full width: its own parts are centred as the page's are.
class QuestionView : public QWidget {
public:
    explicit QuestionView(QWidget* parent);

    // Shows `question` with no option chosen, the option at each place on screen
    // being the stored option `shown_order` gives for that place (AskedQuestion's
    // shown_order). A picture that cannot be decoded never blocks the question:
    // it is left out (or the missing-picture note shown in its place), and the
    // reason goes to the log. Throws std::out_of_range when `shown_order` names an
    // option the question does not have; nothing is shown then.
    void show_question(const Question& question, const std::vector<std::size_t>& shown_order);

    // The place on screen of the chosen option; none while none is chosen.
    std::optional<std::size_t> chosen() const;

    // The first option on screen, where the keyboard begins; nullptr without options.
    QAbstractButton* first_option() const;

    // Where Tab leads from the last option (the page's «Ответить»); the options are
    // made anew for each question, after the page's own buttons, so Tab would
    // otherwise pass such a button by. nullptr: wherever Qt's order leads.
    void set_after_options(QWidget* next) { after_options = next; }

    // What to say in place of a picture that cannot be decoded; empty (the
    // default): the question is shown without it, and without a word.
    void set_missing_picture_note(const QString& note) { missing_picture_note = note; }

    // The parts of the view, public for tests; each has an objectName equal to its name.
    QLabel* q;
    // The question's text when it is too long for the label q (q is then hidden).
    QPlainTextEdit* q_view;
    QLabel* img;
    QWidget* answers_frame;
    // The radio buttons of the question on screen ("option_<place>"), each with its
    // place on screen as id; checkedId() is -1 while no option is chosen.
    QButtonGroup* var;

private:
    QWidget* after_options = nullptr;
    QString missing_picture_note;
};

// The part of a run page below its head: the question and «Ответить» in a part
// that scrolls, so that the button stays within reach however tall the question.
struct QuestionArea {
    QScrollArea* scroll;
    QuestionView* view;
    QPushButton* answer_button;
};

// Adds a QuestionArea to the end of `page`'s column (`owner` is the page).
QuestionArea add_question_area(PageColumn& page, QWidget* owner);
