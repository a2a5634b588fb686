#include "storage/bank.h"

#include "storage/bank_json.h"
#include "storage/error.h"
#include "storage/settings.h"

#include <QDateTime>
#include <QString>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString reason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return u"нет доступа к файлу"_s;
    case EROFS:
        return u"диск защищён от записи"_s;
    case EISDIR:
        return u"на этом месте папка, а не файл"_s;
    case ENOSPC:
    case EDQUOT:
        return u"на диске нет места"_s;
    case EFBIG:
        return u"файл слишком велик"_s;
    case ENOENT:
        return u"папка не найдена"_s;
    case EIO:
        return u"ошибка ввода-вывода"_s;
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

[[noreturn]] void read_failed(const std::string& path, int error)
{
    throw AppError("cannot read " + path + ": " + std::strerror(error),
        u"Не удалось прочитать банк вопросов (%1): %2"_s.arg(QString::fromStdString(path), reason(error)));
}

[[noreturn]] void write_failed(const std::string& path, int error)
{
    throw AppError("cannot write " + path + ": " + std::strerror(error),
        u"Не удалось сохранить банк вопросов (%1): %2"_s.arg(QString::fromStdString(path), reason(error)));
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The whole content of an existing file, followed by JSON_PADDING spare bytes.
// Returns false when there is no file at `path`.
bool read_whole(const std::string& path, std::unique_ptr<char[]>& data, std::size_t& size)
{
    Fd file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        if (errno == ENOENT)
            return false;
        read_failed(path, errno);
    }
    struct stat info { };
    if (::fstat(file.fd, &info) != 0)
        read_failed(path, errno);
    if (S_ISDIR(info.st_mode))
        read_failed(path, EISDIR);
    // The size is only a first guess: the file is read until its end.
    std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
    data.reset(new char[capacity + JSON_PADDING]);
    size = 0;
    for (;;) {
        if (size == capacity) {
            capacity *= 2;
            std::unique_ptr<char[]> bigger(new char[capacity + JSON_PADDING]);
            std::memcpy(bigger.get(), data.get(), size);
            data = std::move(bigger);
        }
        const ssize_t got = ::read(file.fd, data.get() + size, capacity - size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            read_failed(path, errno);
        }
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    std::memset(data.get() + size, 0, JSON_PADDING);
    return true;
}

// The file last seen to hold a bank under a key: its identity, size and change
// time. A save over that very file needs no check that it reads as a bank, which
// spares reading a large bank back before every save.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t changed_ns = 0;
    unsigned char key = 0;

    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> known_bank;

std::optional<FileStamp> stamp_of(const std::string& path, unsigned char key)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileStamp { info.st_dev, info.st_ino, info.st_size,
        std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec, key };
}

// A bank file that exists but does not read as a bank is copied aside before it
// is replaced, so that a file written with another key, or damaged, is never lost.
void preserve_unreadable(const std::string& path, unsigned char key)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        write_failed(path, EISDIR);
    if (known_bank && known_bank == stamp_of(path, key))
        return;
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    if (!read_whole(path, data, size))
        return;
    scramble(data.get(), size, key);
    if (is_bank_text(std::string_view(data.get(), size)))
        return;
    scramble(data.get(), size, key);
    const std::string stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s).toStdString();
    std::string copy = path + ".unreadable-" + stamp;
    for (int n = 2; std::filesystem::exists(copy); ++n)
        copy = path + ".unreadable-" + stamp + "-" + std::to_string(n);
    write_file_atomically(copy, std::string_view(data.get(), size));
}

bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

} // namespace

void write_file_atomically(const std::string& requested_path, std::string_view bytes)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Through a symbolic link the file it points at is replaced, not the link.
    std::string path = requested_path;
    if (fs::is_symlink(requested_path, ec)) {
        const fs::path target = fs::weakly_canonical(requested_path, ec);
        if (!ec)
            path = target.string();
    }

    mode_t mode = 0;
    struct stat old { };
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            write_failed(path, EISDIR);
        // A read-only bank stays read-only: it is not replaced behind the owner's back.
        if (::access(path.c_str(), W_OK) != 0)
            write_failed(path, errno);
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    const fs::path dir = fs::path(path).parent_path();
    std::string temp
        = (dir.empty() ? fs::path(".") : dir).string() + "/." + fs::path(path).filename().string() + ".XXXXXX";
    Fd file;
    file.fd = ::mkstemp(temp.data());
    if (file.fd < 0)
        write_failed(path, errno);
    auto discard = [&](int error) {
        ::close(file.fd);
        file.fd = -1;
        ::unlink(temp.c_str());
        write_failed(path, error);
    };
    if (!write_all(file.fd, bytes.data(), bytes.size()))
        discard(errno);
    if (::fchmod(file.fd, mode) != 0 || ::fsync(file.fd) != 0)
        discard(errno);
    if (::close(file.fd) != 0) {
        file.fd = -1;
        const int error = errno;
        ::unlink(temp.c_str());
        write_failed(path, error);
    }
    file.fd = -1;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        write_failed(path, error);
    }
    // The rename itself reaches the disk with the folder.
    Fd folder;
    folder.fd = ::open((dir.empty() ? fs::path(".") : dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd >= 0)
        ::fsync(folder.fd);
}

Bank load_questions()
{
    const unsigned char key = settings::db_key();
    known_bank.reset();
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    const std::optional<FileStamp> stamp = stamp_of(DB_FILE, key);
    if (!read_whole(DB_FILE, data, size))
        return {};
    scramble(data.get(), size, key);
    std::optional<Bank> bank = parse_bank_padded(data.get(), size);
    if (!bank)
        return {};
    if (stamp && stamp == stamp_of(DB_FILE, key))
        known_bank = stamp;
    return std::move(*bank);
}

void save_questions(const Bank& bank)
{
    const unsigned char key = settings::db_key();
    // The complete content is ready before the file is touched.
    std::string bytes = serialize_bank(bank);
    scramble(bytes, key);
    preserve_unreadable(DB_FILE, key);
    known_bank.reset();
    write_file_atomically(DB_FILE, bytes);
    known_bank = stamp_of(DB_FILE, key);
}
