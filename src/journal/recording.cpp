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

// The one thread that writes attempts, for the program's life: record_attempt
// keeps its connection open per thread, so the next run's attempt costs one
// commit. It ends with the application object, closing the connection then.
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

    Writer()
        : thread_([this] { loop(); })
    {
    }

    ~Writer()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

private:
    static void stop()
    {
        const std::lock_guard lock(instance_mutex);
        if (instance != nullptr && instance->process_ == ::getpid())
            delete instance;
        instance = nullptr;
    }

    std::future<std::optional<QString>> push(Writing writing)
    {
        std::future<std::optional<QString>> done = writing.get_future();
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(writing));
        }
        wake_.notify_one();
        return done;
    }

    void loop()
    {
        for (;;) {
            Writing writing;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                writing = std::move(queue_.front());
                queue_.pop_front();
            }
            writing();
        }
    }

    static inline std::mutex instance_mutex;
    static inline Writer* instance = nullptr;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Writing> queue_;
    bool stopping_ = false;
    const pid_t process_ = ::getpid();
    std::thread thread_; // last: it starts on members made before it
};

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
{
}

std::optional<QString> RunRecording::record(const Run& run, const std::function<void()>& meanwhile)
{
    if (!pupil_ || !run.finished()) {
        if (meanwhile)
            meanwhile();
        return std::nullopt;
    }
    const Attempt attempt
        = attempt_of_run(run, pupil_->name, pupil_->class_name, test_, started_, QDateTime::currentDateTimeUtc());
    // Once only, whatever comes of it: a second try would be a second attempt.
    pupil_.reset();
    std::optional<JournalConfig> config;
    try {
        config = journal_config_for_bank(bank_path_);
    } catch (const AppError& error) {
        // Kept in the spool until the settings are put right.
        qCWarning(student_log, "Attempt %s goes to the spool: %s", qPrintable(attempt.id), error.what());
    }
    // Settings and paths are read here: the thread only writes.
    const QString spool = default_spool_folder();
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
