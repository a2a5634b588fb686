// A computer room's journal server that stops answering, and attempts the
// server refuses: every wait for the server ends within its limit, and a
// refused attempt holds back no other and says why.
#include "journal_fixture.h"
#include "silent_relay.h"

#include "journal/spool.h"
#include "storage/error.h"
#include "support/child_process.h"

#include <QDir>

#include <chrono>
#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr JournalLimits SHORT { std::chrono::milliseconds(1000), std::chrono::milliseconds(1500) };

JournalConfig through(const SilentRelay& relay, Role role)
{
    JournalConfig config = postgres_config(role);
    config.port = relay.port();
    return config;
}

} // namespace

// Run in a child that an alarm stops: a wait without end fails the test as
// "100 + 14" instead of holding it.
TEST(JournalNetwork, AServerThatGoesSilentIsGivenUpWithinTheLimit)
{
    if (!postgres_available())
        GTEST_SKIP() << "no test PostgreSQL server: run ./test.sh";
    struct Case {
        const char* name;
        bool silent_from_start;
    };
    const Case cases[] = {
        { "a server that accepts the connection and never answers", true },
        { "a connection that goes silent between two statements", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const int code = in_child(25, [&] {
            passwords_for_any_port(sandbox.path().toStdString());
            SilentRelay relay(c.silent_from_start ? 0 : qEnvironmentVariableIntValue("UCH_PG_PORT"));
            auto start = Clock::now();
            try {
                std::optional<JournalDb> db;
                try {
                    db.emplace(through(relay, Role::Teacher), SHORT);
                    db->count({});
                } catch (const AppError& error) {
                    if (!c.silent_from_start) {
                        std::fprintf(stderr, "%s\n", error.what());
                        return 4;
                    }
                    throw;
                }
                if (c.silent_from_start)
                    return 1;
                relay.go_silent();
                start = Clock::now();
                db->count({});
                return 2;
            } catch (const AppError&) {
            }
            // Connecting gives up after 5 s; a statement after its 1.5 s and a margin.
            const auto limit = c.silent_from_start ? std::chrono::seconds(7) : std::chrono::seconds(4);
            return Clock::now() - start < limit ? 0 : 3;
        });
        EXPECT_EQ(code, 0) << "1, 2: no error; 3: later than the limit; 4: no answer before the silence; "
                              "100 + 14: it never ended";
    }
}

// A refused attempt stays in the spool with the reason for the teacher, and the
// others are delivered all the same.
TEST(JournalNetwork, AnAttemptTheServerRefusesIsKeptWithItsReason)
{
    if (!postgres_available())
        GTEST_SKIP() << "no test PostgreSQL server: run ./test.sh";
    struct Case {
        const char* name;
        Role role;
        QString before; // run as the administrator first
        QString after; // and after
        QString pupil; // of the refused attempt
        int delivered;
        int refused;
        QString reason;
    };
    const Case cases[] = {
        { "a NUL character in the pupil's name", Role::Pupil, {}, {}, u"Иванов\u0000Иван"_s, 1, 1, u"символ"_s },
        // A server set up by an older script, before teachers could try a test.
        { "a teacher's role that may not insert", Role::Teacher,
            u"REVOKE INSERT ON attempts, answers FROM uch_teachers"_s,
            u"GRANT INSERT ON attempts, answers TO uch_teachers"_s, u"Учитель"_s, 0, 2, u"нет права"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        postgres_admin(u"TRUNCATE attempts CASCADE"_s);
        if (!c.before.isEmpty())
            postgres_admin(c.before);
        Sandbox sandbox;
        const QString spool = sandbox.file(u"spool"_s);
        Attempt refused = make_attempt(c.pupil, u"7Б"_s, u"Дроби"_s, {});
        refused.id = u"00000000-0000-4000-8000-000000000001"_s; // tried first
        spool_attempt(refused, spool);
        spool_attempt(make_attempt(u"Петрова Анна"_s, u"7Б"_s, u"Дроби"_s, {}), spool);

        Delivery delivery;
        {
            JournalDb db(postgres_config(c.role));
            delivery = deliver_spool(db, spool);
        }
        if (!c.after.isEmpty())
            postgres_admin(c.after);
        EXPECT_EQ(delivery.delivered, c.delivered);
        EXPECT_EQ(delivery.refused, c.refused);
        EXPECT_EQ(delivery.waiting, c.refused);
        const SpoolState state = spool_state(spool);
        EXPECT_EQ(state.waiting, c.refused);
        EXPECT_EQ(state.refused, c.refused);
        EXPECT_TRUE(state.reason.contains(c.reason)) << state.reason.toStdString();
        EXPECT_EQ(JournalDb(postgres_config(Role::Admin)).count({}), c.delivered);
    }
}
