#include "storage/error.h"
#include "storage/settings.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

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

// What the school fixes cannot be undone in a pupil's own file, and a damaged
// user file does not stand in the way of reading it; a damaged system file is reported.
TEST(Settings, SystemValueReadsTheSystemFilesOnly)
{
    Sandbox sandbox;
    sandbox.write_settings("[student]\nsource=bank\nextra=1\n");
    EXPECT_FALSE(settings::system_value(u"student/source"_s));
    sandbox.write_system_settings("[student]\nsource=lesson\n");
    EXPECT_EQ(settings::system_value(u"student/source"_s).value_or(QVariant()).toString(), u"lesson"_s);
    EXPECT_FALSE(settings::system_value(u"student/extra"_s));

    sandbox.write_settings(QByteArray("[student]\nsource=a\0b\n", 22));
    EXPECT_EQ(settings::system_value(u"student/source"_s).value_or(QVariant()).toString(), u"lesson"_s);
    sandbox.write_system_settings(QByteArray("[student]\nsource=a\0b\n", 22));
    EXPECT_THROW(settings::system_value(u"student/source"_s), AppError);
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

namespace {

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QFileDevice::Permissions mode_of(const QString& path) { return QFileInfo(path).permissions(); }

constexpr QFileDevice::Permissions OWNER_ONLY
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr QFileDevice::Permissions OWNER_ONLY_DIR = OWNER_ONLY | QFileDevice::ExeOwner | QFileDevice::ExeUser;

// The file holds the teacher's password hash: nobody else may read it, whatever
// the umask, and a file left readable by an earlier version is narrowed.
TEST(Settings, UserFileAndItsNewFolderAreTheOwnersOnly)
{
    Sandbox sandbox;
    const mode_t old_umask = ::umask(0);
    settings::set_value(u"teacher/login"_s, u"учитель"_s);
    ::umask(old_umask);
    EXPECT_EQ(mode_of(settings::user_file()), OWNER_ONLY);
    EXPECT_EQ(mode_of(QFileInfo(settings::user_file()).path()), OWNER_ONLY_DIR);

    QFile::setPermissions(settings::user_file(), OWNER_ONLY | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    settings::set_value(u"teacher/login"_s, u"другой"_s);
    EXPECT_EQ(mode_of(settings::user_file()), OWNER_ONLY);
    EXPECT_EQ(settings::value(u"teacher/login"_s)->toString(), u"другой"_s);
}

// A folder that already exists is the user's to arrange: it keeps its mode.
TEST(Settings, ExistingFolderKeepsItsMode)
{
    Sandbox sandbox;
    QDir().mkpath(QFileInfo(settings::user_file()).path());
    const auto folder_mode = mode_of(QFileInfo(settings::user_file()).path());
    settings::set_value(u"bank/key"_s, 7);
    EXPECT_EQ(mode_of(QFileInfo(settings::user_file()).path()), folder_mode);
    EXPECT_EQ(mode_of(settings::user_file()), OWNER_ONLY);
}

class DamagedSettings : public testing::TestWithParam<QByteArray> { };

// Every way to read a damaged file reports it with its path, every time (not
// only on the first reading), and no write touches it.
TEST_P(DamagedSettings, IsReportedWithItsPathAndNeverRewritten)
{
    Sandbox sandbox;
    sandbox.write_settings(GetParam());
    for (int round = 0; round < 2; ++round) {
        try {
            settings::value(u"teacher/login"_s);
            ADD_FAILURE() << "a damaged file read as a settings file";
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().contains(settings::user_file())) << error.user_text().toStdString();
            EXPECT_TRUE(error.user_text().contains(u"повреждён"_s)) << error.user_text().toStdString();
        }
    }
    EXPECT_THROW(settings::db_key(), AppError);
    EXPECT_THROW(settings::set_value(u"teacher/login"_s, u"x"_s), AppError);
    EXPECT_EQ(file_bytes(settings::user_file()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Settings, DamagedSettings,
    testing::Values(QByteArray(4096, '\0'), QByteArray("[teacher]\nlogin=a\0b\n", 20),
        QByteArray("[teacher\nlogin=teacher\n"), QByteArray("[teacher]\nlogin=\xD3\xF7\xE8\xF2\xE5\xEB\xFC\n")));

// Something that is not a file where the settings belong is refused at once, without waiting on it.
TEST(Settings, OnlyARegularFileIsRead)
{
    Sandbox sandbox;
    QDir().mkpath(QFileInfo(settings::user_file()).path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(settings::user_file()).constData(), 0600), 0);
    EXPECT_THROW(settings::value(u"teacher/login"_s), AppError);
    QFile::remove(settings::user_file());
    ASSERT_TRUE(QDir().mkdir(settings::user_file()));
    EXPECT_THROW(settings::value(u"teacher/login"_s), AppError);
}

// A file far larger than any settings file is refused with its path, never
// read into memory as settings, and left as it is.
TEST(Settings, OversizedFileIsRefusedAndKept)
{
    Sandbox sandbox;
    QByteArray huge = "[teacher]\nlogin=";
    huge.append(QByteArray(2 << 20, 'a'));
    sandbox.write_settings(huge);
    try {
        settings::value(u"teacher/login"_s);
        ADD_FAILURE() << "an oversized file read as a settings file";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.user_text().contains(settings::user_file())) << error.user_text().toStdString();
    }
    EXPECT_THROW(settings::set_value(u"teacher/login"_s, u"x"_s), AppError);
    EXPECT_EQ(file_bytes(settings::user_file()), huge);
}

// A user's settings file that is a link to a file kept elsewhere stays a link:
// the file it points at is replaced. A link to nowhere is refused, and nothing is
// made at its end.
TEST(Settings, LinkedUserFileStaysALink)
{
    Sandbox sandbox;
    QDir().mkpath(QFileInfo(settings::user_file()).path());
    const QString kept = sandbox.file(u"kept.ini"_s);
    QFile target(kept);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("[bank]\nkey=9\n");
    target.close();
    ASSERT_TRUE(QFile::link(kept, settings::user_file()));

    settings::set_value(u"teacher/login"_s, u"учитель"_s);
    EXPECT_TRUE(QFileInfo(settings::user_file()).isSymLink());
    EXPECT_EQ(settings::value(u"teacher/login"_s)->toString(), u"учитель"_s);
    EXPECT_EQ(settings::db_key(), 9);
    EXPECT_TRUE(file_bytes(kept).contains("login"));

    QFile::remove(kept);
    EXPECT_THROW(settings::set_value(u"teacher/login"_s, u"другой"_s), AppError);
    EXPECT_FALSE(QFileInfo::exists(kept));
}

} // namespace
