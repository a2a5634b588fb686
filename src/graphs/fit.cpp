#include "graphs/fit.h"
#include "graphs/log.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr int max_degree = 5;

// The power of two p with the largest |value| · 2^-p in [1/2, 1); 0 when every
// value is 0.
int scale_exponent(std::span<const double> values)
{
    double largest = 0.0;
    for (const double value : values)
        largest = std::max(largest, std::abs(value));
    int exponent = 0;
    if (largest > 0.0)
        std::frexp(largest, &exponent);
    return exponent;
}

std::vector<double> scaled_by(std::span<const double> values, int exponent)
{
    std::vector<double> scaled(values.size());
    std::transform(
        values.begin(), values.end(), scaled.begin(), [exponent](double v) { return std::ldexp(v, -exponent); });
    return scaled;
}

void check_points(std::span<const double> xs, std::span<const double> ys, std::size_t at_least)
{
    if (xs.size() != ys.size() || xs.size() < at_least)
        throw std::invalid_argument("fit: xs and ys must be of equal length and hold enough points");
    const auto finite = [](double v) { return std::isfinite(v); };
    if (!std::all_of(xs.begin(), xs.end(), finite) || !std::all_of(ys.begin(), ys.end(), finite))
        throw std::invalid_argument("fit: every x and y must be finite");
}

double horner_of(const std::vector<double>& coefficients, double x)
{
    double value = 0.0;
    for (const double c : coefficients)
        value = value * x + c;
    return value;
}

// The least-squares fit in scaled units: us and vs have their largest magnitudes
// below 1, so no power, square or sum of squares below can overflow.
PolynomialFit fit_scaled(const std::vector<double>& us, const std::vector<double>& vs, int degree)
{
    const auto n = static_cast<Eigen::Index>(us.size());
    const Eigen::Index columns = degree + 1;
    const Eigen::Map<const Eigen::ArrayXd> u(us.data(), n);
    const Eigen::Map<const Eigen::VectorXd> v(vs.data(), n);

    // R: the matrix the decomposition runs on, v_r: the right-hand side with it.
    // Row i of the full matrix is (u^degree, …, u, 1), built a column at a time.
    Eigen::MatrixXd r;
    Eigen::VectorXd v_r;
    if (n > columns) {
        // Many points: the matrix is first brought down to its triangular factor
        // R, A = QR, by Householder reflections, which scale column by column, so
        // scaling R's columns afterwards is as good as scaling A's first. A and R
        // have the same column norms, singular values and right singular vectors,
        // and Qᵀv holds all of v that the fit can use: decomposing R gives the same
        // least-squares solution without forming the n × n left singular vectors.
        // v rides along as a last column. The rows go through in blocks that stay
        // in the cache, each stacked under the triangle of those before it.
        constexpr Eigen::Index block_rows = 512;
        const Eigen::Index width = columns + 1;
        Eigen::MatrixXd triangle = Eigen::MatrixXd::Zero(width, width);
        Eigen::MatrixXd block(width + std::min(block_rows, n), width);
        for (Eigen::Index start = 0; start < n; start += block_rows) {
            const Eigen::Index rows = std::min(block_rows, n - start);
            block.topRows(width) = triangle;
            auto fresh = block.middleRows(width, rows);
            fresh.col(columns) = v.segment(start, rows);
            fresh.col(degree).setOnes();
            for (Eigen::Index j = degree - 1; j >= 0; --j)
                fresh.col(j) = fresh.col(j + 1).array() * u.segment(start, rows);
            Eigen::Ref<Eigen::MatrixXd> stacked = block.topRows(width + rows);
            const Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(stacked);
            triangle = block.topRows(width).triangularView<Eigen::Upper>();
        }
        r = triangle.topLeftCorner(columns, columns);
        v_r = triangle.col(columns).head(columns);
    } else {
        r.resize(n, columns);
        r.col(degree).setOnes();
        for (Eigen::Index j = degree - 1; j >= 0; --j)
            r.col(j) = r.col(j + 1).array() * u;
        v_r = v;
    }

    PolynomialFit fit;
    fit.polynomial.degree = degree;
    fit.polynomial.scaled.assign(static_cast<std::size_t>(columns), std::numeric_limits<double>::quiet_NaN());
    // Cannot happen with scaled finite input; a decomposition of non-finite
    // numbers would not return, so it is never started on them.
    if (!r.allFinite() || !v_r.allFinite())
        return fit;

    Eigen::ArrayXd scale(columns);
    for (Eigen::Index j = 0; j < columns; ++j) {
        const double norm = r.col(j).norm();
        // A column of zeros stays as it is: its singular value is then zero and
        // the cut-off gives its coefficient 0, instead of 0/0 everywhere.
        scale(j) = norm > 0.0 ? norm : 1.0;
        r.col(j) /= scale(j);
    }

    Eigen::JacobiSVD<Eigen::MatrixXd> svd(r, Eigen::ComputeThinU | Eigen::ComputeThinV);
    // The cut-off counts the points, not the rows of the reduced system.
    svd.setThreshold(static_cast<double>(n) * std::numeric_limits<double>::epsilon());
    const Eigen::VectorXd solution = svd.solve(v_r);

    fit.rank = static_cast<int>(svd.rank());
    for (Eigen::Index j = 0; j < columns; ++j)
        fit.polynomial.scaled[static_cast<std::size_t>(j)] = solution(j) / scale(j);
    return fit;
}

} // namespace

std::vector<double> Polynomial::coefficients() const
{
    std::vector<double> typed(scaled.size());
    for (std::size_t i = 0; i < scaled.size(); ++i) {
        const int power = degree - static_cast<int>(i);
        // Two steps, since the exponent alone may leave the range of doubles
        // while the result does not.
        const long shift = static_cast<long>(y_exponent) - static_cast<long>(x_exponent) * power;
        const long half = shift / 2;
        typed[i] = std::ldexp(std::ldexp(scaled[i], static_cast<int>(half)), static_cast<int>(shift - half));
    }
    return typed;
}

double Polynomial::value_at(double x) const
{
    return std::ldexp(horner_of(scaled, std::ldexp(x, -x_exponent)), y_exponent);
}

PolynomialFit fit_polynomial(std::span<const double> xs, std::span<const double> ys, int degree)
{
    check_points(xs, ys, 1);
    if (degree < 0 || degree > max_degree)
        throw std::invalid_argument("fit_polynomial: the degree must be 0 to 5");
    const int x_exponent = scale_exponent(xs);
    const int y_exponent = scale_exponent(ys);
    PolynomialFit fit = fit_scaled(scaled_by(xs, x_exponent), scaled_by(ys, y_exponent), degree);
    fit.polynomial.x_exponent = x_exponent;
    fit.polynomial.y_exponent = y_exponent;
    if (fit.rank < degree + 1) {
        qCInfo(
            graphs_log, "Notice: the polynomial fit may be poorly conditioned (rank %d of %d).", fit.rank, degree + 1);
    }
    return fit;
}

Fit fit_degree5(std::span<const double> xs, std::span<const double> ys)
{
    const PolynomialFit fit = fit_polynomial(xs, ys, 5);
    const std::vector<double> typed = fit.polynomial.coefficients();
    Fit result;
    std::copy(typed.begin(), typed.end(), result.coefficients.begin());
    result.rank = fit.rank;
    return result;
}

double horner(const Coefficients& coefficients, double x)
{
    double value = 0.0;
    for (const double c : coefficients)
        value = value * x + c;
    return value;
}

std::vector<double> samples(double smallest, double largest)
{
    constexpr int count = 100;
    std::vector<double> xx(count);
    const double step = (largest - smallest) / (count - 1);
    for (int i = 0; i < count - 1; ++i)
        xx[static_cast<std::size_t>(i)] = smallest + i * step;
    xx.back() = largest;
    return xx;
}

bool Curve::drawable() const
{
    const auto finite = [](double v) { return std::isfinite(v); };
    return std::all_of(xx.begin(), xx.end(), finite) && std::all_of(yy.begin(), yy.end(), finite);
}

Curve fit_curve(std::span<const double> xs, std::span<const double> ys, int degree)
{
    check_points(xs, ys, 2);
    if (degree < 1 || degree > max_degree)
        throw std::invalid_argument("fit_curve: the degree must be 1 to 5");
    Curve curve;
    if (xs.size() == 2 && xs[0] != xs[1]) {
        Polynomial& line = curve.model;
        line.degree = 1;
        line.x_exponent = scale_exponent(xs);
        line.y_exponent = scale_exponent(ys);
        const std::vector<double> u = scaled_by(xs, line.x_exponent);
        const std::vector<double> v = scaled_by(ys, line.y_exponent);
        const double k = (v[1] - v[0]) / (u[1] - u[0]);
        line.scaled = { k, v[0] - k * u[0] };
    } else {
        curve.model = fit_polynomial(xs, ys, degree).polynomial;
    }

    // Sampled in scaled units, where the span between the smallest and the
    // largest x cannot overflow.
    const auto [low, high] = std::minmax_element(xs.begin(), xs.end());
    const int p = curve.model.x_exponent;
    const int q = curve.model.y_exponent;
    curve.xx = samples(std::ldexp(*low, -p), std::ldexp(*high, -p));
    curve.yy.reserve(curve.xx.size());
    for (double& x : curve.xx) {
        curve.yy.push_back(std::ldexp(horner_of(curve.model.scaled, x), q));
        x = std::ldexp(x, p);
    }
    return curve;
}

std::size_t distinct_count(std::span<const double> values)
{
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    return static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}
