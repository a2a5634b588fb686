#include "graphs/fit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

Fit fit_degree5(std::span<const double> xs, std::span<const double> ys)
{
    if (xs.size() != ys.size() || xs.empty())
        throw std::invalid_argument("fit_degree5: xs and ys must be non-empty and of equal length");
    const auto n = static_cast<Eigen::Index>(xs.size());

    // Row i is (x^5, x^4, x^3, x^2, x, 1).
    Eigen::MatrixXd a(n, 6);
    for (Eigen::Index i = 0; i < n; ++i) {
        double power = 1.0;
        for (Eigen::Index j = 5; j >= 0; --j) {
            a(i, j) = power;
            power *= xs[static_cast<std::size_t>(i)];
        }
    }
    const Eigen::Map<const Eigen::VectorXd> y(ys.data(), n);

    Eigen::Array<double, 6, 1> scale;
    for (Eigen::Index j = 0; j < 6; ++j) {
        const double norm = a.col(j).norm();
        // A column of zeros stays as it is: its singular value is then zero and
        // the cut-off gives its coefficient 0, instead of 0/0 everywhere.
        scale(j) = norm > 0.0 ? norm : 1.0;
        a.col(j) /= scale(j);
    }

    Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
    svd.setThreshold(static_cast<double>(n) * std::numeric_limits<double>::epsilon());
    const Eigen::VectorXd solution = svd.solve(y);

    Fit fit;
    fit.rank = static_cast<int>(svd.rank());
    for (Eigen::Index j = 0; j < 6; ++j)
        fit.coefficients[static_cast<std::size_t>(j)] = solution(j) / scale(j);
    if (fit.rank < 6) {
        std::fprintf(stderr, "Notice: the polynomial fit may be poorly conditioned (rank %d of 6).\n", fit.rank);
        std::fflush(stderr);
    }
    return fit;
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

Curve fit_curve(std::span<const double> xs, std::span<const double> ys)
{
    if (xs.size() != ys.size() || xs.size() < 2)
        throw std::invalid_argument("fit_curve: needs at least two points");
    const auto [low, high] = std::minmax_element(xs.begin(), xs.end());
    Curve curve;
    curve.xx = samples(*low, *high);
    curve.yy.reserve(curve.xx.size());
    if (xs.size() == 2 && xs[0] != xs[1]) {
        const double k = (ys[1] - ys[0]) / (xs[1] - xs[0]);
        const double b = ys[0] - k * xs[0];
        for (const double x : curve.xx)
            curve.yy.push_back(k * x + b);
    } else {
        const Fit fit = fit_degree5(xs, ys);
        for (const double x : curve.xx)
            curve.yy.push_back(horner(fit.coefficients, x));
    }
    return curve;
}
