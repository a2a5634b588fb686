#pragma once

#include "storage/bank.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The settings of a test as the teacher types them on the settings page, and the
// check that turns them into TestSettings.

// The values of the page's fields.
struct SettingsFields {
    std::int64_t count = 10; // 0: «все»
    std::array<std::int64_t, 3> grades { 60, 75, 85 };
    bool shuffle = false;
    std::int64_t minutes = 0; // 0: «нет»
    int review = 0; // the place in the list: the grade only, the mistakes, the mistakes with the answers
};

// The longest time limit a teacher can type, in minutes: a school day.
inline constexpr std::int64_t MOST_MINUTES = 24 * 60;

// The fields that show `settings`.
SettingsFields fields_of(const TestSettings& settings);

// The most questions the count field offers for a test with `question_count`
// questions: that number, or what the test asks now (`stored`) when that is more,
// such as the default 10 of a shorter test, so that it can be shown as it is.
std::int64_t most_questions(std::size_t question_count, const TestSettings& stored);

// The most minutes the time limit may have: MOST_MINUTES, or the stored limit when
// that is more.
std::int64_t most_minutes(const TestSettings& stored);

// The settings the fields give for a test of `question_count` questions whose
// settings are now `stored`. Throws AppError with a Russian text naming the field
// when a value is refused: a count that is neither «все» nor 1..question_count
// nor the stored count (saving unchanged is never refused),
// grade boundaries that do not rise strictly within 0..100, minutes below 0 or
// above most_minutes(), a review that is not in the list.
TestSettings check_settings(const SettingsFields& fields, std::size_t question_count, const TestSettings& stored);
