/*
 * Runs journal jobs one after another in a detached thread and hands each answer back to the
 * application's thread. The constructor starts the thread, run queues a task and wakes it, and the
 * answer travels through Qt's event loop, so `done` needs that loop to be running. Object, thread
 * and queued answers share one State, which lives until the last of them lets go; its mutex guards
 * the other fields.
 */
#include "journal/journal_worker.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;

struct JournalWorker::State {
    struct Task {
        JournalConfig config;
        Job job;
        Done done;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks; // waiting for the thread
    int outstanding = 0; // jobs given whose `done` has not been called yet
    bool stopping = false;
};

namespace {

bool same_journal(const JournalConfig& a, const JournalConfig& b)
{
    return a.driver == b.driver && a.folder == b.folder && a.bank == b.bank && a.host == b.host && a.port == b.port
        && a.database == b.database && a.user == b.user;
}

} // namespace

QString journal_problem(const AppError& error)
{
    return error.user_text().isEmpty() ? QString::fromUtf8(error.what()) : error.user_text();
}

JournalWorker::JournalWorker(QObject* parent)
    : QObject(parent)
    , state_(std::make_shared<State>())
{
    // Detached: a job stuck on a server is never waited for. The thread holds
    // the state, not the object, and ends once it sees `stopping`.
    std::thread([state = state_] {
        // The connection belongs to this thread, as Qt SQL requires.
        std::unique_ptr<JournalDb> db;
        // Means something only while `db` is set: after a failure it may still name the old
        // journal, so `db` is tested first.
        JournalConfig open_config;
        for (;;) {
            State::Task task;
            {
                std::unique_lock lock(state->mutex);
                state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
                if (state->stopping)
                    break;
                task = std::move(state->tasks.front());
                state->tasks.pop_front();
            }
            std::optional<AppError> error;
            try {
                if (!db || !same_journal(open_config, task.config)) {
                    // The old connection closes before the new one opens; assignment alone would
                    // open the second while the first still stood.
                    db.reset();
                    db = std::make_unique<JournalDb>(task.config, WORKER_LIMITS);
                    open_config = task.config;
                }
                task.job(*db);
            } catch (const AppError& thrown) {
                db.reset();
                error = thrown;
            } catch (const std::exception& thrown) {
                db.reset();
                error = AppError(thrown.what());
            }
            // Whatever the job captured is released before its answer is queued, so before `done`
            // can run.
            task.job = nullptr;
            {
                const std::lock_guard lock(state->mutex);
                if (state->stopping)
                    break;
            }
            // Answered in the application's thread, where the worker lives and
            // is destroyed: `stopping` tells there whether it still is.
            QCoreApplication* application = QCoreApplication::instance();
            if (application == nullptr) {
                const std::lock_guard lock(state->mutex);
                --state->outstanding;
                continue;
            }
            QMetaObject::invokeMethod(
                application,
                [state, done = std::move(task.done), error = std::move(error)] {
                    {
                        const std::lock_guard lock(state->mutex);
                        // Lowered before `done` is called and under a lock that ends first: `done`
                        // may then call run or busy without a deadlock, and busy no longer counts
                        // its own job.
                        --state->outstanding;
                        if (state->stopping)
                            return;
                    }
                    done(error);
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

JournalWorker::~JournalWorker()
{
    {
        const std::lock_guard lock(state_->mutex);
        // Set under the mutex, so the thread cannot miss it between testing its condition and
        // falling asleep.
        state_->stopping = true;
        state_->tasks.clear();
    }
    state_->wake.notify_all();
}

bool JournalWorker::busy() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->outstanding > 0;
}

void JournalWorker::run(const JournalConfig& config, Job job, Done done)
{
    {
        const std::lock_guard lock(state_->mutex);
        state_->tasks.push_back({ config, std::move(job), std::move(done) });
        // Raised under the same lock as the push: the thread cannot finish the job and lower the
        // count before it was raised.
        ++state_->outstanding;
    }
    state_->wake.notify_all();
}
