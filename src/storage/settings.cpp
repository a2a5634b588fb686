#include "storage/settings.h"

#include "storage/error.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace settings {

namespace {

    const QString RELATIVE_FILE = u"uchebnaya-sistema/settings.ini"_s;

    QStringList search_files()
    {
        QStringList files { user_file() };
        QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
        if (dirs.isEmpty())
            dirs = u"/etc/xdg"_s;
        for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
            files << QDir(dir).filePath(RELATIVE_FILE);
        return files;
    }

} // namespace

QString user_file()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(RELATIVE_FILE);
}

std::optional<QVariant> value(const QString& key)
{
    for (const QString& file : search_files()) {
        if (!QFileInfo::exists(file))
            continue;
        QSettings ini(file, QSettings::IniFormat);
        if (ini.contains(key))
            return ini.value(key);
    }
    return std::nullopt;
}

void set_value(const QString& key, const QVariant& value)
{
    QDir().mkpath(QFileInfo(user_file()).path());
    QSettings ini(user_file(), QSettings::IniFormat);
    ini.setValue(key, value);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw AppError("cannot write settings file " + user_file().toStdString(),
            u"Не удалось сохранить настройки в файл %1"_s.arg(user_file()));
}

void remove(const QString& key)
{
    QSettings ini(user_file(), QSettings::IniFormat);
    ini.remove(key);
    ini.sync();
}

unsigned char db_key()
{
    const auto setting = value(u"bank/key"_s);
    if (!setting)
        return DEFAULT_DB_KEY;
    bool ok = false;
    const int key = setting->toString().trimmed().toInt(&ok, 10);
    if (!ok || key < 0 || key > 255)
        throw AppError("setting bank/key is not a whole number from 0 to 255: " + setting->toString().toStdString(),
            u"Неверная настройка bank/key («%1»): нужен ключ от 0 до 255"_s.arg(setting->toString()));
    return static_cast<unsigned char>(key);
}

} // namespace settings
