#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Settings of the installation: an INI file `uchebnaya-sistema/settings.ini`
// in the user's configuration folder ($XDG_CONFIG_HOME, by default ~/.config),
// falling back to the system-wide folders of $XDG_CONFIG_DIRS (by default
// /etc/xdg), so that a school can fix them for every account.
//
// The paths are worked out afresh on every call, so that tests can point
// XDG_CONFIG_HOME at a temporary folder.
namespace settings {

inline constexpr int DEFAULT_DB_KEY = 0x5A;

// The file the program writes to: the user's own settings file.
QString user_file();

// The value of `key` from the first settings file that has it, user file first.
std::optional<QVariant> value(const QString& key);

// Stores `key` in the user's settings file. Throws AppError when it cannot be written.
void set_value(const QString& key, const QVariant& value);

// Removes `key` from the user's settings file.
void remove(const QString& key);

// The scrambling key of the bank file, `bank/key`, DEFAULT_DB_KEY when no file
// sets it. Throws AppError (with a text for the user) when the setting is not a
// whole number from 0 to 255: reading with a wrong key would hide the bank and
// the next save would replace it.
unsigned char db_key();

} // namespace settings
