#pragma once

#include "journal/item_analysis.h"

#include <QWidget>

#include <vector>

class QLabel;
class QTableWidget;

// The results page's item analysis of one test: how often each question was
// answered right, how well it tells stronger pupils from weaker ones, which
// wrong options were chosen, and, on a yellow row, what looks wrong with it.
class AnalysisView : public QWidget {
    Q_OBJECT

public:
    explicit AnalysisView(QWidget* parent);

    // Shows the analysis of `test`, one row per question of `items`.
    void show_items(const QString& test, const std::vector<ItemStats>& items);

    QLabel* analysis_heading;
    QTableWidget* analysis_table;
};
