#pragma once

#include "storage/bank.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The teacher's changes of the bank. Each is made on the bank as the file holds
// it at that moment, with no other change between the reading and the writing:
// the test or question the page showed is looked up in it, changed, and the bank
// is written, so that two copies of the program on one bank never lose each
// other's changes.
//
// A page names what it showed by position and name (or text). Where that is no
// longer so, because another copy of the program added or removed something,
// the change goes to the test or question where it now is if it can be told
// apart (the only test with that name, the only question with that text);
// otherwise it is refused with AppError and a Russian text, and the file is left
// as it was. Every change returns the bank as written, for the pages to show.

// A test as a page showed it.
struct ShownLab {
    int index = -1;
    std::string name;
};

// A question of a test as a page showed it.
struct ShownQuestion {
    int index = -1;
    std::string text;
};

// The bank after a change, and where the test that was changed now stands.
struct Edited {
    std::shared_ptr<const Bank> bank;
    int lab = -1;
};

// Where the test `shown` now stands in `bank`; throws AppError when it is gone
// or cannot be told apart from another test of the same name.
int find_lab(const Bank& bank, const ShownLab& shown);

// Where the question `shown` now stands in `lab`; throws AppError likewise.
int find_question(const Lab& lab, const ShownQuestion& shown);

// A name or text typed or pasted into the editor is stored without the control
// characters no text of the bank holds (storage/control_characters.h).

// Appends a new test without questions, named `name` as typed.
Edited add_lab(const BankFile& file, const std::string& name);

// Removes the test `shown`, with all its questions.
std::shared_ptr<const Bank> delete_lab(const BankFile& file, const ShownLab& shown);

// Puts `question` into the test `lab`: in place of the question `replaced` when
// given, at the end of the test otherwise.
Edited put_question(
    const BankFile& file, const ShownLab& lab, const std::optional<ShownQuestion>& replaced, Question question);

// Removes the question `shown` from the test `lab`.
Edited delete_question(const BankFile& file, const ShownLab& lab, const ShownQuestion& shown);

// Gives the test `shown` the settings `settings`; its name and questions stay as
// the file holds them.
Edited set_settings(const BankFile& file, const ShownLab& shown, const TestSettings& settings);

// The name of a copy of the test named `name`.
std::string copy_name(const std::string& name);

// Puts a copy of the test `shown` (questions and settings) directly below it,
// named copy_name(); `lab` of the result is where the copy stands.
Edited duplicate_lab(const BankFile& file, const ShownLab& shown);

// The bank after a change of one question, and where the test and that question now stand.
struct EditedQuestion {
    std::shared_ptr<const Bank> bank;
    int lab = -1;
    int question = -1;
};

enum class Move { Up, Down };

// Swaps the question `shown` of the test `lab` with the one above or below it. The
// first question does not move up nor the last down: the bank is then written as read.
EditedQuestion move_question(const BankFile& file, const ShownLab& lab, const ShownQuestion& shown, Move move);

// Puts a copy of the question `shown` directly below it; `question` of the result
// is where the copy stands.
EditedQuestion duplicate_question(const BankFile& file, const ShownLab& lab, const ShownQuestion& shown);

// Appends `questions` to the end of the test `lab`, in their order, in one
// change: all of them are written or, when the change is refused or fails, none.
Edited append_questions(const BankFile& file, const ShownLab& lab, std::vector<Question> questions);

// Makes `change`, one of the changes above, for a page. When it throws (the
// change is refused, or the bank cannot be read or written), what the pages show
// may no longer be what the file holds: `show_file` shows the file as it is now,
// and the very error goes on to the handler's guard, which tells the teacher.
// `show_file` must not throw.
void store_or_show_file(const std::function<void()>& change, const std::function<void()>& show_file);
