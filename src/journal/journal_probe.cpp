#include "journal/journal_probe.h"

#include "storage/error.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;

struct JournalProbe::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job; // the ask waiting for the thread
    bool busy = false;
    bool stopping = false;
};

namespace {

bool same_journal(const JournalConfig& a, const JournalConfig& b)
{
    return a.driver == b.driver && a.folder == b.folder && a.host == b.host && a.port == b.port
        && a.database == b.database && a.user == b.user;
}

} // namespace

JournalProbe::JournalProbe(QObject* parent)
    : QObject(parent)
    , state_(std::make_shared<State>())
{
    // Detached: a probe stuck on a server is never waited for. It holds the
    // state, not the object, and ends once it sees `stopping`.
    std::thread([state = state_] {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(state->mutex);
                state->wake.wait(lock, [&] { return state->stopping || state->job; });
                if (state->stopping)
                    break;
                job = std::move(state->job);
                state->job = nullptr;
            }
            job();
        }
    }).detach();
}

JournalProbe::~JournalProbe()
{
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
}

bool JournalProbe::busy() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->busy;
}

bool JournalProbe::ask(
    const JournalConfig& config, const AttemptFilter& filter, std::function<void(const QString&)> done)
{
    const std::lock_guard lock(state_->mutex);
    if (state_->busy)
        return false;
    state_->busy = true;
    state_->job = [state = state_, config, filter, done = std::move(done)]() mutable {
        // Kept between asks, the connection of the last one while it serves;
        // it belongs to this thread, as Qt SQL requires.
        thread_local std::unique_ptr<JournalDb> db;
        thread_local JournalConfig open_config;
        QString problem;
        try {
            if (!db || !same_journal(open_config, config)) {
                db.reset();
                db = std::make_unique<JournalDb>(config, PROBE_LIMITS);
                open_config = config;
            }
            db->count(filter);
        } catch (const AppError& error) {
            db.reset();
            problem = error.user_text().isEmpty() ? QString::fromUtf8(error.what()) : error.user_text();
        }
        {
            const std::lock_guard lock(state->mutex);
            state->busy = false;
            if (state->stopping) {
                db.reset();
                return;
            }
        }
        // Answered in the application's thread, where the probe lives and is
        // destroyed: `stopping` tells there whether it still is.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [state, done = std::move(done), problem] {
                    bool gone = false;
                    {
                        const std::lock_guard lock(state->mutex);
                        gone = state->stopping;
                    }
                    if (!gone)
                        done(problem);
                },
                Qt::QueuedConnection);
    };
    state_->wake.notify_all();
    return true;
}
