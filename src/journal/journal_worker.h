#pragma once

#include "journal/journal_db.h"
#include "journal/journal_settings.h"
#include "storage/error.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// Reads and changes a journal in a thread of its own, one job at a time in the
// order given, so that a page never waits for a server that is slow or gone
// silent, nor for a file another program holds. The thread keeps its
// connection between jobs, within the bounds of WORKER_LIMITS; a job that
// fails drops it, and the next one connects anew.
class JournalWorker : public QObject {
public:
    explicit JournalWorker(QObject* parent = nullptr);
    // Jobs not yet begun are dropped; one under way is left to end by itself
    // and its answer is dropped.
    ~JournalWorker() override;

    JournalWorker(const JournalWorker&) = delete;
    JournalWorker& operator=(const JournalWorker&) = delete;

    // Runs `job` on a connection to `config`'s journal in the worker's thread,
    // after the jobs given before it, then calls `done` in this object's
    // thread: with nothing when the job ended, or with the error it threw (a
    // connection that failed, a file that could not be written). What the job
    // reads goes back through the objects the two share.
    using Job = std::function<void(JournalDb&)>;
    using Done = std::function<void(const std::optional<AppError>& error)>;
    void run(const JournalConfig& config, Job job, Done done);

    // Whether a job is waiting, under way, or its `done` not yet called.
    bool busy() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The worker's bounds: long enough for a whole export from a server, short
// enough that a page waiting for a silent one says why within seconds.
inline constexpr JournalLimits WORKER_LIMITS = BACKGROUND_LIMITS;

// The Russian line for an error of the journal, or its technical text when it
// has none.
QString journal_problem(const AppError& error);
