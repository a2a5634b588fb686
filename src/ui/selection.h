#pragma once

#include <optional>

class QListWidget;

// The position of the selected row of a single-selection list box, or nullopt
// when no row is selected (the current row alone does not count).
std::optional<int> selected_row(const QListWidget* list);
