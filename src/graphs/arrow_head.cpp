/*
 * Draws an axis arrowhead in pixels around a plot position, so zooming moves it but does not
 * resize it.
 */
#include "graphs/arrow_head.h"

#include <QPolygonF>

using namespace Qt::Literals::StringLiterals;

ArrowHead::ArrowHead(QCustomPlot* plot, Direction direction, double size)
    : QCPAbstractItem(plot)
    , position(createPosition(u"position"_s))
    , direction_(direction)
    , size_(size)
{
    // Items are clipped to the axis rectangle by default, which would cut off a head at its edge.
    setClipToAxisRect(false);
    setSelectable(false);
}

// A negative distance tells QCustomPlot there was no hit.
double ArrowHead::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

void ArrowHead::draw(QCPPainter* painter)
{
    const QPointF centre = position->pixelPosition();
    const double half = size_ / 2;
    QPolygonF triangle;
    // With size 10 the tip is at (5, 0) and the base at x = -5.
    if (direction_ == Direction::right)
        triangle << QPointF(half, 0) << QPointF(-half, -half) << QPointF(-half, half);
    else // the pixel y axis points down
        triangle << QPointF(0, -half) << QPointF(-half, half) << QPointF(half, half);
    painter->setPen(QPen(Qt::black, 1));
    painter->setBrush(Qt::black);
    painter->drawPolygon(triangle.translated(centre));
}
