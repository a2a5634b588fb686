#pragma once

#include "graphs/chart_plan.h"
#include "graphs/picture_size.h"

#include <qcustomplot.h>

#include <QMainWindow>
#include <QRectF>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QIODevice;
class QImage;
class QLabel;
class QSpinBox;
class ArrowHead;

// One chart, made by one press of "Построить" on the graph page, in a top-level
// window of its own that blocks nothing: each series as its points in the
// automatic colour sequence and its curve in the series' own colour, on axes that
// cross at the origin and end in arrowheads with the axis names, a legend of the
// named curves at the top left, each with its equation and R², and a grid. The
// window's toolbar resets the view, switches between panning and zooming to a
// rectangle, turns wheel zoom on and off, copies the chart to the clipboard
// (also Ctrl+C) and saves it as PNG, SVG or PDF, all at the size in its width and
// height fields: the chart is laid out as for a document 16 cm wide and scaled to
// those pixels (picture_size.h), and the files say they are 16 cm wide. The
// legend can be dragged out of the way of the curves. The
// status bar shows the data coordinates under the cursor while it is over the
// plot area. What is drawn never changes after the chart was built: the window
// draws a plan (chart_plan.h) and works out nothing of it itself.
//
// Chart windows have no parent, so that they stay open when the main window is
// closed; each deletes itself when closed.
class ChartWindow : public QMainWindow {
    Q_OBJECT
public:
    // The window of `plan`, drawn as it is: each series its points and then its
    // curve, in order.
    explicit ChartWindow(const ChartPlan& plan);
    ~ChartWindow() override;

    QCustomPlot* chart() const { return chart_; }
    QCPItemText* x_label() const { return x_label_; }
    QCPItemText* y_label() const { return y_label_; }
    ArrowHead* right_arrow() const { return right_arrow_; }
    ArrowHead* up_arrow() const { return up_arrow_; }
    // The notes under the plot, one a line; null while there is none.
    QCPTextElement* notes() const { return notes_; }
    // Equations of the curves without a legend entry, one a line; null while there is none.
    QCPTextElement* equations() const { return equations_; }
    // Where the legend's upper-left corner is, in fractions of the plot area.
    QPointF legend_position() const;

    // Back to the ranges the chart opened with.
    void reset_view();
    // Dragging pans the view, or draws a rectangle to zoom into.
    void set_zoom_to_rect(bool on);
    void set_wheel_zoom(bool on);
    // Saves through the file-save chooser at the size chosen in the toolbar.
    // Throws AppError when the file cannot be written; a file already there is
    // then left as it was.
    void save_png();
    void save_svg();
    void save_pdf();
    // Puts the chart, at the chosen size, on the clipboard as an image.
    void copy();
    // The size of what is saved and copied, in pixels (1600 × 1000 to begin with).
    QSize export_size() const;
    void set_export_size(QSize size);
    // The layout and placement of the picture at the chosen size (picture_size.h).
    PictureSize chosen_picture() const;

    // Every chart window that is on screen, in the order they were opened.
    static std::vector<ChartWindow*> open_charts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend ChartWindow* show_chart(std::unique_ptr<ChartWindow> chart);

    enum class Format { png, svg, pdf };

    void add_series(const SeriesPlan& series);
    // A line of text under the plot in `row`, which is made, named `name`, with
    // its first line.
    void add_line(QCPTextElement*& row, const QColor& color, const QString& name, const QString& text);
    // The axes, arrowheads, axis names, legend, grid and the ranges, once every
    // series is in.
    void finish(const ChartPlan& plan);
    void prepare_layout(QSize view);
    void place_axes();
    void show_coordinates(const QPointF& pixel);
    void save_as(Format format);
    void export_to(const QString& path, Format format);
    // Draws the chart, laid out for `picture` (prepare_layout), as a picture of
    // `format` into `into`; false when the picture could not be made.
    bool draw_picture(QIODevice& into, Format format, const PictureSize& picture);
    // The chart as an image of `picture`'s pixels; null when it could not be made.
    QImage draw_image(const PictureSize& picture);
    // Draws the chart at the layout's size on `painter`, scaled to the picture's pixels.
    void draw_scaled(QCPPainter& painter, const PictureSize& picture);
    bool drag_legend(QMouseEvent* event);

    QCustomPlot* chart_;
    QLabel* coordinates_;
    ArrowHead* right_arrow_ = nullptr;
    ArrowHead* up_arrow_ = nullptr;
    QCPItemText* x_label_ = nullptr;
    QCPItemText* y_label_ = nullptr;
    QCPTextElement* notes_ = nullptr;
    QCPTextElement* equations_ = nullptr;
    QSpinBox* export_width_;
    QSpinBox* export_height_;
    // While the legend is dragged: where the press was and where the legend stood.
    bool dragging_legend_ = false;
    QPointF drag_from_;
    QRectF legend_from_;
    int series_ = 0;
    AxisRange home_x_, home_y_;
};

// Builds, but does not show, the chart of one press (plan_chart in
// chart_plan.h). Throws AppError, telling the user which text it was, when a
// drawn series' colour text is not a colour; no window is made then.
std::unique_ptr<ChartWindow> build_chart(
    const std::vector<SeriesTexts>& series, const QString& x_name, const QString& y_name);

// Shows every open chart and the new one last, on top of the others; the window
// then owns itself. Windows are titled «Рисунок 1», «Рисунок 2» … in the order
// they are shown, so a press that fails takes no number.
ChartWindow* show_chart(std::unique_ptr<ChartWindow> chart);
