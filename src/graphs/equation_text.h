#pragma once

#include <QString>

#include <optional>
#include <span>

// The texts shown beside a fitted curve: its equation and its R², written the way
// a pupil writes them in a lab report (decimal comma, a real minus sign «−»,
// superscript powers).

// `value` rounded to `digits` significant digits (1 to 17) with a decimal comma
// and no trailing zeros: «2,013», «0,4871», «−3», «1500». Values whose rounded
// magnitude is below 0,001 or at least 10 000 are written with a power of ten,
// «1,235·10⁻⁷», «2·10⁴». Zero is «0», infinities «∞» and «−∞», not-a-number «NaN».
QString significant_text(double value, int digits = 4);

// The equation of the polynomial with `coefficients` from the highest power down
// to the constant (any count; a degree-1 fit has two): «y = 2,013x − 0,4871»,
// «y = 0,5x² + 3x − 1». Coefficients are rounded to 4 significant digits; terms
// with a coefficient of exactly 0 are left out; a coefficient that reads «1» is
// written as just «x», «−1» as «−x»; one with a power of ten is joined to its x
// with «·». No coefficient, or only zeros, gives «y = 0».
QString equation_text(std::span<const double> coefficients);

// «R² = 0,9987» for a value, «R² = —» for none (all y equal). R² is rounded to
// four decimals; a value below 1 that would round to 1 reads «R² > 0,9999», so
// that an imperfect fit is never shown as a perfect one. A fit worse than the
// mean line has a negative R², shown as it is («R² = −0,25»).
QString r_squared_text(std::optional<double> r_squared);

// A number as the axes label their ticks, written as the equations are: with a
// decimal comma and «−» in place of the point and the hyphen ("-0.5" is «−0,5»,
// "1e-05" «1e−05»).
QString tick_text(const QString& label);
