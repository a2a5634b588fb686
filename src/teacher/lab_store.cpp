/*
 * Carries out the teacher's edits of the question bank as callbacks run by BankFile::update().
 * Each edit of an existing test first finds it again with find_lab(), and a question with
 * find_question(), because the bank handed to the callback may differ from what the page showed.
 * Both lookups throw before anything is altered, so the exception leaves the callback with the
 * bank unchanged. The callbacks also record the positions found, which are returned together with
 * the new bank for the pages to select.
 */
#include "teacher/lab_store.h"

#include "storage/control_characters.h"
#include "storage/error.h"

#include <QString>

#include <algorithm>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

QString text_of(const std::string& text) { return QString::fromStdString(text); }

// The position of the one element of `items` that `matches`, or nullopt when
// there is none or more than one.
template <class Items, class Matches> std::optional<int> only_one(const Items& items, Matches matches)
{
    std::optional<int> found;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!matches(items[i]))
            continue;
        // A second match makes the answer ambiguous, so the search stops with nullopt instead of
        // picking the first.
        if (found)
            return std::nullopt;
        found = static_cast<int>(i);
    }
    return found;
}

const char* const RELOADED = "Список показан заново, как он теперь записан в банке.";

} // namespace

// The shown position wins if the name there still matches, which keeps tests of equal name usable.
// Otherwise a unique name decides: for {1, "B"} and a bank now holding X, A, B, position 1 is A
// and the result is 2. With X, A, B, B the call throws.
int find_lab(const Bank& bank, const ShownLab& shown)
{
    auto same = [&](const Lab& lab) { return lab.name == shown.name; };
    // The sign is tested before the cast, since -1, the default index, would turn into a huge
    // unsigned number.
    if (shown.index >= 0 && static_cast<std::size_t>(shown.index) < bank.size()
        && same(bank[static_cast<std::size_t>(shown.index)]))
        return shown.index;
    if (const auto moved = only_one(bank, same))
        return *moved;
    // only_one() gives nullopt both for no match and for several; this tells them apart for the
    // message.
    const bool gone = std::none_of(bank.begin(), bank.end(), same);
    throw AppError("test \"" + shown.name + "\" at position " + std::to_string(shown.index)
            + (gone ? " is gone from the bank" : " moved and cannot be told from another of that name"),
        (gone ? u"Теста «%1» больше нет в банке вопросов: его удалили в другой копии программы. "_s
              : u"Тест «%1» сдвинулся в банке вопросов, и в нём несколько тестов с этим названием: "
                u"изменение не сохранено, чтобы не попасть не в тот тест. "_s)
                .arg(text_of(shown.name))
            + QString::fromUtf8(RELOADED));
}

// Works as find_lab() does, comparing the question text alone: changed answers do not stop a
// question from being found.
int find_question(const Lab& lab, const ShownQuestion& shown)
{
    const auto& questions = lab.questions;
    auto same = [&](const Question& question) { return question.question == shown.text; };
    if (shown.index >= 0 && static_cast<std::size_t>(shown.index) < questions.size()
        && same(questions[static_cast<std::size_t>(shown.index)]))
        return shown.index;
    if (const auto moved = only_one(questions, same))
        return *moved;
    const bool gone = std::none_of(questions.begin(), questions.end(), same);
    // The log text counts questions from 1, while the index counts from 0.
    throw AppError("question " + std::to_string(shown.index + 1) + " of test \"" + lab.name
            + (gone ? "\" is gone" : "\" moved and cannot be told from another with that text"),
        (gone ? u"Вопроса «%1» больше нет в тесте «%2»: его изменили или удалили в другой копии программы. "_s
              : u"Вопрос «%1» сдвинулся в тесте «%2», и в тесте несколько вопросов с таким текстом: "
                u"изменение не сохранено, чтобы не попасть не в тот вопрос. "_s)
                .arg(text_of(shown.text.substr(0, 200)), text_of(lab.name))
            + QString::fromUtf8(RELOADED));
}

Edited add_lab(const BankFile& file, const std::string& name)
{
    Edited edited;
    edited.bank = file.update([&](Bank& bank) {
        bank.push_back(Lab { without_control_characters(name), {} });
        // Taken after the push, so it is the new test's own position: 0 in a bank that was empty.
        edited.lab = static_cast<int>(bank.size()) - 1;
    });
    return edited;
}

std::shared_ptr<const Bank> delete_lab(const BankFile& file, const ShownLab& shown)
{
    // find_lab() throws before erase() is entered, so a test that cannot be found removes nothing.
    return file.update([&](Bank& bank) { bank.erase(bank.begin() + find_lab(bank, shown)); });
}

Edited put_question(
    const BankFile& file, const ShownLab& lab, const std::optional<ShownQuestion>& replaced, Question question)
{
    // Cleaned before the update, so the stored text may differ from the typed one, and later
    // lookups must use the text from the returned bank.
    question.question = without_control_characters(question.question);
    for (std::string& option : question.answers)
        option = without_control_characters(option);
    Edited edited;
    edited.bank = file.update([&](Bank& bank) {
        edited.lab = find_lab(bank, lab);
        auto& questions = bank[static_cast<std::size_t>(edited.lab)].questions;
        // The question is moved into the bank, so the callback can use it only once. In the
        // replacing branch a failed find_question() throws before the slot is overwritten.
        if (replaced)
            questions[static_cast<std::size_t>(find_question(bank[static_cast<std::size_t>(edited.lab)], *replaced))]
                = std::move(question);
        else
            questions.push_back(std::move(question));
    });
    return edited;
}

Edited delete_question(const BankFile& file, const ShownLab& lab, const ShownQuestion& shown)
{
    Edited edited;
    edited.bank = file.update([&](Bank& bank) {
        edited.lab = find_lab(bank, lab);
        Lab& test = bank[static_cast<std::size_t>(edited.lab)];
        test.questions.erase(test.questions.begin() + find_question(test, shown));
    });
    return edited;
}

Edited set_settings(const BankFile& file, const ShownLab& shown, const TestSettings& settings)
{
    Edited edited;
    edited.bank = file.update([&](Bank& bank) {
        edited.lab = find_lab(bank, shown);
        // Only the settings are assigned, so questions changed in the file since the page was
        // opened survive.
        bank[static_cast<std::size_t>(edited.lab)].settings = settings;
    });
    return edited;
}

// Names are not made unique: copying a copy adds the ending again, and copying one test twice
// gives two tests of equal name, which find_lab() then tells apart by position.
std::string copy_name(const std::string& name) { return name + " (копия)"; }

Edited duplicate_lab(const BankFile& file, const ShownLab& shown)
{
    Edited edited;
    edited.bank = file.update([&](Bank& bank) {
        const int at = find_lab(bank, shown);
        // A copy by value, because inserting into the bank shifts its elements and may invalidate
        // references to them.
        Lab copy = bank[static_cast<std::size_t>(at)];
        copy.name = copy_name(copy.name);
        edited.lab = at + 1;
        bank.insert(bank.begin() + edited.lab, std::move(copy));
    });
    return edited;
}

// The position is looked up first, then the neighbour: moving question 2 up swaps it with 1 and
// returns 1.
EditedQuestion move_question(const BankFile& file, const ShownLab& lab, const ShownQuestion& shown, Move move)
{
    EditedQuestion edited;
    edited.bank = file.update([&](Bank& bank) {
        edited.lab = find_lab(bank, lab);
        auto& questions = bank[static_cast<std::size_t>(edited.lab)].questions;
        const int from = find_question(bank[static_cast<std::size_t>(edited.lab)], shown);
        const int to = move == Move::Up ? from - 1 : from + 1;
        // Set before the edge check, so that a question that cannot move still returns where it
        // stands.
        edited.question = from;
        // Up from 0 gives -1, caught before the cast; down from the last gives the size, caught by
        // the second test. This return ends only the callback, and the update goes on.
        if (to < 0 || static_cast<std::size_t>(to) >= questions.size())
            return;
        std::swap(questions[static_cast<std::size_t>(from)], questions[static_cast<std::size_t>(to)]);
        edited.question = to;
    });
    return edited;
}

EditedQuestion duplicate_question(const BankFile& file, const ShownLab& lab, const ShownQuestion& shown)
{
    EditedQuestion edited;
    edited.bank = file.update([&](Bank& bank) {
        edited.lab = find_lab(bank, lab);
        Lab& test = bank[static_cast<std::size_t>(edited.lab)];
        const int at = find_question(test, shown);
        Question copy = test.questions[static_cast<std::size_t>(at)];
        // The copy of question 4 goes to 5, and those that stood from 5 on shift down by one.
        edited.question = at + 1;
        test.questions.insert(test.questions.begin() + edited.question, std::move(copy));
    });
    return edited;
}

Edited append_questions(const BankFile& file, const ShownLab& lab, std::vector<Question> questions)
{
    Edited edited;
    edited.bank = file.update([&](Bank& bank) {
        edited.lab = find_lab(bank, lab);
        auto& into = bank[static_cast<std::size_t>(edited.lab)].questions;
        // The test is found before this insertion, so a refusal adds none of the questions. An
        // empty list changes nothing.
        into.insert(into.end(), questions.begin(), questions.end());
    });
    return edited;
}

void store_or_show_file(const std::function<void()>& change, const std::function<void()>& show_file)
{
    try {
        change();
    } catch (...) {
        // Runs while the first error is still being handled; an exception from here would replace
        // it, and the teacher would be told the wrong cause.
        show_file();
        throw;
    }
}
