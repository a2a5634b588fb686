/*
 * Checks column_x against hand-worked positions: the canvas width less the column width, halved
 * and rounded down, plus 92, and not below 0.
 */
#include "graphs/placement.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    int canvas_width;
    int column_width;
    int x;
};

class ColumnX : public testing::TestWithParam<Case> { };

TEST_P(ColumnX, HalvesDownwardAddsTheOffsetNeverNegative)
{
    const auto [canvas_width, column_width, x] = GetParam();
    EXPECT_EQ(column_x(canvas_width, column_width), x) << canvas_width << " " << column_width;
}

// For 1000 and 1: 999 / 2 = 499.5, down to 499, plus 92 = 591.
INSTANTIATE_TEST_SUITE_P(Table, ColumnX,
    testing::Values(Case { 0, 181, 1 }, // ⌊−90.5⌋ = −91, not −90
        Case { 19, 201, 1 }, // −182
        Case { 0, 183, 0 }, // −183: −92 + 92
        Case { 0, 184, 0 }, Case { 10, 500, 0 }, // clamped at 0
        Case { 980, 184, 490 }, // centred
        Case { 980, 200, 482 }, Case { 980, 0, 582 }, Case { 181, 0, 182 }, Case { 1000, 1, 591 }));

} // namespace
