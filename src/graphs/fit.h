#pragma once

#include <array>
#include <span>
#include <vector>

// The numerics of a chart: the curve drawn through one series of points.

// Coefficients of a polynomial of degree 5, from that of x^5 down to the constant.
using Coefficients = std::array<double, 6>;

struct Fit {
    Coefficients coefficients {};
    // How many singular values of the scaled matrix passed the cut-off (6 when
    // the fit is well determined).
    int rank = 0;
};

// The least-squares polynomial of degree 5 through (xs, ys), which must have the
// same length n >= 1. The columns x^5 … 1 of the n × 6 matrix are scaled to unit
// norm (a column of zero norm, as when every x is 0, is left as it is), the scaled
// system is solved by singular value decomposition with singular values below
// n · ε · σmax taken as zero, which gives the solution of smallest norm, and the
// scaling is undone. When fewer than six singular values remain, a notice that the
// fit may be poorly conditioned is logged (uch.graphs); the fit is used all the same.
Fit fit_degree5(std::span<const double> xs, std::span<const double> ys);

// The polynomial's value at x by Horner's rule.
double horner(const Coefficients& coefficients, double x);

// The 100 sample x values from `smallest` to `largest`, both included: sample i is
// smallest + i · ((largest − smallest) / 99) and sample 99 is exactly `largest`.
std::vector<double> samples(double smallest, double largest);

struct Curve {
    std::vector<double> xx; // the 100 samples
    std::vector<double> yy; // the curve's value at each
};

// The curve of one series with at least two points: the straight line through
// both points when there are exactly two with different x, otherwise the fit of
// degree 5; sampled from the smallest to the largest x.
Curve fit_curve(std::span<const double> xs, std::span<const double> ys);
