/*
 * Tests the editable table of x and y texts: adding rows, marking those a chart will skip, editing
 * and removing. Each test fills a Watched model, acts on it, and reads the result back through
 * rows(), index data or a QSignalSpy. The spies are created after the model is filled, so they
 * count only the signals of the step under test.
 */
#include "graphs/point_table_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

using Rows = std::vector<PointTexts>;

// A model with these rows, watched by Qt's own consistency checks throughout.
struct Watched {
    PointTableModel model;
    // Declared after the model, so it is destroyed first and does not outlive the object it points
    // to. Fatal mode aborts the run at the first inconsistency.
    QAbstractItemModelTester tester { &model, QAbstractItemModelTester::FailureReportingMode::Fatal };

    // The rows go in after the tester is attached, so this first insertion is checked too.
    explicit Watched(const Rows& rows) { model.append_rows(rows); }
};

struct Append {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the suite.
    const char* name;
    Rows before;
    Rows pasted;
    Rows after;
    int first; // the first row that took texts
};

class PointTableAppend : public testing::TestWithParam<Append> { };

TEST_P(PointTableAppend, FillsTheEmptyRowsAtTheBottomFirst)
{
    const Append& c = GetParam();
    Watched watched(c.before);
    QSignalSpy inserted(&watched.model, &QAbstractItemModel::rowsInserted);
    EXPECT_EQ(watched.model.append_rows(c.pasted), c.first);
    EXPECT_EQ(watched.model.rows(), c.after);
    // No signal is fine as well: when the empty rows at the bottom take all the pasted ones,
    // nothing is inserted.
    EXPECT_LE(inserted.size(), 1) << "one insertion however many rows";
}

const PointTexts empty {};
const PointTexts a { u"1"_s, u"2"_s };
const PointTexts b { u"3"_s, u"4"_s };
// Its y is not a number, so this row also serves as the one that gets marked below.
const PointTexts c { u"5"_s, u"x"_s };

// With c, empty, empty and three pasted rows, a and b fill rows 1 and 2, the last is added as row
// 3, and the result is 1. Pasting nothing returns the row count, 2, even though row 1 is empty.
INSTANTIATE_TEST_SUITE_P(Cases, PointTableAppend,
    testing::Values(Append { "into_nothing", {}, { a, b }, { a, b }, 0 },
        Append { "after_filled", { c }, { a, b }, { c, a, b }, 1 },
        Append { "fills_two_empty_then_adds", { c, empty, empty }, { a, b, c }, { c, a, b, c }, 1 },
        Append { "fills_some_empty_leaves_rest", { empty, empty, empty }, { a }, { a, empty, empty }, 0 },
        // Only the empty rows at the very bottom: one in the middle stays empty.
        Append { "empty_in_the_middle_stays", { empty, c }, { a }, { empty, c, a }, 2 },
        // A space is something typed.
        Append { "space_is_not_empty", { { u" "_s, u""_s } }, { a }, { { u" "_s, u""_s }, a }, 1 },
        Append { "nothing_pasted", { c, empty }, {}, { c, empty }, 2 }),
    [](const testing::TestParamInfo<Append>& info) { return info.param.name; });

// The mark of a row: its reason in both cells' tooltips and a red background,
// changed as soon as either text is.
TEST(PointTableModel, MarksRowsTheChartWillSkip)
{
    Watched watched({ a, c, empty, { u" "_s, u""_s } });
    PointTableModel& model = watched.model;
    // Both helpers ask the model anew at each call, so they can compare the mark before and after
    // an edit.
    const auto tip = [&model](int row, int column) { return model.index(row, column).data(Qt::ToolTipRole); };
    const auto background = [&model](int row, int column) { return model.index(row, column).data(Qt::BackgroundRole); };

    EXPECT_EQ(model.problem(0), QString());
    EXPECT_FALSE(tip(0, 0).isValid());
    EXPECT_FALSE(background(0, 1).isValid());
    EXPECT_EQ(model.problem(1), u"y — не число"_s);
    for (int column : { 0, 1 }) {
        EXPECT_EQ(tip(1, column), QVariant(u"Строка не попадёт на график: y — не число"_s));
        EXPECT_EQ(background(1, column), QVariant(PointTableModel::marked_background()));
    }
    // Nothing typed (or only spaces): not marked, though the chart skips it.
    EXPECT_FALSE(tip(2, 0).isValid());
    EXPECT_FALSE(tip(3, 1).isValid());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model.setData(model.index(1, 1), u"6,5"_s));
    EXPECT_EQ(model.index(1, 1).data(), QVariant(u"6,5"_s)) << "kept as typed";
    EXPECT_EQ(model.problem(1), u"y — не число: дробную часть отделяйте точкой (1.5)"_s);
    // One signal must span both cells although only y was edited, because the tooltip and
    // background of x change with it.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model.index(1, 0));
    EXPECT_EQ(changed[0][1].value<QModelIndex>(), model.index(1, 1));

    // With a point instead of the comma the text is a number, so the mark goes from both cells.
    ASSERT_TRUE(model.setData(model.index(1, 1), u"6.5"_s));
    EXPECT_FALSE(tip(1, 0).isValid());
    EXPECT_FALSE(background(1, 0).isValid());
    EXPECT_EQ(model.rows()[1], (PointTexts { u"5"_s, u"6.5"_s }));
}

TEST(PointTableModel, HeadersAndEditing)
{
    Watched watched({ a });
    PointTableModel& model = watched.model;
    EXPECT_EQ(model.headerData(0, Qt::Horizontal), QVariant(u"x"_s));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal), QVariant(u"y"_s));
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toInt(), 1);
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    // Only the edit role, the default of setData, may change a text; row 5 does not exist, so its
    // index is invalid and refused.
    EXPECT_FALSE(model.setData(model.index(0, 0), u"7"_s, Qt::DisplayRole));
    EXPECT_FALSE(model.setData(model.index(5, 0), u"7"_s));
    EXPECT_EQ(model.rows(), Rows { a });
}

struct Removal {
    const char* name;
    std::vector<int> removed;
    Rows left;
    int signals_sent; // one per run of neighbouring rows
};

class PointTableRemove : public testing::TestWithParam<Removal> { };

TEST_P(PointTableRemove, KeepsTheOthersInOrder)
{
    // Each row's texts are its own starting number, so the rows left show which ones went.
    const PointTexts r0 { u"0"_s, u"0"_s }, r1 { u"1"_s, u"1"_s }, r2 { u"2"_s, u"2"_s }, r3 { u"3"_s, u"3"_s },
        r4 { u"4"_s, u"4"_s };
    Watched watched({ r0, r1, r2, r3, r4 });
    QSignalSpy removed(&watched.model, &QAbstractItemModel::rowsRemoved);
    watched.model.remove_rows(GetParam().removed);
    EXPECT_EQ(watched.model.rows(), GetParam().left);
    EXPECT_EQ(removed.size(), GetParam().signals_sent);
}

// 4, 0, 2, 4 comes down to the separate rows 0, 2 and 4, hence three signals; 3, 1, 2 is the
// single run 1 to 3, hence one.
INSTANTIATE_TEST_SUITE_P(Cases, PointTableRemove,
    testing::Values(
        Removal { "one", { 2 }, { { u"0"_s, u"0"_s }, { u"1"_s, u"1"_s }, { u"3"_s, u"3"_s }, { u"4"_s, u"4"_s } }, 1 },
        Removal { "apart_unsorted_repeated", { 4, 0, 2, 4 }, { { u"1"_s, u"1"_s }, { u"3"_s, u"3"_s } }, 3 },
        Removal { "a_run_in_one_step", { 3, 1, 2 }, { { u"0"_s, u"0"_s }, { u"4"_s, u"4"_s } }, 1 },
        Removal { "all", { 0, 1, 2, 3, 4 }, {}, 1 },
        Removal { "outside_ignored", { -1, 5, 99 },
            { { u"0"_s, u"0"_s }, { u"1"_s, u"1"_s }, { u"2"_s, u"2"_s }, { u"3"_s, u"3"_s }, { u"4"_s, u"4"_s } },
            0 }),
    [](const testing::TestParamInfo<Removal>& info) { return info.param.name; });

} // namespace
