#pragma once

#include <QString>
#include <QWidget>

#include <list>
#include <map>
#include <vector>

class Navigator;
class GraphCanvas;
class QLineEdit;
class QScrollBar;
class QVBoxLayout;

// One point row of a graph block: its frame, its x entry and its y entry.
struct PointRow {
    QWidget* frame;
    QLineEdit* x;
    QLineEdit* y;
};

// One graph block: its point rows from top to bottom and its colour and name
// entries, whose texts are read only when the chart is drawn.
struct GraphEntry {
    std::vector<PointRow> points;
    QLineEdit* color;
    QLineEdit* name;
};

// The graph page: anybody types in series of points here, each a graph block
// with a name, a colour and point rows, plus the two axis names, and "Построить"
// draws them in a new chart window (chart_window.h). Blocks sit in a column that
// scrolls vertically on `canvas` and is placed by `center_frame`. The page keeps
// its blocks and texts for the whole run and never reads, checks or stores them
// itself; `graphs` mirrors the blocks on screen at every moment.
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
    // The block's "Добавить точку": an empty row at the bottom of the block.
    void add_point(QWidget* frame, GraphEntry* entry);
    // The row's "❌": the row goes, then its entry in `points`.
    void del_point(std::vector<PointRow>* points, QWidget* row);
    // "Построить": a new chart window of the blocks as they are now. Throws
    // AppError when a drawn block's colour text is not a colour; nothing opens then.
    void plot();

    // "x" and "y": the entries of the axis names.
    std::map<QString, QLineEdit*> axis_config;
    GraphCanvas* canvas;
    QScrollBar* scrollbar;
    QWidget* outer_frame;
    QWidget* inner_frame;
    int canvas_window;
    std::list<GraphEntry> graphs;

private:
    void update_column_margins();

    QVBoxLayout* column_;
};
