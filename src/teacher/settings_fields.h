#pragma once

#include "storage/bank.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include <QStringView>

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

// The count the field shows for a test with `question_count` questions whose
// settings are `stored`: the stored count, or the number of questions when that
// is fewer (the default 10 of a shorter test asks them all), or 0 («все»).
std::int64_t shown_count(std::size_t question_count, const TestSettings& stored);

// The most minutes the time limit may have: MOST_MINUTES, or the stored limit when
// that is more.
std::int64_t most_minutes(const TestSettings& stored);

// The settings the fields give for a test of `question_count` questions whose
// settings are now `stored`. The count shown_count() gives keeps the stored one,
// so that saving unchanged changes no count. Throws AppError with a Russian text
// naming the field when a value is refused: a count that is neither «все» nor
// 1..question_count nor that shown count,
// grade boundaries that do not rise strictly within 0..100, minutes below 0 or
// above most_minutes(), a review that is not in the list.
TestSettings check_settings(const SettingsFields& fields, std::size_t question_count, const TestSettings& stored);

// How a field's typed text reads: a whole number of up to nine digits with an
// optional sign, or `zero_word` («все», «нет»; none when empty) for 0, either
// optionally followed by `unit` ("%", "мин") after a space. Incomplete: the
// beginning of such a text, which more typing may finish.
struct FieldText {
    enum State { Invalid, Incomplete, Number };
    State state = Invalid;
    std::int64_t value = 0;
};
FieldText read_field_text(QStringView text, QStringView zero_word, QStringView unit);
