#include "storage/settings.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(Settings, DefaultKeyWithoutAnySettingsFile)
{
    Sandbox sandbox;
    EXPECT_EQ(settings::db_key(), settings::DEFAULT_DB_KEY);
}

TEST(Settings, SystemFileIsTheFallbackAndTheUserFileWins)
{
    Sandbox sandbox;
    QDir(sandbox.path()).mkpath(u"etc/uchebnaya-sistema"_s);
    QFile system(sandbox.file(u"etc/uchebnaya-sistema/settings.ini"_s));
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.write("[bank]\nkey=11\n[teacher]\nlogin=school\n");
    system.close();
    EXPECT_EQ(settings::db_key(), 11);

    sandbox.write_settings("[bank]\nkey=12\n");
    EXPECT_EQ(settings::db_key(), 12);
    EXPECT_EQ(settings::value(u"teacher/login"_s).value_or(QVariant()).toString(), u"school"_s);
}

TEST(Settings, ValuesAreWrittenToTheUserFile)
{
    Sandbox sandbox;
    settings::set_value(u"teacher/login"_s, u"учитель"_s);
    EXPECT_TRUE(QFile::exists(settings::user_file()));
    EXPECT_TRUE(settings::user_file().startsWith(sandbox.path()));
    EXPECT_EQ(settings::value(u"teacher/login"_s)->toString(), u"учитель"_s);
    settings::remove(u"teacher/login"_s);
    EXPECT_FALSE(settings::value(u"teacher/login"_s));
}

} // namespace
