#include "graphs/fit.h"
#include "graphs/log.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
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

// The fast way for many points: the sums of the normal equations, Σu^k for
// k = 0 … 10 and Σu^k·v for k = 0 … 5, formed in one pass over xs and ys with
// no copies, four points at a time (the compiler keeps the four lanes in vector
// registers). Each block of points is scaled by the power of two of its own
// largest magnitudes and its sums are moved to the units of the largest so far,
// so the result depends only on the numbers scaled as described in fit.h: scaling
// the input by powers of two changes it in no bit. The normal equations square
// the condition of the problem, so their answer is taken only when the scaled
// Gram matrix is well conditioned; otherwise the points go the careful way.

// Fewer points are cheap the careful way and stay exactly as they were fitted.
constexpr std::size_t fast_at_least = 1024;
// The largest condition of the scaled Gram matrix whose answer is taken: its
// error is then below about 1e-10 of the coefficients' (scaled) size.
constexpr double fast_condition_limit = 1e6;

// Eight points at a time: one register where the processor has 512-bit vectors,
// two or four elsewhere. Every version does the same operations lane by lane
// and adds the lanes up in the same order, so all give the same bits.
using Lanes = double __attribute__((vector_size(64)));
constexpr int lanes = 8;
constexpr std::size_t block_points = 1024;

struct NormalSums {
    double power[2 * max_degree + 1] {}; // Σu^k, k = 0 … 10
    double moment[max_degree + 1] {}; // Σu^k·v, k = 0 … 5
    // The exponents p and q of the units; unset while every number seen is 0.
    int x_exponent = 0;
    int y_exponent = 0;
    bool x_set = false;
    bool y_set = false;
};

// The exponent of `largest` as scale_exponent gives it, and whether it may be
// used by multiplying with 2^-exponent, which rounds as ldexp does only while
// that factor is a double (not for a block of subnormal numbers only).
bool block_exponent(double largest, int& exponent)
{
    exponent = 0;
    if (largest > 0.0)
        std::frexp(largest, &exponent);
    return exponent >= std::numeric_limits<double>::min_exponent - 2;
}

// Adds `value`, in units of 2^from, to `sum`, kept in units of 2^to (to >= from).
void add_scaled(double& sum, double value, long from, long to)
{
    const long shift = from - to;
    sum += shift < -2 * std::numeric_limits<double>::max_exponent ? 0.0 : std::ldexp(value, static_cast<int>(shift));
}

// Moves the sums of one block, in units of 2^bx and 2^by, into `total`, whose
// units become the larger of its own and the block's.
void merge_block(NormalSums& total, const NormalSums& block)
{
    const auto retarget = [](bool& set, int& exponent, bool block_set, int block_exponent) {
        const int old = exponent;
        if (block_set && (!set || block_exponent > exponent)) {
            exponent = block_exponent;
            set = true;
        }
        return old;
    };
    const int old_p = retarget(total.x_set, total.x_exponent, block.x_set, block.x_exponent);
    const int old_q = retarget(total.y_set, total.y_exponent, block.y_set, block.y_exponent);
    const long p = total.x_exponent;
    const long q = total.y_exponent;
    for (int k = 0; k <= 2 * max_degree; ++k) {
        double moved = 0.0;
        add_scaled(moved, total.power[k], k * long(old_p), k * p);
        add_scaled(moved, block.power[k], k * long(block.x_exponent), k * p);
        total.power[k] = moved;
    }
    for (int k = 0; k <= max_degree; ++k) {
        double moved = 0.0;
        add_scaled(moved, total.moment[k], k * long(old_p) + old_q, k * p + q);
        add_scaled(moved, block.moment[k], k * long(block.x_exponent) + block.y_exponent, k * p + q);
        total.moment[k] = moved;
    }
}

double lane_sum(const Lanes& v)
{
    double sum = 0.0;
    for (int lane = 0; lane < lanes; ++lane)
        sum += v[lane];
    return sum;
}

// The processors with vector instructions wider than the baseline get a version
// of their own, which also fuses each multiplication with the addition after it
// (fit.cpp is compiled with -ffp-contract=fast; the baseline has no such
// instruction). The sums may then differ between computers in their last bits,
// never between two fits on one computer.
#define UCH_FIT_KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))

// The largest magnitudes of `count` xs and ys (a multiple of the lanes), in x_max
// and y_max; infinity or not a number when one of the numbers is.
UCH_FIT_KERNEL void block_largest(const double* xs, const double* ys, std::size_t count, double& x_max, double& y_max)
{
    Lanes x_largest {};
    Lanes y_largest {};
    Lanes probe {}; // stays 0 unless a number is infinite or not a number
    for (std::size_t i = 0; i < count; i += lanes) {
        Lanes x;
        Lanes y;
        std::memcpy(&x, xs + i, sizeof x);
        std::memcpy(&y, ys + i, sizeof y);
        probe += (x - x) + (y - y);
        x = x < 0 ? -x : x;
        y = y < 0 ? -y : y;
        x_largest = x_largest < x ? x : x_largest;
        y_largest = y_largest < y ? y : y_largest;
    }
    x_max = 0.0;
    y_max = 0.0;
    for (int lane = 0; lane < lanes; ++lane) {
        x_max = std::max(x_max, x_largest[lane]);
        y_max = std::max(y_max, y_largest[lane]);
    }
    if (lane_sum(probe) != 0.0)
        x_max = std::numeric_limits<double>::quiet_NaN();
}

// Σu^k (k >= 1) and Σu^k·v of `count` points (a multiple of the lanes), with
// u = x · to_u and v = y · to_v, and the largest |x| and |y| on the way. A number
// that is not finite makes x_max, y_max or a sum infinite or not a number.
UCH_FIT_KERNEL void block_powers(const double* xs, const double* ys, std::size_t count, double to_u, double to_v,
    NormalSums& sums, double& x_max, double& y_max)
{
    Lanes p1 {}, p2 {}, p3 {}, p4 {}, p5 {}, p6 {}, p7 {}, p8 {}, p9 {}, p10 {};
    Lanes m0 {}, m1 {}, m2 {}, m3 {}, m4 {}, m5 {};
    Lanes x_largest {};
    Lanes y_largest {};
    for (std::size_t i = 0; i < count; i += lanes) {
        Lanes x;
        Lanes y;
        std::memcpy(&x, xs + i, sizeof x);
        std::memcpy(&y, ys + i, sizeof y);
        const Lanes u = x * to_u;
        const Lanes v = y * to_v;
        x = x < 0 ? -x : x;
        y = y < 0 ? -y : y;
        x_largest = x_largest < x ? x : x_largest;
        y_largest = y_largest < y ? y : y_largest;
        const Lanes u2 = u * u;
        const Lanes u3 = u2 * u;
        const Lanes u4 = u2 * u2;
        const Lanes u5 = u4 * u;
        p1 += u;
        p2 += u2;
        p3 += u3;
        p4 += u4;
        p5 += u5;
        p6 += u3 * u3;
        p7 += u4 * u3;
        p8 += u4 * u4;
        p9 += u5 * u4;
        p10 += u5 * u5;
        m0 += v;
        m1 += v * u;
        m2 += v * u2;
        m3 += v * u3;
        m4 += v * u4;
        m5 += v * u5;
    }
    const Lanes power[] { p1, p2, p3, p4, p5, p6, p7, p8, p9, p10 };
    const Lanes moment[] { m0, m1, m2, m3, m4, m5 };
    for (int k = 1; k <= 2 * max_degree; ++k)
        sums.power[k] = lane_sum(power[k - 1]);
    for (int k = 0; k <= max_degree; ++k)
        sums.moment[k] = lane_sum(moment[k]);
    x_max = 0.0;
    y_max = 0.0;
    for (int lane = 0; lane < lanes; ++lane) {
        x_max = std::max(x_max, x_largest[lane]);
        y_max = std::max(y_max, y_largest[lane]);
    }
}

// Adds the sums of `count` points (a multiple of the lanes; zeros pad a short
// last block, which adds nothing but to Σu^0, which is counted apart) to
// `total`. The block is scaled by the units of the total, 2^-p and 2^-q, which
// stay the largest exponents seen so far: a block with larger numbers moves the
// total to its units and is summed again in them, so that no |u| or |v| reaches
// 1 and no power can overflow. False when the block cannot be scaled by one
// multiplication. Throws std::invalid_argument on a number that is not finite.
bool add_block(const double* xs, const double* ys, std::size_t count, NormalSums& total)
{
    const auto exponent_of = [](double largest, int& exponent) {
        if (!std::isfinite(largest))
            throw std::invalid_argument("fit: every x and y must be finite");
        return block_exponent(largest, exponent);
    };
    NormalSums block;
    if (!total.x_set || !total.y_set) {
        // Until numbers other than 0 are seen there are no units to scale by.
        double x_max = 0.0;
        double y_max = 0.0;
        block_largest(xs, ys, count, x_max, y_max);
        if (!exponent_of(x_max, block.x_exponent) || !exponent_of(y_max, block.y_exponent))
            return false;
        block.x_set = x_max > 0.0;
        block.y_set = y_max > 0.0;
        merge_block(total, block);
        block = NormalSums {};
    }
    for (;;) {
        double x_max = 0.0;
        double y_max = 0.0;
        block_powers(
            xs, ys, count, std::ldexp(1.0, -total.x_exponent), std::ldexp(1.0, -total.y_exponent), block, x_max, y_max);
        NormalSums larger;
        if (!exponent_of(x_max, larger.x_exponent) || !exponent_of(y_max, larger.y_exponent))
            return false;
        larger.x_set = x_max > 0.0;
        larger.y_set = y_max > 0.0;
        if ((!larger.x_set || larger.x_exponent <= total.x_exponent)
            && (!larger.y_set || larger.y_exponent <= total.y_exponent))
            break;
        merge_block(total, larger);
    }
    // With every |u| and |v| below 1 only a number that is not one gives a sum
    // that is not finite.
    if (!std::isfinite(block.power[1]) || !std::isfinite(block.moment[0]))
        throw std::invalid_argument("fit: every x and y must be finite");
    block.x_exponent = total.x_exponent;
    block.y_exponent = total.y_exponent;
    block.x_set = total.x_set;
    block.y_set = total.y_set;
    merge_block(total, block);
    return true;
}

// The normal-equation sums of all points in one pass, or nullopt when a block
// cannot be scaled the fast way. Throws as check_points does on numbers that are
// not finite.
std::optional<NormalSums> normal_sums(std::span<const double> xs, std::span<const double> ys)
{
    NormalSums total;
    const std::size_t n = xs.size();
    for (std::size_t start = 0; start < n; start += block_points) {
        const std::size_t count = std::min(block_points, n - start);
        if (count % lanes == 0) {
            if (!add_block(xs.data() + start, ys.data() + start, count, total))
                return std::nullopt;
        } else {
            double x_rest[block_points] {};
            double y_rest[block_points] {};
            std::copy_n(xs.data() + start, count, x_rest);
            std::copy_n(ys.data() + start, count, y_rest);
            if (!add_block(x_rest, y_rest, (count + lanes - 1) / lanes * lanes, total))
                return std::nullopt;
        }
    }
    total.power[0] = static_cast<double>(n);
    return total;
}

// The fit from the normal-equation sums, with its columns scaled to unit norm as
// the careful way scales them; nullopt unless the scaled Gram matrix is well
// enough conditioned for the answer to be as good as the careful one.
std::optional<PolynomialFit> fit_from_sums(const NormalSums& sums, int degree)
{
    const Eigen::Index columns = degree + 1;
    // Column j holds u^(degree − j).
    Eigen::MatrixXd gram(columns, columns);
    Eigen::VectorXd right(columns);
    Eigen::VectorXd scale(columns);
    for (Eigen::Index j = 0; j < columns; ++j) {
        scale(j) = std::sqrt(sums.power[2 * (degree - j)]);
        if (!(scale(j) > 0.0) || !std::isfinite(scale(j)))
            return std::nullopt;
    }
    for (Eigen::Index j = 0; j < columns; ++j) {
        right(j) = sums.moment[degree - j] / scale(j);
        for (Eigen::Index k = 0; k < columns; ++k)
            gram(j, k) = sums.power[2 * degree - j - k] / (scale(j) * scale(k));
    }
    if (!gram.allFinite() || !right.allFinite())
        return std::nullopt;
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(gram, Eigen::EigenvaluesOnly);
    if (eigen.info() != Eigen::Success)
        return std::nullopt;
    const double smallest = eigen.eigenvalues().minCoeff();
    const double largest = eigen.eigenvalues().maxCoeff();
    if (!(smallest > 0.0) || largest > fast_condition_limit * smallest)
        return std::nullopt;
    const Eigen::LLT<Eigen::MatrixXd> cholesky(gram);
    if (cholesky.info() != Eigen::Success)
        return std::nullopt;
    const Eigen::VectorXd solution = cholesky.solve(right);
    if (!solution.allFinite())
        return std::nullopt;

    PolynomialFit fit;
    fit.rank = static_cast<int>(columns);
    fit.polynomial.degree = degree;
    fit.polynomial.x_exponent = sums.x_exponent;
    fit.polynomial.y_exponent = sums.y_exponent;
    fit.polynomial.scaled.resize(static_cast<std::size_t>(columns));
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
    if (degree < 0 || degree > max_degree)
        throw std::invalid_argument("fit_polynomial: the degree must be 0 to 5");
    if (xs.size() == ys.size() && xs.size() >= fast_at_least) {
        if (const std::optional<NormalSums> sums = normal_sums(xs, ys))
            if (std::optional<PolynomialFit> fit = fit_from_sums(*sums, degree))
                return std::move(*fit);
    }
    check_points(xs, ys, 1);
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
