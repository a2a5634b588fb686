// The journal's settings: defaults, the two drivers, and refused values.
#include "journal/journal_settings.h"
#include "storage/error.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(JournalSettings, DefaultsToSqliteBesideTheBank)
{
    Sandbox sandbox;
    EXPECT_TRUE(journal_enabled());
    const JournalConfig config = journal_config(sandbox.path());
    EXPECT_EQ(config.driver, JournalConfig::Driver::Sqlite);
    EXPECT_EQ(config.folder, sandbox.path());
}

TEST(JournalSettings, ReadsAPostgresqlServer)
{
    Sandbox sandbox;
    sandbox.write_settings("[journal]\nenabled=false\ndriver=PostgreSQL\nhost=10.0.0.5\nport=6543\n"
                           "database=uchebnaya_sistema\nuser=klass\n");
    EXPECT_FALSE(journal_enabled());
    const JournalConfig config = journal_config(sandbox.path());
    EXPECT_EQ(config.driver, JournalConfig::Driver::Postgresql);
    EXPECT_EQ(config.host, u"10.0.0.5"_s);
    EXPECT_EQ(config.port, 6543);
    EXPECT_EQ(config.database, u"uchebnaya_sistema"_s);
    EXPECT_EQ(config.user, u"klass"_s);
}

TEST(JournalSettings, RefusesValuesItCannotUse)
{
    const std::pair<QByteArray, QString> cases[] = {
        { "[journal]\ndriver=mysql\n", u"journal/driver"_s },
        { "[journal]\nport=0\n", u"journal/port"_s },
        { "[journal]\nport=65536\n", u"journal/port"_s },
        { "[journal]\nport=54x\n", u"journal/port"_s },
    };
    for (const auto& [ini, key] : cases) {
        Sandbox sandbox;
        sandbox.write_settings(ini);
        try {
            journal_config(sandbox.path());
            ADD_FAILURE() << ini.constData() << " was accepted";
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().contains(key)) << error.user_text().toStdString();
        }
    }
    Sandbox sandbox;
    sandbox.write_settings("[journal]\nenabled=maybe\n");
    EXPECT_THROW(journal_enabled(), AppError);
}
