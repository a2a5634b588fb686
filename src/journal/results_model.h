#pragma once

#include "journal/journal_db.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The attempts of the results page, read from the journal a page of rows at a
// time as the view scrolls: with a hundred thousand attempts only the rows in
// sight and those scrolled past are in memory. Sorting is the database's
// (AttemptOrder), never done here, so that every page of rows follows on from
// the last one.
//
// The model does not read by itself: it asks its owner through `read`, and
// the owner answers with deliver() or fail(), at once or later from another
// thread's reading. One read is asked at a time; asks made meanwhile come down
// to the newest, made once the one under way has answered.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Finished, Pupil, Class, Test, Points, Share, Grade, Duration, Result, COLUMNS };

    // How many rows one read brings.
    static constexpr int PAGE = 200;

    explicit ResultsModel(QObject* parent = nullptr);

    // One read: the rows from `offset` on, at most `limit` of them. A read
    // from the start counts the rows too; `generation` tells the answer to a
    // read that a newer filter or order has made useless.
    struct Request {
        AttemptFilter filter;
        AttemptOrder order;
        int limit = PAGE;
        int offset = 0;
        quint64 generation = 0;
    };
    // Asked for each read; without it nothing is read and nothing shown.
    std::function<void(const Request&)> read;

    // What a read brings: rows, and the total for a read from the start.
    struct Rows {
        std::vector<Attempt> rows;
        qint64 total = 0;
    };
    // Reads `request` from `db`, in whichever thread holds it. Throws AppError.
    static Rows read_from(JournalDb& db, const Request& request);

    // The answers to `request`: its rows and, for a read from the start, how
    // many pass the filter in all (ignored otherwise). Each ignores the answer
    // to a read that no longer counts.
    void deliver(const Request& request, Rows rows);
    // The read failed: a read from the start leaves the table empty, a further
    // page ends the rows where they are until the next reload. on_error is
    // told why.
    void fail(const Request& request, const QString& why);

    // The filter and order of the rows; each reads the first page again.
    void set_filter(const AttemptFilter& filter);
    void set_order(AttemptOrder order);
    const AttemptFilter& filter() const { return filter_; }
    AttemptOrder order() const { return order_; }

    // Reads the rows again: at least as many as are shown now, so that a view
    // scrolled down keeps its rows.
    void reload();
    // Shows nothing until the next read from the start.
    void clear();
    // Whether a read is under way.
    bool reading() const { return in_flight_; }

    // All attempts that pass the filter, not only those read so far.
    qint64 total() const { return total_; }

    const Attempt& attempt(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    // The row of the attempt with this id among those read, or -1.
    int row_of(const QString& id) const;

    // Told why a read failed: the page shows the text.
    std::function<void(const QString&)> on_error;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // A click on a heading: the database sorts by that column. A failure goes
    // to on_error, since the view calls this.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void ask(int limit, int offset);
    void send(const Request& request);
    void next();
    void end_reset();

    AttemptFilter filter_;
    AttemptOrder order_;
    std::vector<Attempt> rows_;
    qint64 total_ = 0;
    quint64 generation_ = 0; // of the filter, order and rows shown
    bool in_flight_ = false;
    std::optional<Request> waiting_; // the newest read asked meanwhile
    bool changing_ = false; // while views are told of new rows
};
