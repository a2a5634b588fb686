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

namespace {

// References computed apart from the fit: in long double, whose range holds the
// powers of every x below (1e62^5 and sums of squares of 1e200), by other means
// than the decomposition.

using Real = long double;

// Solves the square system m · w = b by Gaussian elimination with partial pivoting.
std::vector<Real> solve(std::vector<std::vector<Real>> m, std::vector<Real> b)
{
    const std::size_t size = b.size();
    for (std::size_t col = 0; col < size; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < size; ++row)
            if (std::abs(m[row][col]) > std::abs(m[pivot][col]))
                pivot = row;
        std::swap(m[col], m[pivot]);
        std::swap(b[col], b[pivot]);
        for (std::size_t row = col + 1; row < size; ++row) {
            const Real factor = m[row][col] / m[col][col];
            for (std::size_t k = col; k < size; ++k)
                m[row][k] -= factor * m[col][k];
            b[row] -= factor * b[col];
        }
    }
    std::vector<Real> w(size);
    for (std::size_t row = size; row-- > 0;) {
        Real sum = b[row];
        for (std::size_t k = row + 1; k < size; ++k)
            sum -= m[row][k] * w[k];
        w[row] = sum / m[row][row];
    }
    return w;
}

// The polynomial of degree 5 through n <= 5 points of distinct x whose
// coefficients, each times the norm of its column x^j, have the smallest norm:
// with B the matrix of normalised columns, w = Bᵀ (B Bᵀ)⁻¹ y. Returns its values at `at`.
std::vector<Real> min_norm_reference(
    const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& at)
{
    const std::size_t n = xs.size();
    std::vector<std::vector<Real>> b(n, std::vector<Real>(6));
    std::vector<Real> norm(6, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < 6; ++j) {
            b[i][j] = std::pow(Real(xs[i]), Real(j));
            norm[j] += b[i][j] * b[i][j];
        }
    for (std::size_t j = 0; j < 6; ++j) {
        norm[j] = std::sqrt(norm[j]);
        for (std::size_t i = 0; i < n; ++i)
            b[i][j] /= norm[j];
    }
    std::vector<std::vector<Real>> gram(n, std::vector<Real>(n, 0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t j = 0; j < 6; ++j)
                gram[i][k] += b[i][j] * b[k][j];
    const std::vector<Real> z = solve(gram, std::vector<Real>(ys.begin(), ys.end()));
    std::vector<Real> coefficient(6, 0);
    for (std::size_t j = 0; j < 6; ++j) {
        for (std::size_t i = 0; i < n; ++i)
            coefficient[j] += b[i][j] * z[i];
        coefficient[j] /= norm[j];
    }
    std::vector<Real> values;
    for (const double x : at) {
        Real value = 0;
        for (std::size_t j = 0; j < 6; ++j)
            value += coefficient[j] * std::pow(Real(x), Real(j));
        values.push_back(value);
    }
    return values;
}

// The least-squares polynomial of degree 5 for points with at least six distinct
// x, by the normal equations in t = (x − centre) / half-width, on which they are
// well conditioned. Returns its values at `at`.
std::vector<Real> least_squares_reference(
    const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& at)
{
    const auto [low, high] = std::minmax_element(xs.begin(), xs.end());
    const Real centre = (Real(*low) + Real(*high)) / 2;
    const Real half = (Real(*high) - Real(*low)) / 2;
    std::vector<std::vector<Real>> normal(6, std::vector<Real>(6, 0));
    std::vector<Real> right(6, 0);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const Real t = (Real(xs[i]) - centre) / half;
        for (std::size_t j = 0; j < 6; ++j) {
            right[j] += std::pow(t, Real(j)) * Real(ys[i]);
            for (std::size_t k = 0; k < 6; ++k)
                normal[j][k] += std::pow(t, Real(j + k));
        }
    }
    const std::vector<Real> a = solve(normal, right);
    std::vector<Real> values;
    for (const double x : at) {
        const Real t = (Real(x) - centre) / half;
        Real value = 0;
        for (std::size_t j = 0; j < 6; ++j)
            value += a[j] * std::pow(t, Real(j));
        values.push_back(value);
    }
    return values;
}

// Numbers whose powers overflow a double: the curve is drawn, passes where it
// should and agrees with the long double references.
TEST(FitBigNumbers, AgreeWithLongDoubleReferences)
{
    struct Case {
        const char* what;
        std::vector<double> xs;
        std::vector<double> ys;
        bool least_squares; // otherwise the minimum-norm curve through the points
    };
    std::vector<Case> cases {
        // The decomposition crashed on x near 1.4e61 and above.
        { "x near 1e62", { 1e62, 2e62, 3e62 }, { 1, 2, 3 }, false },
        // x^5 squared overflowed in the reduction of many points: a flat y = 0.
        { "8 points, x near 1e31", { 1e31, 2e31, 3e31, 4e31, 5e31, 6e31, 7e31, 8e31 }, { 0, 1, 2, 0, 1, 2, 0, 1 },
            true },
        { "x near 1e-62", { -1e-62, 2e-62, 3e-62, 5e-62 }, { 3, -1, 4, 1 }, false },
    };
    // More than one block of the reduction with y near 1e200: y² overflowed, all
    // samples came out not-a-number.
    Case big_y { "600 points, y near 1e200", {}, {}, true };
    for (int i = 0; i < 600; ++i) {
        const double x = -3 + i * 0.01;
        big_y.xs.push_back(x);
        big_y.ys.push_back(1e200 * (horner({ 0.1, 0, -1, 0.5, 2, -1 }, x) + (i % 3 == 0 ? 1 : -0.5)));
    }
    cases.push_back(big_y);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Curve curve;
        log_of([&] { curve = fit_curve(c.xs, c.ys); });
        ASSERT_TRUE(curve.drawable());
        const std::vector<Real> expected = c.least_squares ? least_squares_reference(c.xs, c.ys, curve.xx)
                                                           : min_norm_reference(c.xs, c.ys, curve.xx);
        const double y_scale = std::abs(
            *std::max_element(c.ys.begin(), c.ys.end(), [](double a, double b) { return std::abs(a) < std::abs(b); }));
        for (std::size_t i = 0; i < curve.xx.size(); ++i)
            EXPECT_NEAR(curve.yy[i] / y_scale, double(expected[i] / y_scale), 1e-9) << "sample " << i;
        // The curve as a model: its value at each point and at the samples.
        if (!c.least_squares) {
            for (std::size_t i = 0; i < c.xs.size(); ++i)
                EXPECT_NEAR(curve.model.value_at(c.xs[i]), c.ys[i], 1e-12 * y_scale);
        }
        EXPECT_EQ(curve.model.value_at(curve.xx[37]), curve.yy[37]);
    }
}

// Many points go the fast way (the normal equations) when it is well
// conditioned and the careful way when not: both agree with the long double
// reference. The numbers change size along the series, so that the sums move
// to larger units on the way, and the last block is short.
TEST(FitBigNumbers, ManyPointsEitherWayAgreeWithTheReference)
{
    struct Case {
        const char* what;
        double low;
        double high;
        double y_size;
    };
    for (const Case& c : { Case { "symmetric", -5, 5, 1 }, Case { "growing y", -3, 7, 1e150 },
             Case { "one side of 0, poorly conditioned", 0.5, 20, 1 }, Case { "tiny", -1e-150, 1e-150, 1e-200 } }) {
        SCOPED_TRACE(c.what);
        std::vector<double> xs;
        std::vector<double> ys;
        const int n = 5003;
        for (int i = 0; i < n; ++i) {
            const double t = double(i) / (n - 1);
            xs.push_back(c.low + (c.high - c.low) * t);
            const double shape = horner({ 0.3, -1, 0.5, 2, -1, 0.25 }, 2 * t - 1) + (i % 5 == 0 ? 0.1 : -0.025);
            ys.push_back(c.y_size * shape * (1 + t));
        }
        Curve curve;
        log_of([&] { curve = fit_curve(xs, ys); });
        ASSERT_TRUE(curve.drawable());
        const std::vector<Real> expected = least_squares_reference(xs, ys, curve.xx);
        const double y_scale = 2 * c.y_size;
        for (std::size_t i = 0; i < curve.xx.size(); ++i)
            EXPECT_NEAR(curve.yy[i] / y_scale, double(expected[i] / y_scale), 1e-9) << "sample " << i;
    }
    std::vector<double> xs(3000, 1.0);
    std::vector<double> ys(3000, 2.0);
    for (const double bad : { std::nan(""), HUGE_VAL }) {
        xs[2500] = bad;
        EXPECT_THROW(fit_degree5(xs, ys), std::invalid_argument) << bad;
        xs[2500] = 1.0;
        ys[1] = bad;
        EXPECT_THROW(fit_degree5(xs, ys), std::invalid_argument) << bad;
        ys[1] = 2.0;
    }
}

} // namespace

namespace {

// Scaling x by 2^k and y by 2^m scales the fit exactly: the same scaled
// coefficients with the exponents moved by k and m, samples times 2^k, values
// times 2^m and each coefficient of x^j times 2^(m − k·j), wherever the scaled
// number is a normal double. Before the fit scaled, k of ±200 overflowed x^5.
TEST(FitScaling, PowersOfTwoScaleTheFitExactly)
{
    struct Series {
        const char* what;
        std::vector<double> xs;
        std::vector<double> ys;
    };
    std::vector<Series> table {
        { "line", { 0.75, 3 }, { -2, 5.5 } },
        { "three points", { 0, 1, 2 }, { 0, 1, 0 } },
        { "one x", { 1.5, 1.5, 1.5 }, { 1, -2, 4 } },
        { "eight points", { -3, -1.25, 0, 0.5, 2, 3.75, 5, 6.5 }, { 1, 0, 2, -1, 3, 0.25, 7, -4 } },
    };
    Series many { "1300 points", {}, {} };
    for (int i = 0; i < 1300; ++i) {
        many.xs.push_back(-4 + i * (10.0 / 1299));
        many.ys.push_back(std::sin(i * 0.37) + 0.01 * i);
    }
    table.push_back(many);

    const auto normal_or_zero = [](double v) { return v == 0 || std::isnormal(v); };
    for (const Series& s : table) {
        SCOPED_TRACE(s.what);
        Curve base;
        log_of([&] { base = fit_curve(s.xs, s.ys); });
        ASSERT_TRUE(base.drawable());
        const std::vector<double> base_coefficients = base.model.coefficients();
        for (int k = -1000; k <= 1000; k += 117)
            for (int m = -1000; m <= 1000; m += 117) {
                SCOPED_TRACE(testing::Message() << "k = " << k << ", m = " << m);
                std::vector<double> xs;
                std::vector<double> ys;
                for (std::size_t i = 0; i < s.xs.size(); ++i) {
                    xs.push_back(std::ldexp(s.xs[i], k));
                    ys.push_back(std::ldexp(s.ys[i], m));
                }
                Curve curve;
                log_of([&] { curve = fit_curve(xs, ys); });
                ASSERT_EQ(curve.model.degree, base.model.degree);
                ASSERT_EQ(curve.model.scaled, base.model.scaled);
                ASSERT_EQ(curve.model.x_exponent, base.model.x_exponent + k);
                ASSERT_EQ(curve.model.y_exponent, base.model.y_exponent + m);
                ASSERT_TRUE(curve.drawable());
                for (std::size_t i = 0; i < base.xx.size(); ++i) {
                    const double x = std::ldexp(base.xx[i], k);
                    const double y = std::ldexp(base.yy[i], m);
                    if (normal_or_zero(x)) {
                        ASSERT_EQ(curve.xx[i], x) << "sample " << i;
                    }
                    if (normal_or_zero(y)) {
                        ASSERT_EQ(curve.yy[i], y) << "sample " << i;
                    }
                }
                const std::vector<double> coefficients = curve.model.coefficients();
                for (std::size_t j = 0; j < coefficients.size(); ++j) {
                    const int power = base.model.degree - static_cast<int>(j);
                    const double expected = std::ldexp(base_coefficients[j], m - k * power);
                    if (normal_or_zero(expected)) {
                        ASSERT_EQ(coefficients[j], expected) << "x^" << power;
                    }
                }
            }
    }
}

// The model keeps what evaluation needs; the coefficients in typed units are
// derived and may leave the range of doubles where the curve does not.
TEST(Polynomial, TypedCoefficientsBeyondDoublesStillEvaluate)
{
    const std::vector<double> xs { 1e-63, 2e-63, 3e-63 };
    const std::vector<double> ys { 1, 2, 3 };
    PolynomialFit fit;
    log_of([&] { fit = fit_polynomial(xs, ys, 5); });
    const std::vector<double> typed = fit.polynomial.coefficients();
    ASSERT_EQ(typed.size(), 6u);
    EXPECT_TRUE(std::isinf(typed[0])) << typed[0]; // of x^5: near -3e312
    EXPECT_TRUE(std::isfinite(typed[5]));
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(fit.polynomial.value_at(xs[i]), ys[i], 1e-12);

    // The line through two points, in typed units.
    const Curve line = fit_curve(std::vector<double> { 1, 3 }, std::vector<double> { 2, 6 });
    EXPECT_EQ(line.model.degree, 1);
    EXPECT_EQ(line.model.coefficients(), (std::vector<double> { 2, 0 }));
}

// The degree is a parameter: points on a polynomial of each degree give back its
// coefficients, with full rank.
TEST(Polynomial, EachDegreeRecoversItsPolynomial)
{
    const std::vector<double> quintic { 0.5, -1, 0.25, 2, -3, 4 };
    for (int degree = 0; degree <= 5; ++degree) {
        SCOPED_TRACE(degree);
        const std::vector<double> exact(quintic.end() - degree - 1, quintic.end());
        std::vector<double> xs;
        std::vector<double> ys;
        for (int i = -4; i <= 5; ++i) {
            xs.push_back(i * 0.6);
            double y = 0;
            for (const double c : exact)
                y = y * xs.back() + c;
            ys.push_back(y);
        }
        const PolynomialFit fit = fit_polynomial(xs, ys, degree);
        EXPECT_EQ(fit.rank, degree + 1);
        const std::vector<double> typed = fit.polynomial.coefficients();
        ASSERT_EQ(typed.size(), exact.size());
        for (std::size_t j = 0; j < exact.size(); ++j)
            EXPECT_NEAR(typed[j], exact[j], 1e-9) << j;
    }
    EXPECT_THROW(fit_polynomial(std::vector<double> { 1, 2 }, std::vector<double> { 1, 2 }, 6), std::invalid_argument);
}

// The chosen degree against values worked out by hand: the least-squares line
// through (0, 1), (1, 3), (2, 4), (3, 4) has k = Sxy / Sxx = 5 / 5 = 1 and
// b = 3 − 1 · 1,5 = 1,5; points on a parabola give it back; two points with
// different x give their line whatever the degree; fewer distinct x than the
// degree needs still give a curve through the points (the mean at a shared x),
// of smallest norm, with a notice.
TEST(FitCurve, ChosenDegree)
{
    struct Case {
        const char* what;
        std::vector<double> xs;
        std::vector<double> ys;
        int degree;
        std::vector<double> coefficients; // empty: not unique, check the values at the xs
        bool notice;
    };
    const Case cases[] = {
        { "line by least squares", { 0, 1, 2, 3 }, { 1, 3, 4, 4 }, 1, { 1, 1.5 }, false },
        { "parabola", { -1, 0, 1, 2, 3 }, { 6, 3, 2, 3, 6 }, 2, { 1, -2, 3 }, false },
        { "two points, degree 3", { 1, 3 }, { 2, 6 }, 3, { 2, 0 }, false },
        { "one x, degree 1", { 2, 2, 2 }, { 1, 5, 3 }, 1, {}, true },
        { "three x, degree 3", { 0, 1, 2 }, { 0, 1, 0 }, 3, {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Curve curve;
        const std::string notice = log_of([&] { curve = fit_curve(c.xs, c.ys, c.degree); });
        EXPECT_EQ(notice.find("poorly conditioned") != std::string::npos, c.notice) << notice;
        EXPECT_EQ(distinct_count(c.xs) < static_cast<std::size_t>(curve.model.degree) + 1, c.notice);
        ASSERT_EQ(curve.xx.size(), 100u);
        if (!c.coefficients.empty()) {
            const std::vector<double> typed = curve.model.coefficients();
            ASSERT_EQ(typed.size(), c.coefficients.size());
            for (std::size_t j = 0; j < typed.size(); ++j)
                EXPECT_NEAR(typed[j], c.coefficients[j], 1e-12) << j;
        } else {
            EXPECT_EQ(curve.model.degree, c.degree);
            for (std::size_t i = 0; i < c.xs.size(); ++i) {
                double mean = 0;
                int count = 0;
                for (std::size_t j = 0; j < c.xs.size(); ++j)
                    if (c.xs[j] == c.xs[i]) {
                        mean += c.ys[j];
                        ++count;
                    }
                EXPECT_NEAR(curve.model.value_at(c.xs[i]), mean / count, 1e-9) << i;
            }
        }
    }
    // The default is the fit of degree 5 as it has always been.
    const std::vector<double> xs { 0, 1, 2 };
    const std::vector<double> ys { 0, 1, 0 };
    Curve five;
    Curve chosen;
    log_of([&] {
        five = fit_curve(xs, ys);
        chosen = fit_curve(xs, ys, 5);
    });
    EXPECT_EQ(five.yy, chosen.yy);
    EXPECT_NEAR(five.model.value_at(0.5), 0.530812, 5e-7);
    for (const int degree : { 0, 6 })
        EXPECT_THROW(fit_curve(xs, ys, degree), std::invalid_argument) << degree;
    EXPECT_EQ(distinct_count(std::vector<double> { 3, 1, 3, 2, 1 }), 3u);
}

} // namespace
