/*
 * Checks, without any window, how the settings form turns into stored settings and back. One table
 * feeds typed fields to check_settings(), which either returns the settings or throws an AppError
 * naming the field at fault. Another feeds raw text to read_field_text(), which tells a finished
 * number from one still being typed and from one that can't become valid. shown_count() links the
 * two sides: it gives the count the form displays for a stored one, and check_settings() has to
 * accept that count back.
 */
#include "teacher/settings_fields.h"

#include "storage/error.h"

#include <QString>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Starts from the default fields and applies one change, so a row of the table states only what
// differs and the remaining fields can't be the cause of a refusal.
SettingsFields fields(const std::function<void(SettingsFields&)>& change)
{
    SettingsFields f;
    change(f);
    return f;
}

TEST(SettingsFields, DefaultFieldsGiveTheDefaultSettings)
{
    // 25 questions leave room for the default count of 10; with fewer than 10 the same fields are
    // refused, as a row of the next test shows.
    EXPECT_TRUE(check_settings(SettingsFields {}, 25, TestSettings {}).is_default());
    // Values at the ends of their ranges, sent through fields_of() and back. Nothing may be lost
    // or altered on the way, even with only 3 questions.
    const TestSettings all { TestSettings::ALL_QUESTIONS, { 0, 1, 100 }, true, MOST_MINUTES,
        TestSettings::Review::Answers };
    EXPECT_EQ(check_settings(fields_of(all), 3, TestSettings {}), all);
}

// Each refused value names its field and nothing else; the limits themselves are taken.
TEST(SettingsFields, ValuesOutsideTheirFieldAreRefusedNamingIt)
{
    // A row that leaves out the last member gets -1 there. That can't be mistaken for an expected
    // count, as a typed -1 is itself refused.
    const struct {
        const char* name;
        SettingsFields typed;
        std::size_t questions;
        // The settings before the edit, which matter for the count. With 3 questions and a stored
        // 10 the form shows 3; a typed 3 therefore means "unchanged" and 10 is kept. A typed 2
        // differs from what was shown and is taken as 2, while 5 is more than the 3 questions and
        // is refused.
        TestSettings stored;
        const char* field; // nullptr: taken
        std::int64_t count = -1; // the count taken; -1: as typed
    } cases[] = {
        { "count at the number of questions", fields([](SettingsFields& f) { f.count = 12; }), 12, {}, nullptr },
        { "count past it", fields([](SettingsFields& f) { f.count = 13; }), 12, {}, "Вопросов в попытке" },
        { "count 0 is «все»", fields([](SettingsFields& f) { f.count = 0; }), 12, {}, nullptr },
        { "negative count", fields([](SettingsFields& f) { f.count = -1; }), 12, {}, "Вопросов в попытке" },
        // The default 10 of a shorter test, and a count kept from before questions
        // were deleted, show as the number of questions and are kept saved so.
        { "default count of a short test shown", fields([](SettingsFields& f) { f.count = 3; }), 3, {}, nullptr, 10 },
        { "stored count above the questions shown", fields([](SettingsFields& f) { f.count = 15; }), 15,
            TestSettings { 20 }, nullptr, 20 },
        { "the stored count above the questions typed", fields([](SettingsFields& f) { f.count = 20; }), 15,
            TestSettings { 20 }, "Вопросов в попытке" },
        { "the default count typed", SettingsFields {}, 3, {}, "Вопросов в попытке" },
        { "«все» for a short test", fields([](SettingsFields& f) { f.count = 0; }), 3, {}, nullptr },
        { "fewer than a short test has", fields([](SettingsFields& f) { f.count = 2; }), 3, {}, nullptr },
        { "no questions shows «все» and keeps the count", fields([](SettingsFields& f) { f.count = 0; }), 0,
            TestSettings { 5 }, nullptr, 5 },
        { "above what is stored", fields([](SettingsFields& f) { f.count = 11; }), 3, {}, "Вопросов в попытке" },
        { "between the questions and what is stored", fields([](SettingsFields& f) { f.count = 5; }), 3, {},
            "Вопросов в попытке" },
        { "a test without questions", fields([](SettingsFields& f) { f.count = 1; }), 0, {}, "Вопросов в попытке" },
        { "boundaries at the ends", fields([](SettingsFields& f) {
             // 0 and 100 are both allowed, and neighbours may be just 1 apart. The rows after this
             // one show that each boundary has to be greater than the one before it.
             f.grades = { 0, 99, 100 };
         }),
            25, {}, nullptr },
        { "boundaries equal", fields([](SettingsFields& f) {
             f.grades = { 60, 60, 85 };
         }),
            25, {}, "Границы оценок" },
        { "boundaries falling", fields([](SettingsFields& f) {
             f.grades = { 60, 85, 75 };
         }),
            25, {}, "Границы оценок" },
        { "boundary below 0", fields([](SettingsFields& f) {
             f.grades = { -1, 75, 85 };
         }),
            25, {}, "Границы оценок" },
        { "boundary above 100", fields([](SettingsFields& f) {
             f.grades = { 60, 75, 101 };
         }),
            25, {}, "Границы оценок" },
        { "a day", fields([](SettingsFields& f) { f.minutes = MOST_MINUTES; }), 25, {}, nullptr },
        { "more than a day", fields([](SettingsFields& f) { f.minutes = MOST_MINUTES + 1; }), 25, {},
            "Ограничение времени" },
        { "stored longer limit", fields([](SettingsFields& f) { f.minutes = 5000; }), 25,
            TestSettings { .minutes = 5000 }, nullptr },
        { "negative minutes", fields([](SettingsFields& f) { f.minutes = -5; }), 25, {}, "Ограничение времени" },
        { "review out of the list", fields([](SettingsFields& f) { f.review = 3; }), 25, {}, "После теста показать" },
    };
    // Each row may end in either branch, and each branch first checks that it is the expected one,
    // so a wrong acceptance is reported as well as a wrong refusal.
    for (const auto& c : cases) {
        try {
            const TestSettings taken = check_settings(c.typed, c.questions, c.stored);
            EXPECT_EQ(c.field, nullptr) << c.name << ": not refused";
            EXPECT_EQ(taken.count, c.count == -1 ? c.typed.count : c.count) << c.name;
        } catch (const AppError& error) {
            // ASSERT ends the whole test here, because the checks below need a field name to look
            // for.
            ASSERT_NE(c.field, nullptr) << c.name << ": refused: " << error.user_text().toStdString();
            const QString text = error.user_text();
            // The name is looked for together with its quotation marks, so the same words
            // elsewhere in the message don't count.
            EXPECT_TRUE(text.contains(QString::fromUtf8("«") + QString::fromUtf8(c.field) + QString::fromUtf8("»")))
                << c.name << ": " << text.toStdString();
            EXPECT_TRUE(text.endsWith(QString::fromUtf8("Настройки не сохранены."))) << c.name;
        }
    }
}

TEST(SettingsFields, ShownCountIsTheCountThatApplies)
{
    // The smaller of the two applies: 3 questions against the default 10 give 3, and 25 give 10.
    EXPECT_EQ(shown_count(3, TestSettings {}), 3);
    EXPECT_EQ(shown_count(25, TestSettings {}), 10);
    EXPECT_EQ(shown_count(3, TestSettings { 3 }), 3);
    // "All" stays "all" and is not turned into the present number of questions. A test without
    // questions shows it too, whatever its default count.
    EXPECT_EQ(shown_count(3, TestSettings { TestSettings::ALL_QUESTIONS }), TestSettings::ALL_QUESTIONS);
    EXPECT_EQ(shown_count(0, TestSettings {}), TestSettings::ALL_QUESTIONS);
}

// A typed text is read whole or not at all: nothing of it is cut to fit a range.
TEST(SettingsFields, TypedTextReadsWhole)
{
    using State = FieldText::State;
    // Incomplete is for text that more typing could finish: "в" may become "все", and "5 м" may
    // become "5 мин". Invalid is for text that can't be continued into an accepted one, such as a
    // unit the field doesn't have or a space after the sign. Nine digits are accepted and ten are
    // refused.
    const struct {
        const char* text;
        // The word that reads as 0, in small or capital letters. An empty text means the field has
        // no such word.
        const char* zero_word;
        // May follow the number or be left out, with or without spaces around it.
        const char* unit;
        State state;
        std::int64_t value;
    } cases[] = {
        { "150", "", "%", State::Number, 150 },
        { "150 %", "", "%", State::Number, 150 },
        { " 15 % ", "", "%", State::Number, 15 },
        { "-5", "нет", "мин", State::Number, -5 },
        { "-5 мин", "нет", "мин", State::Number, -5 },
        { "+7", "нет", "мин", State::Number, 7 },
        { "нет", "нет", "мин", State::Number, 0 },
        { "НЕТ", "нет", "мин", State::Number, 0 },
        { "0", "все", "", State::Number, 0 },
        { "999999999", "", "", State::Number, 999999999 },
        { "", "все", "", State::Incomplete, 0 },
        { "-", "нет", "мин", State::Incomplete, 0 },
        { "в", "все", "", State::Incomplete, 0 },
        { "5 м", "нет", "мин", State::Incomplete, 0 },
        { "1000000000", "", "", State::Invalid, 0 },
        { "5x", "", "%", State::Invalid, 0 },
        { "5 %", "все", "", State::Invalid, 0 },
        { "3.5", "", "%", State::Invalid, 0 },
        { "- 5", "нет", "мин", State::Invalid, 0 },
        { "всё", "все", "", State::Invalid, 0 },
    };
    for (const auto& c : cases) {
        const FieldText read
            = read_field_text(QString::fromUtf8(c.text), QString::fromUtf8(c.zero_word), QString::fromUtf8(c.unit));
        EXPECT_EQ(read.state, c.state) << c.text;
        // A value is compared only for a finished number; the zeros in the other rows are fillers.
        if (c.state == State::Number) {
            EXPECT_EQ(read.value, c.value) << c.text;
        }
    }
}

} // namespace
