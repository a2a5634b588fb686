#pragma once

#include "journal/pupil_entry.h"
#include "student/run.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// Keeping a pupil's run in the results journal, for every front end that runs
// tests: each run is recorded once, in the database when it can be written and
// else in the spool (journal/spool.h), so that no attempt is lost, and nothing
// here throws at the pupil: what went wrong goes to the log, and the pupil hears
// only that the result is lost, when it is.

// The class given by the last pupil on this computer (setting
// journal/last_class), offered to the next one; empty when there is none.
QString last_class();

// Offers `class_name` to the next pupil. A convenience only: a class that
// cannot be remembered is logged and never stops a run.
void remember_class(const QString& class_name);

// Who takes one run, of which test, and where the journal is: what a run needs
// to be recorded once it is over.
class RunRecording {
public:
    // A run that is not recorded: the journal is off.
    RunRecording() = default;

    // The run `pupil` begins now on the test called `test` of the bank at
    // `bank_path` (the path as BankFile holds it): its attempt goes to the
    // journal the settings name for that bank (journal_config_for_bank).
    RunRecording(const PupilEntry& pupil, const QString& test, const std::string& bank_path);

    // Whether `record` would still write an attempt.
    bool pending() const { return pupil_.has_value(); }

    // Records the finished `run` as an attempt, once: later calls, and calls
    // while the run is still running or without a pupil, write nothing. The
    // attempt goes into the spool (a synced local write) before `meanwhile`
    // (the result on screen, say) runs, and a thread of its own then delivers
    // the spool to the journal: the caller never waits for a database, and an
    // attempt survives the program being killed once this returns or `meanwhile`
    // begins. When the journal settings are wrong the attempt waits in the spool.
    // Only when the spool cannot be written is the attempt written to the
    // database straight away, while `meanwhile` runs, waiting for it within the
    // journal's bounds. `meanwhile` runs whether or not anything is recorded.
    // Returns what to tell the pupil when the attempt could be kept nowhere.
    // Throws only what `meanwhile` throws, once any writing is over.
    std::optional<QString> record(const Run& run, const std::function<void()>& meanwhile = {});

private:
    std::optional<PupilEntry> pupil_;
    QString test_;
    std::string bank_path_;
    QDateTime started_;
    std::chrono::steady_clock::time_point started_steady_;
};

// Waits until the journal's writer thread has done what was handed to it
// (delivering the spool after a run), at most `limit`; returns whether it has.
// For tests and benchmarks: the program itself never waits for it.
bool wait_for_journal_writer(std::chrono::milliseconds limit);
