#include "storage/file_kind.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

// The ending of each kind of `filter`, without the dot; empty for a kind with
// no "*.ending" pattern, such as «Все файлы (*)».
QStringList endings(const QString& filter)
{
    static const QRegularExpression first_pattern(u"\\*\\.(\\w+)"_s);
    QStringList result;
    for (const QString& kind : filter.split(u";;"_s))
        result << first_pattern.match(kind).captured(1);
    return result;
}

} // namespace

std::optional<int> file_kind(const QString& path, const QString& filter)
{
    const QString suffix = QFileInfo(path).suffix();
    const QStringList kinds = endings(filter);
    for (int index = 0; index < kinds.size(); ++index)
        if (!kinds[index].isEmpty() && suffix.compare(kinds[index], Qt::CaseInsensitive) == 0)
            return index;
    return std::nullopt;
}

ChosenFile chosen_file(const QString& chosen, const QString& filter)
{
    if (const std::optional<int> kind = file_kind(chosen, filter))
        return { chosen, *kind };
    const QString first = endings(filter).value(0);
    return { first.isEmpty() ? chosen : chosen + u'.' + first, 0 };
}
