#pragma once

#include <QString>

#include <functional>

class QWidget;

// Work that would freeze the window if it ran in the window's thread (reading
// and parsing a large file) runs on a thread of its own, while the window goes
// on drawing itself and a progress dialog with «Отмена» tells how far it has got.

struct BackgroundWork {
    std::function<void()> work; // runs on the other thread
    // How far `work` has got, 0 to 1000; asked from the window's thread. Without
    // it the dialog shows only that work goes on.
    std::function<int()> permille;
    // Asks `work` to stop soon; called from the window's thread. Without it the
    // dialog has no «Отмена» and the work is always waited for to its end (a
    // save that must not be left half done).
    std::function<void()> cancel;
};

// Runs `job.work` on a thread of its own and waits for it while the window's
// events go on. A window-modal progress dialog (objectName "progress") titled
// `title` with `label` shows once the work has taken half a second. Returns true
// when the work ended; false when the dialog was cancelled or the event loop
// told to quit (for work that can be cancelled), once the work has stopped,
// whatever it gave then. Rethrows what
// the work threw when it was not cancelled.
bool run_in_background(QWidget* parent, const QString& title, const QString& label, const BackgroundWork& job);
