#include "graphs/fit.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

double curve_at(const std::vector<double>& xs, const std::vector<double>& ys, double x)
{
    return horner(fit_degree5(xs, ys).coefficients, x);
}

// Runs `body` and returns the messages it logged, one a line.
template <class Body> std::string log_of(Body body)
{
    static std::string logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged += text.toStdString() + '\n'; });
    body();
    qInstallMessageHandler(previous);
    return logged;
}

// The fit with fewer than six distinct x is the polynomial of smallest scaled
// norm through the points, not the one of lowest degree.
TEST(Fit, MinimumNormThroughFewPoints)
{
    const std::vector<double> xs { 0, 1, 2 };
    const std::vector<double> peak { 0, 1, 0 };
    EXPECT_NEAR(curve_at(xs, peak, 0.5), 0.530812, 5e-7);
    EXPECT_NEAR(curve_at(xs, peak, 1.5), 1.061, 5e-4);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(curve_at(xs, peak, xs[i]), peak[i], 1e-9);

    const std::vector<double> line { 1, 2, 3 };
    EXPECT_NEAR(curve_at(line, { 2, 4, 6 }, 1.5), 2.932, 5e-4);
    EXPECT_NEAR(curve_at(line, { 2, 4, 6 }, 2.5), 5.090, 5e-4);
    EXPECT_NEAR(curve_at(line, { 2, 4, 6 }, 2.0), 4.0, 1e-9);
}

TEST(Fit, PoorlyConditionedNoticeOnlyBelowFullRank)
{
    Fit fit;
    const std::string few = log_of([&] {
        fit = fit_degree5(std::vector<double> { 0, 1, 2 }, std::vector<double> { 0, 1, 0 });
    });
    EXPECT_EQ(fit.rank, 3);
    EXPECT_NE(few.find("poorly conditioned"), std::string::npos) << few;

    // Seven distinct x on an exact quintic: full rank, the coefficients come back.
    const Coefficients quintic { 0.5, -1, 0, 2, -3, 4 };
    std::vector<double> xs;
    std::vector<double> ys;
    for (int i = -3; i <= 3; ++i) {
        xs.push_back(i * 0.7);
        ys.push_back(horner(quintic, i * 0.7));
    }
    const std::string many = log_of([&] { fit = fit_degree5(xs, ys); });
    EXPECT_EQ(fit.rank, 6);
    EXPECT_EQ(many, "");
    for (std::size_t j = 0; j < 6; ++j)
        EXPECT_NEAR(fit.coefficients[j], quintic[j], 1e-9) << j;
}

TEST(Fit, MoreThanSixDistinctXIsOrdinaryLeastSquares)
{
    // y = x with alternating ±1 noise on 8 points: the least-squares residual is
    // orthogonal to every column x^0 … x^5, and the curve passes through none of
    // the points.
    std::vector<double> xs;
    std::vector<double> ys;
    for (int i = 0; i < 8; ++i) {
        xs.push_back(i);
        ys.push_back(i + (i % 2 == 0 ? 1.0 : -1.0));
    }
    const Fit fit = fit_degree5(xs, ys);
    EXPECT_EQ(fit.rank, 6);
    std::vector<double> moments(6, 0.0);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double residual = ys[i] - horner(fit.coefficients, xs[i]);
        EXPECT_GT(std::abs(residual), 1e-3) << i;
        double power = 1;
        for (double& moment : moments) {
            moment += residual * power;
            power *= xs[i];
        }
    }
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(moments[k], 0.0, 1e-7) << "x^" << k;
}

TEST(Fit, HornerStartsFromTheHighestPower)
{
    EXPECT_DOUBLE_EQ(horner({ 1, 0, 0, 0, 0, 0 }, 2.0), 32.0);
    EXPECT_DOUBLE_EQ(horner({ 0, 0, 0, 0, 0, 7 }, 2.0), 7.0);
    EXPECT_DOUBLE_EQ(horner({ 0, 0, 0, 1, -2, 1 }, 3.0), 4.0);
}

TEST(Samples, HundredEvenlySpacedLastExactlyTheLargest)
{
    const std::vector<double> whole = samples(0, 99);
    ASSERT_EQ(whole.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(whole[static_cast<std::size_t>(i)], i);

    const std::vector<double> odd = samples(0.1, 0.7);
    ASSERT_EQ(odd.size(), 100u);
    EXPECT_EQ(odd.front(), 0.1);
    EXPECT_EQ(odd[50], 0.1 + 50 * (0.6 / 99));
    EXPECT_EQ(odd.back(), 0.7);

    for (const double x : samples(2.5, 2.5))
        EXPECT_EQ(x, 2.5);
}

TEST(FitCurve, TwoPointsWithDifferentXGiveTheLine)
{
    const Curve curve = fit_curve(std::vector<double> { 1, 3 }, std::vector<double> { 2, 6 });
    ASSERT_EQ(curve.xx.size(), 100u);
    EXPECT_EQ(curve.xx.front(), 1.0);
    EXPECT_EQ(curve.xx.back(), 3.0);
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_DOUBLE_EQ(curve.yy[i], 2 * curve.xx[i]) << i;

    // The order of the two points does not matter; samples still run upward.
    const Curve reversed = fit_curve(std::vector<double> { 3, 1 }, std::vector<double> { 6, 2 });
    EXPECT_EQ(reversed.xx.front(), 1.0);
    EXPECT_DOUBLE_EQ(reversed.yy.back(), 6.0);
}

TEST(FitCurve, PointsSharingOneXCollapseOntoTheirMean)
{
    struct Case {
        std::vector<double> xs;
        std::vector<double> ys;
        double x;
        double mean;
    };
    // The x = 0 cases: a zero column stays unscaled instead of giving 0/0.
    for (const Case& c : { Case { { 2, 2 }, { 1, 5 }, 2, 3 }, Case { { 0, 0 }, { 1, 5 }, 0, 3 },
             Case { { 0, 0, 0 }, { 1, 2, 6 }, 0, 3 }, Case { { -4, -4, -4 }, { 0, 0, 3 }, -4, 1 },
             Case { { 0, 0, 0, 0, 0, 0, 0, 0 }, { 1, 2, 3, 4, 5, 6, 7, 8 }, 0, 4.5 },
             Case { std::vector<double>(2000, 1.5), std::vector<double>(2000, -2), 1.5, -2 } }) {
        std::string notice;
        Curve curve;
        notice = log_of([&] { curve = fit_curve(c.xs, c.ys); });
        EXPECT_NE(notice.find("poorly conditioned"), std::string::npos);
        ASSERT_EQ(curve.xx.size(), 100u);
        for (std::size_t i = 0; i < 100; ++i) {
            EXPECT_EQ(curve.xx[i], c.x);
            EXPECT_NEAR(curve.yy[i], c.mean, 1e-9);
        }
    }
}

TEST(Fit, ManyPointsOnAQuintic)
{
    const Coefficients quintic { 1e-3, 0, -0.5, 0, 2, 1 };
    std::vector<double> xs(100'000);
    std::vector<double> ys(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        xs[i] = -5 + 10.0 * static_cast<double>(i) / static_cast<double>(xs.size() - 1);
        ys[i] = horner(quintic, xs[i]);
    }
    const Fit fit = fit_degree5(xs, ys);
    EXPECT_EQ(fit.rank, 6);
    for (std::size_t j = 0; j < 6; ++j)
        EXPECT_NEAR(fit.coefficients[j], quintic[j], 1e-8) << j;
}

} // namespace
