#pragma once

#include <QString>

#include <sodium.h>

#include <cstddef>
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

// Whether any part of the account is in the settings (either key).
bool account_exists();

// True only when `login` equals the stored login name exactly (case and blanks
// count) and `password` matches the stored hash. An incomplete account matches
// nothing.
bool check(const QString& login, const QString& password);

// Stores the account. Throws AppError (with a text for the user) when the
// settings cannot be written; no half account is left behind then.
void create_account(const QString& login, const QString& password, HashCost cost = INTERACTIVE);

} // namespace credentials
