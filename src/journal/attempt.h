#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// One run of a test as the journal keeps it: who took which test where and
// when, the points, and a copy of every asked question as it stood, so that a
// later change of the bank does not change what the pupil was asked.

// A sum of up to ten 64-bit point values: wider than 64 bits. The database
// keeps such sums as decimal text (see points_text).
__extension__ typedef __int128 PointSum;

struct AttemptAnswer {
    std::int64_t test_position = 0; // the question's position in its test, from 0
    QString question;
    QStringList options;
    std::int64_t chosen = -1; // the chosen option from 0, -1 when none was chosen
    std::int64_t correct = 0; // as stored in the bank: may be -1 or past the options
    std::int64_t points = 0;
    std::int64_t earned = 0; // `points` when chosen == correct, else 0

    bool right() const { return chosen == correct; }
    bool operator==(const AttemptAnswer&) const = default;
};

struct Attempt {
    QString id; // a random UUID without braces: the attempt's identity
    QString pupil;
    QString class_name;
    QString computer;
    QString system_user;
    QString test;
    QDateTime started; // UTC
    QDateTime finished; // UTC
    bool completed = false; // false: abandoned with the back button
    PointSum score = 0;
    PointSum max_score = 0;
    std::optional<double> share; // percent; none when max_score is 0
    std::optional<int> grade; // 2..5; none when max_score is 0
    std::vector<AttemptAnswer> answers; // in the order asked
    QString lesson; // the lesson it was taken in; empty outside lessons
    bool in_progress = false; // a lesson's pupil still answering
    // The run's length by a steady clock, when it was measured and differs from
    // finished − started (the wall clock was set during the run).
    std::optional<qint64> length_ms;

    qint64 duration_ms() const { return length_ms.value_or(started.msecsTo(finished)); }
    bool operator==(const Attempt&) const = default;
};

// A fresh random UUID text, e.g. "3f2b…-…", without braces.
QString new_attempt_id();

// This computer's host name and the name of the account the program runs under.
QString computer_name();
QString system_user_name();

// Exact decimal text of a point sum ("-12", "36893488147419103230").
QString points_text(PointSum value);

// The sum back from its decimal text; nullopt for anything but an optional
// minus sign and digits, or a value beyond 128 bits.
std::optional<PointSum> points_from_text(const QString& text);

// A point sum as a double, for statistics and spreadsheets (rounded when huge).
double points_to_double(PointSum value);

// Times are kept as ISO 8601 UTC texts with milliseconds,
// "2026-12-17T04:17:21.123Z", which sort as the times do.
QString time_text(const QDateTime& time);
QDateTime time_from_text(const QString& text);
