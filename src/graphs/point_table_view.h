#pragma once

#include <QTableView>

class PointTableModel;

// The table of a graph block's point rows (point_table_model.h). It shows only
// the rows in view, so that a block of ten thousand pasted rows stays quick; it
// is as tall as its rows up to eight and scrolls them itself beyond that.
//
// Typing as in a spreadsheet: any key on a cell starts typing in it, Tab goes on
// to the next cell and, from the last cell of a row with something in it, to a
// new row; Enter keeps the text and goes to the x cell of the next row, again
// making one after the last; Escape drops what was typed. Whole rows are
// selected; Delete removes the selected rows. Ctrl+V puts one value on the
// clipboard into the current cell (or where the typing is); rows on it go to the
// page to be appended, through the block's Ctrl+V or `paste_requested`.
class PointTableView : public QTableView {
    Q_OBJECT
public:
    // The view owns its model.
    explicit PointTableView(QWidget* parent);

    PointTableModel* points() const { return points_; }
    // Whether a cell is being typed in.
    bool editing() const { return state() == EditingState; }

    // Brings the row into view, makes its x cell the current one and starts
    // typing there.
    void edit_row(int row);
    // Keeps the text of a cell being typed in and ends the typing, so that the
    // model holds everything on screen. Buttons take no focus from a click, so a
    // press of one does not end the typing by itself.
    void commit_editing();
    // Removes every row with a selected cell; the current cell stays at the same
    // height, with nothing selected.
    void remove_selected_rows();

signals:
    void paste_requested();

protected:
    bool event(QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fit_height();
    // Enter in a cell being typed in.
    void go_to_next_row();

    PointTableModel* points_;

    friend class PointDelegate;
};
