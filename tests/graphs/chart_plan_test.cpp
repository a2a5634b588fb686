// The plan of a chart, without a window: which points and curves are drawn, the
// equation and R² texts, the notes, the axis names and ranges, and what
// «Сохранить CSV» takes from it.

#include "graphs/chart_plan.h"

#include "graphs/csv_file.h"
#include "storage/error.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

using Rows = std::vector<std::pair<QString, QString>>;
using Points = std::vector<std::pair<double, double>>;

SeriesTexts block(const QString& name, const QString& color, const Rows& rows, int degree = 5)
{
    SeriesTexts texts;
    texts.name = name;
    texts.color = color;
    texts.rows = rows;
    texts.degree = degree;
    return texts;
}

// A case's description as a test name: letters and digits, the rest "_".
std::string test_name(const char* what)
{
    std::string name(what);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

Points points_of(const SeriesPlan& series)
{
    Points points;
    for (std::size_t i = 0; i < series.xs.size(); ++i)
        points.emplace_back(series.xs[i], series.ys[i]);
    return points;
}

struct FitCase {
    const char* what;
    int degree;
    Rows rows;
    QString equation;
    QString r_squared;
};

class PlanFit : public testing::TestWithParam<FitCase> { };

// `count` points of y = 3,3 at uneven x from 0,5 times `step`.
std::vector<std::pair<QString, QString>> equal_y(int count, double step = 1.3)
{
    std::vector<std::pair<QString, QString>> rows;
    for (int k = 0; k < count; ++k)
        rows.emplace_back(QString::number(step * (0.5 + k + 0.1 * k * k)), u"3.3"_s);
    return rows;
}

TEST_P(PlanFit, EquationAndRSquared)
{
    const FitCase& c = GetParam();
    const SeriesPlan plan = plan_series(block(u"Опыт"_s, u"red"_s, c.rows, c.degree));
    ASSERT_TRUE(plan.curve);
    EXPECT_EQ(plan.equation, c.equation);
    EXPECT_EQ(plan.r_squared, c.r_squared);
    EXPECT_TRUE(plan.notes.empty());
    EXPECT_EQ(plan.curve->xx.size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Table, PlanFit,
    testing::Values(
        // k = Sxy / Sxx = 5 / 5, b = 1,5; SS_res = 4 · 0,25 = 1, SS_tot = 6.
        FitCase { "line", 1, { { u"0"_s, u"1"_s }, { u"1"_s, u"3"_s }, { u"2"_s, u"4"_s }, { u"3"_s, u"4"_s } },
            u"y = x + 1,5"_s, u"R² = 0,8333"_s },
        FitCase { "parabola", 2, { { u"-1"_s, u"6"_s }, { u"0"_s, u"3"_s }, { u"1"_s, u"2"_s }, { u"2"_s, u"3"_s } },
            u"y = x² − 2x + 3"_s, u"R² = 1"_s },
        FitCase { "two points, any degree", 4, { { u"1"_s, u"2"_s }, { u"3"_s, u"6"_s } }, u"y = 2x"_s, u"R² = 1"_s },
        // Rounding leaves terms near 1e-17 in a fit of equal y: not shown.
        FitCase {
            "all y equal", 1, { { u"1"_s, u"2"_s }, { u"2"_s, u"2"_s }, { u"5"_s, u"2"_s } }, u"y = 2"_s, u"R² = —"_s },
        FitCase { "all y equal, degree 3", 3, equal_y(7), u"y = 3,3"_s, u"R² = —"_s },
        FitCase { "all y equal, degree 5", 5, equal_y(7), u"y = 3,3"_s, u"R² = —"_s },
        FitCase { "all y equal, degree 5, large x", 5, equal_y(7, 137.5), u"y = 3,3"_s, u"R² = —"_s },
        FitCase { "one of many, degree 2 is determined", 2,
            { { u"0"_s, u"0"_s }, { u"1"_s, u"1"_s }, { u"2"_s, u"0"_s } }, u"y = −x² + 2x"_s, u"R² = 1"_s }),
    [](const testing::TestParamInfo<FitCase>& info) { return test_name(info.param.what); });

TEST(Plan, RowsThatAreNoFiniteNumbersAreSkipped)
{
    const SeriesPlan plan = plan_series(block(u"Прямая"_s, u"blue"_s,
        { { u"1"_s, u"2"_s }, { u""_s, u""_s }, { u"2"_s, u"abc"_s }, { u"inf"_s, u"1"_s }, { u"2"_s, u"nan"_s },
            { u"1,5"_s, u"3"_s }, { u" 3 "_s, u"6"_s }, { u"-1e400"_s, u"0"_s } }));
    EXPECT_EQ(points_of(plan), (Points { { 1, 2 }, { 3, 6 } }));
    ASSERT_TRUE(plan.curve);
    EXPECT_EQ(plan.curve->xx.front(), 1);
    EXPECT_EQ(plan.curve->xx.back(), 3);
}

// A block with fewer than two usable points is left out of the chart, even with
// a colour text that is no colour; the next block is the chart's first.
TEST(Plan, BlocksWithoutTwoPointsAreLeftOut)
{
    const ChartPlan plan
        = plan_chart({ block(u"Пустой"_s, u"red"_s, {}),
                         block(u"Одна точка"_s, u"not a colour"_s, { { u"1"_s, u"1"_s }, { u"abc"_s, u"2"_s } }),
                         block(u"Прямая"_s, u"blue"_s, { { u"1"_s, u"2"_s }, { u"3"_s, u"6"_s } }) },
            u""_s, u""_s);
    ASSERT_EQ(plan.series.size(), 1u);
    EXPECT_EQ(plan.series[0].name, u"Прямая"_s);
    EXPECT_EQ(plan.series[0].color, QColor(Qt::blue));
}

TEST(Plan, ADrawnBlockNeedsAColour)
{
    const std::vector<SeriesTexts> series { block(u"A"_s, u"green"_s, { { u"1"_s, u"1"_s }, { u"2"_s, u"3"_s } }),
        block(u"B"_s, u"bleu"_s, { { u"0"_s, u"1"_s }, { u"1"_s, u"2"_s } }) };
    try {
        plan_chart(series, u"X"_s, u"Y"_s);
        FAIL() << "no AppError";
    } catch (const AppError& error) {
        EXPECT_EQ(error.user_text(), u"Неизвестный цвет: «bleu»"_s);
    }
    // A block alone is planned all the same: its points and curve can be saved.
    const SeriesPlan alone = plan_series(series[1]);
    EXPECT_FALSE(alone.color);
    EXPECT_TRUE(alone.curve);
}

struct NoteCase {
    const char* what;
    QString name;
    int degree;
    Rows rows;
    bool curve;
    std::vector<QString> notes;
};

class PlanNotes : public testing::TestWithParam<NoteCase> { };

TEST_P(PlanNotes, UnderThePlot)
{
    const NoteCase& c = GetParam();
    const SeriesPlan plan = plan_series(block(c.name, u"red"_s, c.rows, c.degree));
    EXPECT_EQ(plan.curve.has_value(), c.curve);
    EXPECT_EQ(plan.notes, c.notes);
    // The points are drawn whatever becomes of the curve.
    EXPECT_EQ(plan.xs.size(), c.rows.size());
    if (!c.curve) {
        EXPECT_TRUE(plan.equation.isEmpty());
        EXPECT_TRUE(plan.r_squared.isEmpty());
    }
}

const QString ONE_OF_MANY = u"точек с разными x — 3, а для степени 3 нужно не меньше 4: кривая проходит через "
                            u"точки, но она лишь одна из многих таких. Выберите степень поменьше."_s;
const QString TOO_LARGE = u" не построена: её значения слишком велики для вычислений. Показаны только точки."_s;

INSTANTIATE_TEST_SUITE_P(Table, PlanNotes,
    testing::Values(NoteCase { "determined", u"Опыт"_s, 2,
                        { { u"0"_s, u"0"_s }, { u"1"_s, u"1"_s }, { u"2"_s, u"0"_s } }, true, {} },
        NoteCase { "one of many", u"Опыт"_s, 3, { { u"0"_s, u"0"_s }, { u"1"_s, u"1"_s }, { u"2"_s, u"0"_s } }, true,
            { u"У графика «Опыт» "_s + ONE_OF_MANY } },
        NoteCase { "one of many, unnamed", u"  "_s, 3, { { u"0"_s, u"0"_s }, { u"1"_s, u"1"_s }, { u"2"_s, u"0"_s } },
            true, { u"У графика без названия "_s + ONE_OF_MANY } },
        NoteCase { "two points at x = 0", u"Ноль"_s, 5, { { u"0"_s, u"1"_s }, { u"0"_s, u"5"_s } }, true,
            { u"У графика «Ноль» точек с разными x — 1, а для степени 5 нужно не меньше 6: кривая проходит через "
              u"точки, но она лишь одна из многих таких. Выберите степень поменьше."_s } },
        NoteCase { "beyond doubles", u"Высокая"_s, 5,
            { { u"0"_s, u"0"_s }, { u"1"_s, u"1.7e308"_s }, { u"2"_s, u"0"_s } }, false,
            { u"Кривая «Высокая»"_s + TOO_LARGE } },
        NoteCase { "beyond doubles, unnamed", u""_s, 5,
            { { u"0"_s, u"0"_s }, { u"1"_s, u"1.7e308"_s }, { u"2"_s, u"0"_s } }, false,
            { u"Кривая графика без названия"_s + TOO_LARGE } }),
    [](const testing::TestParamInfo<NoteCase>& info) { return test_name(info.param.what); });

// Numbers whose powers overflow a double: the curve is there all the same.
TEST(Plan, CurveThroughBigNumbers)
{
    const SeriesPlan plan = plan_series(
        block(u"Большие"_s, u"red"_s, { { u"1e62"_s, u"1"_s }, { u"2e62"_s, u"2"_s }, { u"3e62"_s, u"3"_s } }));
    ASSERT_TRUE(plan.curve);
    for (std::size_t i = 0; i < plan.curve->xx.size(); ++i)
        ASSERT_TRUE(std::isfinite(plan.curve->xx[i]) && std::isfinite(plan.curve->yy[i])) << i;
    EXPECT_EQ(plan.curve->xx.front(), 1e62);
    EXPECT_NEAR(plan.curve->yy.front(), 1, 1e-9);
    EXPECT_NEAR(plan.curve->yy.back(), 3, 1e-9);
    // Only the note that three points do not determine a degree-5 curve.
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_TRUE(plan.notes[0].startsWith(u"У графика «Большие»"_s));
}

TEST(Plan, CurveOfPointsAllAtXZero)
{
    const SeriesPlan plan = plan_series(block(u"Ноль"_s, u"red"_s, { { u"0"_s, u"1"_s }, { u"0"_s, u"5"_s } }));
    ASSERT_TRUE(plan.curve);
    ASSERT_EQ(plan.curve->xx.size(), 100u);
    for (std::size_t i = 0; i < plan.curve->xx.size(); ++i) {
        EXPECT_EQ(plan.curve->xx[i], 0.0);
        EXPECT_NEAR(plan.curve->yy[i], 3, 1e-9);
    }
}

TEST(Plan, LegendOrALineUnderThePlot)
{
    struct Case {
        QString name;
        bool in_legend;
    };
    for (const Case& c :
        { Case { u"Опыт 1"_s, true }, Case { u""_s, false }, Case { u"_скрыт"_s, false }, Case { u" _a"_s, true } }) {
        SeriesPlan plan;
        plan.name = c.name;
        EXPECT_EQ(plan.in_legend(), c.in_legend) << c.name.toStdString();
    }
    SeriesPlan plan;
    plan.color_text = u"#0000ff"_s;
    EXPECT_EQ(plan.unnamed(), u"Кривая цвета «#0000ff»"_s);
    plan.number = 2;
    EXPECT_EQ(plan.unnamed(), u"Кривая 2 (цвет «#0000ff»)"_s);
}

TEST(Plan, AxisNames)
{
    struct Case {
        QString x_text, y_text, x_name, y_name;
    };
    for (const Case& c : { Case { u"t, с"_s, u"v"_s, u"t, с"_s, u"v"_s },
             Case { u"  Время  "_s, u"\tПуть "_s, u"Время"_s, u"Путь"_s }, Case { u"   "_s, u""_s, u"X"_s, u"Y"_s } }) {
        const ChartPlan plan = plan_chart({}, c.x_text, c.y_text);
        EXPECT_EQ(plan.x_name, c.x_name);
        EXPECT_EQ(plan.y_name, c.y_name);
    }
}

// The view holds the origin, every point and every sample, with a twentieth of
// the span to spare on each side.
TEST(Plan, Ranges)
{
    const ChartPlan two = plan_chart(
        { block(u"Прямая"_s, u"red"_s, { { u"1"_s, u"2"_s }, { u"3"_s, u"6"_s } }),
            block(u"Кривая"_s, u"#00ff00"_s, { { u"0"_s, u"0"_s }, { u"1"_s, u"-1"_s }, { u"2"_s, u"0"_s } }, 2) },
        u""_s, u""_s);
    ASSERT_EQ(two.series.size(), 2u);
    // x from 0 to 3, y from the parabola's −1 to 6.
    EXPECT_NEAR(two.x_range.low, -0.15, 1e-12);
    EXPECT_NEAR(two.x_range.high, 3.15, 1e-12);
    EXPECT_NEAR(two.y_range.low, -1.35, 1e-9);
    EXPECT_NEAR(two.y_range.high, 6.35, 1e-9);

    // Nothing but the origin: a small range around it.
    const ChartPlan empty = plan_chart({}, u""_s, u""_s);
    EXPECT_NEAR(empty.x_range.low, -0.055, 1e-12);
    EXPECT_NEAR(empty.x_range.high, 0.055, 1e-12);
    EXPECT_EQ(empty.y_range, empty.x_range);

    // Far from the origin: the origin stays in view.
    const ChartPlan far = plan_chart(
        { block(u"Далеко"_s, u"red"_s, { { u"1000"_s, u"-1e6"_s }, { u"1001"_s, u"-1e6"_s } }) }, u""_s, u""_s);
    EXPECT_NEAR(far.x_range.low, -50.05, 1e-9);
    EXPECT_NEAR(far.x_range.high, 1051.05, 1e-9);
    EXPECT_NEAR(far.y_range.low, -1.05e6, 1e-6);
    EXPECT_NEAR(far.y_range.high, 5e4, 1e-6);

    // Values near the largest double: a range the plot can still take.
    const ChartPlan huge = plan_chart(
        { block(u"Высокая"_s, u"red"_s, { { u"0"_s, u"0"_s }, { u"1"_s, u"1.7e308"_s }, { u"2"_s, u"-1.7e308"_s } }) },
        u""_s, u""_s);
    EXPECT_EQ(huge.y_range.high, 2.5e249);
    EXPECT_EQ(huge.y_range.low, -2.5e249);
    EXPECT_NEAR(huge.x_range.high, 2.1, 1e-12);
}

// «Сохранить CSV» writes the curve of the plan, sample for sample, not a second fit.
TEST(Plan, CsvTableTakesThePlan)
{
    const SeriesPlan plan = plan_series(block(u"Опыт"_s, u"bleu"_s,
        { { u"0"_s, u"1"_s }, { u"1"_s, u"abc"_s }, { u"1"_s, u"3"_s }, { u"2"_s, u"5.5"_s } }, 1));
    const CsvTable table = csv_table(plan, u"t"_s, u""_s);
    EXPECT_EQ(table.x_name, u"t"_s);
    EXPECT_EQ(table.y_name, u""_s);
    EXPECT_EQ(table.xs, (std::vector<double> { 0, 1, 2 }));
    EXPECT_EQ(table.ys, (std::vector<double> { 1, 3, 5.5 }));
    ASSERT_TRUE(plan.curve);
    EXPECT_EQ(table.curve_xx, plan.curve->xx);
    EXPECT_EQ(table.curve_yy, plan.curve->yy);

    // No curve on the chart, none in the file; a single point is still written.
    const CsvTable beyond = csv_table(plan_series(block(u"Высокая"_s, u"red"_s,
                                          { { u"0"_s, u"0"_s }, { u"1"_s, u"1.7e308"_s }, { u"2"_s, u"0"_s } })),
        u""_s, u""_s);
    EXPECT_EQ(beyond.xs.size(), 3u);
    EXPECT_TRUE(beyond.curve_xx.empty() && beyond.curve_yy.empty());
    const CsvTable single = csv_table(plan_series(block(u"Одна"_s, u"red"_s, { { u"4"_s, u"2"_s } })), u""_s, u""_s);
    EXPECT_EQ(single.xs, std::vector<double> { 4 });
    EXPECT_TRUE(single.curve_xx.empty());
}

} // namespace
