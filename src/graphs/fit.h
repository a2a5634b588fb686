#pragma once

#include <array>
#include <span>
#include <vector>

// The numerics of a chart: the curve drawn through one series of points.
//
// Typed numbers may be anywhere in the range of doubles, where the powers x^5 and
// the squares of the least-squares arithmetic overflow long before the data do.
// So the fit works in units scaled by powers of two, u = x · 2^-p and
// v = y · 2^-q, with p and q chosen so that the largest |u| and |v| lie in
// [1/2, 1). Scaling by a power of two is exact, so for numbers whose powers fit a
// double the result is the same, bit for bit, as without it.

// Coefficients of a polynomial of degree 5, from that of x^5 down to the constant.
using Coefficients = std::array<double, 6>;

// A polynomial curve through one series, in the scaled units described above:
// v = Σ scaled[i] · u^(degree − i). It keeps what evaluation needs, which always
// fits a double; the coefficients in the units of the typed x and y are derived
// from it and may not.
struct Polynomial {
    int degree = 0;
    // degree + 1 coefficients, from the highest power down to the constant.
    std::vector<double> scaled;
    // p and q: u = x · 2^-x_exponent, v = y · 2^-y_exponent.
    int x_exponent = 0;
    int y_exponent = 0;

    // The coefficients in the units of the typed x and y, highest power first. A
    // coefficient too large for a double is ±infinity, one too small is 0 (or
    // less precise), as for x near 1e62 where the x^5 coefficient is of order
    // 1e-310; evaluate with `value_at`, which needs neither.
    std::vector<double> coefficients() const;
    // The value at a typed x, in typed units, by Horner's rule in scaled units;
    // ±infinity when it is beyond the range of doubles.
    double value_at(double x) const;
};

// The least-squares polynomial of degree `degree` (0 … 5) through (xs, ys), which
// must be finite and have the same length n >= 1. In scaled units, the columns
// u^degree … 1 of the n × (degree + 1) matrix are scaled to unit norm (a column of
// zero norm, as when every x is 0, is left as it is), the scaled system is solved
// by singular value decomposition with singular values below n · ε · σmax taken
// as zero, which gives the solution of smallest norm, and the column scaling is
// undone. `rank` tells how many singular values passed; when fewer than
// degree + 1 did, a notice that the fit may be poorly conditioned goes to
// the log (uch.graphs) and the fit is used all the same. Throws std::invalid_argument
// on lengths or values it cannot take.
struct PolynomialFit {
    Polynomial polynomial;
    int rank = 0;
};
PolynomialFit fit_polynomial(std::span<const double> xs, std::span<const double> ys, int degree);

struct Fit {
    Coefficients coefficients {};
    // How many singular values of the scaled matrix passed the cut-off (6 when
    // the fit is well determined).
    int rank = 0;
};

// The fit of degree 5 with its coefficients in typed units (see
// Polynomial::coefficients for those that do not fit a double).
Fit fit_degree5(std::span<const double> xs, std::span<const double> ys);

// The polynomial's value at x by Horner's rule.
double horner(const Coefficients& coefficients, double x);

// The 100 sample x values from `smallest` to `largest`, both included: sample i is
// smallest + i · ((largest − smallest) / 99) and sample 99 is exactly `largest`.
std::vector<double> samples(double smallest, double largest);

struct Curve {
    std::vector<double> xx; // the 100 samples
    std::vector<double> yy; // the curve's value at each
    // What the curve was drawn from: the line (degree 1) or the fit of degree 5.
    Polynomial model;

    // Whether every sample and value is a finite double, so that the curve can be
    // drawn. Otherwise the curve goes beyond the range of doubles somewhere
    // between the points.
    bool drawable() const;
};

// The curve of one series with at least two finite points: the straight line
// through both points when there are exactly two with different x, whatever the
// degree, otherwise the fit of `degree` (1 … 5); sampled from the smallest to the
// largest x, in scaled units and then scaled back. With fewer distinct x than
// degree + 1 the fit is the one of smallest norm among the many through the
// points (see fit_polynomial), as the fit of degree 5 has always been.
Curve fit_curve(std::span<const double> xs, std::span<const double> ys, int degree = 5);

// How many different values `values` holds.
std::size_t distinct_count(std::span<const double> values);
