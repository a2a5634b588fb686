#pragma once

#include "storage/bank.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class Navigator;
class LabQuestions;
class QLabel;
class QLineEdit;
class QScrollArea;

// The form of one question of the open test: its text, the option rows, the
// number of the correct option (typed from 1, stored from 0), the points and the
// picture. LabQuestions prepares it (open_new, open_edit) and raises it; nothing
// reaches the test or the bank before "Сохранить", which stores the whole
// question in the test and returns to the question list. The form scrolls
// vertically, so that "Сохранить" can always be reached.
class QuestionEditor : public QWidget {
public:
    explicit QuestionEditor(Navigator* root);

    // Empties the form for a new question of `parent`'s test.
    void open_new(LabQuestions* parent);

    // Fills the form from `data`, question `i` of `parent`'s test. A stored
    // picture that cannot be decoded leaves the form without a preview (the
    // reason is logged), so that the teacher can replace it.
    void open_edit(LabQuestions* parent, int i, const Question& data);

    void clear();

    // Appends an option row holding `text`.
    void add_answer(const QString& text = {});

    // The command of "Картинка": a chosen file becomes the picture only when it
    // decodes as an image. Throws AppError (with a text for the user) when the
    // file cannot be read or is no picture; nothing changes then.
    void set_image();

    // The command of "Сохранить". Throws AppError, with a text for the teacher
    // naming the field, when "Правильный ответ" or "Баллы" does not read as a whole
    // number or a newly typed text is longer than MAX_TEXT_LENGTH (nothing changes
    // then), and when the change is refused or the bank cannot be read or written
    // (the lists behind the form show the bank as the file holds it, and the form
    // keeps its input).
    void save();

    // The command of "Просмотр": the question as typed, saved or not, shown as a
    // pupil will see it (QuestionPreview), its options shuffled if the test shuffles them.
    void preview();

    // The longest question or option text that the editor stores when typed. A
    // longer one is no question a pupil could read, and would only slow down the
    // pages that show it.
    static constexpr qsizetype MAX_TEXT_LENGTH = 100'000;

    Navigator* root;
    QLineEdit* q_entry;
    QWidget* answers_frame;
    std::vector<QLineEdit*> answers;
    QLineEdit* correct_entry;
    QLineEdit* points_entry;
    QLabel* img_label;
    QScrollArea* scroll;
    std::optional<SharedText> image_base64;
    LabQuestions* parent = nullptr; // the question list that opened the form
    std::optional<int> edit_index;
    // The question the form was opened on, as the question list showed it: what
    // "Сохранить" replaces, wherever another copy of the program has moved it.
    Question opened;

private:
    void remove_answer(QWidget* row, QLineEdit* entry);
    // Throws AppError naming `field` when `text` is too long to store.
    void check_length(const QString& text, const QString& field) const;
    // Shows the picture text scaled to fit 220 × 220; throws AppError when it does not decode.
    void show_preview(std::string_view picture);
};
