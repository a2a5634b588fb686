#include "storage/settings.h"

#include "storage/error.h"
#include "storage/file_io.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace settings {

namespace {

    const QString RELATIVE_FILE = u"uchebnaya-sistema/settings.ini"_s;

    // Far more than any settings file needs; a bigger one is not a settings file.
    constexpr std::size_t MAX_FILE_SIZE = 1 << 20;

    QStringList system_files()
    {
        QStringList files;
        QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
        if (dirs.isEmpty())
            dirs = u"/etc/xdg"_s;
        for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
            files << QDir(dir).filePath(RELATIVE_FILE);
        return files;
    }

    QStringList search_files() { return QStringList { user_file() } + system_files(); }

    AppError damaged(const QString& path, const char* why)
    {
        return AppError("settings file " + path.toStdString() + " is damaged: " + why,
            u"Файл настроек %1 повреждён, программа не может его прочитать. "
            u"Исправьте его или удалите (вместе с ним удаляется учётная запись преподавателя)."_s.arg(path));
    }

    AppError unwritable(const QString& path, const std::string& why)
    {
        return AppError("cannot write settings file " + path.toStdString() + ": " + why,
            u"Не удалось сохранить настройки в файл %1"_s.arg(path));
    }

    const QString READ_FAILED = u"Не удалось прочитать файл настроек %1: %2"_s;
    const QString WRITE_FAILED = u"Не удалось сохранить настройки в файл %1: %2"_s;
    const QString TOO_LARGE = u"он больше 1 МБ, это не файл настроек"_s;
    const QString SCRATCH_WRITE_FAILED = u"Не удалось записать временный файл %1: %2"_s;
    const QString SCRATCH_READ_FAILED = u"Не удалось прочитать временный файл %1: %2"_s;

    std::string_view bytes_of(const QByteArray& bytes)
    {
        return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }

    // The bytes of the settings file at `path`, nullopt when there is none.
    std::optional<QByteArray> read_bytes(const QString& path)
    {
        return read_file_if_present(path, MAX_FILE_SIZE, READ_FAILED, TOO_LARGE);
    }

    // QSettings keeps every file it has read in a cache for the whole process and
    // does not read it again while its size and time stamp stay the same; nor
    // does it report a format error a second time. So every text is handed to it
    // under a fresh name, in a folder of its own that only this user can enter.
    class Scratch {
    public:
        explicit Scratch(const QByteArray& bytes)
        {
            if (!dir_.isValid())
                throw AppError("cannot make a temporary folder in " + QDir::tempPath().toStdString(),
                    u"Не удалось записать временный файл в папку %1"_s.arg(QDir::tempPath()));
            write_scratch_file(path(), bytes_of(bytes), SCRATCH_WRITE_FAILED);
        }
        QString path() const { return dir_.filePath(u"settings.ini"_s); }
        // The text as QSettings left it; a settings text no larger than one the
        // program reads back.
        QByteArray bytes() const { return read_file(path(), MAX_FILE_SIZE, SCRATCH_READ_FAILED); }

    private:
        QTemporaryDir dir_;
    };

    // Every key of the settings text `bytes` with its value. Throws AppError
    // naming `path` when the text is not one that QSettings reads whole.
    QVariantMap parse(const QByteArray& bytes, const QString& path)
    {
        if (bytes.contains('\0'))
            throw damaged(path, "NUL bytes");
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        [[maybe_unused]] const QString text = utf8.decode(bytes);
        if (utf8.hasError())
            throw damaged(path, "not UTF-8");
        const Scratch scratch(bytes);
        QSettings ini(scratch.path(), QSettings::IniFormat);
        QVariantMap values;
        for (const QString& key : ini.allKeys())
            values.insert(key, ini.value(key));
        if (ini.status() != QSettings::NoError)
            throw damaged(path, "QSettings cannot read it");
        return values;
    }

    // The value of `key` in the first of `files` that has it.
    std::optional<QVariant> first_value(const QStringList& files, const QString& key)
    {
        for (const QString& file : files) {
            const std::optional<QByteArray> bytes = read_bytes(file);
            if (!bytes)
                continue;
            const QVariantMap values = parse(*bytes, file);
            if (const auto found = values.constFind(key); found != values.cend())
                return *found;
        }
        return std::nullopt;
    }

    // Creates the missing folders of `dir` for this user only, as the XDG base
    // directory rules ask; folders that exist keep their mode.
    void make_private_dirs(const QString& dir)
    {
        QStringList missing;
        for (QString at = QDir::cleanPath(dir); !QFileInfo::exists(at) && at != QFileInfo(at).path();
             at = QFileInfo(at).path())
            missing.prepend(at);
        for (const QString& at : missing)
            if (::mkdir(native_path(at).c_str(), 0700) != 0 && errno != EEXIST)
                throw unwritable(at, std::strerror(errno));
    }

} // namespace

QString user_file()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(RELATIVE_FILE);
}

std::optional<QVariant> value(const QString& key) { return first_value(search_files(), key); }

std::optional<QVariant> system_value(const QString& key) { return first_value(system_files(), key); }

void update(const std::vector<Change>& changes)
{
    const QString shown = user_file();
    make_private_dirs(QFileInfo(shown).path());
    // A link (to a file kept with the user's other settings) stays a link.
    const QString path = QFileInfo(shown).isSymLink() ? QFileInfo(shown).canonicalFilePath() : shown;
    if (path.isEmpty())
        throw unwritable(shown, "a link to nowhere");

    const std::optional<QByteArray> old = read_bytes(shown);
    QVariantMap expected = old ? parse(*old, shown) : QVariantMap();

    const Scratch scratch(old.value_or(QByteArray()));
    {
        QSettings ini(scratch.path(), QSettings::IniFormat);
        for (const auto& [key, value] : changes) {
            if (value) {
                ini.setValue(key, *value);
                expected.insert(key, *value);
            } else {
                ini.remove(key);
                expected.remove(key);
            }
        }
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw unwritable(shown, "QSettings cannot write its text");
    }
    const QByteArray fresh = scratch.bytes();
    if (parse(fresh, shown) != expected)
        throw unwritable(shown, "its new text does not read back as written");
    if (old && fresh == *old)
        return;

    // Narrowed to the owner: earlier versions left the file readable by all.
    write_file_atomically(path, bytes_of(fresh), WRITE_FAILED, Readers::OwnerOnly);
    if (read_bytes(shown) != fresh) {
        if (old)
            write_file_atomically(path, bytes_of(*old), WRITE_FAILED, Readers::OwnerOnly);
        else
            ::unlink(native_path(path).c_str());
        throw unwritable(shown, "it does not read back as written");
    }
}

void set_value(const QString& key, const QVariant& value) { update({ { key, value } }); }

void remove(const QString& key) { update({ { key, std::nullopt } }); }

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
