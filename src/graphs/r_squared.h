#pragma once

#include <optional>
#include <span>

// How well a fitted polynomial explains the typed points: R² = 1 − SS_res / SS_tot,
// where SS_res sums the squared differences between each y and the polynomial at
// its x, and SS_tot the squared differences between each y and the mean y.
//
// `coefficients` run from the highest power down to the constant. Only points
// whose x and y are both finite count. Sums are taken in long double, the mean
// first and the deviations from it second, so that large values with a small
// spread (y near 10⁹ varying by 1) keep their precision. There is no value when
// fewer than two points count, when all their y are equal (SS_tot = 0: nothing
// to explain), or when the polynomial is not finite at one of them. R² is 1 for a
// curve through every point and may be negative for a fit worse than the mean.
std::optional<double> r_squared(
    std::span<const double> xs, std::span<const double> ys, std::span<const double> coefficients);
