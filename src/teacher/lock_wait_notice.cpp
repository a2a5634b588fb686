/*
 * Installs, through set_lock_waiter, a callback that takes a LockWait state. While the state is
 * Waiting it keeps one label in the host's window and runs a nested event loop for one LOCK_POLL;
 * on Over it deletes the label. The label is found again by its object name, so no pointer to it
 * is kept.
 */
#include "teacher/lock_wait_notice.h"

#include "storage/bank.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString NOTICE_NAME = u"lock_wait_notice"_s;

QLabel* notice_in(QWidget* window)
{
    if (auto* notice = window->findChild<QLabel*>(NOTICE_NAME, Qt::FindDirectChildrenOnly))
        return notice;
    auto* notice = new QLabel(u"Жду, пока другая копия программы сохранит банк…"_s, window);
    notice->setObjectName(NOTICE_NAME);
    notice->setAutoFillBackground(true);
    notice->setMargin(6);
    notice->adjustSize();
    notice->move(8, window->height() - notice->height() - 8);
    notice->show();
    notice->raise();
    return notice;
}

} // namespace

void show_lock_waits(QWidget* host)
{
    set_lock_waiter([host = QPointer<QWidget>(host)](LockWait state) {
        // Once the host is destroyed the QPointer reads null; a plain sleep then still spaces the
        // polls.
        if (!host) {
            if (state == LockWait::Waiting)
                std::this_thread::sleep_for(BankFile::LOCK_POLL);
            return;
        }
        QWidget* window = host->window();
        if (state == LockWait::Over) {
            // findChild gives null when no notice was shown, and deleting null does nothing.
            delete window->findChild<QLabel*>(NOTICE_NAME, Qt::FindDirectChildrenOnly);
            return;
        }
        notice_in(window);
        // Paints and timers go on; a click or a key waits until the change is done.
        QEventLoop loop;
        QTimer::singleShot(BankFile::LOCK_POLL, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    });
}
