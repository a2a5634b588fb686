/*
 * Formats attempts and item statistics as text without changing them; a value that is absent or
 * not to be shown becomes a dash. The page and the export have separate functions for similar
 * cells, with different wording, so a change to one does not reach the other. problem_reason
 * stands apart: it cuts a failure message down to its Russian part.
 */
#include "journal/cell_text.h"

#include <QStringList>

#include <algorithm>
#include <charconv>

using namespace Qt::Literals::StringLiterals;

QString decimal_comma(double value, int decimals)
{
    // to_chars with a precision rounds the exact binary value, ties to even,
    // whatever the locale.
    char buffer[400];
    // The buffer has room for the longest double, 309 digits before the point, with a sign and up
    // to 89 decimals. A tie goes to the even digit: 0.25 with one decimal gives "0,2".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc())
        return QString::number(value);
    QString text = QString::fromLatin1(buffer, end - buffer);
    text.replace(u'.', u',');
    return text;
}

QString percent_text(double percent) { return decimal_comma(percent, 1) + u" %"_s; }

QString finished_text(const Attempt& attempt) { return attempt.finished.toLocalTime().toString(u"dd.MM.yyyy HH:mm"_s); }

QString points_cell(const Attempt& attempt)
{
    return points_text(attempt.score) + u" / "_s + points_text(attempt.max_score);
}

// An abandoned attempt keeps its share and grade in the journal, but on the page
// they would read as a mark the pupil was given.
QString share_cell(const Attempt& attempt)
{
    return attempt.share && attempt.completed ? percent_text(*attempt.share) : u"—"_s;
}

QString grade_cell(const Attempt& attempt)
{
    return attempt.grade && attempt.completed ? QString::number(*attempt.grade) : u"—"_s;
}

QString duration_text(qint64 msecs)
{
    // A negative length counts as zero, and part of a second is dropped: 125999 ms is 125 s, shown
    // as "2 мин 05 с".
    const qint64 seconds = std::max<qint64>(0, msecs) / 1000;
    if (seconds < 60)
        return u"%1 с"_s.arg(seconds);
    if (seconds < 3600)
        return u"%1 мин %2 с"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
    // From an hour on the seconds are left out: 3725 s gives "1 ч 02 мин".
    return u"%1 ч %2 мин"_s.arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QChar(u'0'));
}

QString result_cell(const Attempt& attempt) { return attempt.completed ? u"завершена"_s : u"прервана"_s; }

QString option_text(const AttemptAnswer& answer, std::int64_t index)
{
    if (index < 0)
        return u"не выбран"_s;
    // Indexes run from 0 but are shown from 1: index 6 among four options reads "№ 7".
    if (index >= answer.options.size())
        return u"(нет варианта № %1)"_s.arg(index + 1);
    return answer.options.at(static_cast<qsizetype>(index));
}

// The share is kept as a fraction, so 0.75 becomes "75,0 %".
QString right_share_cell(const ItemStats& item) { return percent_text(item.share_right * 100); }

QString discrimination_cell(const ItemStats& item)
{
    return item.discrimination ? decimal_comma(*item.discrimination, 2) : u"—"_s;
}

QString wrong_options_text(const ItemStats& item)
{
    QStringList parts;
    for (const OptionCount& option : item.wrong_options)
        parts << u"«%1» — %2"_s.arg(option.option).arg(option.times);
    // Added only when there are such answers, so a question with no wrong answers to list leaves
    // the cell empty.
    if (item.unanswered_wrong > 0)
        parts << u"без ответа — %1"_s.arg(item.unanswered_wrong);
    return parts.join(u'\n');
}

QString finished_time_text(const Attempt& attempt)
{
    return attempt.finished.toLocalTime().toString(u"dd.MM.yyyy HH:mm:ss"_s);
}

QString completed_text(const Attempt& attempt) { return attempt.completed ? u"завершён"_s : u"прерван"_s; }

QString numbered_option_text(const AttemptAnswer& answer, std::int64_t index)
{
    if (index >= 0 && index < answer.options.size())
        return QString::number(index + 1) + u". "_s + answer.options[qsizetype(index)];
    // Only -1 means no answer; another index outside the options is shown as its number from 1, so
    // 6 gives "7".
    return index == -1 ? u"нет ответа"_s : QString::number(index + 1);
}

QString wrong_options_line(const ItemStats& item)
{
    QStringList parts;
    for (const OptionCount& option : item.wrong_options)
        parts << u"%1 — %2"_s.arg(option.option).arg(option.times);
    return parts.join(u"; "_s);
}

namespace {

bool has_cyrillic(QStringView text)
{
    return std::ranges::any_of(text, [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

} // namespace

QString problem_reason(const QString& text)
{
    const qsizetype end = text.indexOf(u'\n');
    QStringView line = end < 0 ? QStringView(text) : QStringView(text).first(end);
    // Cuts at the first ": " with no Cyrillic after it. In "Ошибка: файл занят: database is
    // locked" the first colon still has Russian after it, so the cut falls at the second and
    // leaves "Ошибка: файл занят". Without such a colon the line stays whole.
    for (qsizetype colon = line.indexOf(u": "_s); colon >= 0; colon = line.indexOf(u": "_s, colon + 1))
        if (!has_cyrillic(QStringView(text).sliced(colon))) {
            line = line.first(colon);
            break;
        }
    // Checked after the cut, so a line with no Russian at all gives an empty result.
    if (!has_cyrillic(line))
        return {};
    line = line.trimmed();
    // Removes every closing full stop, so an ellipsis typed as three points goes too.
    while (line.endsWith(u'.'))
        line.chop(1);
    return line.toString();
}
