/*
 * Checks the reason row_problem gives for a pair of typed texts, x before y, and that a row fit
 * for the chart gives an empty one.
 */
#include "graphs/row_check.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Row {
    QString x;
    QString y;
    // Empty when the row can be drawn.
    QString problem;
};

class RowCheck : public testing::TestWithParam<Row> { };

TEST_P(RowCheck, SaysWhyItIsSkipped)
{
    const Row& row = GetParam();
    EXPECT_EQ(row_problem(row.x, row.y), row.problem) << row.x.toStdString() << " | " << row.y.toStdString();
}

// Spaces around a number are ignored, and two blank cells give one reason for the whole row. Only
// 1,5 earns the hint about the point: 1,2,3 would not be a number with points either. Two faults
// are joined by a semicolon.
INSTANTIATE_TEST_SUITE_P(Table, RowCheck,
    testing::Values(Row { u"1"_s, u"2"_s, {} }, Row { u" 3 "_s, u"\t-4.5e2\n"_s, {} }, Row { u"-0"_s, u"1_000"_s, {} },
        Row { u""_s, u"  "_s, u"строка пуста"_s }, Row { u""_s, u"2"_s, u"x — пусто"_s },
        Row { u"1"_s, u""_s, u"y — пусто"_s }, Row { u"abc"_s, u"2"_s, u"x — не число"_s },
        Row { u"1,2,3"_s, u"1"_s, u"x — не число"_s },
        Row { u"1,5"_s, u"2"_s, u"x — не число: дробную часть отделяйте точкой (1.5)"_s },
        Row { u"1"_s, u"inf"_s, u"y — бесконечность"_s }, Row { u"1"_s, u"-Infinity"_s, u"y — бесконечность"_s },
        Row { u"1e400"_s, u"2"_s, u"x — слишком большое число"_s },
        Row { u"1"_s, u"-1e999"_s, u"y — слишком большое число"_s }, Row { u"NaN"_s, u"2"_s, u"x — NaN"_s },
        Row { u"abc"_s, u"nan"_s, u"x — не число; y — NaN"_s }, Row { u""_s, u"x"_s, u"x — пусто; y — не число"_s }));

} // namespace
