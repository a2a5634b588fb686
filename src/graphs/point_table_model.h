#pragma once

#include "graphs/paste_text.h"

#include <QAbstractTableModel>
#include <QColor>

#include <utility>
#include <vector>

// The point rows of one graph block, as the table on the page shows them: two
// columns, x and y, each cell the text as it was typed, pasted or read, never
// converted. A row that the chart will skip (row_check.h) is marked as soon as
// its texts are in: its cells have a red background and the tooltip «Строка не
// попадёт на график: …» with the reason; an empty row, fresh from «Добавить
// точку» above all, is not marked. The texts are read only when the chart is
// drawn or the points are saved, through `rows`.
class PointTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int x_column = 0;
    static constexpr int y_column = 1;

    explicit PointTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<PointTexts>& rows() const { return rows_; }
    // The rows as the chart and the CSV file take them: (x, y) in row order.
    std::vector<std::pair<QString, QString>> text_pairs() const;
    // Both texts empty, as «Добавить точку» leaves a row.
    bool is_empty(int row) const;
    // Why the row will be left out of the chart; empty when it will be drawn or
    // when nothing has been typed in it.
    QString problem(int row) const;
    // The background of a marked row's cells.
    static QColor marked_background();

    // An empty row at the bottom; returns its number.
    int add_empty_row();
    // Pasted or read rows at the bottom: the empty rows at the very bottom are
    // filled first, then new rows follow. Returns the number of the first row that
    // took texts (rowCount() when `rows` is empty).
    int append_rows(const std::vector<PointTexts>& rows);
    // Removes these rows, given in any order; numbers outside the table and
    // repeats are ignored. The other rows keep their order.
    void remove_rows(std::vector<int> rows);

private:
    std::vector<PointTexts> rows_;
};
