/*
 * Runs a job on a worker thread while a nested event loop keeps the window alive. The worker
 * stores its exception before it sets `finished`, and the window's thread reads `failure` only
 * after the join. A 30 ms timer looks for cancelling, the end and progress. The join before
 * returning also keeps the locals that the worker uses by reference alive long enough.
 */
#include "ui/background_work.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

using namespace Qt::Literals::StringLiterals;

bool run_in_background(QWidget* parent, const QString& title, const QString& label, const BackgroundWork& job)
{
    std::atomic<bool> finished { false };
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            job.work();
        } catch (...) {
            failure = std::current_exception();
        }
        finished.store(true, std::memory_order_release);
    });

    const bool cancellable = static_cast<bool>(job.cancel);
    QProgressDialog dialog(label, u"Отмена"_s, 0, job.permille ? 1000 : 0, parent);
    if (!cancellable)
        dialog.setCancelButton(nullptr);
    dialog.setObjectName(u"progress"_s);
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(500);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);

    QEventLoop loop;
    bool cancelled = false;
    QTimer poll;
    poll.setInterval(30);
    const auto stop = [&] {
        cancelled = true;
        job.cancel();
        loop.quit();
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancellable && dialog.wasCanceled())
            stop();
        else if (finished.load(std::memory_order_acquire))
            loop.quit();
        else if (job.permille)
            dialog.setValue(std::clamp(job.permille(), 0, 999));
    });
    if (cancellable)
        QObject::connect(&dialog, &QProgressDialog::canceled, &loop, stop);
    // In a modal dialog setValue may process events, so «Отмена» can arrive before the loop runs.
    // A quit() at that point has no effect, hence the test of `cancelled` before exec().
    dialog.setValue(0);
    poll.start();
    // Once the work is done the loop is not needed to end: a quit of the whole
    // program ends it as well, and then the work is stopped too.
    if (!cancelled && !finished.load(std::memory_order_acquire))
        loop.exec();
    poll.stop();
    // Work that cannot be cancelled is waited for, whatever ended the loop.
    if (cancellable && (dialog.wasCanceled() || !finished.load(std::memory_order_acquire))) {
        // After `stop` this calls `cancel` a second time, so it must bear repeating.
        cancelled = true;
        job.cancel();
    }
    worker.join();
    dialog.reset();
    if (cancelled)
        return false;
    if (failure)
        std::rethrow_exception(failure);
    return true;
}
