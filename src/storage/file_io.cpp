/*
 * Reads and writes whole files so that a failure ends in an error and not in a half-made result.
 * Reading goes through RegularFile, which refuses anything but a regular file and remembers its
 * first error for the caller to check. Replacing goes through replace_file: the content is made in
 * a temporary file beside the target, synced, and renamed over it. Files that must be new go
 * through NewFile, which removes what it began when a step fails. Errors travel as errno values,
 * or NOT_REGULAR, until throw_file_error makes an AppError of them.
 */
#include "storage/file_io.h"

#include "storage/error.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Does not throw for a file it refuses: the reason stays in error_, and the reads do nothing while
// it is set. Without follow_links, lstat looks at the link itself, and O_NOFOLLOW refuses a link
// put there since.
RegularFile::RegularFile(const std::string& path, bool follow_links)
{
    // A FIFO would block the open and a device may act on it: neither is opened.
    struct stat before { };
    if ((follow_links ? ::stat(path.c_str(), &before) : ::lstat(path.c_str(), &before)) != 0) {
        error_ = errno;
        return;
    }
    if (S_ISLNK(before.st_mode)) {
        error_ = ELOOP;
        return;
    }
    if (S_ISDIR(before.st_mode)) {
        error_ = EISDIR;
        return;
    }
    if (!S_ISREG(before.st_mode)) {
        error_ = NOT_REGULAR;
        return;
    }
    // Something else may take the path's place between the look and the open:
    // the open does not wait, and what it opened is looked at again.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    if (::fstat(fd_, &info_) != 0) {
        error_ = errno;
        return;
    }
    // A matching device and inode show that the opened file is the one looked at before.
    if (S_ISDIR(info_.st_mode))
        error_ = EISDIR;
    else if (!S_ISREG(info_.st_mode) || info_.st_dev != before.st_dev || info_.st_ino != before.st_ino)
        error_ = NOT_REGULAR;
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Reads from the file's start on each call, since pread takes its own offset. A result below
// `size` means the file ended early or error_ was set, so the caller has to check both.
std::size_t RegularFile::read(char* into, std::size_t size)
{
    std::size_t done = 0;
    while (error_ == 0 && done < size) {
        const ssize_t got = ::pread(fd_, into + done, size - done, static_cast<off_t>(done));
        if (got < 0) {
            // An interrupted call is simply tried again; another error ends the loop through its
            // condition.
            if (errno != EINTR)
                error_ = errno;
            continue;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t RegularFile::read(
    char* into, std::size_t size, std::size_t piece, const std::function<void(char*, std::size_t)>& each)
{
    std::size_t done = 0;
    while (error_ == 0 && done < size) {
        const std::size_t want = std::min(piece, size - done);
        const ssize_t got = ::pread(fd_, into + done, want, static_cast<off_t>(done));
        if (got < 0) {
            if (errno != EINTR)
                error_ = errno;
            continue;
        }
        if (got == 0)
            break;
        // Called in file order on the calling thread. The count is what one pread returned, which
        // may be less than `piece` before the end of the file too.
        each(into + done, static_cast<std::size_t>(got));
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t RegularFile::read_together(char* into, std::size_t size, std::size_t piece, unsigned hands,
    const std::function<void(char*, std::size_t)>& each)
{
    // With one hand or one piece there is nothing to share out, so the plain reading in order
    // serves.
    if (error_ != 0 || hands < 2 || size <= piece)
        return read(into, size, piece, each);
    // Rounded up so the tail gets its own piece: 10 bytes in pieces of 4 make 3, the last of 2
    // bytes.
    const std::size_t pieces = (size + piece - 1) / piece;
    std::atomic<std::size_t> next { 0 };
    std::atomic<int> failure { 0 };
    // Where the file was found to end, when it came short.
    std::atomic<std::size_t> end { size };
    // Each thread takes the next unclaimed piece, so no two write to the same bytes. `each` runs
    // on several threads at once and in no fixed order: it must cope with that, and must not
    // throw, as an exception leaving a thread's function ends the program.
    auto work = [&] {
        for (std::size_t i = 0; failure.load(std::memory_order_relaxed) == 0 && (i = next.fetch_add(1)) < pieces;) {
            const std::size_t from = i * piece;
            const std::size_t want = std::min(piece, size - from);
            std::size_t done = 0;
            while (done < want) {
                const ssize_t got = ::pread(fd_, into + from + done, want - done, static_cast<off_t>(from + done));
                if (got < 0) {
                    if (errno == EINTR)
                        continue;
                    int none = 0;
                    // Keeps the first failure; later ones do not overwrite it.
                    failure.compare_exchange_strong(none, errno);
                    return;
                }
                if (got == 0)
                    break;
                done += static_cast<std::size_t>(got);
            }
            if (done > 0)
                each(into + from, done);
            if (done < want) {
                // Lowers `end` to the smallest place where a piece came short. If the file shrank
                // to 5 bytes with pieces of 4, one piece reports 5 and the next 8, and 5 stays
                // whichever comes first. A failed exchange reloads `seen`, so the comparison is
                // made anew.
                std::size_t seen = end.load();
                while (from + done < seen && !end.compare_exchange_weak(seen, from + done)) { }
            }
        }
    };
    std::vector<std::thread> others;
    // Starts at 1 because the calling thread is one of the hands; it does the whole work if no
    // other can be started.
    for (unsigned i = 1; i < hands; ++i) {
        try {
            others.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads already started read the rest
        }
    }
    work();
    for (std::thread& other : others)
        other.join();
    // Set after the joins, when no thread reads or changes the results any more. After a failure
    // pieces may be missing anywhere, so the returned length means something only when error_ is
    // 0.
    error_ = failure.load();
    return end.load();
}

std::shared_ptr<char[]> fresh_buffer(std::size_t size)
{
    // Below 4 MiB a plain array is used, its bytes uninitialised.
    constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
    if (size < 2 * HUGE_PAGE)
        return std::shared_ptr<char[]>(new char[size]);
    // Mapped with room to start at a huge page's boundary.
    const std::size_t rounded = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    // The extra huge page leaves room to move the start up to a boundary. For 5 MiB, `rounded` is
    // 6 MiB and 8 MiB are mapped.
    const std::size_t mapped = rounded + HUGE_PAGE;
    void* const area = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        throw std::bad_alloc();
    char* const start
        = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(area) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE);
    // Where huge pages are not to be had, this is no more than a hint not taken.
    ::madvise(start, rounded, MADV_HUGEPAGE);
    // The deleter ignores the pointer it is given: munmap needs the start of the whole mapping,
    // which may lie before `start`.
    return std::shared_ptr<char[]>(start, [area, mapped](char*) { ::munmap(area, mapped); });
}

void read_ahead(const std::string& path)
{
    // The descriptor may close at once: the pages read go to the system's cache, which does not
    // belong to it.
    RegularFile file(path);
    file.read_ahead();
}

void RegularFile::read_ahead()
{
    // A length of 0 means up to the file's end. This is a hint, so its result is not looked at.
    if (error_ == 0)
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_WILLNEED);
}

QString file_error_text(int error)
{
    switch (error) {
    // NOT_REGULAR is the program's own value beside the errno ones, so strerror must not be asked
    // about it.
    case NOT_REGULAR:
        return u"это не обычный файл (канал, устройство или сокет)"_s;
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
    // The folder is named because a missing file is no error when writing; throw_file_error has
    // its own words for reading.
    case ENOENT:
        return u"папка не найдена"_s;
    case EIO:
        return u"ошибка ввода-вывода"_s;
    case ELOOP:
        return u"это символическая ссылка, она не читается"_s;
    case ENOMEM:
        return u"не хватает памяти"_s;
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool write_all(int fd, const char* data, std::size_t size)
{
    // One write may take just part of the bytes, so the rest is offered again. On false, errno
    // still holds the reason, and callers read it at once.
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

std::string native_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString path_from_native(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

void throw_file_error(const std::string& path, int error, const char* doing, const QString& failed)
{
    // `doing` is more than a word for the log: exactly "read" selects the message about a missing
    // file. In `failed`, the path fills the first place marker and the reason the second.
    const QString reason
        = error == ENOENT && std::strcmp(doing, "read") == 0 ? u"файл не найден"_s : file_error_text(error);
    throw AppError(std::string("cannot ") + doing + " " + path + ": "
            + (error == NOT_REGULAR ? "not a regular file" : std::strerror(error)),
        failed.arg(path_from_native(path), reason));
}

std::optional<struct stat> trusted_link(const std::string& path, const QString& failed)
{
    struct stat link { };
    // No link, or nothing at the path, gives nullopt and the caller goes on. A link passes when it
    // belongs to the effective user or to root; its own status is returned, so that a caller can
    // later tell whether it was exchanged.
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return std::nullopt;
    if (link.st_uid != ::geteuid() && link.st_uid != 0)
        throw AppError("refused " + path + ": a symbolic link of another user",
            failed.arg(
                path_from_native(path), u"это символическая ссылка другого пользователя, она не используется"_s));
    return link;
}

void keep_readers_within(const std::string& path, const struct stat& like, bool create)
{
    // The owner's bits stay, while the group's and others' bits stay only if they may read `like`.
    // With `like` at 0640 this is 0770, so a file of 0644 is narrowed to 0640. Bits are taken
    // away, never added.
    const mode_t allowed
        = 07700 | ((like.st_mode & S_IRGRP) != 0 ? mode_t(070) : 0) | ((like.st_mode & S_IROTH) != 0 ? mode_t(007) : 0);
    // The new file is never wider at any moment: the system applies the umask to
    // the narrowed bits as it makes it.
    int fd = create ? ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666 & allowed) : -1;
    const bool made = fd >= 0;
    // A file already there, or one not to be created, is opened as it is. Reading access is enough
    // for fchmod.
    if (!made)
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat status { };
    // Another user's file or a special one is left alone. Failures here are not reported to the
    // caller.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
        mode_t mode = status.st_mode & 07777 & allowed;
        // Whoever is in the file's group might not be in the bank's.
        if (made && status.st_gid != like.st_gid && ::fchown(fd, static_cast<uid_t>(-1), like.st_gid) != 0)
            mode &= ~mode_t(070);
        if (mode != (status.st_mode & 07777))
            ::fchmod(fd, mode);
    }
    ::close(fd);
}

namespace {

// read_file; with `missing_is_nothing`, nullopt when nothing is at the path.
std::optional<QByteArray> read_regular_file(const QString& path, std::size_t cap, const QString& failed,
    const QString& too_large, bool missing_is_nothing, bool follow_links = true)
{
    const std::string name = native_path(path);
    // The link's owner is checked before the file behind it is opened.
    const std::optional<struct stat> link = follow_links ? trusted_link(name, failed) : std::nullopt;
    RegularFile file(name, follow_links);
    // A link that points at nothing also ends here, since stat follows it to a missing file.
    if (file.error() == ENOENT && missing_is_nothing)
        return std::nullopt;
    if (file.error() != 0)
        throw_file_error(name, file.error(), "read", failed);
    // The link that was checked is the one that was followed.
    if (link) {
        // A link exchanged between the check and the open has another inode, and the file is then
        // reported as not found.
        struct stat now { };
        if (::lstat(name.c_str(), &now) != 0 || now.st_ino != link->st_ino || now.st_dev != link->st_dev)
            throw_file_error(name, ENOENT, "read", failed);
    }
    const auto size = static_cast<std::size_t>(file.info().st_size);
    if (size > cap) {
        if (too_large.isEmpty())
            throw_file_error(name, EFBIG, "read", failed);
        throw AppError("cannot read " + name + ": " + std::to_string(size) + " bytes, more than " + std::to_string(cap),
            failed.arg(path, too_large));
    }
    // The size was taken when the file was opened: bytes added since are not read, and a file that
    // shrank gives a shorter array.
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    bytes.truncate(static_cast<qsizetype>(file.read(bytes.data(), size)));
    if (file.error() != 0)
        throw_file_error(name, file.error(), "read", failed);
    return bytes;
}

} // namespace

QByteArray read_file(const QString& path, std::size_t cap, const QString& failed, const QString& too_large)
{
    // With missing_is_nothing false the result holds bytes or an exception was thrown, so it can
    // be dereferenced.
    return *read_regular_file(path, cap, failed, too_large, false);
}

QByteArray read_file_unlinked(const QString& path, std::size_t cap, const QString& failed)
{
    // Here a symbolic link at the path ends in ELOOP, whoever owns it.
    return *read_regular_file(path, cap, failed, {}, false, false);
}

std::optional<QByteArray> read_file_if_present(
    const QString& path, std::size_t cap, const QString& failed, const QString& too_large)
{
    return read_regular_file(path, cap, failed, too_large, true);
}

namespace {

// Owns a descriptor, with -1 for none. It must not be copied, since both copies would close the
// same number; code that closes early sets it to -1 first or straight after.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Brings a new name in `folder` (its creation, a rename) to the disk; a failure
// leaves the name as safe as the system keeps it anyway.
void sync_folder(const std::filesystem::path& folder)
{
    // A bare file name has an empty parent path, which stands for the current directory.
    Fd dir;
    dir.fd = ::open((folder.empty() ? std::filesystem::path(".") : folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd >= 0)
        ::fsync(dir.fd);
}

// The one way a file is replaced: `fill` gets the temporary file's descriptor
// and path, and returns 0 or an errno.
void replace_file(const std::string& requested_path,
    const std::function<int(int fd, const std::string& temporary)>& fill, const QString& failed,
    const timespec* modified, Readers readers = Readers::AsBefore)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Through a symbolic link the file it points at is replaced, not the link.
    std::string path = requested_path;
    if (trusted_link(requested_path, failed)) {
        const fs::path target = fs::weakly_canonical(requested_path, ec);
        if (!ec)
            path = target.string();
    }

    mode_t mode = 0;
    struct stat old { };
    // The old file is examined before anything is made, so a refusal leaves nothing behind.
    if (::stat(path.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode))
            throw_file_error(path, EISDIR, "write", failed);
        if (!S_ISREG(old.st_mode))
            throw_file_error(path, NOT_REGULAR, "write", failed);
        // A read-only file stays read-only: it is not replaced behind its owner's back.
        if (::access(path.c_str(), W_OK) != 0)
            throw_file_error(path, errno, "write", failed);
        // The new file takes over the old one's mode, as the rename would otherwise replace it
        // with the temporary file's. For OwnerOnly, 0644 becomes 0600.
        mode = old.st_mode & (readers == Readers::OwnerOnly ? 0600 : 07777);
    } else if (readers == Readers::OwnerOnly) {
        mode = 0600;
    } else {
        // umask() tells the old mask while setting a new one, so a second call puts it back. With
        // a mask of 022 a new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    const fs::path dir = fs::path(path).parent_path();
    // Made in the target's own folder because rename cannot cross file systems. For bank.json the
    // pattern is .bank.json.XXXXXX, and mkostemp writes the final name into this string.
    std::string temporary
        = (dir.empty() ? fs::path(".") : dir).string() + "/." + fs::path(path).filename().string() + ".XXXXXX";
    Fd file;
    file.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (file.fd < 0)
        throw_file_error(path, errno, "write", failed);
    auto discard = [&](int error) {
        ::close(file.fd);
        // Set to -1 so that the destructor does not close the number again, when it might already
        // belong to another file.
        file.fd = -1;
        ::unlink(temporary.c_str());
        throw_file_error(path, error, "write", failed);
    };
    int error = 0;
    // An exception from `fill` removes the temporary file and goes on unchanged; the old file has
    // not been touched.
    try {
        error = fill(file.fd, temporary);
    } catch (...) {
        ::close(file.fd);
        file.fd = -1;
        ::unlink(temporary.c_str());
        throw;
    }
    if (error != 0)
        discard(error);
    // The access time is left alone. The times are set after `fill`, as writing would change them
    // again.
    const timespec times[2] = { { 0, UTIME_OMIT }, modified != nullptr ? *modified : timespec { 0, UTIME_NOW } };
    // The sync comes last and before the rename: otherwise a power cut could leave the name
    // pointing at content that never reached the disk.
    if ((modified != nullptr && ::futimens(file.fd, times) != 0) || ::fchmod(file.fd, mode) != 0
        || ::fsync(file.fd) != 0)
        discard(errno);
    // The number is given up before closing, so that the destructor does not close it a second
    // time if close reports an error.
    const int fd = std::exchange(file.fd, -1);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw_file_error(path, error, "write", failed);
    }
    // The rename swaps the file in one step: whoever opens the path finds the old content or the
    // new, not a mixture.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, since unlink may change errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        throw_file_error(path, error, "write", failed);
    }
    // The rename itself reaches the disk with the folder.
    sync_folder(dir);
}

} // namespace

void write_file_atomically(
    const std::string& path, const std::function<int(int fd)>& fill, const QString& failed, const timespec* modified)
{
    replace_file(
        path, [&](int fd, const std::string&) { return fill(fd); }, failed, modified);
}

void write_file_atomically(const QString& path, std::string_view bytes, const QString& failed, Readers readers)
{
    replace_file(
        native_path(path),
        [&](int fd, const std::string&) { return write_all(fd, bytes.data(), bytes.size()) ? 0 : errno; }, failed,
        nullptr, readers);
}

void write_file_atomically(const QString& path, const std::function<bool(QIODevice&)>& fill, const QString& failed)
{
    replace_file(
        native_path(path),
        [&](int fd, const std::string&) {
            // A file device forgets a failed write at its next one, so a writer
            // that checks nothing could not tell a cut-short file: the content is
            // made in memory and written with every write checked.
            QBuffer device;
            device.open(QIODevice::WriteOnly);
            // EIO stands in for the reason, as `fill` reports just success or failure.
            if (!fill(device))
                return EIO;
            const QByteArray& bytes = device.data();
            return write_all(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) ? 0 : errno;
        },
        failed, nullptr);
}

void write_file_by_name(
    const QString& path, const std::function<bool(const std::string& temporary)>& fill, const QString& failed)
{
    replace_file(
        native_path(path),
        [&](int fd, const std::string& temporary) {
            // Cleared so that a failure without an errno of its own is reported as EIO and not as
            // some earlier error.
            errno = 0;
            if (!fill(temporary))
                return errno != 0 ? errno : EIO;
            // The library may have made the file anew under the name: the file
            // synced and renamed is the one the name holds now.
            const int again = ::open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (again < 0)
                return errno;
            // Puts the newly opened file under the number replace_file holds, so its mode change,
            // sync and close reach the file that will be renamed.
            const int error = ::dup3(again, fd, O_CLOEXEC) < 0 ? errno : 0;
            ::close(again);
            return error;
        },
        failed, nullptr);
}

namespace {

// A file made anew at `path`, never one that is there already, open for writing.
// Until it is complete, a failure removes it with throw_file_error.
class NewFile {
public:
    // Takes over `fd`; the caller must not close it.
    NewFile(std::string path, int fd, QString failed)
        : path_(std::move(path))
        , failed_(std::move(failed))
    {
        fd_.fd = fd;
    }

    int fd() const { return fd_.fd; }

    // Throws for `error`, the file removed.
    [[noreturn]] void discard(int error)
    {
        ::close(std::exchange(fd_.fd, -1));
        ::unlink(path_.c_str());
        throw_file_error(path_, error, "write", failed_);
    }

    void write(std::string_view bytes)
    {
        if (!write_all(fd_.fd, bytes.data(), bytes.size()))
            discard(errno);
    }

    // Must be called once the content is complete: the destructor closes the descriptor too, but
    // reports no failure and removes nothing.
    void close()
    {
        if (::close(std::exchange(fd_.fd, -1)) != 0) {
            const int error = errno;
            ::unlink(path_.c_str());
            throw_file_error(path_, error, "write", failed_);
        }
    }

private:
    std::string path_;
    QString failed_;
    Fd fd_;
};

// O_EXCL makes the open fail if the name is taken, even by a symbolic link.
constexpr int NEW_FILE_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

} // namespace

std::string write_new_file(
    const std::string& path, std::string_view bytes, const struct stat& like, const QString& failed)
{
    std::string name;
    int fd = -1;
    // Tries path, path-2, path-3 and so on while the name is taken; another error ends the search.
    for (int n = 1; fd < 0; ++n) {
        name = n > 1 ? path + "-" + std::to_string(n) : path;
        // Made with the owner's bits alone, so that no group can read it before its group is
        // settled. With `like` at 0640 it starts at 0600 and gets 0640 after the writing.
        fd = ::open(name.c_str(), NEW_FILE_FLAGS, like.st_mode & 0700);
        if (fd < 0 && errno != EEXIST)
            throw_file_error(name, errno, "write", failed);
    }
    NewFile file(name, fd, failed);
    mode_t mode = like.st_mode & 0777;
    struct stat made { };
    if (::fstat(file.fd(), &made) != 0)
        file.discard(errno);
    // If the group cannot be given, its bits go: they would otherwise let in the members of a
    // different group.
    if (made.st_gid != like.st_gid && ::fchown(file.fd(), static_cast<uid_t>(-1), like.st_gid) != 0)
        mode &= ~mode_t(070);
    file.write(bytes);
    if (::fchmod(file.fd(), mode) != 0 || ::fsync(file.fd()) != 0)
        file.discard(errno);
    file.close();
    // Brings the new name to the disk too; syncing the file covers its content and mode.
    sync_folder(std::filesystem::path(name).parent_path());
    return name;
}

void write_scratch_file(const QString& path, std::string_view bytes, const QString& failed)
{
    const std::string name = native_path(path);
    // Readable by the owner alone, and an error if the name is taken. Nothing is synced, so the
    // content may be lost in a power cut.
    const int fd = ::open(name.c_str(), NEW_FILE_FLAGS, 0600);
    if (fd < 0)
        throw_file_error(name, errno, "write", failed);
    NewFile file(name, fd, failed);
    file.write(bytes);
    file.close();
}
