#pragma once

#include "journal/journal_db.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <vector>

// The attempts of the results page, read from the journal a page of rows at a
// time as the view scrolls: with a hundred thousand attempts only the rows in
// sight and those scrolled past are in memory. Sorting is the database's
// (AttemptOrder), never done here, so that every page of rows follows on from
// the last one.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Finished, Pupil, Class, Test, Points, Share, Grade, Duration, Result, COLUMNS };

    // How many rows one read brings.
    static constexpr int PAGE = 200;

    explicit ResultsModel(QObject* parent = nullptr);

    // Reads from `db` from now on (not owned; nullptr: shows nothing). Call
    // reload() afterwards.
    void set_database(JournalDb* db) { db_ = db; }

    // The filter and order of the rows; each reads the first page again.
    // Throw AppError when the journal cannot be read (the rows are then empty).
    void set_filter(const AttemptFilter& filter);
    void set_order(AttemptOrder order);
    const AttemptFilter& filter() const { return filter_; }
    AttemptOrder order() const { return order_; }

    // Reads the rows again: at least as many as are shown now, so that a view
    // scrolled down keeps its rows. Throws AppError (the rows are then empty).
    void reload();

    // All attempts that pass the filter, not only those read so far.
    qint64 total() const { return total_; }

    const Attempt& attempt(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    // The row of the attempt with this id among those read, or -1.
    int row_of(const QString& id) const;

    // Told when reading further rows for the view fails: the view cannot be
    // given an exception, so the page shows the text instead.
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
    void read(int limit);
    void end_reset();

    JournalDb* db_ = nullptr;
    AttemptFilter filter_;
    AttemptOrder order_;
    std::vector<Attempt> rows_;
    qint64 total_ = 0;
    bool changing_ = false; // while views are told of new rows
};
