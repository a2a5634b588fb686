#include "storage/file_read.h"

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

RegularFile::RegularFile(const std::string& path)
{
    // A FIFO would block the open and a device may act on it: neither is opened.
    struct stat before { };
    if (::stat(path.c_str(), &before) != 0) {
        error_ = errno;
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
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    if (::fstat(fd_, &info_) != 0) {
        error_ = errno;
        return;
    }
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

std::size_t RegularFile::read(char* into, std::size_t size)
{
    std::size_t done = 0;
    while (error_ == 0 && done < size) {
        const ssize_t got = ::pread(fd_, into + done, size - done, static_cast<off_t>(done));
        if (got < 0) {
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

std::shared_ptr<char[]> fresh_buffer(std::size_t size)
{
    constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
    if (size < 2 * HUGE_PAGE)
        return std::shared_ptr<char[]>(new char[size]);
    // Mapped with room to start at a huge page's boundary.
    const std::size_t rounded = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    const std::size_t mapped = rounded + HUGE_PAGE;
    void* const area = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        throw std::bad_alloc();
    char* const start = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(area) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE);
    // Where huge pages are not to be had, this is no more than a hint not taken.
    ::madvise(start, rounded, MADV_HUGEPAGE);
    return std::shared_ptr<char[]>(start, [area, mapped](char*) { ::munmap(area, mapped); });
}

void read_ahead(const std::string& path)
{
    RegularFile file(path);
    file.read_ahead();
}

void RegularFile::read_ahead()
{
    if (error_ == 0)
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_WILLNEED);
}

QString file_error_text(int error)
{
    switch (error) {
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
    case ENOENT:
        return u"папка не найдена"_s;
    case EIO:
        return u"ошибка ввода-вывода"_s;
    case ENOMEM:
        return u"не хватает памяти"_s;
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
