// The program's own start-up for bench_startup: run_application as main runs
// it, with the program's pages library, reporting once the window has painted for the first time
// (first_paint_report.h), then building the other pages from the library and
// writing the monotonic clock in nanoseconds once they are ready on a second
// line, then quitting. With --all-pages it first shows every page once and
// writes the peak resident memory in bytes on a third line.
#include "first_paint_report.h"

#include "app/app.h"
#include "app/startup.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv)
{
    const bool all_pages = argc > 1 && std::strcmp(argv[1], "--all-pages") == 0;
    return run_application(argc, argv, pages_library(QStringLiteral(UCH_PAGES_LIBRARY)), [all_pages](App& window) {
        report_first_paint();
        window.pages();
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        if (all_pages) {
            for (const auto& [kind, page] : window.pages()) {
                window.show(kind);
                page->repaint();
                QCoreApplication::processEvents();
            }
            std::printf("%lld\n", status_bytes("VmHWM"));
            std::fflush(stdout);
        }
        QCoreApplication::quit();
    });
}
