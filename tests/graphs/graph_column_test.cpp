// Placement and scrolling of the column of graph blocks on the canvas.

#include "graphs_fixture.h"

#include "graphs/placement.h"

#include <QElapsedTimer>
#include <QScrollBar>

class GraphColumnTest : public QObject, GraphsFixture {
    Q_OBJECT

    QPoint anchor() const { return page->canvas->coords(page->canvas_window); }
    int expected_x() const { return column_x(page->canvas->width(), page->inner_frame->sizeHint().width()); }

private slots:
    void init() { start(); }
    void cleanup() { stop(); }

    void placed_at_the_first_layout() { QCOMPARE(anchor(), QPoint(expected_x(), 0)); }

    void placed_ten_ms_after_add_graph_and_at_no_other_time()
    {
        // A mark the column cannot reach by itself.
        page->canvas->moveto(page->canvas_window, 7, 0);
        QElapsedTimer since_add;
        since_add.start();
        page->add_graph();
        settle();
        // Only while the 10 ms have not passed can the column be known unmoved (a
        // loaded machine or a sanitizer build may take longer than that to get here).
        if (since_add.elapsed() < 10)
            QCOMPARE(anchor().x(), 7);
        QTRY_COMPARE(anchor(), QPoint(expected_x(), 0));

        // The block's left edge lies half its width left of the anchor, its top on
        // the canvas's top edge.
        const int w = page->outer_frame->width();
        QCOMPARE(page->outer_frame->geometry(), QRect(anchor().x() - w / 2, 0, w, page->outer_frame->height()));

        page->canvas->moveto(page->canvas_window, 7, 0);
        QWidget* block = blocks().front();
        click(block, u"add_point"_s);
        table(block)->selectRow(0);
        click(block, u"delete_points"_s);
        app->show<GraphPage>();
        click(block, u"delete_graph"_s);
        QTest::qWait(50);
        QCOMPARE(anchor().x(), 7);
    }

    void placed_at_every_resize()
    {
        add_block(u"A"_s, u"red"_s);
        QTRY_COMPARE(anchor(), QPoint(expected_x(), 0));
        for (const int width : { 1300, 700, 300 }) {
            app->resize(width, 650);
            settle();
            QCOMPARE(page->canvas->width(), width - page->scrollbar->width());
            QCOMPARE(anchor(), QPoint(expected_x(), 0));
        }
    }

    void scroll_region_is_the_column()
    {
        for (int i = 0; i < 6; ++i)
            add_block(QString::number(i), u"red"_s, { { u"1"_s, u"1"_s }, { u"2"_s, u"2"_s } });
        QTRY_COMPARE(anchor(), QPoint(expected_x(), 0));
        const QRect column = page->canvas->bbox();
        QCOMPARE(column.size(), page->outer_frame->size());
        QCOMPARE(page->canvas->scroll_region(), column);
        QVERIFY(column.height() > page->canvas->height());
        QCOMPARE(page->scrollbar->minimum(), 0);
        QCOMPARE(page->scrollbar->maximum(), column.height() - page->canvas->height());
        QCOMPARE(page->scrollbar->pageStep(), page->canvas->height());

        // Scrolling to the end shows the column's bottom at the canvas's bottom.
        page->scrollbar->setValue(page->scrollbar->maximum());
        QCOMPARE(page->outer_frame->geometry().bottom(), page->canvas->height() - 1);

        // A removed block shrinks the region at once; the view stays within it.
        click(blocks().back(), u"delete_graph"_s);
        settle();
        QCOMPARE(page->canvas->scroll_region(), page->canvas->bbox());
        QCOMPARE(page->scrollbar->maximum(), std::max(0, page->canvas->bbox().height() - page->canvas->height()));
        QCOMPARE(page->scrollbar->value(), page->scrollbar->maximum());
        QCOMPARE(page->outer_frame->y(), -page->scrollbar->value());
    }
};

QTEST_MAIN(GraphColumnTest)
#include "graph_column_test.moc"
