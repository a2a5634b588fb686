// Start-up against a bare Qt window: the time from starting the process to the
// main window's first paint, and the resident memory at that moment, of the
// program's own start-up (bench_startup_app, run_application as main runs it)
// and of a bare QWidget linked against Qt Widgets alone (bench_bare_window),
// started in turns in the same run. Each figure is the best of its turns;
// ratio and memory_ratio are the program's over the bare window's. The program
// then builds its other pages from its pages library: pages_ready_ms, from the
// start. A third child, the bare window linked against every library the
// program and its pages library load (bench_bare_window_linked), shows what
// the first paint would cost were the pages linked into the program:
// linked_ms and linked_MB. A fourth, the bare window showing the mode-choice
// page's heading and buttons in the program's fonts (bench_bare_window_text),
// is Qt's own cost of a first paint with text: text_ms and text_MB.
//
// The program starts as in a classroom after a lost connection: a teacher
// account in the settings and one pupil's attempt waiting in the spool (written
// again before every start, as each start delivers it).
//
// Run: build/test/bench/bench_startup
#include "first_paint_report.h"

#include "journal/attempt.h"
#include "journal/spool.h"
#include "teacher/credentials.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Qt::Literals::StringLiterals;

namespace {

double monotonic_ns()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

std::string beside_this_program(const char* name)
{
    return QFileInfo(u"/proc/self/exe"_s).canonicalPath().toStdString() + "/" + name;
}

struct Sample {
    double seconds = 0; // from just before the start to the first paint
    double resident_mb = 0; // at the first paint
    double ready_seconds = 0; // from just before the start to every page built (the program only)
    double peak_mb = 0; // after every page, when asked for
};

// Starts `program` with `argument` (or none), reads its report
// (first_paint_report.h) and waits for its end. Throws std::runtime_error when
// it does not report.
Sample run_child(const std::string& program, const char* argument = nullptr)
{
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> arguments { const_cast<char*>(program.c_str()) };
    if (argument != nullptr)
        arguments.push_back(const_cast<char*>(argument));
    arguments.push_back(nullptr);
    pid_t child = 0;
    const double start = monotonic_ns();
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    if (spawned == 0)
        ::waitpid(child, &status, 0);
    long long painted = 0;
    long long resident = 0;
    long long ready = 0;
    long long peak = 0;
    if (spawned != 0 || std::sscanf(text.c_str(), "%lld %lld %lld %lld", &painted, &resident, &ready, &peak) < 2)
        throw std::runtime_error(program + " did not report its first paint: " + text);
    return { (static_cast<double>(painted) - start) / 1e9, static_cast<double>(resident) / (1 << 20),
        ready > 0 ? (static_cast<double>(ready) - start) / 1e9 : 0, static_cast<double>(peak) / (1 << 20) };
}

// A folder of its own for the settings, data and working folder of every start.
struct Sandbox {
    QTemporaryDir dir;
    QString spool;

    Sandbox()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(u"config"_s)));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(u"etc"_s)));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(u"data"_s)));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QDir::setCurrent(dir.path());
        // The cheapest hash there is: only the settings file's presence counts here.
        credentials::create_account(u"учитель"_s, u"пароль"_s, { 1, 8192 });
        QCoreApplication::setApplicationName(u"uchebnaya-sistema"_s);
        spool = default_spool_folder();
    }

    void spool_one_attempt() const
    {
        Attempt attempt;
        attempt.id = new_attempt_id();
        attempt.pupil = u"Иванов Иван"_s;
        attempt.class_name = u"7Б"_s;
        attempt.test = u"Законы Ньютона"_s;
        attempt.started = QDateTime::currentDateTimeUtc().addSecs(-600);
        attempt.finished = QDateTime::currentDateTimeUtc();
        attempt.completed = true;
        spool_attempt(attempt, spool);
    }
};

// The figures of StartupAgainstBareWindow in words, printed after the table.
char summary[2048] = "";

Sandbox& sandbox()
{
    static Sandbox made;
    return made;
}

void StartupAgainstBareWindow(benchmark::State& state)
{
    Sandbox& box = sandbox();
    const std::string program = beside_this_program("bench_startup_app");
    const std::vector<std::string> bare { beside_this_program("bench_bare_window"),
        beside_this_program("bench_bare_window_linked"), beside_this_program("bench_bare_window_text") };
    constexpr double NONE = std::numeric_limits<double>::infinity();
    Sample figure { NONE, NONE, NONE };
    std::vector<Sample> floors(bare.size(), Sample { NONE, NONE, NONE });
    auto keep_best = [](Sample& best, const Sample& sample) {
        best.seconds = std::min(best.seconds, sample.seconds);
        best.resident_mb = std::min(best.resident_mb, sample.resident_mb);
        best.ready_seconds = std::min(best.ready_seconds, sample.ready_seconds);
    };
    for (auto _ : state) {
        // In turns, each first in its turn, so that a busy moment of the
        // machine falls on all alike.
        const std::size_t first = state.iterations() % (bare.size() + 1);
        for (std::size_t at = 0; at <= bare.size(); ++at) {
            const std::size_t which = (first + at) % (bare.size() + 1);
            if (which < bare.size()) {
                keep_best(floors[which], run_child(bare[which]));
                continue;
            }
            box.spool_one_attempt();
            const Sample ours = run_child(program);
            state.SetIterationTime(ours.seconds);
            keep_best(figure, ours);
        }
    }
    const Sample& floor = floors[0];
    const Sample& linked = floors[1];
    const Sample& text = floors[2];
    state.counters["figure_ms"] = figure.seconds * 1e3;
    state.counters["floor_ms"] = floor.seconds * 1e3;
    state.counters["ratio"] = figure.seconds / floor.seconds;
    state.counters["figure_MB"] = figure.resident_mb;
    state.counters["floor_MB"] = floor.resident_mb;
    state.counters["memory_ratio"] = figure.resident_mb / floor.resident_mb;
    state.counters["linked_ms"] = linked.seconds * 1e3;
    state.counters["linked_MB"] = linked.resident_mb;
    state.counters["pages_ready_ms"] = figure.ready_seconds * 1e3;
    state.counters["text_ms"] = text.seconds * 1e3;
    state.counters["text_MB"] = text.resident_mb;
    std::snprintf(summary, sizeof summary,
        "first paint %.1f ms against %.1f ms for a bare window: %.2fx (goal at most 1.30x); "
        "%.1f MB against %.1f MB: %.2fx (goal at most 1.20x)\n"
        "every page built from the pages library %.1f ms after the start\n"
        "the bare window loading every library of the program and its pages: %.1f ms, %.1f MB; "
        "the program against it: %.2fx, %.2fx\n"
        "the bare window showing the mode-choice page's text in the program's fonts: %.1f ms, %.1f MB; "
        "the program against it: %.2fx, %.2fx\n",
        figure.seconds * 1e3, floor.seconds * 1e3, figure.seconds / floor.seconds, figure.resident_mb,
        floor.resident_mb, figure.resident_mb / floor.resident_mb, figure.ready_seconds * 1e3, linked.seconds * 1e3,
        linked.resident_mb, figure.seconds / linked.seconds, figure.resident_mb / linked.resident_mb,
        text.seconds * 1e3, text.resident_mb, figure.seconds / text.seconds, figure.resident_mb / text.resident_mb);
}

// The most resident at once after the program has shown every page once.
void PeakAfterEveryPage(benchmark::State& state)
{
    sandbox();
    const std::string program = beside_this_program("bench_startup_app");
    double peak = 0;
    for (auto _ : state)
        peak = run_child(program, "--all-pages").peak_mb;
    state.counters["peak_MB"] = peak;
}

} // namespace

BENCHMARK(StartupAgainstBareWindow)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();
BENCHMARK(PeakAfterEveryPage)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fputs(summary, stdout);
    return 0;
}
