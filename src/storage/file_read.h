#pragma once

#include <QString>

#include <cstddef>
#include <memory>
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

    // Asks the system to read the whole file into its cache in the background.
    void read_ahead();

private:
    int fd_ = -1;
    int error_ = 0;
    struct stat info_ { };
};

// `size` bytes of fresh memory for a buffer that is filled at once, such as a
// whole file read. A large one is asked for in huge pages where the system gives
// them on request: the first touch of fresh memory, page by page, costs more
// than reading a file into it. Throws std::bad_alloc.
std::shared_ptr<char[]> fresh_buffer(std::size_t size);

// Asks the system to bring the regular file at `path` into its cache in the
// background, so that a read soon after need not wait for the disk. Nothing is
// read into the program; any failure is left to that read.
void read_ahead(const std::string& path);

// The Russian reason for an errno-like code, as it ends a message to the user.
QString file_error_text(int error);
