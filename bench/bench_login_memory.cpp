// The memory of a teacher's session with a large bank (large_bank.h, about
// 116 MB) and two logins, each checked at the program's own Argon2 cost
// (64 MiB): the resident memory after each login with the bank's list shown,
// at the session's end and at its peak, against the bank file's size, the floor
// of a session that shows the whole bank. session_ratio is the session's own
// memory at its peak (over what the program held with its window up, before
// the first login) against the file: the goal is at most 1.2. A second login
// used to check the password beside the bank of the first one, peaking 64 MiB
// higher than a single login.
//
// Run: build/test/bench/bench_login_memory
#include "first_paint_report.h"
#include "large_bank.h"

#include "app/app.h"
#include "app/every_page.h"
#include "storage/settings.h"
#include "teacher/credentials.h"
#include "teacher/teacher_login.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString LOGIN = u"Учитель"_s;
const QString PASSWORD = u"секрет"_s;

// The bank file, written by a child process, so that none of the memory that
// making it took stays in this one.
void write_large_bank(const std::string& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        BankFile(path, settings::DEFAULT_DB_KEY).save(make_large_bank());
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

double megabytes(long long bytes) { return static_cast<double>(bytes) / (1 << 20); }

void log_in(App& window)
{
    window.show<TeacherLogin>();
    QCoreApplication::processEvents();
    auto* login = window.frame<TeacherLogin>();
    login->login->setText(LOGIN);
    login->password->setText(PASSWORD);
    login->check();
    QCoreApplication::processEvents();
}

char summary[1024] = "";

void TwoLoginsAgainstBankFile(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(u"config"_s)));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(u"etc"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(u"data"_s)));
    const std::string path = QFile::encodeName(dir.filePath(u"questions.dat"_s)).toStdString();
    write_large_bank(path);
    credentials::create_account(LOGIN, PASSWORD);
    const double file = megabytes(QFileInfo(QString::fromStdString(path)).size());

    double start = 0;
    double first = 0;
    double first_peak = 0;
    double second = 0;
    double end = 0;
    for (auto _ : state) {
        App window([path] { return BankFile(path, settings::DEFAULT_DB_KEY); }, every_page);
        window.show();
        while (!window.all_pages_built())
            QCoreApplication::processEvents();
        start = megabytes(status_bytes("VmRSS"));
        log_in(window);
        first = megabytes(status_bytes("VmRSS"));
        first_peak = megabytes(status_bytes("VmHWM"));
        window.show_home();
        QCoreApplication::processEvents();
        log_in(window);
        second = megabytes(status_bytes("VmRSS"));
        window.show_home();
        QCoreApplication::processEvents();
        end = megabytes(status_bytes("VmRSS"));
    }
    const double peak = megabytes(status_bytes("VmHWM"));
    state.counters["file_MB"] = file;
    state.counters["start_MB"] = start;
    state.counters["first_login_MB"] = first;
    state.counters["second_login_MB"] = second;
    state.counters["first_peak_MB"] = first_peak;
    state.counters["end_MB"] = end;
    state.counters["peak_MB"] = peak;
    state.counters["end_ratio"] = end / file;
    state.counters["peak_ratio"] = peak / file;
    state.counters["session_ratio"] = (peak - start) / file;
    std::snprintf(summary, sizeof summary,
        "bank file %.1f MB; resident with the window up %.1f MB, after the first login %.1f MB (peak so far "
        "%.1f MB), after the second %.1f MB, at the end %.1f MB (%.2fx the file); peak %.1f MB (%.2fx the file); "
        "the session's own peak %.1f MB: %.2fx the file (goal at most 1.20x)\n",
        file, start, first, first_peak, second, end, end / file, peak, peak / file, peak - start,
        (peak - start) / file);
}

} // namespace

// One session per process: the figures are the process's own memory.
BENCHMARK(TwoLoginsAgainstBankFile)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fputs(summary, stdout);
    return 0;
}
