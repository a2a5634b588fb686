#include "storage/file_read.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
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
