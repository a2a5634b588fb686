/*
 * Supplies the values an attempt is recorded with: its identity, the computer and account, and the
 * text forms of point sums and times. points_text and points_from_text are a pair that must
 * round-trip the whole signed 128-bit range, including the smallest value, whose magnitude has no
 * positive counterpart.
 */
#include "journal/attempt.h"

#include <QSysInfo>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <string>

using namespace Qt::Literals::StringLiterals;

QString new_attempt_id() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString computer_name() { return QSysInfo::machineHostName(); }

QString system_user_name()
{
    // The account, not $USER: a pupil cannot change it by setting a variable.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr)
        return QString::fromLocal8Bit(entry->pw_name);
    // Reached only when the account has no entry or no name; empty if the variable is unset.
    return qEnvironmentVariable("USER");
}

QString points_text(PointSum value)
{
    if (value == 0)
        return u"0"_s;
    const bool negative = value < 0;
    // Work with negative remainders so that the smallest value needs no negation.
    std::string digits;
    // Digits come out lowest first: -12 leaves remainders -2 and -1, giving "21", then the sign is
    // added and the whole reversed to "-12".
    while (value != 0) {
        const int digit = static_cast<int>(value % 10);
        digits.push_back(static_cast<char>('0' + (negative ? -digit : digit)));
        value /= 10;
    }
    if (negative)
        digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return QString::fromLatin1(digits);
}

namespace {

// Unsigned, so that it can hold 2^127, one more than the largest PointSum.
__extension__ typedef unsigned __int128 PointMagnitude;

} // namespace

std::optional<PointSum> points_from_text(const QString& text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView digits = QStringView(text).mid(negative ? 1 : 0);
    if (digits.isEmpty())
        return std::nullopt;
    const PointMagnitude smallest = PointMagnitude(1) << 127; // magnitude of the smallest value
    const PointMagnitude limit = negative ? smallest : smallest - 1;
    PointMagnitude value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const unsigned digit = c.unicode() - u'0';
        // Checked before multiplying, so the value never passes the limit. With a limit of 127,
        // after 12 the digit 8 is refused (12 > 11) and 7 is accepted (12 > 12 is false).
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (!negative)
        return PointSum(value);
    // 2^127 does not fit in PointSum, so the smallest value is reached as -(2^127 - 1) - 1.
    return value == smallest ? -PointSum(value - 1) - 1 : -PointSum(value);
}

double points_to_double(PointSum value) { return static_cast<double>(value); }

// The Z is a quoted literal, true only because the time is converted to UTC first.
QString time_text(const QDateTime& time) { return time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz'Z'"_s); }

QDateTime time_from_text(const QString& text) { return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC(); }
