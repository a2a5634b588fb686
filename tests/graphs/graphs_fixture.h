#pragma once

// What the graph page and chart tests share: a fresh window on the graph page in
// a fresh sandbox, and the moves a person makes on that page.

#include "app/app.h"
#include "graphs/chart_window.h"
#include "graphs/graph_canvas.h"
#include "graphs/graph_page.h"
#include "graphs/point_table_model.h"
#include "graphs/point_table_view.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

struct GraphsFixture : AppSession {
    GraphPage* page = nullptr;

    void start()
    {
        // The program runs in the Russian locale (decimal comma).
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        prepare();
        QVERIFY(open());
        page = app->frame<GraphPage>();
        app->show<GraphPage>();
        settle();
    }

    void stop()
    {
        // Chart windows have no parent: whatever a test opened goes here.
        for (ChartWindow* chart : ChartWindow::open_charts())
            delete chart;
        close();
    }

    // Lets posted layout requests and resizes run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // A click, and the events it sets off, as on screen.
    static void click(QWidget* parent, const QString& name)
    {
        ::click(parent, name);
        settle();
    }

    // The blocks in the column, top to bottom, as the screen has them.
    std::vector<QWidget*> blocks() const
    {
        std::vector<QWidget*> found;
        QLayout* column = page->inner_frame->layout();
        for (int i = 0; i < column->count(); ++i)
            if (QWidget* widget = column->itemAt(i)->widget())
                found.push_back(widget);
        return found;
    }

    // The table of a block's point rows.
    static PointTableView* table(QWidget* block) { return child<PointTableView>(block, u"points"_s); }

    // The point rows of a block as its table shows them, top to bottom: "x;y" each.
    static QStringList row_texts(QWidget* block)
    {
        const QAbstractItemModel* shown = table(block)->model();
        QStringList texts;
        for (int row = 0; row < shown->rowCount(); ++row)
            texts << shown->index(row, 0).data().toString() + u';' + shown->index(row, 1).data().toString();
        return texts;
    }

    // Types `text` into a cell of the table as into an entry, and keeps it.
    static void type_cell(PointTableView* view, int row, int column, const QString& text)
    {
        type(open_cell(view, row, column), text);
        view->commit_editing();
    }

    // Starts typing in a cell; returns its entry.
    static QLineEdit* open_cell(PointTableView* view, int row, int column)
    {
        const QModelIndex cell = view->model()->index(row, column);
        // «Добавить точку» leaves its new x cell open already.
        if (!view->editing() || view->currentIndex() != cell) {
            view->setCurrentIndex(cell);
            view->edit(cell);
        }
        return editor(view);
    }

    // The entry of the cell being typed in.
    static QLineEdit* editor(PointTableView* view)
    {
        auto* entry = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
        if (entry == nullptr)
            qFatal("no cell is being typed in");
        return entry;
    }

    // "Добавить график", then the name, colour and rows typed in; returns the block.
    QWidget* add_block(
        const QString& name, const QString& color, const std::vector<std::pair<QString, QString>>& points = {})
    {
        click(page, u"add_graph"_s);
        QWidget* block = blocks().back();
        type(child<QLineEdit>(block, u"name"_s), name);
        type(child<QLineEdit>(block, u"color"_s), color);
        for (const auto& [x, y] : points) {
            click(block, u"add_point"_s);
            const int row = table(block)->model()->rowCount() - 1;
            type_cell(table(block), row, 0, x);
            type_cell(table(block), row, 1, y);
        }
        return block;
    }

    static void type(QLineEdit* entry, const QString& text)
    {
        entry->selectAll();
        QTest::keyClick(entry, Qt::Key_Delete);
        // keyClicks takes Latin-1 only: Cyrillic goes in as key events with text.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, entry, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Texts of `graphs`, block by block: name, colour, then "x;y" per row.
    std::vector<QStringList> graphs_texts() const
    {
        std::vector<QStringList> texts;
        for (const GraphEntry& entry : page->graphs) {
            QStringList one { entry.name->text(), entry.color->text() };
            for (const PointTexts& row : entry.points->rows())
                one << row.x + u';' + row.y;
            texts.push_back(one);
        }
        return texts;
    }
};
