/*
 * Judges each of the two texts alone, then joins what was found into one line. An empty string
 * means no problem throughout, so a good row yields an empty result.
 */
#include "graphs/row_check.h"

#include "graphs/number_text.h"

#include <QStringList>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// What is wrong with one text, or nothing.
QString text_problem(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return u"пусто"_s;
    const std::optional<double> value = parse_number(trimmed);
    if (!value) {
        // The swap only chooses the wording: a text with a comma is refused even when it parses
        // with a point.
        QString with_point = trimmed;
        with_point.replace(u',', u'.');
        if (trimmed.contains(u',') && parse_number(with_point))
            return u"не число: дробную часть отделяйте точкой (1.5)"_s;
        return u"не число"_s;
    }
    if (std::isnan(*value))
        return u"NaN"_s;
    if (std::isinf(*value)) {
        // Without its sign and in lower case, "-INF" starts with "inf", while an overflowing
        // numeral such as 1e400 does not.
        const QString word = trimmed.sliced(trimmed.front() == u'+' || trimmed.front() == u'-' ? 1 : 0).toLower();
        return word.startsWith(u"inf"_s) ? u"бесконечность"_s : u"слишком большое число"_s;
    }
    return {};
}

} // namespace

QString row_problem(const QString& x_text, const QString& y_text)
{
    const QString x = text_problem(x_text);
    const QString y = text_problem(y_text);
    // Compares with the wording text_problem returns for an empty text, so the literals must stay
    // identical.
    if (x == u"пусто"_s && y == u"пусто"_s)
        return u"строка пуста"_s;
    QStringList reasons;
    if (!x.isEmpty())
        reasons.append(u"x — "_s + x);
    if (!y.isEmpty())
        reasons.append(u"y — "_s + y);
    return reasons.join(u"; "_s);
}
