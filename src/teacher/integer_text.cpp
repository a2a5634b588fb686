/*
 * Turns typed decimal text into a 64-bit integer and converts between option numbers counted from
 * 1 and indexes counted from 0. Digits build up below zero, and the sign is applied only at the
 * end.
 */
#include "teacher/integer_text.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;

std::optional<std::int64_t> read_whole_integer(QStringView text)
{
    qsizetype at = 0;
    const qsizetype end = text.size();
    while (at < end && text[at].isSpace())
        ++at;
    bool negative = false;
    if (at < end && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    const qsizetype digits_start = at;
    // Accumulated as a negative number, whose range includes the smallest value.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    while (at < end && text[at] >= u'0' && text[at] <= u'9') {
        const int digit = text[at].unicode() - u'0';
        // Division truncates toward zero: after the digits 922337203685477580 a final 8 leaves the
        // limit equal to the value and passes, while a 9 raises it to -922337203685477579 and is
        // refused before the multiplication can overflow.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
        ++at;
    }
    if (at == digits_start)
        return std::nullopt;
    while (at < end && text[at].isSpace())
        ++at;
    if (at != end)
        return std::nullopt;
    if (negative)
        return value;
    if (value == lowest)
        return std::nullopt;
    return -value;
}

QString index_to_text(std::int64_t index)
{
    // Adding 1 here would overflow, so the result is spelled out.
    if (index == std::numeric_limits<std::int64_t>::max())
        return u"9223372036854775808"_s;
    return QString::number(index + 1);
}

std::optional<std::int64_t> text_to_index(QStringView text)
{
    const auto number = read_whole_integer(text);
    // Subtracting 1 from the smallest value would overflow.
    if (!number || *number == std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return *number - 1;
}
