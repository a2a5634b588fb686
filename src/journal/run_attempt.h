#pragma once

#include "journal/attempt.h"
#include "journal/journal_settings.h"
#include "student/run.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>

// A pupil's run (student/run.h) as the journal records it. The journal core
// depends on the student core for this, never the other way round: the run
// knows nothing of being recorded.

// The attempt of a finished run: a fresh id, this computer and account, the
// run's points, share and grade (an abandoned run counts its unanswered
// questions in max_score, as its share does), and a copy of each answered
// question in the order asked, its options in stored order. A run still
// running is taken as abandoned.
// `pupil` and `class_name` are as the name dialog gave them. `length_ms`, the
// run's length by a steady clock, is the attempt's duration when given; else
// it is `finished` − `started`, which a wall clock set back makes negative.
Attempt attempt_of_run(const Run& run, const QString& pupil, const QString& class_name, const QString& test,
    const QDateTime& started, const QDateTime& finished, std::optional<qint64> length_ms = std::nullopt);

// Delivers what waits in the spool to the journal the settings name for the
// bank at `bank_path` (journal_config_for_bank, so that a journal made here is
// no wider than the bank), quietly:
// nothing is opened when the spool is empty, and every error goes to the log.
// Waits for the database within BACKGROUND_LIMITS: it runs in a thread of its
// own at start-up. Returns how many attempts were delivered. Never throws.
int deliver_waiting(const std::string& bank_path, const QString& spool_folder);
