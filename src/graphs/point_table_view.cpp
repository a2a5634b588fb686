#include "graphs/point_table_view.h"

#include "graphs/paste_text.h"
#include "graphs/point_table_model.h"
#include "ui/layout.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Enter and Ctrl+V in the cell being typed in; the rest (Tab, Escape, a click
// elsewhere) as every item view has it.
class PointDelegate : public QStyledItemDelegate {
public:
    explicit PointDelegate(PointTableView* view)
        : QStyledItemDelegate(view)
        , view_(view)
    {
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor != nullptr && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                // Done at once rather than queued as the item views do it, so that
                // the next row is open for typing before the next key arrives.
                emit commitData(editor);
                emit closeEditor(editor, NoHint);
                view_->go_to_next_row();
                return true;
            }
            if (key->matches(QKeySequence::Paste) && looks_like_rows(QGuiApplication::clipboard()->text())) {
                // Rows go in as rows; a single value is pasted into the cell as usual.
                emit commitData(editor);
                emit closeEditor(editor, NoHint);
                emit view_->paste_requested();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    PointTableView* view_;
};

PointTableView::PointTableView(QWidget* parent)
    : QTableView(parent)
    , points_(new PointTableModel(this))
{
    setModel(points_);
    setItemDelegate(new PointDelegate(this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(DoubleClicked | SelectedClicked | EditKeyPressed | AnyKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);

    // Sizes that never depend on the texts: measuring ten thousand rows would
    // cost more than showing them.
    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Stretch);
    columns->setHighlightSections(false);
    QHeaderView* numbers = verticalHeader();
    numbers->setSectionResizeMode(QHeaderView::Fixed);
    numbers->setDefaultSectionSize(fontMetrics().height() + 6);
    numbers->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for row numbers up to 99 999, so that the table does not widen as rows come.
    numbers->setFixedWidth(fontMetrics().horizontalAdvance(u"00000"_s) + 10);
    const int scrollbar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    setFixedWidth(2 * frameWidth() + numbers->width() + 2 * chars_width(this, 10) + scrollbar);

    connect(points_, &QAbstractItemModel::rowsInserted, this, &PointTableView::fit_height);
    connect(points_, &QAbstractItemModel::rowsRemoved, this, &PointTableView::fit_height);
    connect(points_, &QAbstractItemModel::modelReset, this, &PointTableView::fit_height);
    fit_height();
}

void PointTableView::fit_height()
{
    constexpr int fewest = 2;
    // A block with a long table still fits in the window's height.
    constexpr int most = 8;
    const int shown = std::clamp(points_->rowCount(), fewest, most);
    setFixedHeight(
        2 * frameWidth() + horizontalHeader()->sizeHint().height() + shown * verticalHeader()->defaultSectionSize());
}

void PointTableView::edit_row(int row)
{
    const QModelIndex cell = points_->index(row, PointTableModel::x_column);
    if (!cell.isValid())
        return;
    scrollTo(cell);
    setCurrentIndex(cell);
    setFocus();
    edit(cell);
}

void PointTableView::commit_editing()
{
    if (state() != EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void PointTableView::remove_selected_rows()
{
    commit_editing();
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    if (rows.empty())
        return;
    const int first = *std::min_element(rows.begin(), rows.end());
    points_->remove_rows(std::move(rows));
    const QModelIndex stay = points_->index(std::min(first, points_->rowCount() - 1), PointTableModel::x_column);
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(stay, QItemSelectionModel::NoUpdate);
}

void PointTableView::go_to_next_row()
{
    const int row = currentIndex().row();
    if (row < 0)
        return;
    if (row == points_->rowCount() - 1) {
        // An empty last row is where the typing ends.
        if (points_->is_empty(row))
            return;
        points_->add_empty_row();
    }
    edit_row(row + 1);
}

QModelIndex PointTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const int last = points_->rowCount() - 1;
    if (action == MoveNext && current.isValid() && current.row() == last
        && current.column() == PointTableModel::y_column) {
        // Past the last cell: a new row after a filled one; after an empty one Tab
        // leaves the table.
        if (points_->is_empty(last))
            return {};
        points_->add_empty_row();
        return points_->index(last + 1, PointTableModel::x_column);
    }
    if (action == MovePrevious && current.isValid() && current.row() == 0
        && current.column() == PointTableModel::x_column)
        return {};
    return QTableView::moveCursor(action, modifiers);
}

bool PointTableView::event(QEvent* event)
{
    // One value on the clipboard goes into the current cell, not through the
    // block's Ctrl+V for rows.
    if (event->type() == QEvent::ShortcutOverride && state() != EditingState && currentIndex().isValid()
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)
        && !looks_like_rows(QGuiApplication::clipboard()->text())) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void PointTableView::keyPressEvent(QKeyEvent* event)
{
    if (state() != EditingState) {
        if (event->matches(QKeySequence::Paste) && currentIndex().isValid()) {
            const QString text = QGuiApplication::clipboard()->text().trimmed();
            if (!text.isEmpty())
                points_->setData(currentIndex(), text);
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Delete)) {
            remove_selected_rows();
            event->accept();
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            edit(currentIndex());
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}
