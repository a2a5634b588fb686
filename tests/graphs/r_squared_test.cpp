#include "graphs/r_squared.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Points (1, 1), (2, 3), (3, 2) and their least-squares line y = 0,5x + 1:
// the line gives 1,5; 2; 2,5, so SS_res = 0,25 + 1 + 0,25 = 1,5; the mean is 2,
// so SS_tot = 1 + 1 + 0 = 2; R² = 1 − 1,5 / 2 = 0,25.
TEST(RSquared, HandComputedLine)
{
    const std::vector<double> line { 0.5, 1 };
    EXPECT_DOUBLE_EQ(*r_squared(std::vector { 1.0, 2.0, 3.0 }, std::vector { 1.0, 3.0, 2.0 }, line), 0.25);
    // Points that cannot be drawn do not count.
    EXPECT_DOUBLE_EQ(
        *r_squared(std::vector { 1.0, inf, 2.0, 7.0, 3.0 }, std::vector { 1.0, 5.0, 3.0, nan, 2.0 }, line), 0.25);
    // A fit worse than the mean line: y = 10 misses by 9, 7 and 8.
    EXPECT_DOUBLE_EQ(
        *r_squared(std::vector { 1.0, 2.0, 3.0 }, std::vector { 1.0, 3.0, 2.0 }, std::vector { 10.0 }), 1 - 194.0 / 2);
    // A curve through every point.
    EXPECT_DOUBLE_EQ(
        *r_squared(std::vector { 0.0, 1.0, 2.0 }, std::vector { 1.0, 3.0, 5.0 }, std::vector { 2.0, 1.0 }), 1.0);
}

// y near 10⁹ that vary by 1: summing y² in doubles loses all of the spread.
TEST(RSquared, LargeValuesSmallSpread)
{
    const std::vector<double> xs { 1, 2, 3 };
    const std::vector<double> ys { 1e9 + 1, 1e9 + 3, 1e9 + 2 };
    EXPECT_NEAR(*r_squared(xs, ys, std::vector { 0.5, 1e9 + 1 }), 0.25, 1e-12);

    std::vector<double> many_x;
    std::vector<double> many_y;
    for (int i = 0; i < 100'000; ++i) {
        many_x.push_back(i);
        many_y.push_back(1e8 + 0.1 + (i % 2 == 0 ? 0.5 : -0.5));
    }
    // The mean line y = 1e8 + 0.1 explains nothing.
    EXPECT_NEAR(*r_squared(many_x, many_y, std::vector { 0.0, 1e8 + 0.1 }), 0.0, 1e-9);
}

TEST(RSquared, NoValue)
{
    const std::vector<double> line { 1, 0 };
    // All y equal, also many times a value whose sum is not exact.
    EXPECT_FALSE(r_squared(std::vector { 1.0, 2.0, 3.0 }, std::vector { 4.0, 4.0, 4.0 }, line));
    EXPECT_FALSE(r_squared(std::vector<double>(1000, 1.0), std::vector<double>(1000, 0.1), line));
    // Fewer than two points that count.
    EXPECT_FALSE(r_squared(std::vector { 1.0, nan }, std::vector { 1.0, 2.0 }, line));
    EXPECT_FALSE(r_squared(std::vector<double> {}, std::vector<double> {}, line));
    // A curve that is not finite at a point.
    EXPECT_FALSE(r_squared(std::vector { 1.0, 2.0 }, std::vector { 1.0, 2.0 }, std::vector { inf, 0.0 }));
}

} // namespace
