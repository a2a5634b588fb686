// Start-up figures: the time from process start to the main window's first
// paint, and the peak resident memory after every page has been shown once.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/test/bench/bench_startup
#include "app/app.h"
#include "app/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Seconds since the process started, from the kernel's own start time.
double seconds_since_process_start()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long start_ticks = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22)
            start_ticks = std::stoull(field);
    timespec boot {};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double now = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9;
    return now - static_cast<double>(start_ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class FirstPaint : public QObject {
public:
    double seconds = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && seconds < 0)
            seconds = seconds_since_process_start();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    install_translation();
    FirstPaint paint;
    App window;
    window.installEventFilter(&paint);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        while (paint.seconds < 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (const auto& [kind, page] : window.frames) {
            window.show(kind);
            page->repaint();
            QCoreApplication::processEvents();
        }
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("first paint: %.3f s after process start\n", paint.seconds);
        std::printf(
            "peak resident memory after all eight pages: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
        QCoreApplication::quit();
    });
    return QApplication::exec();
}
