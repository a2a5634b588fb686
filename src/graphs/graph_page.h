#pragma once

#include <QString>
#include <QWidget>

#include <list>
#include <map>
#include <vector>

class Navigator;
class GraphCanvas;
class PointTableModel;
class PointTableView;
class QLineEdit;
class QScrollBar;
class QSpinBox;
class QVBoxLayout;
struct PointTexts;
struct ReadRows;

// One graph block: its point rows (x and y as typed, top to bottom) and the table
// showing them, its colour and name entries, whose texts are read only when the
// chart is drawn, and the degree of its fit («Степень», 1 to 5).
struct GraphEntry {
    PointTableModel* points;
    QLineEdit* color;
    QLineEdit* name;
    QSpinBox* degree;
    PointTableView* table;
};

// The graph page: anybody types in series of points here, each a graph block
// with a name, a colour, the degree of its fit and point rows, plus the two axis
// names, and "Построить" draws them in a new chart window (chart_window.h).
// Blocks sit in a column that scrolls vertically on `canvas` and is placed by
// `center_frame`. A block's point rows are a table (point_table_view.h) over a
// model of their own, so that thousands of pasted rows stay quick. Rows can also
// be pasted from a spreadsheet (Ctrl+V or «Вставить») or read from a CSV file,
// and a block's points and curve written to one. A row that the chart will skip
// is red with a tooltip saying why as soon as something is typed in it. The page
// keeps its blocks and texts for the whole run and stores nothing itself;
// `graphs` mirrors the blocks on screen at every moment.
class GraphPage : public QWidget {
public:
    explicit GraphPage(Navigator* root);

    // Places the column for a canvas `width` pixels wide: its top centre goes to
    // (column_x(width, requested width of the column), 0). Runs at every resize of
    // the canvas and 10 ms after every add_graph, and at no other time.
    void center_frame(int width);
    // A new block at the bottom of the column, "График" and "blue", no rows.
    void add_graph();
    // The block's "❌": its frame goes, then its entry in `graphs`.
    void delete_graph(QWidget* frame, const GraphEntry* entry);
    // The block's "Добавить точку": an empty row at the bottom of the block,
    // ready for typing its x.
    void add_point(GraphEntry* entry);
    // The block's «Удалить строку» (or Delete in its table): the selected rows go.
    void delete_points(GraphEntry* entry);
    // "Построить": a new chart window of the blocks as they are now. Throws
    // AppError when a drawn block's colour text is not a colour; nothing opens then.
    void plot();

    // Ctrl+V in a block or its «Вставить»: each line of the clipboard's text a
    // point row at the bottom of the block (empty rows there are filled first);
    // a message tells what was skipped, or that there were no numbers.
    void paste_rows(GraphEntry* entry);
    // «Открыть CSV»: the rows of a chosen CSV file, added as a paste adds them.
    // Throws AppError when the file cannot be read; the block is then unchanged.
    void open_csv(GraphEntry* entry);
    // «Сохранить CSV»: the block's usable points and, when the chart draws a
    // curve for it, that curve's 100 samples (plan_series in chart_plan.h), to a
    // chosen file. Throws AppError when it cannot be written.
    void save_csv(GraphEntry* entry);
    // Appends rows with these texts (see paste_rows).
    void add_rows(GraphEntry* entry, const std::vector<PointTexts>& rows);

    // "x" and "y": the entries of the axis names.
    std::map<QString, QLineEdit*> axis_config;
    GraphCanvas* canvas;
    QScrollBar* scrollbar;
    QWidget* outer_frame;
    QWidget* inner_frame;
    int canvas_window;
    std::list<GraphEntry> graphs;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_column_margins();
    // What is typed in a cell goes into the model before the rows are read.
    void commit_editing();
    void show_read_summary(const QString& title, const ReadRows& read);

    QVBoxLayout* column_;
};
