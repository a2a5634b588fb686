// The graph page with a block of 10 000 pasted rows: pasting them, scrolling
// through them in the block's table and «Построить». Each should take well under
// a second.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_graph_page
#include "app/app.h"
#include "app/every_page.h"
#include "graphs/chart_window.h"
#include "graphs/graph_page.h"
#include "graphs/point_table_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QLayout>
#include <QScrollBar>

#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

App* window = nullptr;

GraphPage* page() { return window->frame<GraphPage>(); }

// Lets the page lay itself out and paint, as it does before the next click.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    window->repaint();
}

// Two columns as a spreadsheet in a Russian locale copies them.
QString clipboard_text(int rows)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-1000, 1000);
    QString text;
    for (int i = 0; i < rows; ++i)
        text += QString::number(i) + u'\t' + QString::number(value(random), 'f', 3).replace(u'.', u',') + u"\r\n"_s;
    return text;
}

QWidget* last_block()
{
    QLayout* column = page()->inner_frame->layout();
    return column->itemAt(column->count() - 1)->widget();
}

void add_pasted_block(int rows)
{
    page()->add_graph();
    settle();
    QGuiApplication::clipboard()->setText(clipboard_text(rows));
    page()->paste_rows(&page()->graphs.back());
    settle();
}

void remove_blocks()
{
    while (!page()->graphs.empty())
        page()->delete_graph(last_block(), &page()->graphs.back());
    settle();
}

// «Вставить» in an empty block until the page has laid out and painted the rows.
void BM_PasteRows(benchmark::State& state)
{
    const QString text = clipboard_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        page()->add_graph();
        settle();
        QGuiApplication::clipboard()->setText(text);
        state.ResumeTiming();
        page()->paste_rows(&page()->graphs.back());
        settle();
        state.PauseTiming();
        remove_blocks();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteRows)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(2);

// One page down through a block of 10 000 rows in its table, painted.
void BM_ScrollPage(benchmark::State& state)
{
    add_pasted_block(10'000);
    QScrollBar* bar = page()->graphs.back().table->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        settle();
    }
    remove_blocks();
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond);

// From the first of 10 000 rows to the last, as Ctrl+End does it, painted.
void BM_ScrollToEnd(benchmark::State& state)
{
    add_pasted_block(10'000);
    PointTableView* table = page()->graphs.back().table;
    for (auto _ : state) {
        state.PauseTiming();
        table->scrollToTop();
        settle();
        state.ResumeTiming();
        table->scrollToBottom();
        settle();
    }
    if (table->verticalScrollBar()->value() != table->verticalScrollBar()->maximum())
        state.SkipWithError("the table did not reach its end");
    remove_blocks();
}
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond);

// «Построить» with a block of 10 000 rows: reading them, the fit, the chart
// window and its first drawing.
void BM_Plot(benchmark::State& state)
{
    add_pasted_block(10'000);
    for (auto _ : state) {
        page()->plot();
        QApplication::processEvents();
        state.PauseTiming();
        for (ChartWindow* chart : ChartWindow::open_charts())
            delete chart;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    remove_blocks();
}
BENCHMARK(BM_Plot)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    App app({}, every_page);
    app.show();
    app.show<GraphPage>();
    window = &app;
    settle();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
