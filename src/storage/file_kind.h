#pragma once

#include <QString>

#include <optional>

// Which kind of file the user named in a save chooser that offers several. The
// chooser's name filter, "Книга Excel (*.xlsx);;Текст CSV для таблиц (*.csv)",
// lists the kinds in order, each known by the ending of its first pattern; the
// caller keeps its formats in the same order.

// The position in `filter` of the kind whose ending `path` has, in any letter
// case; nothing when it has none of them.
std::optional<int> file_kind(const QString& path, const QString& filter);

struct ChosenFile {
    QString path;
    int kind = 0; // its position in the filter
};

// The file to write for the name `chosen` in a chooser offering `filter`: as it
// is when it ends like one of the kinds, else with the first kind's ending
// added (when it has one), since a name typed without an ending means the kind
// offered first.
ChosenFile chosen_file(const QString& chosen, const QString& filter);
