#include "storage/settings.h"

#include "storage/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace settings {

namespace {

    const QString RELATIVE_FILE = u"uchebnaya-sistema/settings.ini"_s;

    // Far more than any settings file needs; a bigger one is not a settings file.
    constexpr qint64 MAX_FILE_SIZE = 1 << 20;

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

    AppError damaged(const QString& path, const char* why)
    {
        return AppError("settings file " + path.toStdString() + " is damaged: " + why,
            u"Файл настроек %1 повреждён, программа не может его прочитать. "
            u"Исправьте его или удалите (вместе с ним удаляется учётная запись преподавателя)."_s.arg(path));
    }

    AppError unreadable(const QString& path, int error)
    {
        return AppError("cannot read settings file " + path.toStdString() + ": " + std::strerror(error),
            u"Не удалось прочитать файл настроек %1"_s.arg(path));
    }

    AppError unwritable(const QString& path, const std::string& why)
    {
        return AppError("cannot write settings file " + path.toStdString() + ": " + why,
            u"Не удалось сохранить настройки в файл %1"_s.arg(path));
    }

    class Fd {
    public:
        explicit Fd(int fd)
            : fd_(fd)
        {
        }
        ~Fd()
        {
            if (fd_ >= 0)
                ::close(fd_);
        }
        Fd(const Fd&) = delete;
        Fd& operator=(const Fd&) = delete;
        int get() const { return fd_; }
        int release() { return std::exchange(fd_, -1); }

    private:
        int fd_;
    };

    // The bytes of the settings file at `path`, nullopt when there is none. Only
    // a regular file is read (opened without waiting, so a FIFO cannot hold the
    // window), by the size it has.
    std::optional<QByteArray> read_bytes(const QString& path)
    {
        Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (fd.get() < 0) {
            if (errno == ENOENT)
                return std::nullopt;
            throw unreadable(path, errno);
        }
        struct stat info { };
        if (::fstat(fd.get(), &info) != 0)
            throw unreadable(path, errno);
        if (!S_ISREG(info.st_mode))
            throw damaged(path, "not a regular file");
        if (info.st_size > MAX_FILE_SIZE)
            throw damaged(path, "too big");
        QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd.get(), bytes.data() + done, static_cast<size_t>(bytes.size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw unreadable(path, errno);
            if (got == 0)
                break;
            done += got;
        }
        bytes.truncate(done);
        return bytes;
    }

    // QSettings keeps every file it has read in a cache for the whole process and
    // does not read it again while its size and time stamp stay the same; nor
    // does it report a format error a second time. So every text is handed to it
    // under a fresh name, in a folder of its own that only this user can enter.
    class Scratch {
    public:
        explicit Scratch(const QByteArray& bytes)
        {
            QFile file(path());
            if (!dir_.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
                || !file.flush())
                throw AppError("cannot write a temporary copy of the settings in " + QDir::tempPath().toStdString(),
                    u"Не удалось записать временный файл в папку %1"_s.arg(QDir::tempPath()));
        }
        QString path() const { return dir_.filePath(u"settings.ini"_s); }
        QByteArray bytes() const
        {
            QFile file(path());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }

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

    // Creates the missing folders of `dir` for this user only, as the XDG base
    // directory rules ask; folders that exist keep their mode.
    void make_private_dirs(const QString& dir)
    {
        QStringList missing;
        for (QString at = QDir::cleanPath(dir); !QFileInfo::exists(at) && at != QFileInfo(at).path();
             at = QFileInfo(at).path())
            missing.prepend(at);
        for (const QString& at : missing)
            if (::mkdir(QFile::encodeName(at).constData(), 0700) != 0 && errno != EEXIST)
                throw unwritable(at, std::strerror(errno));
    }

    void write_all(int fd, const QByteArray& bytes, const QString& path)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw unwritable(path, std::strerror(errno));
            done += put;
        }
    }

    // Replaces `path` by a file holding `bytes` with permissions `mode`: a new file
    // beside it, written and synced, then renamed over it, so that the old file
    // stays whole until the new one is complete.
    void replace_file(const QString& path, const QByteArray& bytes, mode_t mode)
    {
        QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
        Fd fd(::mkostemp(temporary.data(), O_CLOEXEC)); // created 0600
        if (fd.get() < 0)
            throw unwritable(path, std::strerror(errno));
        try {
            write_all(fd.get(), bytes, path);
            if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0 || ::close(fd.release()) != 0
                || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
                throw unwritable(path, std::strerror(errno));
        } catch (...) {
            ::unlink(temporary.constData());
            throw;
        }
        Fd dir(::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0)
            ::fsync(dir.get());
    }

} // namespace

QString user_file()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(RELATIVE_FILE);
}

std::optional<QVariant> value(const QString& key)
{
    for (const QString& file : search_files()) {
        const std::optional<QByteArray> bytes = read_bytes(file);
        if (!bytes)
            continue;
        const QVariantMap values = parse(*bytes, file);
        if (const auto found = values.constFind(key); found != values.cend())
            return *found;
    }
    return std::nullopt;
}

void update(const std::vector<Change>& changes)
{
    const QString shown = user_file();
    make_private_dirs(QFileInfo(shown).path());
    // A link (to a file kept with the user's other settings) stays a link.
    const QString path = QFileInfo(shown).isSymLink() ? QFileInfo(shown).canonicalFilePath() : shown;
    if (path.isEmpty())
        throw unwritable(shown, "a link to nowhere");

    const std::optional<QByteArray> old = read_bytes(path);
    QVariantMap expected = old ? parse(*old, shown) : QVariantMap();
    mode_t mode = 0600;
    if (old) {
        struct stat info { };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            throw unreadable(shown, errno);
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
            throw unwritable(shown, "read-only");
        // Narrowed to the owner: earlier versions left the file readable by all.
        mode = info.st_mode & 0600;
    }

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

    replace_file(path, fresh, mode);
    if (read_bytes(path) != fresh) {
        if (old)
            replace_file(path, *old, mode);
        else
            ::unlink(QFile::encodeName(path).constData());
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
