#include "journal/results_model.h"

#include "journal/cell_text.h"
#include "storage/error.h"

#include <QScopedValueRollback>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

AttemptColumn column_order(int column)
{
    switch (column) {
    case ResultsModel::Pupil:
        return AttemptColumn::Pupil;
    case ResultsModel::Class:
        return AttemptColumn::Class;
    case ResultsModel::Test:
        return AttemptColumn::Test;
    case ResultsModel::Points:
        return AttemptColumn::Score;
    case ResultsModel::Share:
        return AttemptColumn::Share;
    case ResultsModel::Grade:
        return AttemptColumn::Grade;
    case ResultsModel::Duration:
        return AttemptColumn::Duration;
    case ResultsModel::Result:
        return AttemptColumn::Completed;
    default:
        return AttemptColumn::Finished;
    }
}

} // namespace

ResultsModel::ResultsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ResultsModel::set_filter(const AttemptFilter& filter)
{
    filter_ = filter;
    read(PAGE);
}

void ResultsModel::set_order(AttemptOrder order)
{
    order_ = order;
    read(PAGE);
}

void ResultsModel::reload() { read(std::max(PAGE, static_cast<int>(rows_.size()))); }

void ResultsModel::read(int limit)
{
    beginResetModel();
    rows_.clear();
    total_ = 0;
    try {
        if (db_ != nullptr) {
            rows_ = db_->attempts(filter_, order_, limit);
            // Fewer rows than asked for are all there are: no need to count them.
            total_
                = static_cast<qint64>(rows_.size()) < limit ? static_cast<qint64>(rows_.size()) : db_->count(filter_);
        }
    } catch (...) {
        rows_.clear();
        total_ = 0;
        end_reset();
        throw;
    }
    end_reset();
}

void ResultsModel::end_reset()
{
    const QScopedValueRollback changing(changing_, true);
    endResetModel();
}

int ResultsModel::row_of(const QString& id) const
{
    const auto found = std::ranges::find(rows_, id, &Attempt::id);
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMNS; }

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Attempt& row = attempt(index.row());
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case Points:
        case Share:
        case Grade:
        case Duration:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Finished:
        return finished_text(row);
    case Pupil:
        return row.pupil;
    case Class:
        return row.class_name;
    case Test:
        return row.test;
    case Points:
        return points_cell(row);
    case Share:
        return share_cell(row);
    case Grade:
        return grade_cell(row);
    case Duration:
        return duration_text(row.duration_ms());
    case Result:
        return result_cell(row);
    default:
        return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList HEADINGS { u"Дата и время"_s, u"Ученик"_s, u"Класс"_s, u"Тест"_s, u"Баллы"_s, u"Доля"_s,
        u"Оценка"_s, u"Длительность"_s, u"Итог"_s };
    return HEADINGS.value(section);
}

bool ResultsModel::canFetchMore(const QModelIndex& parent) const
{
    // A slot told of a change may ask for more rows at once (Qt's model tester
    // does): read then, they would be read twice, or told to the slots after
    // it before the change itself. They come when asked for afterwards.
    return !parent.isValid() && !changing_ && db_ != nullptr && static_cast<qint64>(rows_.size()) < total_;
}

void ResultsModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const int offset = static_cast<int>(rows_.size());
    std::vector<Attempt> more;
    try {
        more = db_->attempts(filter_, order_, PAGE, offset);
    } catch (const AppError& error) {
        // No more rows until the next reload, or the view would ask again at once.
        total_ = offset;
        if (on_error)
            on_error(error.user_text());
        return;
    }
    if (more.empty()) {
        total_ = offset;
        return;
    }
    const QScopedValueRollback changing(changing_, true);
    beginInsertRows({}, offset, offset + static_cast<int>(more.size()) - 1);
    std::ranges::move(more, std::back_inserter(rows_));
    endInsertRows();
}

void ResultsModel::sort(int column, Qt::SortOrder order)
{
    try {
        set_order({ column_order(column), order == Qt::DescendingOrder });
    } catch (const AppError& error) {
        if (on_error)
            on_error(error.user_text());
    }
}
