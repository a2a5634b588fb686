/*
 * Shows per-question statistics as a heading above a six-column table. The constructor fixes the
 * columns and their order, and show_items fills them by number, so a column added or moved must be
 * changed in both. Each call of show_items replaces the heading and every row; the wording of the
 * computed cells comes from the functions of cell_text.h.
 */
#include "journal/analysis_view.h"

#include "journal/cell_text.h"
#include "journal/results_parts.h"
#include "ui/layout.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The width of the columns of chosen options and remarks, in characters.
constexpr int REMARKS_CHARS = 20;

} // namespace

AnalysisView::AnalysisView(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    analysis_heading = make_label(this, u"analysis_heading"_s);
    layout->addWidget(analysis_heading);
    analysis_table = make_table(this, u"analysis_table"_s,
        { u"Вопрос"_s, u"Задан"_s, u"Верно"_s, u"Различающая\nспособность"_s, u"Выбранные\nневерные варианты"_s,
            u"Замечания"_s });
    // The question takes the room; the options chosen and the remarks are short
    // lists that wrap in columns of their own width.
    QHeaderView* header = analysis_table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Columns 4 and 5 hold the wrong options and the remarks; Interactive lets the user drag them
    // wider.
    for (const int column : { 4, 5 }) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        analysis_table->setColumnWidth(column, chars_width(analysis_table, REMARKS_CHARS));
    }
    layout->addWidget(analysis_table, 1);
}

void AnalysisView::show_items(const QString& test, const std::vector<ItemStats>& items)
{
    // The highest asked count among the questions stands for the number of attempts: counts of 12,
    // 12 and 9 give 12. An empty list is handled first because the maximum of an empty range is
    // undefined.
    const int attempts = items.empty() ? 0 : std::ranges::max(items, {}, &ItemStats::asked).asked;
    analysis_heading->setText(
        u"Анализ вопросов теста «%1»: завершённых попыток в выборке — %2. "
        "Различающая способность — связь верного ответа с остальными баллами попытки: "
        "чем она выше, тем лучше вопрос отличает сильных учеников от слабых."_s.arg(test.toHtmlEscaped())
            .arg(attempts));
    // The rows must exist before setItem can place cells in them; a smaller count also drops rows
    // left from an earlier call.
    analysis_table->setRowCount(static_cast<int>(items.size()));
    int row = 0;
    for (const ItemStats& item : items) {
        analysis_table->setItem(row, 0, table_cell(item.question));
        analysis_table->setItem(row, 1, table_cell(QString::number(item.asked)));
        analysis_table->setItem(row, 2, table_cell(right_share_cell(item)));
        analysis_table->setItem(row, 3, table_cell(discrimination_cell(item)));
        analysis_table->setItem(row, 4, table_cell(wrong_options_text(item)));
        // One remark a line, in the column that wraps.
        analysis_table->setItem(row, 5, table_cell(item_flags(item).join(u'\n')));
        for (int column = 1; column <= 3; ++column)
            analysis_table->item(row, column)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Colouring comes after all six cells are set, since item() gives null for a cell without
        // an item. The cells are new on each call, so an unflagged row keeps no colour from the
        // previous analysis.
        if (item.flagged()) {
            for (int column = 0; column < analysis_table->columnCount(); ++column)
                analysis_table->item(row, column)->setBackground(FLAGGED_BACK);
            analysis_table->item(row, 5)->setForeground(WRONG_TEXT);
        }
        ++row;
    }
}
