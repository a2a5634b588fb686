/*
 * Turns a pupil's run into a journal record, and empties the spool of records an earlier try could
 * not store. The two halves meet only through the spool folder: the first just builds the record
 * in memory, the second opens the database itself and hands it to deliver_spool.
 */
#include "journal/run_attempt.h"

#include "journal/journal_db.h"
#include "journal/spool.h"

#include <cstdio>

Attempt attempt_of_run(const Run& run, const QString& pupil, const QString& class_name, const QString& test,
    const QDateTime& started, const QDateTime& finished, std::optional<qint64> length_ms)
{
    Attempt attempt;
    attempt.id = new_attempt_id();
    attempt.pupil = pupil;
    attempt.class_name = class_name;
    attempt.computer = computer_name();
    attempt.system_user = system_user_name();
    attempt.test = test;
    attempt.started = started.toUTC();
    attempt.finished = finished.toUTC();
    // Kept only when it disagrees with the timestamps: 5000 ms between them and a length of 5000
    // leaves it unset, 5200 is stored.
    if (length_ms && *length_ms != attempt.started.msecsTo(attempt.finished))
        attempt.length_ms = length_ms;
    attempt.completed = run.state() == Run::State::Completed;
    attempt.score = run.score();
    attempt.max_score = run.max_score();
    attempt.share = run.share();
    attempt.grade = run.grade();
    for (const AskedQuestion& asked : run.asked()) {
        if (!asked.answered)
            continue;
        AttemptAnswer answer;
        // The run's own position, not the index in `answers`, since unanswered questions are
        // skipped.
        answer.test_position = std::int64_t(asked.position);
        answer.question = QString::fromStdString(asked.question.question);
        for (const std::string& option : asked.question.answers)
            answer.options << QString::fromStdString(option);
        // -1 marks a question answered without a choice.
        answer.chosen = asked.chosen ? std::int64_t(*asked.chosen) : -1;
        answer.correct = asked.question.correct;
        answer.points = asked.question.points;
        answer.earned = asked.earned;
        attempt.answers.push_back(std::move(answer));
    }
    return attempt;
}

int deliver_waiting(const std::string& bank_path, const QString& spool_folder)
{
    if (spooled_count(spool_folder) == 0)
        return 0;
    try {
        if (!journal_enabled())
            return 0;
        JournalDb db(journal_config_for_bank(bank_path), BACKGROUND_LIMITS);
        const Delivery delivery = deliver_spool(db, spool_folder);
        // Refused attempts count as waiting, files set aside as neither: one delivered, one
        // refused and one unreadable print 1 and 1.
        std::fprintf(
            stderr, "journal: %d spooled attempts delivered, %d still waiting\n", delivery.delivered, delivery.waiting);
        return delivery.delivered;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "journal: spooled attempts stay in the spool: %s\n", error.what());
    }
    return 0;
}
