/*
 * Shows one attempt as a heading and a table with a row for each answer. The constructor sets the
 * five columns, and show_attempt fills them by number, replacing what an earlier call showed.
 * Whether an answer is right is decided once per row and drives both the verdict and the colours.
 */
#include "journal/attempt_view.h"

#include "journal/cell_text.h"
#include "journal/results_parts.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

AttemptView::AttemptView(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    attempt_heading = make_label(this, u"attempt_heading"_s);
    layout->addWidget(attempt_heading);
    answers_table = make_table(
        this, u"answers_table"_s, { u"№"_s, u"Вопрос"_s, u"Ответ ученика"_s, u"Правильный ответ"_s, u"Итог"_s });
    answers_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(answers_table, 1);
}

void AttemptView::show_attempt(const Attempt& attempt)
{
    // The texts go in through a single arg call, which replaces all markers at once, so a "%2"
    // inside a name is not taken for a marker. Names are escaped because the heading is markup.
    attempt_heading->setText(u"<b>%1</b>, %2 — «%3»<br>%4, %5; баллы %6, доля %7, оценка %8; %9"_s.arg(
        attempt.pupil.toHtmlEscaped(), attempt.class_name.toHtmlEscaped(), attempt.test.toHtmlEscaped(),
        finished_text(attempt), duration_text(attempt.duration_ms()), points_cell(attempt), share_cell(attempt),
        grade_cell(attempt), result_cell(attempt)));
    answers_table->setRowCount(static_cast<int>(attempt.answers.size()));
    int row = 0;
    for (const AttemptAnswer& answer : attempt.answers) {
        const bool right = answer.right();
        // The number is the place in the order asked, not the question's position in the test.
        answers_table->setItem(row, 0, table_cell(QString::number(row + 1)));
        answers_table->setItem(row, 1, table_cell(answer.question));
        answers_table->setItem(row, 2, table_cell(option_text(answer, answer.chosen)));
        // The stored correct index may lie outside the options; option_text gives words for that
        // instead of reading past the list.
        answers_table->setItem(row, 3, table_cell(option_text(answer, answer.correct)));
        auto* verdict = table_cell(right ? u"верно"_s : u"неверно"_s);
        verdict->setForeground(right ? RIGHT_TEXT : WRONG_TEXT);
        answers_table->setItem(row, 4, verdict);
        // Runs once all five cells are set, because item() returns null for a cell without an
        // item.
        for (int column = 0; column < answers_table->columnCount(); ++column)
            answers_table->item(row, column)->setBackground(right ? RIGHT_BACK : WRONG_BACK);
        ++row;
    }
}
