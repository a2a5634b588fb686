#include "graphs/fit.h"
#include "graphs/log.h"

#include <Eigen/Dense>

#include <algorithm>
#include <limits>
#include <stdexcept>

Fit fit_degree5(std::span<const double> xs, std::span<const double> ys)
{
    if (xs.size() != ys.size() || xs.empty())
        throw std::invalid_argument("fit_degree5: xs and ys must be non-empty and of equal length");
    const auto n = static_cast<Eigen::Index>(xs.size());

    // Row i is (x^5, x^4, x^3, x^2, x, 1), built a column at a time.
    const Eigen::Map<const Eigen::ArrayXd> x(xs.data(), n);
    const Eigen::Map<const Eigen::VectorXd> y(ys.data(), n);

    // R: the matrix the decomposition runs on, y_r: the right-hand side with it.
    Eigen::MatrixXd r;
    Eigen::VectorXd y_r;
    if (n > 6) {
        // Many points: A is first brought down to its 6 × 6 triangular factor R,
        // A = QR, by Householder reflections, which scale column by column, so
        // scaling R's columns afterwards is as good as scaling A's first. A and R
        // have the same column norms, singular values and right singular vectors,
        // and Qᵀy holds all of y that the fit can use: decomposing R gives the same
        // least-squares solution without forming the n × 6 left singular vectors.
        // y rides along as a seventh column. The rows go through in blocks that
        // stay in the cache, each stacked under the triangle of those before it.
        constexpr Eigen::Index block_rows = 512;
        Eigen::Matrix<double, 7, 7> triangle = Eigen::Matrix<double, 7, 7>::Zero();
        Eigen::MatrixXd block(7 + std::min(block_rows, n), 7);
        for (Eigen::Index start = 0; start < n; start += block_rows) {
            const Eigen::Index rows = std::min(block_rows, n - start);
            block.topRows(7) = triangle;
            auto fresh = block.middleRows(7, rows);
            fresh.col(6) = y.segment(start, rows);
            fresh.col(5).setOnes();
            for (Eigen::Index j = 4; j >= 0; --j)
                fresh.col(j) = fresh.col(j + 1).array() * x.segment(start, rows);
            Eigen::Ref<Eigen::MatrixXd> stacked = block.topRows(7 + rows);
            const Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(stacked);
            triangle = block.topRows(7).triangularView<Eigen::Upper>();
        }
        r = triangle.topLeftCorner(6, 6);
        y_r = triangle.col(6).head(6);
    } else {
        r.resize(n, 6);
        r.col(5).setOnes();
        for (Eigen::Index j = 4; j >= 0; --j)
            r.col(j) = r.col(j + 1).array() * x;
        y_r = y;
    }

    Eigen::Array<double, 6, 1> scale;
    for (Eigen::Index j = 0; j < 6; ++j) {
        const double norm = r.col(j).norm();
        // A column of zeros stays as it is: its singular value is then zero and
        // the cut-off gives its coefficient 0, instead of 0/0 everywhere.
        scale(j) = norm > 0.0 ? norm : 1.0;
        r.col(j) /= scale(j);
    }

    Eigen::JacobiSVD<Eigen::MatrixXd> svd(r, Eigen::ComputeThinU | Eigen::ComputeThinV);
    // The cut-off counts the points, not the rows of the reduced system.
    svd.setThreshold(static_cast<double>(n) * std::numeric_limits<double>::epsilon());
    const Eigen::VectorXd solution = svd.solve(y_r);

    Fit fit;
    fit.rank = static_cast<int>(svd.rank());
    for (Eigen::Index j = 0; j < 6; ++j)
        fit.coefficients[static_cast<std::size_t>(j)] = solution(j) / scale(j);
    if (fit.rank < 6) {
        qCInfo(graphs_log, "Notice: the polynomial fit may be poorly conditioned (rank %d of 6).", fit.rank);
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
