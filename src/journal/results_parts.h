#pragma once

#include <QColor>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

// What the results page's three views are built of: buttons and labels named
// for the tests that find them, read-only tables of wrapped texts, and the
// colours of right and wrong.

inline const QColor RIGHT_TEXT(0x1a, 0x7f, 0x37);
inline const QColor WRONG_TEXT(0xc0, 0x00, 0x00);
inline const QColor RIGHT_BACK(0xe6, 0xf4, 0xea);
inline const QColor WRONG_BACK(0xfb, 0xe9, 0xe9);
inline const QColor FLAGGED_BACK(0xff, 0xf0, 0xc2);

// A push button sized to its text, with `name` as its object name.
QPushButton* make_button(QWidget* parent, const QString& text, const QString& name);

// A word-wrapping label named `name`.
QLabel* make_label(QWidget* parent, const QString& name);

// A table of rows that are read, not edited, under `headings`; rows take the
// height their wrapped texts need.
QTableWidget* make_table(QWidget* parent, const QString& name, const QStringList& headings);

// A cell of such a table, its text also its tooltip for when the column cuts it off.
QTableWidgetItem* table_cell(const QString& text);
