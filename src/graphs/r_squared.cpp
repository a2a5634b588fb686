/*
 * Takes two passes over the points: the first gives the mean of y and refuses inputs without a
 * usable spread, the second adds up the two sums of squares whose ratio makes the result. Both
 * passes skip points by the same test, so the mean and the sums cover the same set.
 */
#include "graphs/r_squared.h"

#include <algorithm>
#include <cmath>

std::optional<double> r_squared(
    std::span<const double> xs, std::span<const double> ys, std::span<const double> coefficients)
{
    // Spans of unequal length are paired up to the shorter one; the rest is ignored.
    const std::size_t n = std::min(xs.size(), ys.size());
    auto counts = [&](std::size_t i) { return std::isfinite(xs[i]) && std::isfinite(ys[i]); };

    long double sum = 0;
    std::size_t count = 0;
    double first_y = 0;
    bool all_equal = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (!counts(i))
            continue;
        if (count == 0)
            first_y = ys[i];
        else if (ys[i] != first_y)
            all_equal = false;
        sum += ys[i];
        ++count;
    }
    // Equal y are caught by comparison: their rounded mean need not equal them,
    // which would leave a tiny SS_tot and a meaningless ratio.
    if (count < 2 || all_equal)
        return std::nullopt;
    const long double mean = sum / static_cast<long double>(count);

    long double residual = 0;
    long double total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!counts(i))
            continue;
        long double fitted = 0;
        // Horner's scheme, highest power first: coefficients 2, 3, 1 at x = 2 give 2, then 7, then
        // 15.
        for (const double c : coefficients)
            fitted = fitted * xs[i] + c;
        if (!std::isfinite(fitted))
            return std::nullopt;
        const long double miss = ys[i] - fitted;
        const long double spread = ys[i] - mean;
        residual += miss * miss;
        total += spread * spread;
    }
    // Written as a negation so that a NaN total is refused too.
    if (!(total > 0))
        return std::nullopt;
    const double value = static_cast<double>(1 - residual / total);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}
