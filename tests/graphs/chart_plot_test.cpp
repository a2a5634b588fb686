// "Построить": what one press draws, what it leaves out, and when it fails. What
// the plan of a press holds is tested without a window in chart_plan_test.cpp.

#include "graphs_fixture.h"

#include "graphs/arrow_head.h"
#include "graphs/color_text.h"
#include "graphs/equation_text.h"

#include <qcustomplot.h>

#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace {

using Rows = std::vector<std::pair<QString, QString>>;

// Walks the plottables in the order they were added and keeps the curves. A graph is a plottable
// too, but the cast gives nullptr for it, so index i in the result is the i-th curve drawn, not
// the i-th plottable.
std::vector<QCPCurve*> curves(QCustomPlot* chart)
{
    std::vector<QCPCurve*> found;
    for (int i = 0; i < chart->plottableCount(); ++i)
        if (auto* curve = qobject_cast<QCPCurve*>(chart->plottable(i)))
            found.push_back(curve);
    return found;
}

// Labels in legend order, read from the plottables behind the entries. The cast is unchecked, so
// the legend may hold nothing but plottable items: an entry of another kind would make this
// undefined behaviour.
QStringList legend_labels(QCustomPlot* chart)
{
    QStringList labels;
    for (int i = 0; i < chart->legend->itemCount(); ++i)
        labels << static_cast<QCPPlottableLegendItem*>(chart->legend->item(i))->plottable()->name();
    return labels;
}

// The data container of a graph is sorted by key, so the points come out by rising x, not in the
// order of the block's rows. Expected lists in the tests must be written that way round.
std::vector<std::pair<double, double>> points_of(QCPGraph* graph)
{
    std::vector<std::pair<double, double>> points;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        points.emplace_back(it->key, it->value);
    return points;
}

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A slot named like a
// test with "_data" at the end is not a test itself: it fills the table, and the test runs once
// for each row. press() is outside the slots section and so is not taken for a test.
class ChartPlotTest : public QObject, GraphsFixture {
    Q_OBJECT

    // Presses "Построить"; returns the chart window it opened, or nullptr.
    ChartWindow* press()
    {
        // The new window is found by comparing the open charts before and after the click, so
        // charts left open by earlier presses in the same test do no harm.
        const auto before = ChartWindow::open_charts();
        click(page, u"plot"_s);
        const auto after = ChartWindow::open_charts();
        if (after.size() == before.size())
            return nullptr;
        // QVERIFY leaves a function by a plain return and cannot stand in one that returns a
        // value, hence the warning and nullptr, which a caller's QVERIFY(window) turns into a
        // failure.
        if (after.size() != before.size() + 1) {
            qWarning("more than one chart window opened");
            return nullptr;
        }
        // Relies on open_charts() listing the newest window last;
        // curve_beyond_doubles_leaves_points_and_a_note checks that order.
        return after.back();
    }

private slots:
    // Runs before every test and again before every row of a table, with cleanup() after each,
    // also after a failure. A test therefore adds the blocks it needs itself.
    void init() { start(); }
    void cleanup() { stop(); }

    // Two usable points fix a straight line and three a curve with a bend, so one chart shows
    // both. The block's colour belongs to its curve; its points take their colour from the block's
    // place among the drawn ones.
    void two_series()
    {
        add_block(u"Прямая"_s, u"red"_s, { { u"1"_s, u"2"_s }, { u"3"_s, u"6"_s } });
        add_block(u"Кривая"_s, u"#00ff00"_s, { { u"0"_s, u"0"_s }, { u"1"_s, u"1"_s }, { u"2"_s, u"0"_s } });
        ChartWindow* window = press();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->parentWidget(), nullptr);
        QCustomPlot* chart = window->chart();

        // Points in the automatic sequence, curves in the blocks' own colours.
        QCOMPARE(chart->graphCount(), 2);
        QCOMPARE(chart->graph(0)->pen().color(), cycle_color(0));
        QCOMPARE(chart->graph(1)->pen().color(), cycle_color(1));
        QCOMPARE(chart->graph(0)->lineStyle(), QCPGraph::lsNone);
        QCOMPARE(chart->graph(0)->scatterStyle().shape(), QCPScatterStyle::ssDisc);
        QCOMPARE(points_of(chart->graph(1)), (std::vector<std::pair<double, double>> { { 0, 0 }, { 1, 1 }, { 2, 0 } }));
        // Curves come in block order: lines[0] belongs to «Прямая», lines[1] to «Кривая».
        const std::vector<QCPCurve*> lines = curves(chart);
        QCOMPARE(lines.size(), 2u);
        QCOMPARE(lines[0]->pen().color(), QColor(Qt::red));
        QCOMPARE(lines[1]->pen().color(), QColor(0, 255, 0));
        // Four plottables but two labels: the points have no legend entry of their own, a block is
        // listed once.
        QCOMPARE(legend_labels(chart), (QStringList { u"Прямая"_s, u"Кривая"_s }));
        QVERIFY(chart->legend->visible());

        // The line k = 2, b = 0 sampled from x = 1 to x = 3.
        QCOMPARE(lines[0]->data()->size(), 100);
        // k = (6 − 2) / (3 − 1) = 2 and b = 2 − 2 · 1 = 0. QCOMPARE allows doubles a small
        // relative error, which is enough here because the values run from 2 to 6 and stay away
        // from zero.
        for (auto it = lines[0]->data()->constBegin(); it != lines[0]->data()->constEnd(); ++it)
            QCOMPARE(it->value, 2 * it->key);
        QCOMPARE(lines[0]->data()->constBegin()->key, 1.0);
        // A curve's data is sorted by its parameter, not by x, so the first and last entries are
        // the first and last samples taken. constEnd() points past the last one, hence the − 1.
        QCOMPARE((lines[0]->data()->constEnd() - 1)->key, 3.0);

        // Both ranges hold the origin, every point and every sample.
        const QCPRange x = chart->xAxis->range();
        const QCPRange y = chart->yAxis->range();
        QVERIFY(x.contains(0) && y.contains(0));
        for (QCPCurve* line : lines)
            for (auto it = line->data()->constBegin(); it != line->data()->constEnd(); ++it)
                QVERIFY(x.contains(it->key) && y.contains(it->value));
        // The strict signs check the margin as well: x spans 0 to 3, and a twentieth of 3 on each
        // side gives −0,15 to 3,15.
        QVERIFY(x.lower < 0 && x.upper > 3 && y.upper > 6);

        // The second axes are the top and right ones, so the plot has no frame, only the two axes
        // and the grid.
        QVERIFY(!chart->xAxis2->visible() && !chart->yAxis2->visible());
        QVERIFY(chart->xAxis->grid()->visible() && chart->yAxis->grid()->visible());
        QCOMPARE(window->x_label()->text(), u"X"_s);
        QCOMPARE(window->y_label()->text(), u"Y"_s);

        // Tick labels write fractions with a decimal comma, as the legend does.
        chart->xAxis->setRange(0, 1);
        chart->replot();
        const QString labels = chart->xAxis->tickVectorLabels().join(u' ');
        QVERIFY2(labels.contains(u',') && !labels.contains(u'.'), qPrintable(labels));
    }

    // Each item takes one coordinate as a share of the plot area and the other in plot units. The
    // right arrowhead at (1, 0) thus sits on the right edge at the height of y = 0, whatever the
    // ranges are.
    void arrowheads_and_names_at_mixed_positions()
    {
        ChartWindow* window = press();
        QVERIFY(window);
        using P = QCPItemPosition;
        // Both position types are compared along with the coordinates, since the numbers alone do
        // not tell a share of the plot area from a plot value.
        struct Expected {
            QCPItemPosition* position;
            P::PositionType x_type;
            P::PositionType y_type;
            QPointF coords;
        };
        // Shares are counted from the top left corner, so 1.02 is just right of the plot area and
        // −0.02 just above it. With an area 500 pixels wide the x name begins 10 pixels beyond the
        // edge.
        for (const Expected& e :
            { Expected { window->right_arrow()->position, P::ptAxisRectRatio, P::ptPlotCoords, { 1, 0 } },
                Expected { window->up_arrow()->position, P::ptPlotCoords, P::ptAxisRectRatio, { 0, 0 } },
                Expected { window->x_label()->position, P::ptAxisRectRatio, P::ptPlotCoords, { 1.02, 0 } },
                Expected { window->y_label()->position, P::ptPlotCoords, P::ptAxisRectRatio, { 0, -0.02 } } }) {
            QCOMPARE(e.position->typeX(), e.x_type);
            QCOMPARE(e.position->typeY(), e.y_type);
            QCOMPARE(e.position->coords(), e.coords);
        }
        QCOMPARE(window->right_arrow()->direction(), ArrowHead::Direction::right);
        QCOMPARE(window->up_arrow()->direction(), ArrowHead::Direction::up);
        // The names lie outside the plot area and the arrowheads on its edge, so clipping to that
        // area would hide them wholly or in part.
        for (QCPAbstractItem* item : std::initializer_list<QCPAbstractItem*> {
                 window->right_arrow(), window->up_arrow(), window->x_label(), window->y_label() })
            QVERIFY(!item->clipToAxisRect());
        // The alignment says which spot of the text is held at the position: the x name grows to
        // the right from the middle of its left side, the y name upwards from the middle of its
        // bottom side.
        QCOMPARE(window->x_label()->positionAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(window->y_label()->positionAlignment(), Qt::AlignHCenter | Qt::AlignBottom);

        // The names and arrowheads lie inside the window, not cut off.
        window->chart()->replot();
        const QRect view = window->chart()->rect();
        for (QCPItemText* name : { window->x_label(), window->y_label() }) {
            QVERIFY2(view.contains(name->topLeft->pixelPosition().toPoint()), qPrintable(name->text()));
            QVERIFY2(view.contains(name->bottomRight->pixelPosition().toPoint()), qPrintable(name->text()));
        }
    }

    // With nothing to draw the press still succeeds. The view is then −0,055 to 0,055 on both
    // axes, so its size of 0,11 passes the limit of 1 with room to spare.
    void without_blocks_a_chart_around_the_origin()
    {
        ChartWindow* window = press();
        QVERIFY(window);
        QCustomPlot* chart = window->chart();
        QCOMPARE(chart->graphCount(), 0);
        QCOMPARE(chart->plottableCount(), 0);
        QCOMPARE(chart->legend->itemCount(), 0);
        QVERIFY(!chart->legend->visible());
        for (QCPAxis* axis : { chart->xAxis, chart->yAxis }) {
            QVERIFY(axis->range().lower < 0 && axis->range().upper > 0);
            QVERIFY(axis->range().size() < 1);
        }
    }

    // Tick labels are written as the legend writes numbers: a decimal comma and «−».
    void tick_labels_with_a_decimal_comma_and_a_minus()
    {
        // Both axes need negative fractions. The points lie on a straight line, so with the
        // margins x runs from −1,6 to 0,6 and y from −0,3 to 0,8.
        add_block(u"A"_s, u"red"_s, { { u"-1.5"_s, u"-0.25"_s }, { u"0.5"_s, u"0.75"_s } });
        ChartWindow* window = press();
        QVERIFY(window);
        window->chart()->replot();
        for (QCPAxis* axis : { window->chart()->xAxis, window->chart()->yAxis }) {
            const QString labels = axis->tickVectorLabels().join(u' ');
            QVERIFY2(labels.contains(u'−') && labels.contains(u','), qPrintable(labels));
            QVERIFY2(!labels.contains(u'-') && !labels.contains(u'.'), qPrintable(labels));
        }
        // The minus of an exponent is replaced as well as a leading one, and the exponent keeps
        // its zero.
        QCOMPARE(tick_text(u"-0.5"_s), u"−0,5"_s);
        QCOMPARE(tick_text(u"1e-05"_s), u"1e−05"_s);
    }

    void unusable_rows_and_blocks_are_passed_over()
    {
        // One usable point is too few to draw, so this block's bad colour text must not raise the
        // error that a drawn block would.
        add_block(u"Одна точка"_s, u"not a colour"_s, { { u"1"_s, u"1"_s }, { u"abc"_s, u"2"_s } });
        add_block(u"Прямая"_s, u"blue"_s,
            { { u"1"_s, u"2"_s }, { u""_s, u""_s }, { u"2"_s, u"abc"_s }, { u"inf"_s, u"1"_s }, { u"2"_s, u"nan"_s },
                { u"1,5"_s, u"3"_s }, { u" 3 "_s, u"6"_s } });
        ChartWindow* window = press();
        QVERIFY(window);
        QCustomPlot* chart = window->chart();
        QCOMPARE(chart->graphCount(), 1);
        // The first colour of the sequence: a block that is passed over uses none up.
        QCOMPARE(chart->graph(0)->pen().color(), cycle_color(0));
        QCOMPARE(points_of(chart->graph(0)), (std::vector<std::pair<double, double>> { { 1, 2 }, { 3, 6 } }));
        QCOMPARE(legend_labels(chart), QStringList { u"Прямая"_s });
        QVERIFY(answers->of_kind(u"error"_s).empty());
    }

    void legend_entries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("legend");
        QTest::newRow("named") << u"Опыт 1"_s << QStringList { u"Опыт 1"_s };
        // Which names go to the legend: chart_plan_test.cpp.
        QTest::newRow("underscore") << u"_скрыт"_s << QStringList {};
    }

    // A name kept out of the legend takes nothing else away: the curve is drawn all the same. A
    // legend left with no entries must be hidden, or an empty box would show on the chart.
    void legend_entries()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, legend);
        add_block(name, u"red"_s, { { u"1"_s, u"1"_s }, { u"2"_s, u"3"_s } });
        ChartWindow* window = press();
        QVERIFY(window);
        QCOMPARE(curves(window->chart()).size(), 1u);
        QCOMPARE(legend_labels(window->chart()), legend);
        QCOMPARE(window->chart()->legend->visible(), !legend.isEmpty());
    }

    void axis_names_data()
    {
        QTest::addColumn<QString>("x_text");
        QTest::addColumn<QString>("y_text");
        QTest::addColumn<QString>("x_name");
        QTest::addColumn<QString>("y_name");
        QTest::newRow("as typed") << u"t, с"_s << u"v"_s << u"t, с"_s << u"v"_s;
        // Trimmed and empty names: chart_plan_test.cpp.
        const QString long_name = u"Скорость движения тела, метры в секунду"_s;
        QTest::newRow("long") << long_name << long_name << long_name << long_name;
    }

    // The names must fit without being changed, neither on the chart nor in the fields they were
    // typed in.
    void axis_names()
    {
        QFETCH(QString, x_text);
        QFETCH(QString, y_text);
        QFETCH(QString, x_name);
        QFETCH(QString, y_name);
        page->axis_config.at(u"x"_s)->setText(x_text);
        page->axis_config.at(u"y"_s)->setText(y_text);
        // The origin near the left and bottom edges of the plot area.
        add_block(u"A"_s, u"red"_s, { { u"1"_s, u"2"_s }, { u"3"_s, u"6"_s } });
        // x runs from −0,15 to 3,15, so x = 0 is 0,15 / 3,3, about 5 % of the plot's width, from
        // its left edge. The y name is centred there, and half of a long one would reach past the
        // window if no room were made for it.
        ChartWindow* window = press();
        QVERIFY(window);
        QCOMPARE(window->x_label()->text(), x_name);
        QCOMPARE(window->y_label()->text(), y_name);
        QCOMPARE(page->axis_config.at(u"x"_s)->text(), x_text);

        // Both names lie inside the window, whole.
        window->chart()->replot();
        const QRect view = window->chart()->rect();
        for (QCPItemText* name : { window->x_label(), window->y_label() }) {
            QVERIFY2(view.contains(name->topLeft->pixelPosition().toPoint()), qPrintable(name->text()));
            QVERIFY2(view.contains(name->bottomRight->pixelPosition().toPoint()), qPrintable(name->text()));
        }
    }

    // An invalid QColor in the second column marks a text that must be refused.
    void colour_texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("red") << u"red"_s << QColor(Qt::red);
        QTest::newRow("capitals") << u"RED"_s << QColor(Qt::red);
        QTest::newRow("hex") << u"#1f77b4"_s << QColor(0x1f, 0x77, 0xb4);
        QTest::newRow("unknown") << u"bleu"_s << QColor();
        QTest::newRow("empty") << u""_s << QColor();
    }

    // An earlier chart is open before the text under test is used, so that a refused press can be
    // shown to leave it alone. The first block has a good colour: one bad block is enough to
    // refuse the whole chart.
    void colour_texts()
    {
        QFETCH(QString, text);
        QFETCH(QColor, color);
        add_block(u"A"_s, u"green"_s, { { u"1"_s, u"1"_s }, { u"2"_s, u"3"_s } });
        ChartWindow* earlier = press();
        QVERIFY(earlier);
        add_block(u"B"_s, text, { { u"0"_s, u"1"_s }, { u"1"_s, u"2"_s } });
        // Taken before the press and compared after it, for good and bad colours alike: a press
        // must leave the typed texts as they are.
        const std::vector<QStringList> texts = graphs_texts();

        ChartWindow* window = press();
        QCOMPARE(graphs_texts(), texts);
        if (color.isValid()) {
            QVERIFY(window);
            // The block under test was added last, so its curve is the last one.
            QCOMPARE(curves(window->chart()).back()->pen().color(), color);
            QVERIFY(answers->calls.empty());
            return;
        }
        // No window for this press; the user is told which text is wrong.
        QCOMPARE(window, nullptr);
        QCOMPARE(ChartWindow::open_charts(), std::vector<ChartWindow*> { earlier });
        QCOMPARE(answers->calls.size(), 1u);
        QCOMPARE(answers->calls[0].kind, u"error"_s);
        QCOMPARE(answers->calls[0].text, u"Неизвестный цвет: «%1»"_s.arg(text));
        QCOMPARE(earlier->chart()->graphCount(), 1);
        QVERIFY(earlier->isVisible());
        // Top-level widgets: the main window, the earlier chart and nothing half-built.
        const auto top = QApplication::topLevelWidgets();
        // open_charts() alone might not show a window abandoned halfway. Top-level widgets include
        // hidden ones, so such a window would raise this count above the earlier chart's 1.
        QCOMPARE(std::count_if(top.begin(), top.end(), [](QWidget* w) { return qobject_cast<ChartWindow*>(w); }), 1);
    }

    // A curve that goes beyond the largest double between its points: the block
    // is drawn as points and a note under the plot says why; the other blocks
    // and the earlier windows are as always.
    void curve_beyond_doubles_leaves_points_and_a_note()
    {
        add_block(u"Ровная"_s, u"blue"_s, { { u"1"_s, u"1"_s }, { u"2"_s, u"3"_s } });
        ChartWindow* earlier = press();
        QVERIFY(earlier);
        // 1.7e308 is still below the largest double, about 1.8e308, so the row counts as a point;
        // only the curve is out of reach.
        add_block(u"Высокая"_s, u"red"_s, { { u"0"_s, u"0"_s }, { u"1"_s, u"1.7e308"_s }, { u"2"_s, u"0"_s } });
        ChartWindow* window = press();
        QVERIFY(window);
        QCOMPARE(window->chart()->graphCount(), 2);
        QCOMPARE(points_of(window->chart()->graph(1)),
            (std::vector<std::pair<double, double>> { { 0, 0 }, { 1, 1.7e308 }, { 2, 0 } }));
        // The one curve is that of «Ровная». The legend entry goes with the curve, so a block
        // shown as points alone has none and is named in the note instead.
        QCOMPARE(curves(window->chart()).size(), 1u);
        QCOMPARE(legend_labels(window->chart()), QStringList { u"Ровная"_s });
        QVERIFY(window->notes());
        QCOMPARE(window->notes()->text(),
            u"Кривая «Высокая» не построена: её значения слишком велики для вычислений. Показаны только точки."_s);
        // A note is not an error: no message is shown, unlike for an unknown colour.
        QVERIFY(answers->calls.empty());
        QCOMPARE(ChartWindow::open_charts(), (std::vector<ChartWindow*> { earlier, window }));
        QVERIFY(earlier->isVisible() && window->isVisible());
    }

    // Presses refused for a bad colour open no window and take no number.
    // On screen and in pictures of another size the discs are copies of one
    // prepared picture; stretched unequally (here by a hair), they are circles
    // drawn one by one. Where either picture has the points' colour, both agree
    // to within the antialiasing of a disc's rim: no disc is missing, moved or
    // of another size.
    void points_look_as_circles_drawn_one_by_one_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("the window's") << 1.0;
        QTest::newRow("a larger picture") << 2.5;
        QTest::newRow("a smaller picture") << 0.75;
    }

    void points_look_as_circles_drawn_one_by_one()
    {
        QFETCH(double, scale);
        add_block(u"Точки"_s, u"red"_s,
            { { u"0"_s, u"0"_s }, { u"1"_s, u"1.1"_s }, { u"2"_s, u"3.9"_s }, { u"3.3"_s, u"9"_s },
                { u"-1.3"_s, u"2.7"_s }, { u"-2"_s, u"-1"_s } });
        ChartWindow* window = press();
        QVERIFY(window);
        QCustomPlot* chart = window->chart();
        // The curve runs through the discs in a colour of its own and would cover some of their
        // pixels.
        for (QCPCurve* line : curves(chart))
            line->setVisible(false);
        // Paints the chart as 400 × 300 units on an image `scale` times that size. The
        // non-cosmetic mode keeps pens from staying one pixel wide, so lines grow with the
        // picture. A `stretch` other than 1 makes the vertical scale differ from the horizontal
        // one.
        const auto picture = [&](double stretch) {
            QImage image(QSize(400, 300) * scale, QImage::Format_RGB32);
            image.fill(Qt::white);
            QCPPainter painter(&image);
            painter.setMode(QCPPainter::pmNonCosmetic);
            painter.scale(scale, scale * stretch);
            chart->toPainter(&painter, 400, 300);
            return image;
        };
        const QImage prepared = picture(1);
        // Enough to make the two scales unequal, too little to see: over the 750 pixels of the
        // largest picture's height it shifts things by less than a thousandth of a pixel.
        const QImage drawn = picture(1.000001);
        const int point_hue = cycle_color(0).hue();
        int coloured = 0;
        int far_apart = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor a = prepared.pixelColor(x, y);
                const QColor b = drawn.pixelColor(x, y);
                // White, grey and black have a saturation of 0, so the background and anything
                // drawn in grey do not count; the hue then has to be within 20 degrees of the
                // points' colour.
                const bool point_a = a.saturation() > 100 && std::abs(a.hue() - point_hue) < 20;
                const bool point_b = b.saturation() > 100 && std::abs(b.hue() - point_hue) < 20;
                if (point_b)
                    ++coloured;
                // Half the range of a channel is the limit. A rim pixel of 255 in one picture and
                // 160 in the other differs by 95 and passes; 255 against 100 differs by 155 and
                // counts.
                if ((point_a || point_b)
                    && (std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                            std::abs(a.blue() - b.blue()) })
                        > 128))
                    ++far_apart;
            }
        // Two empty pictures would agree perfectly, so the discs must be there: six points of at
        // least 25 pixels each, 150 at scale 1. Area grows with the square of the scale, which
        // makes it 937,5 at 2,5.
        QVERIFY2(coloured >= 6 * 25 * scale * scale, qPrintable(QString::number(coloured)));
        QCOMPARE(far_apart, 0);
    }

    void windows_numbered_without_gaps()
    {
        ChartWindow* first = press();
        QVERIFY(first);
        // The number is read from the title, not taken to be 1, so the test depends only on the
        // step to the next chart.
        const QRegularExpressionMatch title = QRegularExpression(u"^Рисунок (\\d+)$"_s).match(first->windowTitle());
        QVERIFY2(title.hasMatch(), qPrintable(first->windowTitle()));
        // The block has two usable points and would be drawn, so its colour text matters and both
        // presses below are refused.
        QWidget* block = add_block(u"A"_s, u"bleu"_s, { { u"1"_s, u"1"_s }, { u"2"_s, u"3"_s } });
        QCOMPARE(press(), nullptr);
        QCOMPARE(press(), nullptr);
        QCOMPARE(answers->of_kind(u"error"_s).size(), 2u);
        // Mending the text in the same block lets the next press through. After a first chart with
        // number 5 it must be 6, not 8.
        type(child<QLineEdit>(block, u"color"_s), u"blue"_s);
        ChartWindow* second = press();
        QVERIFY(second);
        QCOMPARE(second->windowTitle(), u"Рисунок %1"_s.arg(title.captured(1).toInt() + 1));
    }

    // The form is edited between two presses, by renaming a block and adding another. The first
    // chart must keep what it was drawn with, so it cannot depend on the form's later contents.
    void each_press_a_new_chart_that_never_changes()
    {
        QWidget* block = add_block(u"Первый"_s, u"red"_s, { { u"1"_s, u"1"_s }, { u"2"_s, u"2"_s } });
        ChartWindow* first = press();
        QVERIFY(first);
        type(child<QLineEdit>(block, u"name"_s), u"Второй"_s);
        add_block(u"Ещё"_s, u"blue"_s, { { u"1"_s, u"5"_s }, { u"2"_s, u"6"_s } });
        ChartWindow* second = press();
        QVERIFY(second);
        QVERIFY(second != first);

        QCOMPARE(ChartWindow::open_charts(), (std::vector<ChartWindow*> { first, second }));
        QCOMPARE(legend_labels(first->chart()), QStringList { u"Первый"_s });
        QCOMPARE(first->chart()->graphCount(), 1);
        QCOMPARE(legend_labels(second->chart()), (QStringList { u"Второй"_s, u"Ещё"_s }));
        QVERIFY(first->isVisible() && second->isVisible());

        // Closing the main window leaves the charts open; closing a chart
        // takes it out of the list and deletes it.
        app->close();
        QVERIFY(first->isVisible() && second->isVisible());
        // Closing deletes the window, after which `first` dangles and must not be used. The
        // QPointer turns null on deletion, and QTRY_VERIFY keeps the event loop running while it
        // waits for that.
        QPointer<ChartWindow> closed = first;
        first->close();
        QTRY_VERIFY(closed.isNull());
        QCOMPARE(ChartWindow::open_charts(), std::vector<ChartWindow*> { second });
    }
};

QTEST_MAIN(ChartPlotTest)
#include "chart_plot_test.moc"
