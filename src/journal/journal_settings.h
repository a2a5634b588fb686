#pragma once

#include <QString>

#include <string>

// Where the journal is kept, from the settings (storage/settings.h):
//   journal/enabled   true (default) or false: with false nothing is recorded
//   journal/driver    sqlite (default: results.sqlite beside the bank) or postgresql
//   journal/host, journal/port (5432), journal/database, journal/user
// The PostgreSQL password is never a setting: libpq takes it from its own
// places (~/.pgpass, a service file, PGPASSWORD).

struct JournalConfig {
    enum class Driver { Sqlite, Postgresql };

    Driver driver = Driver::Sqlite;
    QString folder; // SQLite: the folder of results.sqlite
    QString bank; // SQLite: the bank file; nobody who may not read it reads the journal
    QString host;
    int port = 5432;
    QString database;
    QString user;
};

inline constexpr const char* RESULTS_FILE = "results.sqlite";

// Whether runs are recorded. Throws AppError when the setting is neither true nor false.
bool journal_enabled();

// The journal's place from the settings; `bank_folder` is where results.sqlite
// lives for SQLite. Throws AppError (with a Russian text) on a driver other
// than sqlite or postgresql, or a port that is not 1..65535.
JournalConfig journal_config(const QString& bank_folder);

// The journal's place for the bank at `bank_path` (the path as BankFile holds
// it): results.sqlite lives in the bank's folder. Throws as journal_config.
JournalConfig journal_config_for_bank(const std::string& bank_path);

// The folder of the bank at `bank_path`, where results.sqlite lives.
QString bank_folder_of(const std::string& bank_path);
