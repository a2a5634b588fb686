#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

// Settings of the installation: an INI file `uchebnaya-sistema/settings.ini`
// in the user's configuration folder ($XDG_CONFIG_HOME, by default ~/.config),
// falling back to the system-wide folders of $XDG_CONFIG_DIRS (by default
// /etc/xdg), so that a school can fix them for every account.
//
// The paths are worked out afresh on every call, so that tests can point
// XDG_CONFIG_HOME at a temporary folder.
//
// The user's file holds the teacher's password hash, so the program keeps it
// readable by its owner only (0600, its folder 0700 when the program creates
// it). A file that cannot be read as settings is reported with its path by every
// function here: as damaged (NUL bytes, not UTF-8, a broken line), or with the
// reason it cannot be read at all (not a regular file, larger than any settings
// file, no access). Reading it as empty would make an account or a key vanish.
namespace settings {

inline constexpr int DEFAULT_DB_KEY = 0x5A;

// The file the program writes to: the user's own settings file.
QString user_file();

// The value of `key` from the first settings file that has it, user file first.
// Throws AppError when a settings file exists but cannot be read.
std::optional<QVariant> value(const QString& key);

// The value of `key` from the first system-wide settings file ($XDG_CONFIG_DIRS)
// that has it; the user's file is never read, so that what a school fixes for
// every account cannot be undone in one. Throws AppError when a system-wide
// settings file exists but cannot be read.
std::optional<QVariant> system_value(const QString& key);

// One change of the user's file: a key and its new value, or nullopt to remove it.
using Change = std::pair<QString, std::optional<QVariant>>;

// Makes all `changes` in the user's settings file at once: the file is replaced
// by a new one only after its new text has been read back with exactly the
// values asked for and every other key unchanged. Throws AppError when the file
// is damaged or cannot be written; it is then left as it was, byte for byte.
void update(const std::vector<Change>& changes);

// update() with one change.
void set_value(const QString& key, const QVariant& value);
void remove(const QString& key);

// The scrambling key of the bank file, `bank/key`, DEFAULT_DB_KEY when no file
// sets it. Throws AppError (with a text for the user) when the setting is not a
// whole number from 0 to 255, or a settings file is damaged: reading with a
// wrong key would hide the bank and the next save would replace it.
unsigned char db_key();

} // namespace settings
