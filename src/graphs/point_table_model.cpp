/*
 * Keeps the rows of a two-column table as plain texts and tells attached views about each change.
 * Views read through data and write through setData, while whole rows come and go through
 * add_empty_row, append_rows and remove_rows; all of them work on rows_. Marks are not stored:
 * data asks problem again for each tooltip or background, so a mark follows the current texts of
 * both cells.
 */
#include "graphs/point_table_model.h"

#include "graphs/row_check.h"

#include <QColor>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

PointTableModel::PointTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int PointTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent would be a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PointTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant PointTableModel::data(const QModelIndex& index, int role) const
{
    // This turns away invalid indexes, those of another model and those outside the table, so the
    // unchecked rows_[...] below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PointTexts& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return index.column() == x_column ? row.x : row.y;
    case Qt::ToolTipRole: {
        const QString why = problem(index.row());
        // An empty QVariant leaves the view without a tooltip; the background below falls back to
        // the default in the same way.
        return why.isEmpty() ? QVariant() : QVariant(u"Строка не попадёт на график: "_s + why);
    }
    case Qt::BackgroundRole:
        // Light enough for the text to stay readable on it.
        return problem(index.row()).isEmpty() ? QVariant() : QVariant(marked_background());
    default:
        return {};
    }
}

bool PointTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    PointTexts& row = rows_[static_cast<std::size_t>(index.row())];
    QString& text = index.column() == x_column ? row.x : row.y;
    const QString typed = value.toString();
    // An unchanged text counts as a success but sends no dataChanged, so closing an editor without
    // typing causes no update.
    if (text == typed)
        return true;
    text = typed;
    // The mark belongs to the whole row: both cells change with either text.
    emit dataChanged(this->index(index.row(), x_column), this->index(index.row(), y_column));
    return true;
}

Qt::ItemFlags PointTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

QVariant PointTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section == x_column ? u"x"_s : u"y"_s;
    // Rows are numbered from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

std::vector<std::pair<QString, QString>> PointTableModel::text_pairs() const
{
    std::vector<std::pair<QString, QString>> pairs;
    pairs.reserve(rows_.size());
    for (const PointTexts& row : rows_)
        pairs.emplace_back(row.x, row.y);
    return pairs;
}

bool PointTableModel::is_empty(int row) const
{
    // at() throws std::out_of_range for a row outside the table; a negative number becomes a huge
    // index in the cast and throws as well.
    const PointTexts& texts = rows_.at(static_cast<std::size_t>(row));
    // The texts are not trimmed here, unlike in problem: a row holding only spaces is unmarked but
    // not empty, so append_rows does not fill it.
    return texts.x.isEmpty() && texts.y.isEmpty();
}

QString PointTableModel::problem(int row) const
{
    const PointTexts& texts = rows_.at(static_cast<std::size_t>(row));
    // An empty row is plainly empty, a fresh one above all: only rows with
    // something typed in them are marked.
    if (texts.x.trimmed().isEmpty() && texts.y.trimmed().isEmpty())
        return {};
    return row_problem(texts.x, texts.y);
}

QColor PointTableModel::marked_background() { return QColor(0xff, 0xc8, 0xc8); }

int PointTableModel::add_empty_row()
{
    const int row = rowCount();
    // Qt needs the row numbers announced before rows_ changes and endInsertRows after it;
    // otherwise views and selections go out of step with the data.
    beginInsertRows({}, row, row);
    rows_.emplace_back();
    endInsertRows();
    return row;
}

int PointTableModel::append_rows(const std::vector<PointTexts>& rows)
{
    int first_free = rowCount();
    // The walk stops at the lowest row with text, so empty rows higher up stay where they are.
    while (first_free > 0 && is_empty(first_free - 1))
        --first_free;
    if (rows.empty())
        return rowCount();

    // With five rows, the last two empty, first_free is 3. Four incoming rows give filled = min(4,
    // 5 - 3) = 2: rows 3 and 4 take the first two, and the other two are inserted as rows 5 and 6.
    const std::size_t filled = std::min(rows.size(), rows_.size() - static_cast<std::size_t>(first_free));
    std::copy_n(rows.begin(), filled, rows_.begin() + first_free);
    if (filled > 0)
        emit dataChanged(index(first_free, x_column), index(first_free + static_cast<int>(filled) - 1, y_column));
    if (filled < rows.size()) {
        const int first_new = rowCount();
        // The last row number is inclusive, hence the - 1; the enclosing test keeps the range from
        // being empty.
        beginInsertRows({}, first_new, first_new + static_cast<int>(rows.size() - filled) - 1);
        rows_.insert(rows_.end(), rows.begin() + static_cast<std::ptrdiff_t>(filled), rows.end());
        endInsertRows();
    }
    return first_free;
}

void PointTableModel::remove_rows(std::vector<int> rows)
{
    // Numbers outside the table must go before the loop, which uses what is left as iterator
    // offsets. The list is the method's own copy, free to be reordered.
    std::erase_if(rows, [this](int row) { return row < 0 || row >= rowCount(); });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom up, a run of neighbouring rows at a time, so that the
    // numbers still to go stay valid and a selected block goes in one step.
    while (!rows.empty()) {
        // For 7, 2, 4, 3 the sorted list is 2, 3, 4, 7: row 7 goes first, then rows 2 to 4 in one
        // step, their numbers unaffected by the first removal.
        const int last = rows.back();
        int first = last;
        rows.pop_back();
        while (!rows.empty() && rows.back() == first - 1) {
            first = rows.back();
            rows.pop_back();
        }
        beginRemoveRows({}, first, last);
        // beginRemoveRows takes an inclusive last row, erase an exclusive end, hence the + 1.
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
    }
}
