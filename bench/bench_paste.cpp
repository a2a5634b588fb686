// Benchmarks of bringing in rows: a clipboard text and a CSV file of 10 000 rows.
#include "graphs/csv_file.h"
#include "graphs/paste_text.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// Two columns as a spreadsheet in a Russian locale copies them: a header line,
// decimal commas, tabs, CRLF.
QString clipboard_text(int rows)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-1000, 1000);
    QString text = u"Время, с\tПуть, м\r\n"_s;
    for (int i = 0; i < rows; ++i)
        text += QString::number(value(random), 'f', 4).replace(u'.', u',') + u'\t'
            + QString::number(value(random), 'g', 9).replace(u'.', u',') + u"\r\n"_s;
    return text;
}

void BM_PasteRows(benchmark::State& state)
{
    const QString text = clipboard_text(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_pasted_rows(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PasteRows)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_CsvRows(benchmark::State& state)
{
    CsvTable table;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-1000, 1000);
    for (int i = 0; i < state.range(0); ++i) {
        table.xs.push_back(value(random));
        table.ys.push_back(value(random));
    }
    const QByteArray bytes = csv_bytes(table);
    for (auto _ : state)
        benchmark::DoNotOptimize(csv_rows(bytes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CsvRows)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
