#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QPixmap>

#include <vector>

// The points of one series on a chart. On the screen and in pictures of pixels,
// at the window's scale or another, each disc is one prepared picture copied
// into place: antialiasing 100 000 ellipses one by one made a large chart slow
// to open and to copy. Rotated, stretched unequally or
// drawn into a vector file (SVG, PDF), the discs stay real circles.
class PointsGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawScatterPlot(
        QCPPainter* painter, const QVector<QPointF>& scatters, const QCPScatterStyle& style) const override;

private:
    // Prepared discs per pixel, in quarter-pixel steps each way.
    static constexpr int STEPS = 4;
    mutable std::vector<QPixmap> markers_;
    mutable qreal marker_ratio_ = 0;
    mutable QColor marker_color_;
    mutable double marker_size_ = 0;
    mutable double marker_scale_ = 0;
};
