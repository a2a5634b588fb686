#include "teacher/settings_fields.h"

#include "storage/error.h"

#include <QString>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

SettingsFields fields(const std::function<void(SettingsFields&)>& change)
{
    SettingsFields f;
    change(f);
    return f;
}

TEST(SettingsFields, DefaultFieldsGiveTheDefaultSettings)
{
    EXPECT_TRUE(check_settings(SettingsFields {}, 25, TestSettings {}).is_default());
    const TestSettings all { TestSettings::ALL_QUESTIONS, { 0, 1, 100 }, true, MOST_MINUTES,
        TestSettings::Review::Answers };
    EXPECT_EQ(check_settings(fields_of(all), 3, TestSettings {}), all);
}

// Each refused value names its field and nothing else; the limits themselves are taken.
TEST(SettingsFields, ValuesOutsideTheirFieldAreRefusedNamingIt)
{
    const struct {
        const char* name;
        SettingsFields typed;
        std::size_t questions;
        TestSettings stored;
        const char* field; // nullptr: taken
    } cases[] = {
        { "count at the number of questions", fields([](SettingsFields& f) { f.count = 12; }), 12, {}, nullptr },
        { "count past it", fields([](SettingsFields& f) { f.count = 13; }), 12, {}, "Вопросов в попытке" },
        { "count 0 is «все»", fields([](SettingsFields& f) { f.count = 0; }), 0, {}, nullptr },
        { "negative count", fields([](SettingsFields& f) { f.count = -1; }), 12, {}, "Вопросов в попытке" },
        // The default 10 of a shorter test, and a count kept from before questions were deleted.
        { "default count of a short test", SettingsFields {}, 3, {}, nullptr },
        { "stored count above the questions", fields([](SettingsFields& f) { f.count = 20; }), 15, TestSettings { 20 },
            nullptr },
        { "above what is stored", fields([](SettingsFields& f) { f.count = 11; }), 3, {}, "Вопросов в попытке" },
        { "between the questions and what is stored", fields([](SettingsFields& f) { f.count = 5; }), 3, {},
            "Вопросов в попытке" },
        { "a test without questions", fields([](SettingsFields& f) { f.count = 1; }), 0, {}, "Вопросов в попытке" },
        { "boundaries at the ends", fields([](SettingsFields& f) {
             f.grades = { 0, 99, 100 };
         }),
            5, {}, nullptr },
        { "boundaries equal", fields([](SettingsFields& f) {
             f.grades = { 60, 60, 85 };
         }),
            5, {}, "Границы оценок" },
        { "boundaries falling", fields([](SettingsFields& f) {
             f.grades = { 60, 85, 75 };
         }),
            5, {}, "Границы оценок" },
        { "boundary below 0", fields([](SettingsFields& f) {
             f.grades = { -1, 75, 85 };
         }),
            5, {}, "Границы оценок" },
        { "boundary above 100", fields([](SettingsFields& f) {
             f.grades = { 60, 75, 101 };
         }),
            5, {}, "Границы оценок" },
        { "a day", fields([](SettingsFields& f) { f.minutes = MOST_MINUTES; }), 5, {}, nullptr },
        { "more than a day", fields([](SettingsFields& f) { f.minutes = MOST_MINUTES + 1; }), 5, {},
            "Ограничение времени" },
        { "stored longer limit", fields([](SettingsFields& f) { f.minutes = 5000; }), 5,
            TestSettings { .minutes = 5000 }, nullptr },
        { "negative minutes", fields([](SettingsFields& f) { f.minutes = -5; }), 5, {}, "Ограничение времени" },
        { "review out of the list", fields([](SettingsFields& f) { f.review = 3; }), 5, {}, "После теста показать" },
    };
    for (const auto& c : cases) {
        try {
            const TestSettings taken = check_settings(c.typed, c.questions, c.stored);
            EXPECT_EQ(c.field, nullptr) << c.name << ": not refused";
            EXPECT_EQ(fields_of(taken).count, c.typed.count) << c.name;
        } catch (const AppError& error) {
            ASSERT_NE(c.field, nullptr) << c.name << ": refused: " << error.user_text().toStdString();
            const QString text = error.user_text();
            EXPECT_TRUE(text.contains(QString::fromUtf8("«") + QString::fromUtf8(c.field) + QString::fromUtf8("»")))
                << c.name << ": " << text.toStdString();
            EXPECT_TRUE(text.endsWith(QString::fromUtf8("Настройки не сохранены."))) << c.name;
        }
    }
}

} // namespace
