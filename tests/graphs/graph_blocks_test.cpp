// Graph blocks and point rows: adding, removing and keeping them, with `graphs`
// mirroring the screen at every step.

#include "graphs_fixture.h"

#include "app/main_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>

// Drives the page through simulated clicks and keys, then compares two views of the result: the
// entries in `graphs` and the widgets found on the screen. QObject has to come first among the
// bases, as moc requires.
class GraphBlocksTest : public QObject, GraphsFixture {
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around each test function and again for each data row, so
    // no row of remove_a_row sees the blocks left by another.
    void init() { start(); }
    void cleanup() { stop(); }

    void starts_empty()
    {
        QVERIFY(page->graphs.empty());
        QVERIFY(blocks().empty());
        QCOMPARE(page->axis_config.size(), 2u);
        QCOMPARE(page->axis_config.at(u"x"_s)->text(), u"X"_s);
        QCOMPARE(page->axis_config.at(u"y"_s)->text(), u"Y"_s);
        auto* axes = child<QGroupBox>(page, u"axes"_s);
        QCOMPARE(axes->title(), u"Оси"_s);
        QStringList labels;
        for (QLabel* label : axes->findChildren<QLabel*>())
            labels << label->text();
        // The labels carry the same texts as the default axis entries, so this looks at QLabel
        // children only and does not mix the two up.
        QCOMPARE(labels, (QStringList { u"X"_s, u"Y"_s }));
        // From top to bottom: back, "Добавить график", "Построить", "Оси", canvas.
        const int back = child(page, u"back"_s)->y();
        const int add = child(page, u"add_graph"_s)->y();
        const int plot = child(page, u"plot"_s)->y();
        QCOMPARE(child(page, u"back"_s)->pos(), QPoint(0, 0));
        QVERIFY(back < add && add < plot && plot < axes->y());
        // y() is relative to a widget's own parent, so the canvas position is mapped to the page
        // before comparing. bottom() is the last row inside the rectangle, so a strict < already
        // means no overlap.
        QVERIFY(axes->geometry().bottom() < page->canvas->mapTo(page, QPoint(0, 0)).y());
    }

    void new_block_at_the_bottom_with_defaults()
    {
        // A block that differs from the defaults comes first, so the checks below show both that
        // the new one goes last and that it copies nothing from its neighbour.
        add_block(u"Первый"_s, u"red"_s, { { u"1"_s, u"2"_s } });
        click(page, u"add_graph"_s);
        QCOMPARE(page->graphs.size(), 2u);
        QWidget* block = blocks().back();
        const GraphEntry& last = page->graphs.back();
        QCOMPARE(last.points->rowCount(), 0);
        // These compare pointers, not contents: the entry must refer to the very table, model and
        // line edits shown in the block, or typing on the screen would not reach `graphs`.
        QCOMPARE(last.table, table(block));
        QCOMPARE(table(block)->model(), last.points);
        QVERIFY(row_texts(block).empty());
        QCOMPARE(last.name->text(), u"График"_s);
        QCOMPARE(last.color->text(), u"blue"_s);
        QCOMPARE(last.name, child<QLineEdit>(block, u"name"_s));
        QCOMPARE(last.color, child<QLineEdit>(block, u"color"_s));
        auto* remove = child(block, u"delete_graph"_s);
        QCOMPARE(remove->text(), u"❌"_s);
        QCOMPARE(remove->palette().color(QPalette::ButtonText), QColor(Qt::red));
        // The remove button stands against the block's right edge, above the entries.
        QVERIFY(remove->geometry().right() >= last.name->geometry().right());
        QVERIFY(remove->geometry().left() > last.name->geometry().center().x());
        QVERIFY(remove->geometry().bottom() <= last.name->geometry().top());
    }

    // QtTest pairs this with remove_a_row by the _data suffix. Each row gives the row indexes to
    // select, the way to remove them and the "x;y" texts that must remain.
    void remove_a_row_data()
    {
        QTest::addColumn<QList<int>>("removed");
        QTest::addColumn<bool>("by_key"); // Delete, or «Удалить строку»
        QTest::addColumn<QStringList>("left");
        QTest::newRow("first") << QList<int> { 0 } << false << QStringList { u"2;20"_s, u"3;30"_s };
        QTest::newRow("middle") << QList<int> { 1 } << true << QStringList { u"1;10"_s, u"3;30"_s };
        QTest::newRow("last") << QList<int> { 2 } << false << QStringList { u"1;10"_s, u"2;20"_s };
        // Two rows that are not neighbours show whether indexes survive the removal: once row 0 is
        // gone, the old row 2 is row 1, and only "2;20" may be left.
        QTest::newRow("first and last") << QList<int> { 0, 2 } << true << QStringList { u"2;20"_s };
    }

    // Rows are selected with the mouse (Ctrl adds one), then removed.
    void remove_a_row()
    {
        QFETCH(QList<int>, removed);
        QFETCH(bool, by_key);
        QFETCH(QStringList, left);
        // Block A is a bystander; its single row must still be there after rows are removed from
        // B.
        add_block(u"A"_s, u"red"_s, { { u"9"_s, u"9"_s } });
        QWidget* block
            = add_block(u"B"_s, u"green"_s, { { u"1"_s, u"10"_s }, { u"2"_s, u"20"_s }, { u"3"_s, u"30"_s } });
        PointTableView* view = table(block);
        auto* remove = child(block, u"delete_points"_s);
        for (const int row : removed) {
            // visualRect() gives viewport coordinates, which is why the clicks go to the viewport
            // and not to the view itself.
            const QPoint at = view->visualRect(view->model()->index(row, 1)).center();
            QTest::mouseClick(
                view->viewport(), Qt::LeftButton, row == removed.front() ? Qt::NoModifier : Qt::ControlModifier, at);
        }
        QVERIFY(remove->isEnabled());
        if (by_key)
            QTest::keyClick(view, Qt::Key_Delete);
        else
            click(block, u"delete_points"_s);

        const std::vector<QStringList> texts = graphs_texts();
        QCOMPARE(texts.size(), 2u);
        // Each text list starts with the name and the colour, so mid(2) leaves just the point
        // rows.
        QCOMPARE(texts[1].mid(2), left);
        QCOMPARE(texts[0], (QStringList { u"A"_s, u"red"_s, u"9;9"_s }));
        // The screen has the same rows in the same order.
        QCOMPARE(row_texts(block), left);
        // Nothing is selected afterwards: a second Delete removes nothing.
        QVERIFY(!remove->isEnabled());
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(row_texts(block), left);
    }

    void remove_the_middle_block()
    {
        add_block(u"A"_s, u"red"_s, { { u"1"_s, u"1"_s } });
        // A QPointer becomes null when its widget is destroyed, so the test can ask about the
        // block after the click without touching a dangling pointer.
        QPointer<QWidget> middle = add_block(u"B"_s, u"green"_s, { { u"2"_s, u"2"_s }, { u"3"_s, u"3"_s } });
        add_block(u"C"_s, u"blue"_s);
        click(middle, u"delete_graph"_s);

        QVERIFY(middle.isNull());
        const std::vector<QStringList> texts = graphs_texts();
        QCOMPARE(texts.size(), 2u);
        QCOMPARE(texts[0], (QStringList { u"A"_s, u"red"_s, u"1;1"_s }));
        // C was added without points, so its list holds only the name and the colour.
        QCOMPARE(texts[1], (QStringList { u"C"_s, u"blue"_s }));
        const std::vector<QWidget*> screen = blocks();
        QCOMPARE(screen.size(), 2u);
        QCOMPARE(child<QLineEdit>(screen[0], u"name"_s)->text(), u"A"_s);
        QCOMPARE(child<QLineEdit>(screen[1], u"name"_s)->text(), u"C"_s);

        // The remaining blocks still work: a row goes to the right block.
        click(screen[1], u"add_point"_s);
        // C goes from 0 rows to 1 while A keeps its 1, so a click wired to a stale position would
        // show up here.
        QCOMPARE(page->graphs.back().points->rowCount(), 1);
        QCOMPARE(page->graphs.front().points->rowCount(), 1);
        click(screen[0], u"delete_graph"_s);
        // `screen` was read before these two clicks and is not refreshed; its second pointer still
        // names C's block after A's is gone.
        click(screen[1], u"delete_graph"_s);
        QVERIFY(page->graphs.empty());
        QVERIFY(blocks().empty());
    }

    // Leaves for the main page and comes back through its button. The page must be the same object
    // as before, with the typed texts unchanged, including the decimal comma in "1,5".
    void keeps_everything_between_visits()
    {
        add_block(u"Опыт"_s, u"#ff8800"_s, { { u"1,5"_s, u"2"_s } });
        type(page->axis_config.at(u"x"_s), u"Время"_s);
        click(page, u"back"_s);
        QCOMPARE(app->current_page(), app->frame<MainPage>());
        click(app->frame<MainPage>(), u"graphs"_s);
        QCOMPARE(app->current_page(), page);

        QCOMPARE(graphs_texts(), (std::vector<QStringList> { { u"Опыт"_s, u"#ff8800"_s, u"1,5;2"_s } }));
        QCOMPARE(page->axis_config.at(u"x"_s)->text(), u"Время"_s);
        QCOMPARE(blocks().size(), 1u);
    }
};

// Supplies main() with an application object, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(GraphBlocksTest)
#include "graph_blocks_test.moc"
