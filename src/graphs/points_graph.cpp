#include "graphs/points_graph.h"

#include <QPaintEngine>

#include <algorithm>
#include <cmath>

void PointsGraph::drawScatterPlot(
    QCPPainter* painter, const QVector<QPointF>& scatters, const QCPScatterStyle& style) const
{
    const QTransform transform = painter->transform();
    // A picture of the chart at another size scales the painter alike both ways:
    // the discs are then prepared at the scaled size.
    const bool scaled_alike
        = transform.type() <= QTransform::TxScale && transform.m11() == transform.m22() && transform.m11() > 0;
    if (style.shape() != QCPScatterStyle::ssDisc || painter->paintEngine() == nullptr
        || painter->paintEngine()->type() != QPaintEngine::Raster || painter->modes().testFlag(QCPPainter::pmVectorized)
        || !scaled_alike) {
        QCPGraph::drawScatterPlot(painter, scatters, style);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatioF();
    const double scale = transform.m11();
    QCPScatterStyle disc = style;
    disc.setSize(style.size() * scale);
    QPen pen = style.isPenDefined() ? style.pen() : mPen;
    if (!pen.isCosmetic())
        pen.setWidthF(pen.widthF() * scale);
    disc.setPen(pen);
    // The disc with its outline and antialiased rim, with room to sit a quarter
    // pixel further right or down: one picture for each quarter-pixel offset
    // keeps every disc within an eighth of a pixel of where the circle would be.
    const int side = static_cast<int>(std::ceil(disc.size() + std::max(1.0, pen.widthF()))) + 2;
    const double half = (side - 1) / 2.0;
    if (markers_.empty() || marker_ratio_ != ratio || marker_color_ != mPen.color() || marker_size_ != style.size()
        || marker_scale_ != scale) {
        markers_.clear();
        for (int step = 0; step < STEPS * STEPS; ++step) {
            const int pixels = static_cast<int>(std::ceil(side * ratio));
            QPixmap marker(pixels, pixels);
            marker.setDevicePixelRatio(ratio);
            marker.fill(Qt::transparent);
            QCPPainter on(&marker);
            on.setRenderHint(QPainter::Antialiasing);
            disc.applyTo(&on, pen);
            disc.drawShape(&on, half + double(step % STEPS) / STEPS, half + double(step / STEPS) / STEPS);
            on.end();
            markers_.push_back(marker);
        }
        marker_ratio_ = ratio;
        marker_color_ = mPen.color();
        marker_size_ = style.size();
        marker_scale_ = scale;
    }
    // Placed in whole pixels of the device, so that each picture is copied, not
    // resampled.
    painter->save();
    painter->setTransform(QTransform());
    for (const QPointF& point : scatters) {
        const QPointF at = transform.map(point);
        const double left = at.x() - half;
        const double top = at.y() - half;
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
            QPointF(whole_left, whole_top), markers_[static_cast<std::size_t>(step_y * STEPS + step_x)]);
    }
    painter->restore();
}
