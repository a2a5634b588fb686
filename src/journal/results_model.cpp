/*
 * Holds the part of a long table read so far, turns its rows into cells and decides which read to
 * ask for next. A new filter, a new order, a reload and a further page go through ask(), which
 * sends the request or parks it in waiting_ while another is in flight. The answer comes back
 * through deliver() or fail(): both clear in_flight_, ignore an answer whose generation is no
 * longer generation_, and end in next(), which sends the parked request.
 */
#include "journal/results_model.h"

#include "journal/cell_text.h"
#include "storage/error.h"

#include <QScopedValueRollback>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Finished has no case of its own: it takes the default, as does a column out of range such as -1.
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

// With a limit of 200, 137 rows give a total of 137 without a second query, while exactly 200 rows
// may have more behind them and are counted. For a further page the total stays 0, and deliver()
// does not use it.
ResultsModel::Rows ResultsModel::read_from(JournalDb& db, const Request& request)
{
    Rows read;
    read.rows = db.attempts(request.filter, request.order, request.limit, request.offset);
    // Fewer rows than asked for are all there are: no need to count them.
    if (request.offset == 0)
        read.total = static_cast<qint64>(read.rows.size()) < request.limit ? static_cast<qint64>(read.rows.size())
                                                                           : db.count(request.filter);
    return read;
}

void ResultsModel::set_filter(const AttemptFilter& filter)
{
    filter_ = filter;
    ++generation_;
    ask(PAGE, 0);
}

void ResultsModel::set_order(AttemptOrder order)
{
    order_ = order;
    ++generation_;
    ask(PAGE, 0);
}

// With 600 rows read it asks for 600 in one request, with 137 for a full PAGE of 200.
void ResultsModel::reload()
{
    ++generation_;
    ask(std::max(PAGE, static_cast<int>(rows_.size())), 0);
}

// The new generation makes the answer to a read under way useless. in_flight_ stays as it is,
// since that answer is still to come and will clear it.
void ResultsModel::clear()
{
    ++generation_;
    waiting_.reset();
    beginResetModel();
    rows_.clear();
    total_ = 0;
    end_reset();
}

// A parked request is a read from the start, because fetchMore() asks for nothing while a read is
// in flight; replacing it with a newer one loses no page.
void ResultsModel::ask(int limit, int offset)
{
    const Request request { filter_, order_, limit, offset, generation_ };
    if (in_flight_)
        waiting_ = request;
    else
        send(request);
}

void ResultsModel::send(const Request& request)
{
    // in_flight_ must stay false here: with no reader, no answer would come to clear it.
    if (!read)
        return;
    // Set before the call, since an answer given at once clears it; set afterwards it would stay
    // true and block later reads.
    in_flight_ = true;
    read(request); // may answer at once
}

void ResultsModel::next()
{
    if (in_flight_ || !waiting_)
        return;
    // Taken out before it is sent: an answer given at once comes back into next(), which would
    // otherwise send the same request again.
    const Request request = *waiting_;
    waiting_.reset();
    send(request);
}

void ResultsModel::deliver(const Request& request, Rows read)
{
    in_flight_ = false;
    if (request.generation != generation_) {
        next();
        return;
    }
    // A further page is added only where it follows on from the rows held; at another offset it
    // would leave a gap or repeat rows.
    if (request.offset == 0) {
        beginResetModel();
        rows_ = std::move(read.rows);
        total_ = read.total;
        end_reset();
    } else if (request.offset == static_cast<int>(rows_.size())) {
        // The journal has fewer rows than were counted. Lowering the total to what is held stops
        // canFetchMore() from asking for this page again.
        if (read.rows.empty()) {
            total_ = request.offset;
        } else {
            // For 50 rows read at offset 200 the views are told of rows 200 to 249, both ends
            // included.
            const QScopedValueRollback changing(changing_, true);
            beginInsertRows({}, request.offset, request.offset + static_cast<int>(read.rows.size()) - 1);
            std::ranges::move(read.rows, std::back_inserter(rows_));
            endInsertRows();
        }
    }
    next();
}

void ResultsModel::fail(const Request& request, const QString& why)
{
    in_flight_ = false;
    if (request.generation == generation_) {
        if (request.offset == 0) {
            beginResetModel();
            rows_.clear();
            total_ = 0;
            end_reset();
        } else {
            // No more rows until the next reload, or the view would ask again at once.
            total_ = static_cast<qint64>(rows_.size());
        }
        if (on_error)
            on_error(why);
    }
    next();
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

// A table has no rows under a cell, so a valid parent gets 0, here and in columnCount().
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
    // The tooltip repeats the cell's text, so one cut short by a narrow column can still be read.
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
    // The headings stand in the order of Column; value() gives an empty string for a section
    // beyond them.
    return HEADINGS.value(section);
}

bool ResultsModel::canFetchMore(const QModelIndex& parent) const
{
    // A slot told of a change may ask for more rows at once (Qt's model tester
    // does): read then, they would be read twice, or told to the slots after
    // it before the change itself. They come when asked for afterwards.
    return !parent.isValid() && !changing_ && !in_flight_ && read && static_cast<qint64>(rows_.size()) < total_;
}

void ResultsModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        ask(PAGE, static_cast<int>(rows_.size()));
}

void ResultsModel::sort(int column, Qt::SortOrder order)
{
    set_order({ column_order(column), order == Qt::DescendingOrder });
}
