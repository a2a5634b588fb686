#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <time.h>

class QIODevice;

// Every file the program reads or writes goes through here.
//
// Reading: a file someone else may have put in place can be a FIFO, a link to
// /dev/zero or a device, and a chosen picture anything at all. Only regular
// files are opened for reading, and they are read by the size they have when
// opened, never "until the end" of something endless.
//
// Writing: a file is replaced whole or not at all. The new content goes to a
// temporary file in the same folder, which is synced and renamed over the old
// one; the folder is synced after the rename. The new file gets the mode of the
// file it replaces (a new one 0666 less the umask; a file that holds a secret,
// its owner's bits alone), a read-only file is not replaced, and a symbolic link
// at the path is followed only when it belongs to the user or to root. A copy
// kept aside, and a scratch file for a library, are made anew under a name of
// their own, never over a file that is there.
//
// A failure throws AppError whose user text is `failed` with %1 the path and %2
// the Russian reason, such as u"Не удалось сохранить файл CSV «%1»: %2."_s.

// The errno-like code of a path that exists but is no regular file (a FIFO, a
// device, a socket); a folder gives EISDIR.
inline constexpr int NOT_REGULAR = -1;

// A regular file open for reading. Check error() after construction: 0, ENOENT
// when nothing is at the path, NOT_REGULAR, EISDIR or the errno of the failure.
class RegularFile {
public:
    // With `follow_links` false, a symbolic link at `path` is not followed but
    // refused with ELOOP.
    explicit RegularFile(const std::string& path, bool follow_links = true);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    int error() const { return error_; }
    // The file as it was when opened (valid when error() is 0).
    const struct stat& info() const { return info_; }

    // Reads up to `size` bytes from the start into `into`, fewer when the file has
    // shrunk since it was opened. Returns the count; sets error() on a failure.
    std::size_t read(char* into, std::size_t size);
    // The same in pieces of `piece` bytes, handing each to `each` as soon as it
    // is in, while it is still in the processor's cache, so that work on every
    // byte (unscrambling) costs no second pass over memory.
    std::size_t read(
        char* into, std::size_t size, std::size_t piece, const std::function<void(char*, std::size_t)>& each);
    // The same by `hands` threads at once, this one among them, each reading the
    // next piece nobody has taken yet and handing it whole to `each`: `each` is
    // called from any of them, for different pieces at once, and must not throw.
    // Piece i begins `piece` * i bytes into `into`. When the file has shrunk
    // meanwhile, the count is that of the bytes before the first piece that came
    // short. Where no other thread can be started, this thread reads alone.
    std::size_t read_together(char* into, std::size_t size, std::size_t piece, unsigned hands,
        const std::function<void(char*, std::size_t)>& each);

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

// Writes all `size` bytes to `fd`; false with errno set when a write fails.
bool write_all(int fd, const char* data, std::size_t size);

// The path as the system takes it.
std::string native_path(const QString& path);

// A path the system gave, as the program shows and passes it.
QString path_from_native(const std::string& path);

// Throws AppError for the errno-like `error` at `path`: the technical text says
// `doing` ("read", "write"), the user text is `failed` with the path and reason.
[[noreturn]] void throw_file_error(const std::string& path, int error, const char* doing, const QString& failed);

// Refuses (AppError, with `failed`) a symbolic link at `path` that belongs to
// another user than the one running the program or root: in a folder others can
// write to, their link would make the program read or replace any file the user
// can. Returns the link as it was seen, or nothing when the path is no link.
std::optional<struct stat> trusted_link(const std::string& path, const QString& failed);

// For a file that a library opens by its name (a database and its logs): makes
// it no more readable than `like`. The group's bits go when `like` does not let
// its group read, the others' bits when it does not let others read. A file of
// the user's own at `path` is narrowed so; with `create`, when nothing is there,
// an empty one is made with those bits at most (and the umask's limits), taking
// like's group where the system lets it, else losing its group's bits. Anything
// else (another user's file, a failure) is left to the library's own open.
void keep_readers_within(const std::string& path, const struct stat& like, bool create);

// The whole regular file at `path`, at most `cap` bytes. Throws AppError with
// `failed` at once for a missing file, a folder, a FIFO, a device or a socket,
// for a file larger than `cap` (with `too_large` as the reason when given) and
// for a failed read.
QByteArray read_file(const QString& path, std::size_t cap, const QString& failed, const QString& too_large = {});

// read_file for a file that may well not be there: nothing at `path` (nor at the
// end of a link there) is no failure but nullopt. Throws as read_file does otherwise.
std::optional<QByteArray> read_file_if_present(
    const QString& path, std::size_t cap, const QString& failed, const QString& too_large = {});

// read_file for a path whose every entry is the program's own (a spool): a
// symbolic link there, even the user's own, is refused (ELOOP) and not followed.
QByteArray read_file_unlinked(const QString& path, std::size_t cap, const QString& failed);

// Who may read a file that replaces another: whoever could read the old one (a
// new file: 0666 less the umask), or, for a file that holds a secret, its owner
// alone (the old file's owner bits, 0600 for a new one).
enum class Readers { AsBefore, OwnerOnly };

// Replaces `path` with `bytes` as described above. Throws AppError with `failed`.
void write_file_atomically(
    const QString& path, std::string_view bytes, const QString& failed, Readers readers = Readers::AsBefore);

// Replaces `path` with what `fill` writes to the temporary file's descriptor;
// `fill` returns 0 or the errno of its failure. With `modified`, the file gets
// that modification time. Throws AppError with `failed`; an exception from
// `fill` passes through, with the temporary file removed.
void write_file_atomically(const std::string& path, const std::function<int(int fd)>& fill, const QString& failed,
    const timespec* modified = nullptr);

// Replaces `path` with what `fill` writes to a device (an image writer, a PDF
// or SVG painter); `fill` returns false when it failed. The content is gathered
// in memory and written to the temporary file with every write checked, so it
// suits files of a few megabytes, not a bank. Throws AppError with `failed`.
void write_file_atomically(const QString& path, const std::function<bool(QIODevice&)>& fill, const QString& failed);

// For a library that writes a file by its name: `fill` gets the path of an empty
// temporary file (readable by the user alone) in the same folder, writes it
// there and returns false when it failed. The temporary file then replaces
// `path` as above. Throws AppError with `failed`.
void write_file_by_name(
    const QString& path, const std::function<bool(const std::string& temporary)>& fill, const QString& failed);

// Writes `bytes` to a file made anew at `path`, or, when a file is there, at
// `path`-2, -3 and so on: no file is ever replaced. Nobody can read the new file
// at any moment who could not read `like`, the file it copies: it is made with
// the owner's bits of like's mode alone, then takes like's group where the
// system lets it (or else loses the group's bits) and like's mode. It is synced,
// with its folder, before the call returns. Returns the path written. Throws
// AppError with `failed`, with nothing left behind.
std::string write_new_file(
    const std::string& path, std::string_view bytes, const struct stat& like, const QString& failed);

// For a library that reads only by name: `bytes` in a file made anew at `path`,
// which is to be in a folder of the program's own, readable by the user alone.
// It is not synced: it serves this process for a moment and need not outlive a
// crash. Throws AppError with `failed`, with nothing left behind; a file already
// at `path` is a failure too, and stays as it is.
void write_scratch_file(const QString& path, std::string_view bytes, const QString& failed);
