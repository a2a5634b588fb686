#include "graphs/fit_legend_item.h"

using namespace Qt::Literals::StringLiterals;

FitLegendItem::FitLegendItem(
    QCPLegend* legend, QCPAbstractPlottable* curve, const QString& equation, const QString& r_squared)
    : QCPPlottableLegendItem(legend, curve)
    , equation_(equation)
    , r_squared_(r_squared)
{
}

QString FitLegendItem::text(const QString& name) const { return name + u'\n' + equation_ + u"    "_s + r_squared_; }

// The entry draws and measures its plottable's name: for that moment the name
// is the whole text, equation and R² under it.
void FitLegendItem::draw(QCPPainter* painter)
{
    if (mPlottable == nullptr)
        return;
    const QString name = mPlottable->name();
    mPlottable->setName(text(name));
    QCPPlottableLegendItem::draw(painter);
    mPlottable->setName(name);
}

QSize FitLegendItem::minimumOuterSizeHint() const
{
    if (mPlottable == nullptr)
        return QCPPlottableLegendItem::minimumOuterSizeHint();
    const QString name = mPlottable->name();
    mPlottable->setName(text(name));
    const QSize size = QCPPlottableLegendItem::minimumOuterSizeHint();
    mPlottable->setName(name);
    return size;
}
