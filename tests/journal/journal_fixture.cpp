/*
 * Gives the journal tests a common footing on two databases: SetUp() prepares an empty store for
 * the current parameter, and writer() and reader() then say how to reach it. For PostgreSQL the
 * address and accounts come from UCH_PG_ environment variables and the table is emptied over a
 * separate administrator connection; for SQLite a new sandbox folder is enough. The attempts are
 * built in memory by make_answer() and make_attempt(), which derive points, share and grade so
 * that tests need not state them.
 */
#include "journal_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

std::string backend_name(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgresql";
}

bool postgres_available() { return !qEnvironmentVariableIsEmpty("UCH_PG_HOST"); }

JournalConfig postgres_config(Role role)
{
    JournalConfig config;
    config.driver = JournalConfig::Driver::Postgresql;
    config.host = qEnvironmentVariable("UCH_PG_HOST");
    config.port = qEnvironmentVariableIntValue("UCH_PG_PORT");
    config.database = qEnvironmentVariable("UCH_PG_DATABASE");
    // The role changes the account alone; host, port and database stay the same for all three.
    config.user = qEnvironmentVariable(role == Role::Admin ? "UCH_PG_ADMIN"
            : role == Role::Pupil                          ? "UCH_PG_PUPIL"
                                                           : "UCH_PG_TEACHER");
    return config;
}

void postgres_admin(const QString& sql)
{
    const QString name = u"admin"_s;
    {
        // The inner block destroys the query and the handle before removeDatabase(), which Qt
        // requires to be called with no copy of the connection left.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        const JournalConfig config = postgres_config(Role::Admin);
        db.setHostName(config.host);
        db.setPort(config.port);
        db.setDatabaseName(config.database);
        db.setUserName(config.user);
        if (!db.open())
            throw std::runtime_error("cannot connect as the admin: " + db.lastError().text().toStdString());
        QSqlQuery query(db);
        if (!query.exec(sql))
            throw std::runtime_error("admin SQL failed: " + query.lastError().text().toStdString());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void JournalTest::SetUp()
{
    if (GetParam() == Backend::Postgresql) {
        // The skip returns from SetUp() at once, so sandbox stays null and the test body does not
        // run.
        if (!postgres_available())
            GTEST_SKIP() << "no test PostgreSQL server: run ./test.sh, or source scripts/test_postgres.sh and "
                            "call start_test_postgres before ctest";
        postgres_admin(u"TRUNCATE attempts CASCADE"_s);
    }
    sandbox = std::make_unique<Sandbox>();
}

JournalConfig JournalTest::writer() const
{
    if (GetParam() == Backend::Postgresql)
        return postgres_config(Role::Pupil);
    JournalConfig config;
    config.folder = sandbox->path();
    return config;
}

JournalConfig JournalTest::reader() const
{
    return GetParam() == Backend::Postgresql ? postgres_config(Role::Teacher) : writer();
}

AttemptAnswer make_answer(std::int64_t position, const QString& question, const QStringList& options,
    std::int64_t chosen, std::int64_t correct, std::int64_t points)
{
    return { position, question, options, chosen, correct, points, chosen == correct ? points : 0 };
}

Attempt make_attempt(const QString& pupil, const QString& class_name, const QString& test,
    std::vector<AttemptAnswer> answers, int minutes)
{
    Attempt attempt;
    attempt.id = new_attempt_id();
    attempt.pupil = pupil;
    attempt.class_name = class_name;
    attempt.computer = u"pc-07"_s;
    attempt.system_user = u"ucheniki"_s;
    attempt.test = test;
    // Minutes carry over into hours: 75 gives 09:15.
    attempt.finished = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC).addSecs(60 * minutes);
    attempt.started = attempt.finished.addSecs(-150);
    attempt.completed = true;
    for (const AttemptAnswer& answer : answers) {
        attempt.score += answer.earned;
        attempt.max_score += answer.points;
    }
    // Without answers there is nothing to divide by, so share and grade stay as they were
    // default-made.
    if (attempt.max_score != 0) {
        const double share = points_to_double(attempt.score) / points_to_double(attempt.max_score) * 100;
        attempt.share = share;
        // Each bound belongs to the higher grade: 2 of 3 points is 66.7 and gives 3, exactly 75
        // gives 4.
        attempt.grade = share < 60 ? 2 : share < 75 ? 3 : share < 85 ? 4 : 5;
    }
    attempt.answers = std::move(answers);
    return attempt;
}
