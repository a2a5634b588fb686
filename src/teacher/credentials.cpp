#include "teacher/credentials.h"

#include "storage/error.h"
#include "storage/settings.h"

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
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    char text[crypto_pwhash_STRBYTES] = {};
    hash.copy(text, hash.size());
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(text, bytes.constData(), static_cast<unsigned long long>(bytes.size())) == 0;
}

bool account_exists() { return settings::value(LOGIN_KEY).has_value() || settings::value(HASH_KEY).has_value(); }

bool check(const QString& login, const QString& password)
{
    const auto stored_login = setting_text(LOGIN_KEY);
    const auto stored_hash = setting_text(HASH_KEY);
    if (!stored_login || !stored_hash || login != *stored_login)
        return false;
    return verify_password(stored_hash->toStdString(), password);
}

void create_account(const QString& login, const QString& password, HashCost cost)
{
    const std::string hash = hash_password(password, cost);
    // The login name goes last and the hash is taken back if it cannot be
    // written, so that a failure never leaves an account nobody can enter.
    settings::set_value(HASH_KEY, QString::fromStdString(hash));
    try {
        settings::set_value(LOGIN_KEY, login);
    } catch (...) {
        settings::remove(HASH_KEY);
        throw;
    }
}

} // namespace credentials
