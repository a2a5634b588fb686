/*
 * Points the process's XDG config and data variables at a temporary folder and puts the old values
 * back on destruction. The settings writers put the same relative file under the two folders that
 * the config variables name. The environment belongs to the whole process, so sandboxes that
 * overlap must end in the reverse order of their creation.
 */
#include "support/sandbox.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

Sandbox::Sandbox()
    : old_config_home_(qgetenv("XDG_CONFIG_HOME"))
    , old_config_dirs_(qgetenv("XDG_CONFIG_DIRS"))
    , old_data_home_(qgetenv("XDG_DATA_HOME"))
{
    // Thrown before any variable changes: the destructor does not run after a throwing
    // constructor, so nothing would restore them.
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    QDir(dir_.path()).mkpath(u"config"_s);
    QDir(dir_.path()).mkpath(u"etc"_s);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(u"config"_s)));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir_.filePath(u"etc"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(u"data"_s)));
}

Sandbox::~Sandbox()
{
    // Null means that the variable was not set, so it is removed rather than left behind empty.
    if (old_config_home_.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old_config_home_);
    if (old_config_dirs_.isNull())
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", old_config_dirs_);
    if (old_data_home_.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", old_data_home_);
}

BankFile Sandbox::bank() const { return bank_file_from_settings(dir_.path()); }

namespace {

void write_settings_in(const QString& folder, const QByteArray& ini_text)
{
    QDir(folder).mkpath(u"uchebnaya-sistema"_s);
    QFile file(QDir(folder).filePath(u"uchebnaya-sistema/settings.ini"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(ini_text) != ini_text.size())
        throw std::runtime_error("cannot write the test settings");
}

} // namespace

void Sandbox::write_settings(const QByteArray& ini_text) const
{
    write_settings_in(dir_.filePath(u"config"_s), ini_text);
}

void Sandbox::write_system_settings(const QByteArray& ini_text) const
{
    write_settings_in(dir_.filePath(u"etc"_s), ini_text);
}
