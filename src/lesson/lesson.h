#pragma once

#include "journal/attempt.h"
#include "lesson/lesson_wire.h"
#include "storage/bank.h"
#include "student/review.h"
#include "student/run_session.h"
#include "student/time_limit.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// One lesson served to the pupils' browsers, as rules without a network: who
// joined, each pupil's run (the student core's RunSession, so the draw, the
// order of options, the scoring, the time limit and the review are the
// program's own), and which state of each attempt the journal holds already.
// Every call may come from any thread.
//
// A change of a pupil's run makes a new version of its attempt; the journal
// writer takes the versions not stored yet (take_unstored), stores them and
// reports back (stored). A page that follows a change waits (wait_stored) until
// the journal has it, so a pupil never sees the next question before the
// answer to this one is kept.

// A lesson's code as the pupils type it: six digits.
inline constexpr int LESSON_CODE_DIGITS = 6;
// Wrong codes taken from one address within a minute; more are refused unchecked.
inline constexpr int WRONG_CODES_PER_MINUTE = 10;
// A pupil still answering who has sent nothing for this long shows as "нет связи".
inline constexpr std::chrono::seconds LOST_AFTER { 90 };

// What a pupil types on the lesson's first page.
struct JoinForm {
    QString code;
    QString name;
    QString class_name;
    int test = 0; // among the lesson's tests, from 0
};

// Where a request comes from: the address and the browser's own name.
struct Client {
    QString address;
    QString browser;
};

enum class PupilStatus { Answering, Finished, Abandoned, Lost };

// "отвечает", "закончил", "прервал", "нет связи".
QString status_text(PupilStatus status);

// One row of the teacher's live table.
struct PupilRow {
    QString pupil;
    QString class_name;
    QString test;
    std::size_t number = 0; // the question being answered, from 1; the count once finished
    std::size_t count = 0; // the questions of the run
    std::size_t right = 0; // right answers so far
    std::optional<RunClock::duration> left; // none without a time limit or once finished
    PupilStatus status = PupilStatus::Answering;
    std::optional<int> grade; // once finished
};

// The share of right answers to each question of one test so far.
struct TestShares {
    QString test;
    // Per question of the test in its stored order: the share in percent of
    // right answers among those given; none while nobody has answered it.
    std::vector<std::optional<double>> right;
};

struct LessonSnapshot {
    std::vector<PupilRow> pupils; // in the order they joined
    std::vector<TestShares> tests; // in the lesson's order
    bool ended = false;
    std::size_t answering = 0; // pupils whose run is still running
};

enum class AnswerOutcome {
    Accepted, // the answer counts; the run moved on
    Repeated, // the same answer to a question answered already: counted once
    Refused, // another answer to a question answered already
    Finished, // the run is over (time up, lesson ended): nothing counts now
    Invalid, // no such question or option
    NoAttempt,
};

// An attempt's state the journal should hold, with the version it is.
struct UnstoredAttempt {
    std::string key; // the pupil's, as Lesson knows it: not the token itself
    std::uint64_t version = 0;
    Attempt attempt;
};

class Lesson {
public:
    // A lesson of `tests` (copies: the bank may change meanwhile) called `id`
    // in the journal, with a fresh random code. `tests` must not be empty.
    // `seed` fixes the draw (tests); none: seeded from the system.
    Lesson(std::vector<Lab> tests, QString id, std::optional<std::uint64_t> seed = std::nullopt);
    // Out of line: a pupil's record is known to lesson.cpp alone.
    ~Lesson();

    // The lesson `id` with `code` as state_json kept it, taken up again at `now`
    // (`wall_now` on the computer's clock): the same pupils with the same
    // tokens, questions, options and answers; each run's time counts on from
    // its start by the computer's clock, so the time the server was away is
    // not given back. Every attempt is given to the journal again. Throws
    // AppError when `state` is not such a state of these tests.
    static std::shared_ptr<Lesson> restored(std::vector<Lab> tests, QString id, QString code, const QByteArray& state,
        RunClock::time_point now, const QDateTime& wall_now);

    // Everything needed to take the lesson up again (restored) but its tests,
    // id and code, as JSON: tokens only as a hash of them.
    QByteArray state_json() const;

    const QString& id() const { return id_; }
    const QString& code() const { return code_; }
    // The lesson's copies of its tests.
    const std::vector<Lab>& tests() const { return tests_; }
    QStringList test_names() const;

    // A pupil joins: the code must be the lesson's, the name and class given as
    // the program's own name dialog takes them (pupil_entry_problem), and the
    // test one of the lesson's. Returns the new attempt's token (32 hex digits,
    // 128 random bits), or the Russian reason of the refusal. After
    // WRONG_CODES_PER_MINUTE wrong codes from one address within a minute, its
    // codes are refused unchecked until the minute is over.
    std::variant<std::string, QString> join(const JoinForm& form, const Client& client, RunClock::time_point now);

    // The first step of join alone: none when `code` is the lesson's, else the
    // Russian reason (a wrong code counts against the address as in join).
    std::optional<QString> check_code(const QString& code, const Client& client, RunClock::time_point now);

    // What the pupil with `token` sees now; a run whose time is up at `now` ends first.
    PupilView view(const std::string& token, RunClock::time_point now);

    // The answer to question `number` (from 1) with the option shown at place
    // `shown` (none: nothing chosen). Only the current question takes an
    // answer; an earlier one takes the same answer again as a repeat.
    AnswerOutcome answer(
        const std::string& token, std::size_t number, std::optional<std::size_t> shown, RunClock::time_point now);

    // The current question's picture (its stored text, Base64) when `number` is
    // the question being answered and it has one.
    std::optional<std::string> picture(const std::string& token, std::size_t number) const;

    // Ends every run whose time is up at `now`.
    void time_out_due(RunClock::time_point now);

    // No new joins; runs still running end as abandoned with the answers given.
    void end(RunClock::time_point now);
    bool ended() const;

    LessonSnapshot snapshot(RunClock::time_point now) const;

    // The attempts whose newest version the journal has not been given yet,
    // waiting up to `wait` for one; and the report of what happened to them.
    // Versions that could not be kept are given again by the next call.
    // With `state`, it also gets state_json() as it is with those versions.
    std::vector<UnstoredAttempt> take_unstored(std::chrono::milliseconds wait, QByteArray* state = nullptr);
    void stored(const std::vector<UnstoredAttempt>& attempts, bool kept);

    // Waits until the journal holds the newest version of the attempt with
    // `token`, up to `wait`. False when it does not by then.
    bool wait_stored(const std::string& token, std::chrono::milliseconds wait);

    // Whether every attempt's newest version is in the journal.
    bool all_stored() const;

    // Wakes every waiter (the server is stopping).
    void wake_all();

private:
    struct Pupil;
    std::optional<QString> check_code_locked(const QString& code, const Client& client, RunClock::time_point now);
    Pupil* find(const std::string& token);
    const Pupil* find(const std::string& token) const;
    Pupil* find_key(const std::string& key);
    const Pupil* find_key(const std::string& key) const;
    QByteArray state_locked() const;
    void changed(Pupil& pupil, RunClock::time_point now);
    void time_out_if_due(Pupil& pupil, RunClock::time_point now);
    Attempt attempt_of(const Pupil& pupil) const;

    mutable std::mutex mutex_;
    std::condition_variable stored_changed_;
    std::condition_variable unstored_;
    std::vector<Lab> tests_;
    QString id_;
    QString code_;
    DrawEngine engine_;
    bool ended_ = false;
    bool waking_ = false;
    std::vector<std::unique_ptr<Pupil>> pupils_;
    std::map<std::string, std::size_t> by_key_;
    std::map<QString, std::vector<RunClock::time_point>> wrong_codes_;
};

// The identity of an attempt's token made for a cookie, and whether a text is one.
bool is_token(const std::string& text);
