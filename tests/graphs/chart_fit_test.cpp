// The fit on the chart: the degree chosen in the block, the equation and R² in
// the legend, and what the chart says when the degree cannot be determined. The
// texts themselves are worked out by the plan (chart_plan_test.cpp).

#include "graphs_fixture.h"

#include "graphs/fit_legend_item.h"

#include <qcustomplot.h>

#include <QClipboard>
#include <QImage>
#include <QSpinBox>

namespace {

std::vector<FitLegendItem*> fit_entries(QCustomPlot* chart)
{
    std::vector<FitLegendItem*> found;
    for (int i = 0; i < chart->legend->itemCount(); ++i)
        if (auto* item = qobject_cast<FitLegendItem*>(chart->legend->item(i)))
            found.push_back(item);
    return found;
}

} // namespace

class ChartFitTest : public QObject, GraphsFixture {
    Q_OBJECT

    ChartWindow* press()
    {
        const std::size_t before = ChartWindow::open_charts().size();
        click(page, u"plot"_s);
        const auto after = ChartWindow::open_charts();
        return after.size() == before + 1 ? after.back() : nullptr;
    }

    static void set_degree(QWidget* block, int degree) { child<QSpinBox>(block, u"degree"_s)->setValue(degree); }

private slots:
    void init() { start(); }
    void cleanup() { stop(); }

    // The entry shows the plan's equation and R² under the name, and is large
    // enough for them.
    void legend_entry_holds_the_equation_and_r_squared()
    {
        // k = Sxy / Sxx = 5 / 5, b = 1,5; SS_res = 4 · 0,25 = 1, SS_tot = 6.
        QWidget* block = add_block(
            u"Опыт"_s, u"red"_s, { { u"0"_s, u"1"_s }, { u"1"_s, u"3"_s }, { u"2"_s, u"4"_s }, { u"3"_s, u"4"_s } });
        set_degree(block, 1);
        ChartWindow* window = press();
        QVERIFY(window);
        const std::vector<FitLegendItem*> entries = fit_entries(window->chart());
        QCOMPARE(entries.size(), 1u);
        QCOMPARE(entries[0]->plottable()->name(), u"Опыт"_s);
        QCOMPARE(entries[0]->equation(), u"y = x + 1,5"_s);
        QCOMPARE(entries[0]->r_squared(), u"R² = 0,8333"_s);
        QCOMPARE(window->notes(), nullptr);
        window->chart()->replot();
        const QFontMetrics metrics(window->chart()->legend->font());
        QVERIFY2(entries[0]->rect().height() > metrics.height() * 3 / 2,
            qPrintable(u"%1 %2"_s.arg(entries[0]->rect().height()).arg(metrics.height())));
        QVERIFY(entries[0]->rect().width() >= metrics.horizontalAdvance(entries[0]->equation()));
    }

    // A curve with no legend entry still shows its equation, under the plot.
    void unnamed_curves_have_their_equation_under_the_plot()
    {
        add_block(u"Видна"_s, u"red"_s, { { u"0"_s, u"0"_s }, { u"1"_s, u"1"_s } });
        add_block(u""_s, u"green"_s, { { u"0"_s, u"1"_s }, { u"1"_s, u"3"_s } });
        add_block(u"_скрыта"_s, u"#0000ff"_s, { { u"0"_s, u"-1"_s }, { u"2"_s, u"-2"_s } });
        ChartWindow* window = press();
        QVERIFY(window);
        QCOMPARE(fit_entries(window->chart()).size(), 1u);
        QVERIFY(window->equations());
        QCOMPARE(window->equations()->text(),
            u"Кривая 2 (цвет «green»): y = 2x + 1    R² = 1\nКривая 3 (цвет «#0000ff»): y = −0,5x − 1    R² = 1"_s);
    }

    // Two unnamed curves of one colour are told apart by their numbers.
    void unnamed_curves_of_one_colour_differ()
    {
        add_block(u""_s, u"blue"_s, { { u"0"_s, u"0"_s }, { u"1"_s, u"1"_s } });
        add_block(u""_s, u"blue"_s, { { u"0"_s, u"1"_s }, { u"1"_s, u"3"_s } });
        ChartWindow* window = press();
        QVERIFY(window);
        QCOMPARE(window->equations()->text(),
            u"Кривая 1 (цвет «blue»): y = x    R² = 1\nКривая 2 (цвет «blue»): y = 2x + 1    R² = 1"_s);
    }

    // Fewer distinct x than the degree needs: drawn as the fit of degree 5
    // always was, through the points, and the chart says so.
    void too_few_distinct_x_for_the_degree()
    {
        QWidget* block = add_block(u"Опыт"_s, u"red"_s, { { u"0"_s, u"0"_s }, { u"1"_s, u"1"_s }, { u"2"_s, u"0"_s } });
        set_degree(block, 3);
        ChartWindow* window = press();
        QVERIFY(window);
        QVERIFY(window->notes());
        QCOMPARE(window->notes()->text(),
            u"У графика «Опыт» точек с разными x — 3, а для степени 3 нужно не меньше 4: кривая проходит через "
            u"точки, но она лишь одна из многих таких. Выберите степень поменьше."_s);
        const QCPCurve* curve = nullptr;
        for (int i = 0; i < window->chart()->plottableCount(); ++i)
            if (auto* found = qobject_cast<QCPCurve*>(window->chart()->plottable(i)))
                curve = found;
        QVERIFY(curve);
        QCOMPARE(curve->data()->size(), 100);
        QVERIFY(qAbs((curve->data()->constEnd() - 1)->value) < 1e-9);
    }

    // What a pupil does for a lab report: two columns pasted from a spreadsheet in
    // a Russian locale, degree 1, «Построить», the equation and R² read on the
    // chart, and the chart copied.
    void lab_report()
    {
        QWidget* block = add_block(u"Путь"_s, u"blue"_s);
        QGuiApplication::clipboard()->setText(u"t, с\ts, м\r\n0\t0,52\r\n1\t2,48\r\n2\t4,55\r\n3\t6,45\r\n"_s);
        click(block, u"paste_rows"_s);
        QCOMPARE(page->graphs.back().points->rowCount(), 4);
        set_degree(block, 1);
        ChartWindow* window = press();
        QVERIFY(window);
        const std::vector<FitLegendItem*> entries = fit_entries(window->chart());
        QCOMPARE(entries.size(), 1u);
        // k = Sxy / Sxx = 9,93 / 5 = 1,986; b = 3,5 − 1,986 · 1,5 = 0,521.
        QCOMPARE(entries[0]->equation(), u"y = 1,986x + 0,521"_s);
        QVERIFY2(entries[0]->r_squared().startsWith(u"R² = 0,99"_s), qPrintable(entries[0]->r_squared()));

        QGuiApplication::clipboard()->clear();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::keyClick(window->chart(), Qt::Key_C, Qt::ControlModifier);
        settle();
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.size(), QSize(1600, 1000));
        QVERIFY(answers->calls.size() == 1u && answers->calls[0].kind == u"information"_s);
    }
};

QTEST_MAIN(ChartFitTest)
#include "chart_fit_test.moc"
