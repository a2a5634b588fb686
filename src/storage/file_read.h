#pragma once

#include <QString>

#include <cstddef>
#include <string>

#include <sys/stat.h>

// Reading files that someone else may have put in place: a bank file can be a
// FIFO, a link to /dev/zero or a device, and a chosen picture anything at all.
// Only regular files are opened for reading, and they are read by the size they
// have when opened, never "until the end" of something endless.

// The errno-like code of a path that exists but is no regular file (a FIFO, a
// device, a socket); a folder gives EISDIR.
inline constexpr int NOT_REGULAR = -1;

// A regular file open for reading. Check error() after construction: 0, ENOENT
// when nothing is at the path, NOT_REGULAR, EISDIR or the errno of the failure.
class RegularFile {
public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    int error() const { return error_; }
    // The file as it was when opened (valid when error() is 0).
    const struct stat& info() const { return info_; }

    // Reads up to `size` bytes from the start into `into`, fewer when the file has
    // shrunk since it was opened. Returns the count; sets error() on a failure.
    std::size_t read(char* into, std::size_t size);

private:
    int fd_ = -1;
    int error_ = 0;
    struct stat info_ { };
};

// The Russian reason for an errno-like code, as it ends a message to the user.
QString file_error_text(int error);
