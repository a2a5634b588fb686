#pragma once

#include <qcustomplot.h>

// A filled black triangle centred on its position, pointing right or up: the
// arrowheads at the ends of a chart's axis lines. Not clipped to the plot area.
class ArrowHead : public QCPAbstractItem {
    Q_OBJECT
public:
    enum class Direction { right, up };

    ArrowHead(QCustomPlot* plot, Direction direction, double size);

    Direction direction() const { return direction_; }
    double size() const { return size_; }

    // Arrowheads take no clicks.
    double selectTest(const QPointF& pos, bool only_selectable, QVariant* details = nullptr) const override;

    QCPItemPosition* const position;

protected:
    void draw(QCPPainter* painter) override;

private:
    Direction direction_;
    double size_;
};
