#pragma once

#include "journal/attempt.h"
#include "journal/journal_db.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <memory>

// The two databases the journal tests run against.
enum class Backend { Sqlite, Postgresql };

std::string backend_name(const ::testing::TestParamInfo<Backend>& info);

// The test PostgreSQL server exported by scripts/test_postgres.sh, if any.
bool postgres_available();

// A role of the test server: the superuser, a pupil (insert only) or a teacher.
enum class Role { Admin, Pupil, Teacher };
JournalConfig postgres_config(Role role);

// A fresh sandbox and an empty journal on the chosen backend: SQLite in the
// sandbox, or the test server's tables emptied. Skips when the server is absent.
class JournalTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;

    // Where pupils' computers write, and where the teacher reads.
    JournalConfig writer() const;
    JournalConfig reader() const;

    QString spool() const { return sandbox->file(QStringLiteral("spool")); }

    std::unique_ptr<Sandbox> sandbox;
};

// A completed attempt of `test` by `pupil` with `answers`, its points summed
// and share and grade worked out, finished `minutes` after 2026-12-01 08:00 UTC.
Attempt make_attempt(const QString& pupil, const QString& class_name, const QString& test,
    std::vector<AttemptAnswer> answers, int minutes = 0);

// An answer: position, text, options, chosen, correct, points (earned follows).
AttemptAnswer make_answer(std::int64_t position, const QString& question, const QStringList& options,
    std::int64_t chosen, std::int64_t correct, std::int64_t points);

// Runs `sql` as the test server's superuser (cleaning tables and the like).
void postgres_admin(const QString& sql);
