#include "teacher/credentials.h"

#include "fixtures.h"
#include "storage/settings.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>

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

} // namespace
