/*
 * Turns stored settings and a bank's path into a checked JournalConfig. Both journal_enabled and
 * journal_config read through text_setting, which trims the value and supplies the default, and a
 * value they refuse becomes an AppError with a technical and a Russian text. Host, database and
 * user pass unchecked.
 */
#include "journal/journal_settings.h"

#include "storage/error.h"
#include "storage/file_io.h"
#include "storage/settings.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

QString text_setting(const QString& key, const QString& fallback = {})
{
    // The fallback stands in only for an absent setting: one stored as blanks comes back empty, so
    // a blank port is refused, not read as 5432.
    const auto setting = settings::value(key);
    return setting ? setting->toString().trimmed() : fallback;
}

} // namespace

bool journal_enabled()
{
    const QString text = text_setting(u"journal/enabled"_s, u"true"_s).toLower();
    if (text == u"true"_s || text == u"1"_s)
        return true;
    if (text == u"false"_s || text == u"0"_s)
        return false;
    throw AppError("setting journal/enabled is neither true nor false: " + text.toStdString(),
        u"Неверная настройка journal/enabled («%1»): нужно true или false"_s.arg(text));
}

JournalConfig journal_config(const QString& bank_folder)
{
    JournalConfig config;
    config.folder = bank_folder;
    const QString driver = text_setting(u"journal/driver"_s, u"sqlite"_s).toLower();
    if (driver == u"postgresql"_s)
        config.driver = JournalConfig::Driver::Postgresql;
    else if (driver != u"sqlite"_s)
        throw AppError("setting journal/driver is neither sqlite nor postgresql: " + driver.toStdString(),
            u"Неверная настройка journal/driver («%1»): нужно sqlite или postgresql"_s.arg(driver));
    config.host = text_setting(u"journal/host"_s);
    config.database = text_setting(u"journal/database"_s);
    config.user = text_setting(u"journal/user"_s);
    const QString port = text_setting(u"journal/port"_s, u"5432"_s);
    bool ok = false;
    config.port = port.toInt(&ok, 10);
    // "54x2" fails to parse and "70000" parses but is out of range; both throw, even when the
    // driver is sqlite and the port has no use.
    if (!ok || config.port < 1 || config.port > 65535)
        throw AppError("setting journal/port is not 1..65535: " + port.toStdString(),
            u"Неверная настройка journal/port («%1»): нужен номер порта от 1 до 65535"_s.arg(port));
    return config;
}

QString bank_folder_of(const std::string& bank_path) { return QFileInfo(path_from_native(bank_path)).absolutePath(); }

JournalConfig journal_config_for_bank(const std::string& bank_path)
{
    JournalConfig config = journal_config(bank_folder_of(bank_path));
    // Set only here: journal_config alone leaves the bank empty.
    config.bank = path_from_native(bank_path);
    return config;
}
