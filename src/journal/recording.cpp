#include "journal/recording.h"

#include "journal/journal_settings.h"
#include "journal/run_attempt.h"
#include "journal/spool.h"
#include "storage/error.h"
#include "storage/settings.h"
#include "student/log.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString LAST_CLASS_KEY = u"journal/last_class"_s;

// Writes the attempt to the journal, or else to the spool. Returns what to tell
// the pupil when neither works; never throws, since it runs in a thread of its own.
std::optional<QString> keep(const Attempt& attempt, const std::optional<JournalConfig>& config, const QString& spool)
{
    try {
        if (config)
            record_attempt(attempt, *config, spool);
        else
            spool_attempt(attempt, spool);
        return std::nullopt;
    } catch (const std::exception& error) {
        qCWarning(student_log, "Attempt %s of %s is lost: %s", qPrintable(attempt.id), qPrintable(attempt.pupil),
            error.what());
    }
    return u"Результат не удалось сохранить в журнале: сообщите об этом учителю."_s;
}

using Writing = std::packaged_task<std::optional<QString>()>;

// The one thread that writes to the journal, for the program's life: the
// connection stays open per thread (record_attempt, deliver_spooled), so the
// next run's attempt costs one commit. The window never waits for it, as the
// attempt is in the spool before it is handed over. It ends with the
// application object: what is queued then stays in the spool, and a write under
// way is given a few seconds before the thread is left to end with the process.
class Writer {
public:
    // Throws std::system_error when no thread can be had.
    static std::future<std::optional<QString>> post(Writing writing)
    {
        const std::lock_guard lock(instance_mutex);
        // A forked child has the pointer but not the thread.
        if (instance != nullptr && instance->process_ != ::getpid())
            instance = nullptr;
        if (instance == nullptr) {
            instance = new Writer;
            // Without an application object it is never stopped: destroyed with
            // the static objects, it would close its connection after Qt's own.
            if (QCoreApplication::instance() != nullptr)
                qAddPostRoutine(&Writer::stop);
        }
        return instance->push(std::move(writing));
    }

    // Waits until what was posted before is done, at most `limit`; returns
    // whether it is.
    static bool wait_idle(std::chrono::milliseconds limit)
    {
        std::shared_ptr<State> state;
        {
            const std::lock_guard lock(instance_mutex);
            if (instance == nullptr || instance->process_ != ::getpid())
                return true;
            state = instance->state_;
        }
        std::unique_lock lock(state->mutex);
        return state->wake.wait_for(lock, limit, [&] { return state->queue.empty() && !state->busy; });
    }

    Writer()
        : state_(std::make_shared<State>())
    {
        std::thread([state = state_] { loop(*state); }).detach();
    }

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

private:
    // Shared with the thread, which may outlive the Writer when a write hangs.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Writing> queue;
        bool busy = false;
        bool stopping = false;
        bool ended = false;
    };

    static void stop()
    {
        std::shared_ptr<State> state;
        {
            const std::lock_guard lock(instance_mutex);
            if (instance != nullptr && instance->process_ == ::getpid())
                state = instance->state_;
            delete instance;
            instance = nullptr;
        }
        if (!state)
            return;
        std::unique_lock lock(state->mutex);
        state->stopping = true;
        // Dropped, not done: the attempts are in the spool for the next start.
        state->queue.clear();
        state->wake.notify_all();
        state->wake.wait_for(lock, STOP_WAIT, [&] { return state->ended; });
    }

    std::future<std::optional<QString>> push(Writing writing)
    {
        std::future<std::optional<QString>> done = writing.get_future();
        {
            const std::lock_guard lock(state_->mutex);
            state_->queue.push_back(std::move(writing));
        }
        state_->wake.notify_all();
        return done;
    }

    static void loop(State& state)
    {
        for (;;) {
            Writing writing;
            {
                std::unique_lock lock(state.mutex);
                state.busy = false;
                state.wake.notify_all();
                state.wake.wait(lock, [&] { return state.stopping || !state.queue.empty(); });
                if (state.stopping)
                    break;
                writing = std::move(state.queue.front());
                state.queue.pop_front();
                state.busy = true;
            }
            writing();
        }
        // The connection closes here, in its own thread as Qt SQL requires,
        // before the application object and Qt SQL are gone.
        close_thread_journal();
        const std::lock_guard lock(state.mutex);
        state.ended = true;
        state.wake.notify_all();
    }

    // More than the background's limits let one write take.
    static constexpr std::chrono::milliseconds STOP_WAIT { 12000 };

    static inline std::mutex instance_mutex;
    static inline Writer* instance = nullptr;

    std::shared_ptr<State> state_;
    const pid_t process_ = ::getpid();
};

// The delivery queued for the writer and not begun yet, if any.
struct QueuedDelivery {
    JournalConfig config;
    QString spool;
    pid_t process = 0;
};
std::mutex queued_mutex;
std::optional<QueuedDelivery> queued;

// Whether a delivery of `spool` to `config` is to be queued: not when the same
// one waits already.
bool claim_delivery(const JournalConfig& config, const QString& spool)
{
    const std::lock_guard lock(queued_mutex);
    if (queued && queued->process == ::getpid() && queued->spool == spool && queued->config.driver == config.driver
        && queued->config.folder == config.folder && queued->config.host == config.host
        && queued->config.port == config.port && queued->config.database == config.database
        && queued->config.user == config.user)
        return false;
    queued = QueuedDelivery { config, spool, ::getpid() };
    return true;
}

void release_delivery()
{
    const std::lock_guard lock(queued_mutex);
    queued.reset();
}

} // namespace

QString last_class()
{
    const std::optional<QVariant> value = settings::value(LAST_CLASS_KEY);
    return value ? value->toString() : QString();
}

void remember_class(const QString& class_name)
{
    try {
        // Unchanged, it is not written: most pupils of a lesson share a class.
        if (class_name != last_class())
            settings::set_value(LAST_CLASS_KEY, class_name);
    } catch (const AppError& error) {
        qCWarning(student_log, "The class is not remembered: %s", error.what());
    }
}

RunRecording::RunRecording(const PupilEntry& pupil, const QString& test, const std::string& bank_path)
    : pupil_(pupil)
    , test_(test)
    , bank_path_(bank_path)
    , started_(QDateTime::currentDateTimeUtc())
    , started_steady_(std::chrono::steady_clock::now())
{
}

std::optional<QString> RunRecording::record(const Run& run, const std::function<void()>& meanwhile)
{
    if (!pupil_ || !run.finished()) {
        if (meanwhile)
            meanwhile();
        return std::nullopt;
    }
    // The wall clock may be set back or forward during a run; the length is
    // measured by a clock that only goes on.
    const auto length
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_steady_);
    const Attempt attempt = attempt_of_run(run, pupil_->name, pupil_->class_name, test_, started_,
        QDateTime::currentDateTimeUtc(), qint64(length.count()));
    // Once only, whatever comes of it: a second try would be a second attempt.
    pupil_.reset();
    std::optional<JournalConfig> config;
    try {
        config = journal_config_for_bank(bank_path_);
    } catch (const AppError& error) {
        // Kept in the spool until the settings are put right.
        qCWarning(student_log, "Attempt %s stays in the spool: %s", qPrintable(attempt.id), error.what());
    }
    // Settings and paths are read here: the thread only writes.
    const QString spool = default_spool_folder();
    // The spool first, synced, before the result comes on screen: then the
    // attempt survives the program being killed and a database that never
    // answers, and the window waits for no database.
    bool spooled = false;
    try {
        spool_attempt(attempt, spool);
        spooled = true;
    } catch (const AppError& error) {
        qCWarning(
            student_log, "Attempt %s cannot be spooled, written at once: %s", qPrintable(attempt.id), error.what());
    }
    if (spooled) {
        if (config) {
            // One delivery waiting is enough: it takes whatever is spooled by then.
            if (claim_delivery(*config, spool)) {
                try {
                    const JournalConfig journal = *config;
                    Writer::post(Writing([journal, spool] {
                        release_delivery();
                        try {
                            deliver_spooled(journal, spool);
                        } catch (const std::exception& error) {
                            qCWarning(student_log, "Spooled attempts wait for the next try: %s", error.what());
                        }
                        return std::optional<QString>();
                    }));
                } catch (const std::system_error& error) {
                    release_delivery();
                    // Delivered at the next start, or after the next run.
                    qCWarning(student_log, "No thread to deliver the spool: %s", error.what());
                }
            }
        }
        if (meanwhile)
            meanwhile();
        return std::nullopt;
    }
    // No spool to be had: the database is the only place left, and the pupil
    // must hear whether the attempt got there. Its waits are bounded.
    std::future<std::optional<QString>> writing;
    try {
        writing = Writer::post(Writing([attempt, config, spool] { return keep(attempt, config, spool); }));
    } catch (const std::system_error& error) {
        // No thread to be had: the attempt is written after `meanwhile` instead.
        qCWarning(student_log, "Attempt %s written without a thread: %s", qPrintable(attempt.id), error.what());
    }
    if (writing.valid()) {
        // Should `meanwhile` throw, the future still waits for the writing as it goes.
        if (meanwhile)
            meanwhile();
        return writing.get();
    }
    try {
        if (meanwhile)
            meanwhile();
    } catch (...) {
        keep(attempt, config, spool);
        throw;
    }
    return keep(attempt, config, spool);
}

bool wait_for_journal_writer(std::chrono::milliseconds limit) { return Writer::wait_idle(limit); }
