#include "graphs/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads digits with single underscores between two digits, from `pos`; returns
// how many digits it read. An underscore that is not followed by a digit is left
// unread, so that the numeral fails to end there.
int read_digits(std::string_view text, std::size_t& pos)
{
    int count = 0;
    while (pos < text.size()) {
        if (is_digit(text[pos])) {
            ++count;
            ++pos;
        } else if (text[pos] == '_' && count > 0 && pos + 1 < text.size() && is_digit(text[pos + 1])) {
            ++pos;
        } else {
            break;
        }
    }
    return count;
}

bool equals_ignoring_case(std::string_view text, std::string_view word)
{
    return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
    });
}

// The value of a numeral that std::from_chars found out of range: infinity when
// its magnitude is at least 1, otherwise zero (it is below half the smallest
// subnormal double). `numeral` holds digits, an optional point and an optional
// exponent, without sign or underscores.
double out_of_range_value(std::string_view numeral)
{
    const std::size_t exponent_at = numeral.find_first_of("eE");
    const std::string_view mantissa = numeral.substr(0, exponent_at);
    long long exponent = 0;
    if (exponent_at != std::string_view::npos) {
        std::size_t pos = exponent_at + 1;
        bool negative = false;
        if (numeral[pos] == '+' || numeral[pos] == '-')
            negative = numeral[pos++] == '-';
        for (; pos < numeral.size(); ++pos)
            exponent = std::min(exponent * 10 + (numeral[pos] - '0'), 1'000'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    // Decimal order of the leading digit: 10^order <= |value| < 10^(order + 1).
    const long long order = exponent
        + (first < point ? static_cast<long long>(point - first) - 1 : -static_cast<long long>(first - point));
    return order >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

} // namespace

std::optional<double> parse_number(const QString& text)
{
    const QString trimmed = text.trimmed();
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(trimmed.size()));
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }

    std::size_t pos = 0;
    bool negative = false;
    if (pos < ascii.size() && (ascii[pos] == '+' || ascii[pos] == '-'))
        negative = ascii[pos++] == '-';
    const std::string_view body = std::string_view(ascii).substr(pos);

    double value = 0.0;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        value = std::numeric_limits<double>::infinity();
    } else if (equals_ignoring_case(body, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        std::size_t at = 0;
        int digits = read_digits(body, at);
        if (at < body.size() && body[at] == '.') {
            ++at;
            digits += read_digits(body, at);
        }
        if (digits == 0)
            return std::nullopt;
        if (at < body.size() && (body[at] == 'e' || body[at] == 'E')) {
            ++at;
            if (at < body.size() && (body[at] == '+' || body[at] == '-'))
                ++at;
            if (read_digits(body, at) == 0)
                return std::nullopt;
        }
        if (at != body.size())
            return std::nullopt;

        std::string numeral(body);
        std::erase(numeral, '_');
        const char* const end = numeral.data() + numeral.size();
        const auto [ptr, error] = std::from_chars(numeral.data(), end, value, std::chars_format::general);
        if (error == std::errc::result_out_of_range)
            value = out_of_range_value(numeral);
        else if (error != std::errc() || ptr != end)
            return std::nullopt;
    }
    return negative ? -value : value;
}
