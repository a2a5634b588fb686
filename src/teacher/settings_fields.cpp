/*
 * Converts test settings to field values and back, and reads the text typed into a number field.
 * fields_of() copies the stored values as they are, while shown_count() and most_minutes() fit the
 * count and the time limit to the test at hand. check_settings() calls those same two functions,
 * so a value that the page displays from them is accepted again. It throws at the first refused
 * field, so a partly filled result never reaches the caller.
 */
#include "teacher/settings_fields.h"

#include "storage/error.h"

#include <QString>

#include <algorithm>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

// Appends the closing sentence to each text, so callers pass only the reason.
[[noreturn]] void refuse(const std::string& what, const QString& text)
{
    throw AppError("the settings are refused: " + what, text + u" Настройки не сохранены."_s);
}

} // namespace

SettingsFields fields_of(const TestSettings& settings)
{
    SettingsFields fields;
    fields.count = settings.count;
    fields.grades = settings.grades;
    fields.shuffle = settings.shuffle;
    fields.minutes = settings.minutes;
    fields.review = static_cast<int>(settings.review);
    return fields;
}

std::int64_t shown_count(std::size_t question_count, const TestSettings& stored)
{
    const auto questions = static_cast<std::int64_t>(question_count);
    // An empty test has no number to offer, so it shows 0 whatever is stored.
    if (stored.count == TestSettings::ALL_QUESTIONS || questions == 0)
        return TestSettings::ALL_QUESTIONS;
    return std::min(stored.count, questions);
}

std::int64_t most_minutes(const TestSettings& stored) { return std::max(MOST_MINUTES, stored.minutes); }

TestSettings check_settings(const SettingsFields& fields, std::size_t question_count, const TestSettings& stored)
{
    TestSettings settings;
    const auto questions = static_cast<std::int64_t>(question_count);
    // With 10 stored and 6 questions the field shows 6, and 6 keeps the stored 10; choosing 5
    // stores 5. This test must come before the range check, which would lose the stored count.
    if (fields.count == shown_count(question_count, stored)) {
        settings.count = stored.count;
    } else if (fields.count == TestSettings::ALL_QUESTIONS || (fields.count >= 1 && fields.count <= questions)) {
        settings.count = fields.count;
    } else {
        refuse("count " + std::to_string(fields.count),
            questions < 1 ? u"В тесте нет вопросов: в поле «Вопросов в попытке» можно выбрать только «все»."_s
                          : u"В поле «Вопросов в попытке» должно быть число от 1 до %1 или «все»."_s.arg(questions));
    }

    const auto& g = fields.grades;
    // Equal neighbours are refused: 60, 60, 85 fails, while 0, 50, 100 passes.
    if (!(0 <= g[0] && g[0] < g[1] && g[1] < g[2] && g[2] <= 100)) {
        refuse("grades " + std::to_string(g[0]) + ", " + std::to_string(g[1]) + ", " + std::to_string(g[2]),
            u"В поле «Границы оценок» границы оценок 3, 4 и 5 должны строго возрастать и лежать от 0 до 100, "
            u"а введено %1, %2, %3."_s.arg(g[0])
                .arg(g[1])
                .arg(g[2]));
    }
    settings.grades = g;
    settings.shuffle = fields.shuffle;

    const std::int64_t minutes_most = most_minutes(stored);
    if (fields.minutes < 0 || fields.minutes > minutes_most) {
        refuse("minutes " + std::to_string(fields.minutes),
            u"В поле «Ограничение времени» должно быть число минут от 1 до %1 или «нет»."_s.arg(minutes_most));
    }
    settings.minutes = fields.minutes;

    // fields_of() casts the enum to this number, so the enum's values must agree with these cases
    // for a review setting to survive loading and saving.
    switch (fields.review) {
    case 0:
        settings.review = TestSettings::Review::Grade;
        break;
    case 1:
        settings.review = TestSettings::Review::Mistakes;
        break;
    case 2:
        settings.review = TestSettings::Review::Answers;
        break;
    default:
        refuse("review " + std::to_string(fields.review),
            u"В поле «После теста показать» выбрано не то, что есть в списке."_s);
    }
    return settings;
}

FieldText read_field_text(QStringView text, QStringView zero_word, QStringView unit)
{
    QStringView rest = text.trimmed();
    if (rest.isEmpty())
        return { FieldText::Incomplete };
    // For «все», "вс" is Incomplete and "ВСЕ" reads as 0. The empty text has to be handled
    // earlier, because each word starts with it.
    if (!zero_word.isEmpty() && zero_word.startsWith(rest, Qt::CaseInsensitive))
        return rest.size() == zero_word.size() ? FieldText { FieldText::Number, 0 }
                                               : FieldText { FieldText::Incomplete };
    // The number, then what follows it: nothing, or the unit or its beginning.
    qsizetype end = 0;
    if (rest.front() == u'-' || rest.front() == u'+')
        ++end;
    const qsizetype digits_from = end;
    while (end < rest.size() && rest[end] >= u'0' && rest[end] <= u'9')
        ++end;
    const qsizetype digits = end - digits_from;
    constexpr qsizetype MOST_DIGITS = 9;
    // Nine digits always fit the 64-bit value, so the conversion below cannot overflow. Leading
    // zeros count as digits too.
    if (digits > MOST_DIGITS)
        return { FieldText::Invalid };
    // Trimming accepts the unit with or without a space: with the unit "мин", both "45 мин" and
    // "45мин" give 45, and "45 м" is Incomplete.
    const QStringView tail = rest.sliced(end).trimmed();
    bool unit_whole = tail.isEmpty();
    if (!tail.isEmpty()) {
        if (digits == 0 || unit.isEmpty() || !unit.startsWith(tail))
            return { FieldText::Invalid };
        unit_whole = tail.size() == unit.size();
    }
    // A lone sign is Incomplete, but "-5" is a Number; its range is judged elsewhere.
    if (digits == 0 || !unit_whole)
        return { FieldText::Incomplete };
    return { FieldText::Number, rest.first(end).toLongLong() };
}
