// The texts of the results page's cells and of the export, without a window
// (the tests run with TZ=UTC, so local time is UTC).
#include "journal/cell_text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

TEST(JournalCellText, DecimalCommasRoundAsTheResultBoxRounds)
{
    const std::tuple<double, int, QString> cases[] = {
        { 84.95575221238938, 1, u"85,0"_s },
        { 28.749999999999996, 1, u"28,7"_s },
        { 61.25000000000001, 1, u"61,3"_s },
        { 6.25, 1, u"6,2"_s },
        { 18.75, 1, u"18,8"_s },
        { -66.66666666666667, 1, u"-66,7"_s },
        { 0.952579, 2, u"0,95"_s },
    };
    for (const auto& [value, decimals, text] : cases)
        EXPECT_EQ(decimal_comma(value, decimals), text) << value;
}

TEST(JournalCellText, DurationsReadAsAPersonSaysThem)
{
    const std::pair<qint64, QString> cases[] = {
        { -5000, u"0 с"_s }, // a clock set back during the run
        { 0, u"0 с"_s },
        { 59999, u"59 с"_s },
        { 60000, u"1 мин 00 с"_s },
        { 125000, u"2 мин 05 с"_s },
        { 3599999, u"59 мин 59 с"_s },
        { 3600000, u"1 ч 00 мин"_s },
        { 90061000, u"25 ч 01 мин"_s },
    };
    for (const auto& [msecs, text] : cases)
        EXPECT_EQ(duration_text(msecs), text) << msecs;
}

TEST(JournalCellText, AnAttemptsCellsOnThePageAndInTheExport)
{
    struct Case {
        const char* name;
        PointSum score;
        PointSum max_score;
        std::optional<double> share;
        std::optional<int> grade;
        bool completed;
        QStringList page; // points, share, grade, result
        QString exported; // completed_text
    };
    const PointSum huge = PointSum(std::numeric_limits<std::int64_t>::max()) * 10;
    const Case cases[] = {
        { "graded", 7, 10, 70.0, 4, true, { u"7 / 10"_s, u"70,0 %"_s, u"4"_s, u"завершена"_s }, u"завершён"_s },
        { "no points to score", 0, 0, std::nullopt, std::nullopt, false, { u"0 / 0"_s, u"—"_s, u"—"_s, u"прервана"_s },
            u"прерван"_s },
        { "beyond 64 bits", huge, huge, 100.0, 5, true,
            { u"92233720368547758070 / 92233720368547758070"_s, u"100,0 %"_s, u"5"_s, u"завершена"_s }, u"завершён"_s },
        { "negative points", -3, 6, -50.0, 2, true, { u"-3 / 6"_s, u"-50,0 %"_s, u"2"_s, u"завершена"_s },
            u"завершён"_s },
        // The journal keeps its share and grade; the page gives no mark for it.
        { "abandoned", 1, 10, 10.0, 2, false, { u"1 / 10"_s, u"—"_s, u"—"_s, u"прервана"_s }, u"прерван"_s },
    };
    for (const Case& c : cases) {
        Attempt attempt;
        attempt.score = c.score;
        attempt.max_score = c.max_score;
        attempt.share = c.share;
        attempt.grade = c.grade;
        attempt.completed = c.completed;
        const QStringList page { points_cell(attempt), share_cell(attempt), grade_cell(attempt), result_cell(attempt) };
        EXPECT_EQ(page, c.page) << c.name;
        EXPECT_EQ(completed_text(attempt), c.exported) << c.name;
    }

    Attempt attempt;
    attempt.finished = QDateTime(QDate(2026, 12, 17), QTime(9, 5, 7, 999), Qt::UTC);
    EXPECT_EQ(finished_text(attempt), u"17.12.2026 09:05"_s);
    EXPECT_EQ(finished_time_text(attempt), u"17.12.2026 09:05:07"_s);
}

TEST(JournalCellText, AnOptionOrWhyThereIsNone)
{
    AttemptAnswer answer;
    answer.options = { u"да"_s, u"нет"_s };
    // As stored, the right option may be -1 or past the options of a damaged question.
    const std::tuple<std::int64_t, QString, QString> cases[] = {
        { -1, u"не выбран"_s, u"нет ответа"_s },
        { 0, u"да"_s, u"1. да"_s },
        { 1, u"нет"_s, u"2. нет"_s },
        { 2, u"(нет варианта № 3)"_s, u"3"_s },
        { 99, u"(нет варианта № 100)"_s, u"100"_s },
    };
    for (const auto& [index, page, exported] : cases) {
        EXPECT_EQ(option_text(answer, index), page) << index;
        EXPECT_EQ(numbered_option_text(answer, index), exported) << index;
    }
}

namespace {

ItemStats item(double share_right, std::optional<double> discrimination, std::vector<OptionCount> wrong_options,
    int unanswered_wrong)
{
    ItemStats stats;
    stats.share_right = share_right;
    stats.discrimination = discrimination;
    stats.wrong_options = std::move(wrong_options);
    stats.unanswered_wrong = unanswered_wrong;
    return stats;
}

} // namespace

TEST(JournalCellText, AQuestionsAnalysis)
{
    struct Case {
        const char* name;
        ItemStats item;
        QStringList page; // right share, discrimination, wrong options
        QString exported; // wrong options on one line
    };
    const Case cases[] = {
        { "everybody right", item(1, std::nullopt, {}, 0), { u"100,0 %"_s, u"—"_s, u""_s }, u""_s },
        { "wrong options and no answers", item(0.25, -0.3456, { { u"нет"_s, 3 }, { u"другой"_s, 0 } }, 1),
            { u"25,0 %"_s, u"-0,35"_s, u"«нет» — 3\n«другой» — 0\nбез ответа — 1"_s }, u"нет — 3; другой — 0"_s },
        { "only no answers", item(0.5, 0.5, {}, 2), { u"50,0 %"_s, u"0,50"_s, u"без ответа — 2"_s }, u""_s },
    };
    for (const Case& c : cases) {
        const QStringList page { right_share_cell(c.item), discrimination_cell(c.item), wrong_options_text(c.item) };
        EXPECT_EQ(page, c.page) << c.name;
        EXPECT_EQ(wrong_options_line(c.item), c.exported) << c.name;
    }
}

// The page's one line keeps the Russian reason and leaves the driver's words,
// however many lines they take, to «Подробнее».
TEST(JournalCellText, AProblemsReasonWithoutTheDatabasesWords)
{
    const struct {
        const char* name;
        QString text;
        QString reason;
    } cases[] = {
        { "server down",
            u"Не удалось подключиться к серверу журнала 127.0.0.1:5432: connection to server at \"127.0.0.1\", port "
            "5432 failed: Connection refused\n\tIs the server running on that host and accepting TCP/IP "
            "connections?\nQPSQL: Unable to connect"_s,
            u"Не удалось подключиться к серверу журнала 127.0.0.1:5432"_s },
        { "a damaged file", u"Не удалось открыть журнал /home/учитель/results.sqlite: file is not a database"_s,
            u"Не удалось открыть журнал /home/учитель/results.sqlite"_s },
        { "Russian only", u"Журнал записан более новой версией программы (схема 3); обновите программу."_s,
            u"Журнал записан более новой версией программы (схема 3); обновите программу"_s },
        { "English only", u"cannot connect to PostgreSQL at :5432: no route\nsecond line"_s, QString() },
        { "Russian after a colon", u"Не удалось: нет места на диске: disk full"_s,
            u"Не удалось: нет места на диске"_s },
    };
    for (const auto& c : cases)
        EXPECT_EQ(problem_reason(c.text), c.reason) << c.name;
}
