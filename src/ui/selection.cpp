/*
 * Turns the first selected item into its row number, if there is one.
 */
#include "ui/selection.h"

#include <QListWidget>

std::optional<int> selected_row(const QListWidget* list)
{
    const QList<QListWidgetItem*> items = list->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    return list->row(items.first());
}
