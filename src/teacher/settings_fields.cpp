#include "teacher/settings_fields.h"

#include "storage/error.h"

#include <QString>

#include <algorithm>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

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

std::int64_t most_questions(std::size_t question_count, const TestSettings& stored)
{
    return std::max(static_cast<std::int64_t>(question_count), stored.count);
}

std::int64_t most_minutes(const TestSettings& stored) { return std::max(MOST_MINUTES, stored.minutes); }

TestSettings check_settings(const SettingsFields& fields, std::size_t question_count, const TestSettings& stored)
{
    TestSettings settings;
    // More than the test has is taken only as it is stored already (the default 10
    // of a shorter test): it asks all the questions, as before tests had settings.
    const auto questions = static_cast<std::int64_t>(question_count);
    if (fields.count != TestSettings::ALL_QUESTIONS
        && (fields.count < 1 || (fields.count > questions && fields.count != stored.count))) {
        refuse("count " + std::to_string(fields.count),
            questions < 1 ? u"В тесте нет вопросов: в поле «Вопросов в попытке» можно выбрать только «все»."_s
                          : u"В поле «Вопросов в попытке» должно быть число от 1 до %1 или «все»."_s.arg(questions));
    }
    settings.count = fields.count;

    const auto& g = fields.grades;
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
