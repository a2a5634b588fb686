/*
 * Shows a text above a list of lines and sizes the dialog to both. The constructor does all the
 * work: it fills the widgets first, then measures them against the screen, because the size hint
 * depends on what they hold.
 */
#include "ui/report_dialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

ReportDialog::ReportDialog(QWidget* parent, const QString& title, const QString& text, const QStringList& lines)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setObjectName(u"text"_s);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);

    items = new QListWidget(this);
    items->setObjectName(u"items"_s);
    items->setWordWrap(true);
    items->setTextElideMode(Qt::ElideNone);
    // With no sideways scrolling and no eliding, a long line has to wrap to be read whole.
    items->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    items->addItems(lines);
    items->setVisible(!lines.isEmpty());
    layout->addWidget(items, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // A list of a few rows takes their height; a longer one scrolls, the whole
    // dialog keeping within four fifths of the screen's free height.
    const QScreen* screen
        = parent != nullptr && parent->screen() != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // With characters 7 pixels wide on a 1024-pixel screen this is min(921, 560) = 560.
    const int width = std::min(free.width() * 9 / 10, fontMetrics().averageCharWidth() * 80);
    label->setMinimumWidth(std::min(width, fontMetrics().averageCharWidth() * 50));
    const int row = items->fontMetrics().lineSpacing() + 4;
    // Thirty lines count as 12 rows, none as 0; the minimum height below still allows for one row.
    const int wanted_rows = static_cast<int>(std::min<qsizetype>(lines.size(), 12));
    items->setMinimumHeight(std::min(row * std::max(wanted_rows, 1), free.height() / 3));
    setMaximumHeight(free.height() * 4 / 5);
    // The same four fifths as the maximum height: 614 of 768 pixels.
    resize(width, std::min(sizeHint().height() + row * wanted_rows, free.height() * 4 / 5));
}
