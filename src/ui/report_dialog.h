#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

// A report after a long piece of work (an import): a few sentences above a list
// of every line it has to tell, one row each, which scrolls while the dialog
// fits the screen it opens on, «ОК» included.
class ReportDialog : public QDialog {
public:
    ReportDialog(QWidget* parent, const QString& title, const QString& text, const QStringList& items);

    QListWidget* items; // objectName "items"; hidden when there are none
};
