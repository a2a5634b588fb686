/*
 * Formats numbers, polynomial equations and R² as display text with decimal commas and real minus
 * signs. equation_text takes the sign of each term itself and hands the magnitude to
 * significant_text, which rounds it and switches to a power of ten outside the middle range.
 * r_squared_text rounds to fixed decimals instead and turns to significant_text for huge values.
 * The functions share just constants, so they can be called in any order.
 */
#include "graphs/equation_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString minus = u"\u2212"_s;

QString superscript(int number)
{
    // A table is needed because the superscript digits are not consecutive in Unicode: ¹, ² and ³
    // lie apart from the rest.
    static const char16_t digits[] = u"\u2070\u00b9\u00b2\u00b3\u2074\u2075\u2076\u2077\u2078\u2079";
    QString out;
    if (number < 0)
        out += QChar(u'\u207b');
    // std::abs keeps a "-" out of the loop, where it would index outside the table.
    for (const char c : std::to_string(std::abs(number)))
        out += QChar(digits[c - '0']);
    return out;
}

} // namespace

QString significant_text(double value, int digits)
{
    digits = std::clamp(digits, 1, 17);
    if (std::isnan(value))
        return u"NaN"_s;
    if (std::isinf(value))
        return value > 0 ? u"\u221e"_s : minus + u"\u221e"_s;
    if (value == 0)
        return u"0"_s;

    // The correctly rounded decimal digits and the order of the rounded value
    // (9,99996 becomes 1,000·10¹, not 10,00·10⁰).
    char buffer[64];
    // Scientific format puts one digit before the point, so digits - 1 decimals give `digits`
    // significant ones. 0.4871 gives "4.871e-01": mantissa "4871", exponent -1.
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, digits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string mantissa;
    for (const char c : text.substr(0, e))
        if (c != '.')
            mantissa.push_back(c);
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    std::string_view exponent_text = text.substr(e + 1);
    // from_chars accepts a leading "-" but not a "+", and would leave the exponent at 0.
    if (exponent_text.front() == '+')
        exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    std::string plain;
    QString out = value < 0 ? minus : QString();
    // The exponent is that of the rounded value, so 9999.6 at four digits counts as 10⁴ and reads
    // «1·10⁴».
    if (exponent >= -3 && exponent <= 3) {
        if (exponent >= 0) {
            const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
            // Puts back zeros that were stripped from the whole part: 1500 has mantissa "15" and
            // exponent 3, so it needs four digits.
            if (mantissa.size() < whole)
                mantissa.append(whole - mantissa.size(), '0');
            plain = mantissa.substr(0, whole);
            if (mantissa.size() > whole)
                plain += ',' + mantissa.substr(whole);
        } else {
            plain = "0," + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
        }
        return out + QString::fromLatin1(plain);
    }
    plain = mantissa.substr(0, 1);
    if (mantissa.size() > 1)
        plain += ',' + mantissa.substr(1);
    return out + QString::fromLatin1(plain) + u"\u00b710"_s + superscript(exponent);
}

QString equation_text(std::span<const double> coefficients)
{
    QString out = u"y = "_s;
    // Stays true while terms are skipped, so the first term written gets a bare minus or nothing,
    // and a value still true at the end means no term was written.
    bool first = true;
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        const double coefficient = coefficients[i];
        if (coefficient == 0)
            continue;
        const std::size_t power = coefficients.size() - 1 - i;
        const bool negative = !std::isnan(coefficient) && coefficient < 0;
        if (first)
            out += negative ? minus : QString();
        else
            out += negative ? u" "_s + minus + u" "_s : u" + "_s;
        first = false;

        const QString magnitude = significant_text(std::fabs(coefficient));
        // The constant is written before the test for «1» below, which would otherwise lose a
        // constant of 1.
        if (power == 0) {
            out += magnitude;
            continue;
        }
        // Compares the rounded text, not the number, so 1.00001 is also written as plain «x».
        if (magnitude != u"1"_s) {
            out += magnitude;
            // «1,2·10⁻⁷·x», not «1,2·10⁻⁷x», which reads as a power of 10 times x.
            if (magnitude.contains(u'\u00b7') || !magnitude.back().isDigit())
                out += QChar(u'\u00b7');
        }
        out += u'x';
        if (power >= 2)
            out += superscript(static_cast<int>(power));
    }
    if (first)
        out += u'0';
    return out;
}

QString r_squared_text(std::optional<double> r_squared)
{
    if (!r_squared || std::isnan(*r_squared))
        return u"R\u00b2 = \u2014"_s;
    const double value = *r_squared;
    // Fixed notation of a huge double runs to over 300 digits and would not fit the buffer below;
    // infinities leave here too.
    if (std::fabs(value) >= 10'000)
        return u"R\u00b2 = "_s + significant_text(value);

    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string text(buffer, result.ptr);
    // 0.99996 rounds to "1.0000" and is caught here, while an exact 1 goes on and reads «1».
    if (value < 1 && text == "1.0000")
        return u"R\u00b2 > 0,9999"_s;
    // The decimal point stops this loop, so zeros of the whole part survive: "10.0000" becomes
    // "10." and then "10".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    // A tiny negative value such as -0.00001 rounds to "-0.0000", which the stripping leaves as
    // "-0".
    if (text == "-0")
        text = "0";
    QString out = QString::fromLatin1(text);
    out.replace(u'.', u',');
    out.replace(u"-"_s, minus);
    return u"R\u00b2 = "_s + out;
}

QString tick_text(const QString& label)
{
    // replace changes the string in place, so it works on a copy of the label.
    QString text = label;
    return text.replace(u'.', u',').replace(u'-', u'−');
}
