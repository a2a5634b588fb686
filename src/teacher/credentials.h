#pragma once

#include <QString>

#include <sodium.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The one teacher account. The settings of the installation hold the login name
// (`teacher/login`) and an Argon2id hash of the password
// (`teacher/password_hash`, libsodium's crypto_pwhash_str format); the password
// itself is never stored. Removing both keys resets the account: the next login
// then offers to create it.
namespace credentials {

inline const QString LOGIN_KEY = QStringLiteral("teacher/login");
inline const QString HASH_KEY = QStringLiteral("teacher/password_hash");

// How much work one hash costs. The program always uses INTERACTIVE.
struct HashCost {
    unsigned long long ops;
    std::size_t memory;
};
inline constexpr HashCost INTERACTIVE { crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE };

// The crypto_pwhash_str text of the UTF-8 password. Throws AppError when
// libsodium cannot start or runs out of memory.
std::string hash_password(const QString& password, HashCost cost = INTERACTIVE);

// Whether `password` matches a crypto_pwhash_str text; false for a damaged text.
bool verify_password(const std::string& hash, const QString& password);

// Whether any part of the account is in the settings (either key). Throws
// AppError when a settings file is damaged: that is not "no account".
bool account_exists();

// True only when `login` equals the stored login name exactly (case and blanks
// count) and `password` matches the stored hash. An incomplete account matches
// nothing. Throws AppError when a settings file is damaged.
bool check(const QString& login, const QString& password);

// The stored login name and hash, as check() reads them, for a check made in
// another thread with matches(). Throws AppError when a settings file is damaged.
struct Stored {
    std::optional<QString> login;
    std::optional<QString> hash;
};
Stored stored();

using Verifier = std::function<bool(const std::string& hash, const QString& password)>;

// The answer of check() for the stored texts. `verify` runs exactly once whatever
// the login name (on the stored hash, or on a stand-in of the same cost when
// there is none), so that the time of the answer does not tell whether a name
// exists.
bool matches(const std::optional<QString>& stored_login, const std::optional<QString>& stored_hash,
    const QString& login, const QString& password, const Verifier& verify = verify_password);

// Stores the account, both keys in one replacement of the user's settings file,
// read back before it counts. Throws AppError (with a text for the user) when an
// account already exists or the settings are damaged or cannot be written; the
// file is then left as it was.
void create_account(const QString& login, const QString& password, HashCost cost = INTERACTIVE);

} // namespace credentials
