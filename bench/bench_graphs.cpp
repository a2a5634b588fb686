// Benchmarks of the fit and of building a chart.
#include "graphs/chart_window.h"
#include "graphs/fit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Points near a quintic, with some noise, x spread over [-5, 5].
void noisy_quintic(std::size_t n, std::vector<double>& xs, std::vector<double>& ys)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> x_of(-5, 5);
    std::normal_distribution<double> noise(0, 0.5);
    const Coefficients quintic { 1e-2, -0.1, 0.3, 1, -2, 3 };
    xs.resize(n);
    ys.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = x_of(random);
        ys[i] = horner(quintic, xs[i]) + noise(random);
    }
}

void BM_FitDegree5(benchmark::State& state)
{
    std::vector<double> xs;
    std::vector<double> ys;
    noisy_quintic(static_cast<std::size_t>(state.range(0)), xs, ys);
    for (auto _ : state)
        benchmark::DoNotOptimize(fit_degree5(xs, ys));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FitDegree5)->Arg(10)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// One pass over the points that does nearly nothing with them: the dot product of
// xs and ys in four independent sums, so that it is bound by reading, not by the
// latency of one long chain of additions.
double dot(const std::vector<double>& xs, const std::vector<double>& ys)
{
    double sum[4] {};
    std::size_t i = 0;
    for (; i + 4 <= xs.size(); i += 4)
        for (std::size_t lane = 0; lane < 4; ++lane)
            sum[lane] += xs[i + lane] * ys[i + lane];
    for (; i < xs.size(); ++i)
        sum[0] += xs[i] * ys[i];
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// The fit of degree 5 against its floor, one pass over the same points, timed
// in turns in the same run: figure_ms is the fit, floor_ms the pass, ratio the
// one over the other (each the fastest of its turns). The benchmark's own time
// is the fit's.
void BM_FitDegree5AgainstOnePass(benchmark::State& state)
{
    std::vector<double> xs;
    std::vector<double> ys;
    noisy_quintic(static_cast<std::size_t>(state.range(0)), xs, ys);
    using Clock = std::chrono::steady_clock;
    double figure = std::numeric_limits<double>::infinity();
    double floor = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(dot(xs, ys));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(fit_degree5(xs, ys));
        const auto end = Clock::now();
        const double fit_seconds = std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(fit_seconds);
        floor = std::min(floor, std::chrono::duration<double>(middle - start).count());
        figure = std::min(figure, fit_seconds);
    }
    state.counters["figure_ms"] = figure * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = figure / floor;
}
BENCHMARK(BM_FitDegree5AgainstOnePass)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// The texts of ten blocks of 10 000 rows each, as typed.
std::vector<SeriesTexts> ten_series()
{
    std::vector<SeriesTexts> series(10);
    for (std::size_t s = 0; s < series.size(); ++s) {
        std::vector<double> xs;
        std::vector<double> ys;
        noisy_quintic(10'000, xs, ys);
        series[s].color = u"C%1"_s.arg(s);
        series[s].name = u"Ряд %1"_s.arg(s + 1);
        for (std::size_t i = 0; i < xs.size(); ++i)
            series[s].rows.emplace_back(QString::number(xs[i], 'g', 17), QString::number(ys[i] + double(s), 'g', 17));
    }
    return series;
}

// One press of "Построить" with ten blocks of 10 000 points: parsing, fitting,
// building the chart, showing its window and its first drawing.
void BM_BuildAndShowChart(benchmark::State& state)
{
    const std::vector<SeriesTexts> series = ten_series();
    for (auto _ : state) {
        ChartWindow* window = show_chart(build_chart(series, u"X"_s, u"Y"_s));
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete window;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndShowChart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// The application lives in main, not in a static: destroyed in the static
// teardown at exit, it crashed the program once a chart had been shown. This
// main takes the place of the one in benchmark_main, whose archive member is
// then never linked in.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
