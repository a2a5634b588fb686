#include "graphs/points_graph.h"

#include <QPaintEngine>

#include <cmath>

void PointsGraph::drawScatterPlot(
    QCPPainter* painter, const QVector<QPointF>& scatters, const QCPScatterStyle& style) const
{
    if (style.shape() != QCPScatterStyle::ssDisc || painter->paintEngine() == nullptr
        || painter->paintEngine()->type() != QPaintEngine::Raster || painter->modes().testFlag(QCPPainter::pmVectorized)
        || painter->transform().type() > QTransform::TxTranslate) {
        QCPGraph::drawScatterPlot(painter, scatters, style);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatioF();
    // The disc and its antialiased rim, with room to sit a quarter pixel
    // further right or down: one picture for each quarter-pixel offset keeps
    // every disc within an eighth of a pixel of where the circle would be.
    const int side = static_cast<int>(std::ceil(style.size())) + 3;
    const double half = (side - 1) / 2.0;
    if (markers_.empty() || marker_ratio_ != ratio || marker_color_ != mPen.color() || marker_size_ != style.size()) {
        markers_.clear();
        for (int step = 0; step < STEPS * STEPS; ++step) {
            const int pixels = static_cast<int>(std::ceil(side * ratio));
            QPixmap marker(pixels, pixels);
            marker.setDevicePixelRatio(ratio);
            marker.fill(Qt::transparent);
            QCPPainter on(&marker);
            on.setRenderHint(QPainter::Antialiasing);
            style.applyTo(&on, mPen);
            style.drawShape(&on, half + double(step % STEPS) / STEPS, half + double(step / STEPS) / STEPS);
            on.end();
            markers_.push_back(marker);
        }
        marker_ratio_ = ratio;
        marker_color_ = mPen.color();
        marker_size_ = style.size();
    }
    // Whole pixels of the device, so that each picture is copied, not resampled.
    const double dx = painter->transform().dx();
    const double dy = painter->transform().dy();
    for (const QPointF& at : scatters) {
        const double left = at.x() + dx - half;
        const double top = at.y() + dy - half;
        double whole_left = std::floor(left);
        double whole_top = std::floor(top);
        long step_x = std::lround((left - whole_left) * STEPS);
        long step_y = std::lround((top - whole_top) * STEPS);
        if (step_x == STEPS) {
            step_x = 0;
            whole_left += 1;
        }
        if (step_y == STEPS) {
            step_y = 0;
            whole_top += 1;
        }
        painter->drawPixmap(
            QPointF(whole_left - dx, whole_top - dy), markers_[static_cast<std::size_t>(step_y * STEPS + step_x)]);
    }
}
