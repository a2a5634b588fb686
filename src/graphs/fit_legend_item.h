#pragma once

#include <qcustomplot.h>

#include <QString>

// A legend entry of a fitted curve: the line sample and the series' name, and
// under the name its equation and R², as a pupil copies them into a report.
class FitLegendItem : public QCPPlottableLegendItem {
    Q_OBJECT
public:
    FitLegendItem(QCPLegend* legend, QCPAbstractPlottable* curve, const QString& equation, const QString& r_squared);

    QString equation() const { return equation_; }
    QString r_squared() const { return r_squared_; }

protected:
    void draw(QCPPainter* painter) override;
    QSize minimumOuterSizeHint() const override;

private:
    QString text(const QString& name) const;

    QString equation_;
    QString r_squared_;
};
