// The number texts of the graph page into parse_number. A text that parses gives
// the very double that strtod (C locale) gives for its cleaned form: trimmed,
// with the single underscores between digits removed, the words inf, infinity
// and nan in any letter case. A text with a comma, an inner blank, a hexadecimal
// prefix, or nothing but a sign or a point never parses.
#include "graphs/number_text.h"

#include <QString>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower_ascii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The value the text should have, worked out another way than parse_number does.
std::optional<double> reference(const QString& text)
{
    const QString trimmed = text.trimmed();
    std::string ascii;
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    const bool negative = !ascii.empty() && ascii[0] == '-';
    const std::string body = !ascii.empty() && (ascii[0] == '-' || ascii[0] == '+') ? ascii.substr(1) : ascii;
    const std::string word = lower_ascii(body);
    if (word == "inf" || word == "infinity")
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (word == "nan")
        return std::nan("");

    // Each underscore stands between two digits; then it goes.
    std::string cleaned;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (ascii[i] != '_') {
            cleaned.push_back(ascii[i]);
            continue;
        }
        if (i == 0 || i + 1 == ascii.size() || !is_digit(ascii[i - 1]) || !is_digit(ascii[i + 1]))
            return std::nullopt;
    }
    // Only decimal numerals: strtod would also take hexadecimal, words and blanks.
    if (cleaned.empty() || cleaned.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(cleaned.c_str(), &end);
    if (end != cleaned.c_str() + cleaned.size())
        return std::nullopt;
    return value;
}

bool same(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Texts that are never numbers, whatever else they hold.
bool plainly_not_a_number(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.contains(u',') || trimmed.contains(u"0x") || trimmed.contains(u"0X"))
        return true;
    for (const QChar c : trimmed)
        if (c.isSpace())
            return true;
    for (const char16_t* lone : { u"", u"+", u"-", u".", u"+.", u"-." })
        if (trimmed == QStringView(lone))
            return true;
    return false;
}

[[noreturn]] void fail(const char* what, const QString& text, std::optional<double> got, std::optional<double> want)
{
    std::fprintf(stderr, "%s: \"%s\" gave %s %.17g, expected %s %.17g\n", what, text.toUtf8().constData(),
        got ? "value" : "nothing", got.value_or(0), want ? "value" : "nothing", want.value_or(0));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<double> got = parse_number(text);
    const std::optional<double> want = reference(text);
    if (got.has_value() != want.has_value() || (got && !same(*got, *want)))
        fail("differs from strtod", text, got, want);
    if (got && plainly_not_a_number(text))
        fail("parsed a text that is no number", text, got, want);
    return 0;
}
