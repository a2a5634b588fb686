// The program's own start-up for bench_startup: run_application as main runs
// it, reporting once the window has painted for the first time
// (first_paint_report.h), then quitting. With --all-pages it then shows every
// page once and writes the peak resident memory in bytes on a second line.
#include "first_paint_report.h"

#include "app/app.h"
#include "app/startup.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool all_pages = argc > 1 && std::strcmp(argv[1], "--all-pages") == 0;
    return run_application(argc, argv, [all_pages](App& window) {
        report_first_paint();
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
