// Reading and writing a large bank (200 tests of 50 questions, Cyrillic texts
// with quotes, backslashes and tabs, one question in 25 with a 200 KB picture),
// against a raw read and a raw atomic write of the same bytes.
// Run: build/test/bench/bench_bank
#include "large_bank.h"

#include "proc_status.h"
#include "storage/bank.h"
#include "storage/bank_json.h"
#include "storage/file_io.h"
#include "storage/settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

struct Fixture {
    QTemporaryDir dir;
    Bank bank = make_large_bank();
    std::string bytes;
    BankFile file { QFile::encodeName(dir.filePath(QStringLiteral("questions.dat"))).toStdString(),
        settings::DEFAULT_DB_KEY };

    Fixture()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("etc"))));
        file.save(bank);
        bytes = serialize_bank(bank);
        scramble(bytes, file.key());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BankLoad(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Every load reads the file, never a bank kept from before.
        BankFile::forget_snapshots();
        Bank bank = f.file.load();
        benchmark::DoNotOptimize(bank.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// The memory of one load, as multiples of the file's size: at its peak (the
// most resident at once, over what was resident before) and what the bank holds
// afterwards. Resetting the peak needs Linux 4.0; elsewhere the figures are 0.
void BankLoadMemory(benchmark::State& state)
{
    Fixture& f = fixture();
    const double size = static_cast<double>(f.bytes.size());
    double peak = 0;
    double held = 0;
    for (auto _ : state) {
        BankFile::forget_snapshots();
        const std::int64_t before = status_bytes("VmRSS");
        if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", refs);
            std::fclose(refs);
        }
        Bank bank = f.file.load();
        benchmark::DoNotOptimize(bank.data());
        peak = static_cast<double>(status_bytes("VmHWM") - before) / size;
        held = static_cast<double>(status_bytes("VmRSS") - before) / size;
    }
    state.counters["peak_per_file"] = peak;
    state.counters["held_per_file"] = held;
}

void BankSave(benchmark::State& state)
{
    Fixture& f = fixture();
    // The raw write before this left a file this BankFile has not written: the
    // first save would read it whole to check it holds a bank. One untimed save
    // makes every timed one a plain save.
    f.file.save(f.bank);
    for (auto _ : state)
        f.file.save(f.bank);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// One change as the teacher's pages make it: lock, take the bank as written
// last (the file is unchanged), write, unlock.
void BankUpdate(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const std::shared_ptr<const Bank> bank = f.file.update([](Bank&) {});
        benchmark::DoNotOptimize(bank->data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// Reads the whole bank file into `buffer`, of the file's size and 64 bytes more.
void read_raw(const Fixture& f, char* buffer)
{
    const int fd = ::open(f.file.path().c_str(), O_RDONLY);
    std::size_t size = 0;
    for (ssize_t got; (got = ::read(fd, buffer + size, f.bytes.size() + 64 - size)) > 0;)
        size += static_cast<std::size_t>(got);
    ::close(fd);
}

// The floor for reading: the same bytes read whole into a new buffer, nothing else done.
void BankRawRead(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        std::unique_ptr<char[]> buffer(new char[f.bytes.size() + 64]);
        read_raw(f, buffer.get());
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// The same floor with the buffer taken as a load takes it (in huge pages where
// the system gives them): what is left of a load's time beyond this is its own work.
void BankRawReadHugePages(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const std::shared_ptr<char[]> buffer = fresh_buffer(f.bytes.size() + 64);
        read_raw(f, buffer.get());
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// A load against its floor, the raw read of the same file into the load's own
// kind of buffer, timed in turns in the same run: figure_ms is the load,
// floor_ms the read, ratio the one over the other (each the fastest of its
// turns). The benchmark's own time is the load's. A large bank is read by two
// threads, so the same raw read by two threads is timed too: floor_two_ms, and
// ratio_two the load over it.
void BankLoadAgainstRawRead(benchmark::State& state)
{
    Fixture& f = fixture();
    using Clock = std::chrono::steady_clock;
    double figure = std::numeric_limits<double>::infinity();
    double floor = std::numeric_limits<double>::infinity();
    double floor_two = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        const auto before = Clock::now();
        {
            const std::shared_ptr<char[]> buffer = fresh_buffer(f.bytes.size() + 64);
            RegularFile file(f.file.path());
            file.read_together(buffer.get(), f.bytes.size(), std::size_t(2) << 20, 2, [](char*, std::size_t) {});
            benchmark::DoNotOptimize(buffer.get());
        }
        floor_two = std::min(floor_two, std::chrono::duration<double>(Clock::now() - before).count());
        BankFile::forget_snapshots();
        const auto start = Clock::now();
        {
            const std::shared_ptr<char[]> buffer = fresh_buffer(f.bytes.size() + 64);
            read_raw(f, buffer.get());
            benchmark::DoNotOptimize(buffer.get());
        }
        const auto middle = Clock::now();
        {
            Bank bank = f.file.load();
            benchmark::DoNotOptimize(bank.data());
        }
        const auto end = Clock::now();
        const double load_seconds = std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(load_seconds);
        floor = std::min(floor, std::chrono::duration<double>(middle - start).count());
        figure = std::min(figure, load_seconds);
    }
    state.counters["figure_ms"] = figure * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = figure / floor;
    state.counters["floor_two_ms"] = floor_two * 1e3;
    state.counters["ratio_two"] = figure / floor_two;
}

// The floor for writing: the same bytes written through a synced temporary file
// renamed over the old one.
void BankRawWrite(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        write_file_atomically(QFile::decodeName(QByteArray::fromStdString(f.file.path())), f.bytes, QString());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// The two halves of the work without the file: the text and the records.
void BankSerialize(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        std::string text = serialize_bank(f.bank);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void BankParse(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string text = serialize_bank(f.bank);
    for (auto _ : state) {
        std::optional<Bank> bank = parse_bank(text);
        benchmark::DoNotOptimize(bank->data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

} // namespace

BENCHMARK(BankSerialize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BankParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BankRawRead)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BankRawReadHugePages)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BankLoad)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BankLoadAgainstRawRead)->Unit(benchmark::kMillisecond)->MinTime(3)->UseManualTime();
BENCHMARK(BankLoadMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BankRawWrite)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BankSave)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BankUpdate)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// Prints each run as usual, and at the end the load and the save against their
// floors: the raw read and the raw synced write of the same bytes in this run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto ratio = [&](const char* floor, const char* work, const char* note = "goal at least 0.50") {
            const auto f = times_.find(floor);
            const auto w = times_.find(work);
            if (f == times_.end() || w == times_.end())
                return;
            std::printf("%s %.1f ms, %s %.1f ms: %s reaches %.2f of %s (%s)\n", floor, f->second, work, w->second, work,
                f->second / w->second, floor, note);
        };
        ratio("BankRawRead", "BankLoad");
        ratio("BankRawReadHugePages", "BankLoad", "the floor with the load's own kind of buffer");
        ratio("BankRawWrite", "BankSave");
    }

private:
    std::map<std::string, double> times_;
};

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
