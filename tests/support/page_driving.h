#pragma once

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTest>

// Reading and driving pages as a person would.

inline QStringList rows(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        // A row that wraps its text keeps the whole of it apart from what it shows.
        const QVariant whole = list->item(row)->data(Qt::UserRole);
        texts << (whole.isValid() ? whole.toString() : list->item(row)->text());
    }
    return texts;
}

inline void select_row(QListWidget* list, int row) { list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect); }

// The child of `parent` with that objectName; a test that names a widget the page
// does not have stops there.
template <class Widget = QPushButton> Widget* child(QWidget* parent, const QString& name)
{
    auto* found = parent->findChild<Widget*>(name);
    if (found == nullptr)
        qFatal("no child %s", qPrintable(name));
    return found;
}

inline void click(QWidget* page, const QString& button_name)
{
    QPushButton* button = child(page, button_name);
    // As on screen, the page is laid out before anyone can click on it.
    QCoreApplication::processEvents();
    QTest::mouseClick(button, Qt::LeftButton);
}
