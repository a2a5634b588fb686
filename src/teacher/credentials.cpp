#include "teacher/credentials.h"

#include "storage/error.h"
#include "storage/settings.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace credentials {

namespace {

    void start_sodium()
    {
        static const int started = sodium_init();
        if (started < 0)
            throw AppError("libsodium cannot start", u"Не удалось запустить библиотеку шифрования"_s);
    }

    // A setting as text. QSettings reads an unquoted value holding commas (as a hash
    // copied by hand into a system-wide file would be) as a list: join it back.
    std::optional<QString> setting_text(const QString& key)
    {
        const auto value = settings::value(key);
        if (!value)
            return std::nullopt;
        if (value->typeId() == QMetaType::QStringList)
            return value->toStringList().join(u',');
        return value->toString();
    }

    // The hash of a password nobody knows, at the INTERACTIVE cost: checked in
    // place of a missing stored hash so that the answer takes as long.
    const std::string STAND_IN_HASH
        = "$argon2id$v=19$m=65536,t=2,p=1$KbF8gaH2Dcl23VkirDqLYw$lm4r8uURxGOXSxTtzHtXkB9BgBEtinSuB0H6SDmVd6s";

    // Whether checking `hash` stays within the SENSITIVE cost. The cost is written
    // in the hash itself, and a settings file edited by hand could otherwise ask
    // for more memory than the computer has.
    bool affordable(const std::string& hash)
    {
        static const QRegularExpression COST(u"^\\$argon2id?\\$v=\\d+\\$m=(\\d{1,10}),t=(\\d{1,10}),p=\\d{1,3}\\$"_s);
        const QRegularExpressionMatch match = COST.match(QString::fromStdString(hash));
        return match.hasMatch() && match.captured(1).toULongLong() * 1024 <= crypto_pwhash_MEMLIMIT_SENSITIVE
            && match.captured(2).toULongLong() <= crypto_pwhash_OPSLIMIT_SENSITIVE;
    }

} // namespace

std::string hash_password(const QString& password, HashCost cost)
{
    start_sodium();
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, bytes.constData(), static_cast<unsigned long long>(bytes.size()), cost.ops, cost.memory)
        != 0)
        throw AppError("crypto_pwhash_str failed (out of memory?)", u"Не хватило памяти, чтобы сохранить пароль"_s);
    return std::string(hash);
}

bool verify_password(const std::string& hash, const QString& password)
{
    start_sodium();
    if (hash.size() >= crypto_pwhash_STRBYTES || !affordable(hash))
        return false;
    char text[crypto_pwhash_STRBYTES] = {};
    hash.copy(text, hash.size());
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(text, bytes.constData(), static_cast<unsigned long long>(bytes.size())) == 0;
}

bool account_exists() { return settings::value(LOGIN_KEY).has_value() || settings::value(HASH_KEY).has_value(); }

Stored stored() { return { setting_text(LOGIN_KEY), setting_text(HASH_KEY) }; }

bool check(const QString& login, const QString& password)
{
    const Stored account = stored();
    return matches(account.login, account.hash, login, password);
}

bool matches(const std::optional<QString>& stored_login, const std::optional<QString>& stored_hash,
    const QString& login, const QString& password, const Verifier& verify)
{
    const bool password_matches = verify(stored_hash ? stored_hash->toStdString() : STAND_IN_HASH, password);
    return stored_login && stored_hash && login == *stored_login && password_matches;
}

void create_account(const QString& login, const QString& password, HashCost cost)
{
    if (account_exists())
        throw AppError("the teacher account exists already", u"Учётная запись преподавателя уже создана"_s);
    const std::string hash = hash_password(password, cost);
    settings::update({ { LOGIN_KEY, login }, { HASH_KEY, QString::fromStdString(hash) } });
}

} // namespace credentials
