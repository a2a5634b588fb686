#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The names in the bank file: each record's members, in the order they are
// written, and the words a test's settings take as values. The writer and both
// readers spell them from here, so that a name changed in one place cannot leave
// another reading what is no longer written.
namespace bank_members {

// A test: { "name": text, "questions": [question…], "settings": {…} (optional) }.
enum TestMember : std::size_t { TEST_NAME, TEST_QUESTIONS, TEST_SETTINGS };
inline constexpr std::array<std::string_view, 3> TEST_MEMBERS { "name", "questions", "settings" };

// A question: { "question": text, "answers": [text…], "correct": integer,
// "points": integer, "image": Base64 text or null }.
enum QuestionMember : std::size_t {
    QUESTION_TEXT,
    QUESTION_ANSWERS,
    QUESTION_CORRECT,
    QUESTION_POINTS,
    QUESTION_IMAGE
};
inline constexpr std::array<std::string_view, 5> QUESTION_MEMBERS { "question", "answers", "correct", "points",
    "image" };

// A test's settings, each optional when read.
enum SettingsMember : std::size_t {
    SETTINGS_COUNT,
    SETTINGS_GRADES,
    SETTINGS_SHUFFLE,
    SETTINGS_MINUTES,
    SETTINGS_REVIEW
};
inline constexpr std::array<std::string_view, 5> SETTINGS_MEMBERS { "count", "grades", "shuffle", "minutes", "review" };

// "count" for every question of the test.
inline constexpr std::string_view ALL_QUESTIONS = "all";
// "review", by the order of TestSettings::Review.
inline constexpr std::array<std::string_view, 3> REVIEW_VALUES { "grade", "mistakes", "answers" };

constexpr std::string_view name(TestMember member) { return TEST_MEMBERS[member]; }
constexpr std::string_view name(QuestionMember member) { return QUESTION_MEMBERS[member]; }
constexpr std::string_view name(SettingsMember member) { return SETTINGS_MEMBERS[member]; }

} // namespace bank_members
