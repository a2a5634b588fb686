#include "teacher/credentials.h"
#include "teacher/login_throttle.h"

#include "fixtures.h"
#include "storage/error.h"
#include "storage/settings.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class Account : public testing::Test {
protected:
    Sandbox sandbox;

    QByteArray settings_bytes() const
    {
        QFile file(settings::user_file());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(Account, StoresTheLoginAndOnlyAHashOfThePassword)
{
    EXPECT_FALSE(credentials::account_exists());
    EXPECT_FALSE(credentials::check(u""_s, u""_s));

    credentials::create_account(u"Учитель"_s, u"секрет 1"_s, CHEAP);
    EXPECT_TRUE(credentials::account_exists());
    EXPECT_EQ(settings::value(credentials::LOGIN_KEY)->toString(), u"Учитель"_s);
    const QString hash = settings::value(credentials::HASH_KEY)->toString();
    EXPECT_TRUE(hash.startsWith(u"$argon2id$"_s)) << hash.toStdString();

    const QByteArray stored = settings_bytes();
    EXPECT_FALSE(stored.contains(QString(u"секрет 1"_s).toUtf8()));
    EXPECT_FALSE(stored.contains(QString(u"секрет"_s).toUtf8()));
}

TEST_F(Account, ChecksBothTextsExactly)
{
    credentials::create_account(u"Учитель"_s, u"секрет 1"_s, CHEAP);
    EXPECT_TRUE(credentials::check(u"Учитель"_s, u"секрет 1"_s));
    const std::pair<QString, QString> misses[] = {
        { u"учитель"_s, u"секрет 1"_s },
        { u" Учитель"_s, u"секрет 1"_s },
        { u"Учитель "_s, u"секрет 1"_s },
        { u"Учитель"_s, u"Секрет 1"_s },
        { u"Учитель"_s, u"секрет 1 "_s },
        { u"Учитель"_s, u" секрет 1"_s },
        { u"Учитель"_s, u"секрет1"_s },
        { u"Учитель"_s, u""_s },
        { u""_s, u""_s },
        { u"секрет 1"_s, u"Учитель"_s },
    };
    for (const auto& [login, password] : misses)
        EXPECT_FALSE(credentials::check(login, password)) << login.toStdString() << " / " << password.toStdString();
}

// The installation's own settings may be fixed by hand, in the system-wide file,
// where an unquoted hash (it holds commas) reads back as a list.
TEST_F(Account, AcceptsAnAccountWrittenByHandSystemWide)
{
    const std::string hash = credentials::hash_password(u"пароль"_s, CHEAP);
    sandbox.write_settings({}); // the user's own file exists but holds no account
    QDir().mkpath(sandbox.file(u"etc/uchebnaya-sistema"_s));
    write_file(sandbox.file(u"etc/uchebnaya-sistema/settings.ini"_s),
        "[teacher]\nlogin=teacher\npassword_hash=" + QByteArray::fromStdString(hash) + "\n");
    EXPECT_TRUE(credentials::account_exists());
    EXPECT_TRUE(credentials::check(u"teacher"_s, u"пароль"_s));
    EXPECT_FALSE(credentials::check(u"teacher"_s, u"Пароль"_s));
}

// Half an account (one key removed by hand, a damaged hash) lets nobody in and is
// not offered for creation again: the README says to remove both keys.
TEST_F(Account, IncompleteOrDamagedAccountMatchesNothing)
{
    settings::set_value(credentials::LOGIN_KEY, u"teacher"_s);
    EXPECT_TRUE(credentials::account_exists());
    EXPECT_FALSE(credentials::check(u"teacher"_s, u""_s));

    settings::set_value(credentials::HASH_KEY, u"$argon2id$v=19$garbage"_s);
    EXPECT_FALSE(credentials::check(u"teacher"_s, u"garbage"_s));

    settings::remove(credentials::LOGIN_KEY);
    settings::remove(credentials::HASH_KEY);
    EXPECT_FALSE(credentials::account_exists());
}

// A file that cannot be read is reported, never taken for "no account" (which
// would offer to create one over it); creation refuses it too.
TEST_F(Account, DamagedSettingsFileIsReportedNotTakenForNoAccount)
{
    const QByteArray damaged(4096, '\0');
    sandbox.write_settings(damaged);
    for (int round = 0; round < 2; ++round) {
        try {
            credentials::account_exists();
            ADD_FAILURE() << "a damaged file read as no account";
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().contains(settings::user_file())) << error.user_text().toStdString();
        }
    }
    EXPECT_THROW(credentials::check(u"teacher"_s, u"secret"_s), AppError);
    EXPECT_THROW(credentials::create_account(u"teacher"_s, u"secret"_s, CHEAP), AppError);
    EXPECT_EQ(settings_bytes(), damaged);
}

// The account is stored whole or not at all: a failed write leaves the file
// exactly as it was, with no half account that would lock the teacher out.
TEST_F(Account, FailedCreationLeavesTheFileAsItWas)
{
    const QByteArray before = "[bank]\nkey=12\n";
    sandbox.write_settings(before);
    {
        BankWritesFail full_disk;
        EXPECT_THROW(credentials::create_account(u"Учитель"_s, u"секрет"_s, CHEAP), AppError);
    }
    EXPECT_EQ(settings_bytes(), before);
    EXPECT_FALSE(credentials::account_exists());
    EXPECT_EQ(QDir(QFileInfo(settings::user_file()).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { u"settings.ini"_s });

    credentials::create_account(u"Учитель"_s, u"секрет"_s, CHEAP);
    EXPECT_TRUE(credentials::check(u"Учитель"_s, u"секрет"_s));
    EXPECT_EQ(settings::db_key(), 12);
}

// A wrong name costs one hash check, like a wrong password, so the time of the
// answer does not tell whether a name exists.
TEST_F(Account, EveryAnswerCostsOneHashCheck)
{
    struct Case {
        const char* what;
        std::optional<QString> stored_login;
        std::optional<QString> stored_hash;
        QString login;
        bool enters;
    };
    const Case cases[] = {
        { "right name", u"teacher"_s, u"$stored"_s, u"teacher"_s, true },
        { "wrong name", u"teacher"_s, u"$stored"_s, u"nobody"_s, false },
        { "no hash", u"teacher"_s, std::nullopt, u"teacher"_s, false },
        { "no login", std::nullopt, u"$stored"_s, u"teacher"_s, false },
        { "no account", std::nullopt, std::nullopt, u""_s, false },
    };
    for (const Case& c : cases) {
        std::vector<std::string> checked;
        const auto verify = [&checked](const std::string& hash, const QString&) {
            checked.push_back(hash);
            return true;
        };
        EXPECT_EQ(credentials::matches(c.stored_login, c.stored_hash, c.login, u"pw"_s, verify), c.enters) << c.what;
        ASSERT_EQ(checked.size(), 1u) << c.what;
        EXPECT_TRUE(checked[0].starts_with('$')) << c.what;
        if (c.stored_hash) {
            EXPECT_EQ(checked[0], c.stored_hash->toStdString()) << c.what;
        }
    }
}

// The pause before the next attempt, after each failure in a row, on a clock the
// test moves by hand.
TEST(LoginThrottle, PausesGrowAfterThreeFailuresInARow)
{
    auto now = LoginThrottle::Clock::time_point {} + std::chrono::hours(1);
    LoginThrottle throttle([&now] { return now; });
    const int pauses[] = { 0, 0, 1, 2, 4, 8, 16, 30, 30, 30 };
    for (const int pause : pauses) {
        EXPECT_EQ(throttle.failed(), pause) << "failure " << throttle.failures();
        EXPECT_EQ(throttle.seconds_left(), pause);
        if (pause > 1) {
            now += std::chrono::milliseconds(1500);
            EXPECT_EQ(throttle.seconds_left(), pause - 1); // whole seconds, rounded up
        }
        now += std::chrono::seconds(pause);
        EXPECT_EQ(throttle.seconds_left(), 0);
    }
    throttle.succeeded();
    EXPECT_EQ(throttle.failures(), 0);
    EXPECT_EQ(throttle.failed(), 0);
    EXPECT_EQ(throttle.seconds_left(), 0);
}

} // namespace
