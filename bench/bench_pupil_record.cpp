// What recording a pupil's run costs after «Ответить» on the last question:
// the part on the window's thread before the result box (the attempt made from
// the run, the journal's place read from the settings) and the write itself
// (one synced transaction into results.sqlite, the spool looked at), which runs
// in a thread of its own while the result box is up. BM_RecordAgainstOpenConnection
// sets record_attempt against its floor, the same attempt written in one synced
// transaction on a connection opened before, the two taken in turns in one run:
// figure_ms, floor_ms and ratio (figure / floor, goal at most 1.5).
// BM_ResultBoxWithALockedJournal takes what the window waits for, with
// results.sqlite write-locked by another program all along: from «Ответить» on
// the last question to the result box (RunRecording::record up to its
// `meanwhile`) plus from closing the box to the next page (the rest of
// record), against its floor, the attempt's synced spool write alone; it
// prints before_box_ms, after_box_ms, figure_ms, floor_ms and ratio (goal at
// most 1.5: the window waits for the spool and for no database).
//   build/test/bench/bench_pupil_record
#include "journal/journal_db.h"
#include "journal/journal_settings.h"
#include "journal/recording.h"
#include "journal/run_attempt.h"
#include "journal/spool.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A run of ten questions of four options, answered to the end.
Run finished_run()
{
    std::vector<Question> test;
    for (int q = 0; q < 10; ++q)
        test.push_back(Question { "Вопрос " + std::to_string(q) + ": сколько будет " + std::to_string(q) + " + 1?",
            { std::to_string(q), std::to_string(q + 1), std::to_string(q + 2), "не знаю" }, 1, 2, std::nullopt });
    std::vector<std::size_t> positions;
    for (std::size_t q = 0; q < test.size(); ++q)
        positions.push_back(q);
    Run run(test, positions);
    while (!run.finished())
        run.answer(run.current_index() % 4);
    return run;
}

void BM_BeforeTheResultBox(benchmark::State& state)
{
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(u"config"_s)));
    const Run run = finished_run();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        const Attempt attempt
            = attempt_of_run(run, u"Иванов Иван"_s, u"7Б"_s, u"Сложение"_s, started, QDateTime::currentDateTimeUtc());
        const JournalConfig config = journal_config(folder.path());
        benchmark::DoNotOptimize(attempt);
        benchmark::DoNotOptimize(config);
    }
}
BENCHMARK(BM_BeforeTheResultBox)->Unit(benchmark::kMicrosecond);

void BM_WriteToSqlite(benchmark::State& state)
{
    QTemporaryDir folder;
    JournalConfig config;
    config.folder = folder.path();
    const QString spool = folder.filePath(u"spool"_s);
    const Run run = finished_run();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        const Attempt attempt
            = attempt_of_run(run, u"Иванов Иван"_s, u"7Б"_s, u"Сложение"_s, started, QDateTime::currentDateTimeUtc());
        if (record_attempt(attempt, config, spool) != Recorded::Stored)
            state.SkipWithError("the attempt was not stored");
    }
}
BENCHMARK(BM_WriteToSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RecordAgainstOpenConnection(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    QTemporaryDir folder;
    JournalConfig config;
    config.folder = folder.filePath(u"recorded"_s);
    JournalConfig floor_config;
    floor_config.folder = folder.filePath(u"floor"_s);
    QDir().mkpath(config.folder);
    QDir().mkpath(floor_config.folder);
    const QString spool = folder.filePath(u"spool"_s);
    const Run run = finished_run();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    JournalDb open(floor_config);
    std::chrono::duration<double, std::milli> figure { 0 };
    std::chrono::duration<double, std::milli> floor { 0 };
    for (auto _ : state) {
        const Attempt attempt
            = attempt_of_run(run, u"Иванов Иван"_s, u"7Б"_s, u"Сложение"_s, started, QDateTime::currentDateTimeUtc());
        const auto before = Clock::now();
        if (record_attempt(attempt, config, spool) != Recorded::Stored)
            state.SkipWithError("the attempt was not stored");
        const auto between = Clock::now();
        if (!open.write(attempt))
            state.SkipWithError("the floor's attempt was not stored");
        const auto after = Clock::now();
        figure += between - before;
        floor += after - between;
        state.SetIterationTime(std::chrono::duration<double>(between - before).count());
    }
    const double n = double(state.iterations());
    state.counters["figure_ms"] = figure.count() / n;
    state.counters["floor_ms"] = floor.count() / n;
    state.counters["ratio"] = figure.count() / floor.count();
}
BENCHMARK(BM_RecordAgainstOpenConnection)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_ResultBoxWithALockedJournal(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(u"config"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(u"data"_s)));
    const std::string bank_path = folder.filePath(u"bank.json"_s).toStdString();
    const QString floor_spool = folder.filePath(u"floor-spool"_s);
    JournalDb holder(journal_config_for_bank(bank_path));
    QSqlQuery lock(QSqlDatabase::database(holder.connection_name()));
    if (!lock.exec(u"BEGIN IMMEDIATE"_s)) {
        state.SkipWithError("the journal cannot be locked");
        return;
    }
    const Run run = finished_run();
    Ms before_box { 0 };
    Ms after_box { 0 };
    Ms floor { 0 };
    for (auto _ : state) {
        RunRecording recording({ u"Иванов Иван"_s, u"7Б"_s }, u"Сложение"_s, bank_path);
        Clock::time_point box_shown;
        Clock::time_point box_closed;
        const auto answered = Clock::now();
        const std::optional<QString> lost = recording.record(run, [&] {
            box_shown = Clock::now();
            box_closed = Clock::now();
        });
        const auto next_page = Clock::now();
        if (lost)
            state.SkipWithError("the attempt was lost");
        const Attempt attempt = attempt_of_run(run, u"Иванов Иван"_s, u"7Б"_s, u"Сложение"_s,
            QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc());
        const auto before = Clock::now();
        spool_attempt(attempt, floor_spool);
        const auto after = Clock::now();
        before_box += box_shown - answered;
        after_box += next_page - box_closed;
        floor += after - before;
        state.SetIterationTime(
            std::chrono::duration<double>((box_shown - answered) + (next_page - box_closed)).count());
    }
    lock.exec(u"ROLLBACK"_s);
    wait_for_journal_writer(std::chrono::seconds(30));
    const double n = double(state.iterations());
    state.counters["before_box_ms"] = before_box.count() / n;
    state.counters["after_box_ms"] = after_box.count() / n;
    state.counters["figure_ms"] = (before_box + after_box).count() / n;
    state.counters["floor_ms"] = floor.count() / n;
    state.counters["ratio"] = (before_box + after_box).count() / floor.count();
}
BENCHMARK(BM_ResultBoxWithALockedJournal)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
