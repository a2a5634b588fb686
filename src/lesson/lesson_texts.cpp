/*
 * Turns numbers from a running lesson into the Russian wording and colour bands shown to the
 * teacher. The functions keep no state and depend on their arguments alone.
 */
#include "lesson/lesson_texts.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// "ученик отвечает", "ученика отвечают", "учеников отвечают" after `count`.
QString pupils_answering(std::size_t count)
{
    // The last digit picks the form, except for 11 to 14: 21 takes the singular and 22 the second
    // form, but 11 and 112 take the third.
    const std::size_t last_two = count % 100;
    const std::size_t last = count % 10;
    if (last == 1 && last_two != 11)
        return u"ученик ещё отвечает"_s;
    if (last >= 2 && last <= 4 && (last_two < 12 || last_two > 14))
        return u"ученика ещё отвечают"_s;
    return u"учеников ещё отвечают"_s;
}

} // namespace

QString left_text(RunClock::duration left)
{
    // Rounding up makes 244.2 s into 245, shown as "4:05"; 3900 s reads "1:05:00".
    const long long seconds = left.count() <= 0 ? 0 : std::chrono::ceil<std::chrono::seconds>(left).count();
    const auto two = [](long long value) { return QString::number(value).rightJustified(2, u'0'); };
    if (seconds >= 3600)
        return u"%1:%2:%3"_s.arg(QString::number(seconds / 3600), two(seconds / 60 % 60), two(seconds % 60));
    return u"%1:%2"_s.arg(QString::number(seconds / 60), two(seconds % 60));
}

ShareBand share_band(std::optional<double> percent)
{
    if (!percent)
        return ShareBand::None;
    // Bands compare the unrounded share: 49.6 is Low although share_text shows it as "50 %".
    if (*percent < 50)
        return ShareBand::Low;
    if (*percent < 75)
        return ShareBand::Middle;
    return ShareBand::High;
}

QString share_text(std::optional<double> percent)
{
    if (!percent)
        return u"—"_s;
    return u"%1 %"_s.arg(QString::number(std::lround(*percent)));
}

QString end_question(std::size_t answering, const QString& then)
{
    if (answering == 0)
        return u"Идёт урок. Завершить его%1?"_s.arg(then);
    return u"Идёт урок: %1 %2. Завершить урок%3?"_s.arg(QString::number(answering), pupils_answering(answering), then);
}
