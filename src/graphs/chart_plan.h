#pragma once

#include "graphs/fit.h"

#include <QColor>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

struct CsvTable;

// What one press of «Построить» shows, worked out from the texts of the graph
// blocks without a window: the points of each block that can be drawn, the
// curve fitted through them with its equation and R², the notes under the plot
// and the ranges the axes open with. The chart window (chart_window.h) draws a
// plan as it is, and «Сохранить CSV» writes a block's plan, so that the file
// holds the very curve the chart shows.

// The texts of one graph block as typed: its point rows (x, y), colour and name,
// and the degree chosen for its fit.
struct SeriesTexts {
    std::vector<std::pair<QString, QString>> rows;
    QString color;
    QString name;
    int degree = 5;
};

// One block as the chart shows it.
struct SeriesPlan {
    QString name; // as typed: the curve's label in the legend
    QString color_text; // as typed
    std::optional<QColor> color; // of the curve; empty when color_text is not a colour
    // The usable points, in row order.
    std::vector<double> xs;
    std::vector<double> ys;
    // With two points or more, the fitted curve, unless it goes beyond the range
    // of doubles somewhere between them.
    std::optional<Curve> curve;
    QString equation; // «y = …» of the curve, or empty without one
    QString r_squared; // «R² = …» of the curve, or empty without one
    // Lines under the plot about this block: a curve left out, or one that is
    // only one of many through the points.
    std::vector<QString> notes;
    // The block's place among the blocks of the press, from 1; 0 for a block
    // planned on its own.
    int number = 0;

    // Whether the curve has an entry in the legend: its name is not empty and
    // does not begin with "_". Otherwise its equation and R² go to a line under
    // the plot, after unnamed().
    bool in_legend() const;
    // Which curve a line of equations under the plot is about: «Кривая 2 (цвет
    // «…»)», by its number, since two blocks may have one colour; «Кривая цвета
    // «…»» without a number.
    QString unnamed() const;
};

// A range of an axis.
struct AxisRange {
    double low = -1;
    double high = 1;

    bool operator==(const AxisRange&) const = default;
};

struct ChartPlan {
    // The blocks with at least two usable points, in order; the others are left
    // out and take no colour of the point sequence.
    std::vector<SeriesPlan> series;
    // Trimmed, "X" and "Y" when nothing is left.
    QString x_name;
    QString y_name;
    // The view the chart opens with and goes back to: every point and curve
    // sample and the origin, with a twentieth of the span to spare on each side.
    AxisRange x_range;
    AxisRange y_range;
};

// The usable points of the rows: both texts numbers and finite, in row order.
void usable_points(
    const std::vector<std::pair<QString, QString>>& rows, std::vector<double>& xs, std::vector<double>& ys);

// One block: its usable points and, with two or more, its curve of the chosen
// degree (fit_curve) with the equation and R² texts and the notes. A colour text
// that is no colour is not refused here: the block can still be written to CSV.
SeriesPlan plan_series(const SeriesTexts& texts);

// The chart of one press: each block planned (plan_series), those with fewer
// than two usable points left out. Throws AppError, telling the user which text
// it was, when a drawn block's colour text is not a colour.
ChartPlan plan_chart(const std::vector<SeriesTexts>& series, const QString& x_name, const QString& y_name);

// What «Сохранить CSV» writes for a block: its usable points and, when the chart
// draws one, its curve's samples, under the axis names as typed.
CsvTable csv_table(const SeriesPlan& series, const QString& x_name, const QString& y_name);
