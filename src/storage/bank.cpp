#include "storage/bank.h"

#include "storage/bank_json.h"
#include "storage/error.h"
#include "storage/file_io.h"
#include "storage/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>
#include <QString>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Longer than the slowest save of a large bank on a shared folder, so that a live
// change on another computer, whose process this one cannot see, is never broken.
constexpr std::chrono::milliseconds STALE_LOCK_TIME { 60'000 };

// How long after its last change a file's stamp is trusted to tell any further
// change: ten times the coarsest clock tick of Linux file times.
constexpr std::int64_t SETTLED_NS = 100'000'000;

const QString READ_FAILED = u"Не удалось прочитать банк вопросов (%1): %2"_s;
const QString SAVE_FAILED = u"Не удалось сохранить банк вопросов (%1): %2"_s;

[[noreturn]] void read_failed(const std::string& path, int error)
{
    throw_file_error(path, error, "read", READ_FAILED);
}

[[noreturn]] void write_failed(const std::string& path, int error)
{
    throw_file_error(path, error, "write", SAVE_FAILED);
}

// No bank is no failure, but a bank path in a folder that is not there is a
// mistake of the settings that an empty list would hide: throws AppError then.
void refuse_missing_folder(const std::string& path)
{
    const QString folder = QFileInfo(path_from_native(path)).absolutePath();
    struct stat status { };
    if (::stat(native_path(folder).c_str(), &status) == 0 || errno != ENOENT)
        return;
    throw AppError("the folder of the bank " + path + " does not exist",
        u"Папка «%1», в которой должен быть банк вопросов, не существует. "
        u"Проверьте путь к банку (настройка bank/path) или создайте папку."_s.arg(folder));
}

// Why the lock file at `path` will never be had, whoever waits: a folder or
// something else that is no file stands there, or a lock of a copy of the
// program that has ended is there and could not be removed (`stale`). Nothing
// when the lock may yet be freed.
std::optional<QString> lock_file_problem(const std::string& path, bool stale)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    const QString where = path_from_native(path);
    if (S_ISDIR(status.st_mode))
        return u"на месте его файла блокировки %1 папка. Удалите эту папку: программа её не трогает"_s.arg(where);
    if (!S_ISREG(status.st_mode))
        return u"на месте его файла блокировки %1 не обычный файл. Удалите его"_s.arg(where);
    if (stale)
        return u"файл блокировки %1 остался от копии программы, которая уже не работает, и его не удалось "
               u"удалить. Удалите его вручную (если нужно, с правами владельца файла или папки)"_s.arg(where);
    return std::nullopt;
}

// Whether the lock at `path` is one that QLockFile would take over: left by a
// process of this computer that is gone, or older than any change takes.
bool lock_is_stale(QLockFile& lock, const std::string& path)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application) && pid > 0
        && (host.isEmpty() || host == QSysInfo::machineHostName()) && ::kill(static_cast<pid_t>(pid), 0) != 0
        && errno == ESRCH)
        return true;
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return false;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - status.st_mtim.tv_sec
        > std::chrono::duration_cast<std::chrono::seconds>(STALE_LOCK_TIME).count();
}

thread_local std::function<void(LockWait)> lock_waiter;

// From this size on a bank is read by two threads where the processor has two
// cores: below it, starting the second thread costs more than it saves.
constexpr std::size_t READ_TOGETHER_FROM = std::size_t(8) << 20;

bool two_cores()
{
    static const bool two = std::thread::hardware_concurrency() >= 2;
    return two;
}

// The whole content of an existing regular file, unscrambled with `key`,
// followed by JSON_PADDING zero bytes, and the file's status. Returns false when
// there is no file at `path`.
bool read_whole(const std::string& path, unsigned char key, std::shared_ptr<char[]>& data, std::size_t& size,
    struct stat& info, PlainRuns* runs = nullptr)
{
    const std::optional<struct stat> link = trusted_link(path, READ_FAILED);
    RegularFile file(path);
    if (file.error() == ENOENT) {
        refuse_missing_folder(path);
        return false;
    }
    if (file.error() != 0)
        read_failed(path, file.error());
    // The link that was checked is the one that was followed.
    if (link) {
        struct stat now { };
        if (::lstat(path.c_str(), &now) != 0 || now.st_ino != link->st_ino || now.st_dev != link->st_dev)
            read_failed(path, ENOENT);
    }
    info = file.info();
    // The size the file has now is all that is read: a file that grows meanwhile
    // is not followed.
    const auto expected = static_cast<std::size_t>(info.st_size);
    try {
        data = fresh_buffer(expected + JSON_PADDING);
    } catch (const std::bad_alloc&) {
        read_failed(path, EFBIG);
    }
    // Each piece is unscrambled as soon as it is read, while it is still in the
    // cache: a large bank's bytes then pass through memory once, not twice. A
    // piece of one huge page (2 MB) still fits the processor's last cache and
    // takes a sixteenth of the reads of 128 KB ones (measured: 1.70 against 1.82
    // times a raw read for a bank of 116 MB; 4 MB and more are slower again).
    constexpr std::size_t PIECE = std::size_t(2) << 20;
    char* const start = data.get();
    if (runs != nullptr && expected >= READ_TOGETHER_FROM && two_cores()) {
        // A large bank is read by two threads at once, each piece unscrambled and
        // looked at by the thread that read it, in that core's cache (measured:
        // a bank of 116 MB loads in 1.13 times a plain read by one thread, against
        // 1.7 to 1.85 times when one thread reads it).
        std::vector<std::uint64_t> marks((expected + PlainRuns::MARKED_BYTES - 1) / PlainRuns::MARKED_BYTES);
        size = file.read_together(start, expected, PIECE, 2, [&](char* piece, std::size_t length) {
            PlainRuns::unscramble_and_mark(start, static_cast<std::size_t>(piece - start), length, key, marks.data());
        });
        if (file.error() == 0)
            runs->take_marks(start, size, marks.data());
    } else {
        size = file.read(start, expected, PIECE, [&](char* piece, std::size_t length) {
            if (runs != nullptr)
                runs->unscramble_and_scan(start, static_cast<std::size_t>(piece - start), length, key);
            else
                scramble(piece, length, key);
        });
    }
    if (file.error() != 0)
        read_failed(path, file.error());
    std::memset(data.get() + size, 0, JSON_PADDING);
    return true;
}

} // namespace

BankFile::BankFile(std::string path, unsigned char key)
    : path_(std::move(path))
    , key_(key)
{
}

std::optional<BankFile::Stamp> BankFile::stamp() const
{
    struct stat info { };
    if (::stat(path_.c_str(), &info) != 0)
        return std::nullopt;
    return Stamp { std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::int64_t(info.st_size),
        std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
        std::int64_t(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec };
}

// One for the whole process: the teacher's and the pupil's pages then hold one
// bank between them, not one each.
struct BankFile::LastRead {
    // Held by snapshot() while it reads: a second reader waits for the bank the
    // first one reads instead of reading it too.
    std::mutex reading;
    std::mutex mutex;
    std::string path;
    unsigned char key = 0;
    Stamp stamp;
    std::shared_ptr<const Bank> bank;
};

BankFile::LastRead& BankFile::last_read()
{
    static LastRead last;
    return last;
}

void BankFile::forget_snapshots()
{
    LastRead& last = last_read();
    std::shared_ptr<const Bank> dropped;
    const std::lock_guard lock(last.mutex);
    dropped = std::move(last.bank);
}

void BankFile::forget_unheld_snapshot()
{
    LastRead& last = last_read();
    std::shared_ptr<const Bank> dropped;
    const std::lock_guard lock(last.mutex);
    if (last.bank.use_count() == 1)
        dropped = std::move(last.bank);
}

// The bank last read, when the file at the path is still the very file it was
// read from; null at any doubt.
std::shared_ptr<const Bank> BankFile::reusable() const
{
    // A link another user put in place is refused here as on every read.
    trusted_link(path_, READ_FAILED);
    const std::optional<Stamp> now = stamp();
    if (!now)
        return nullptr;
    LastRead& last = last_read();
    const std::lock_guard lock(last.mutex);
    if (!last.bank || last.path != path_ || last.key != key_ || last.stamp != *now)
        return nullptr;
    known_bank_ = now;
    return last.bank;
}

std::shared_ptr<const Bank> BankFile::snapshot() const
{
    const std::lock_guard reading(last_read().reading);
    if (std::shared_ptr<const Bank> bank = reusable())
        return bank;
    timespec started {};
    ::clock_gettime(CLOCK_REALTIME, &started);
    auto bank = std::make_shared<const Bank>(read_afresh());
    // Only a bank read whole from a file that stayed the same meanwhile is kept,
    // and only when a later change must show in the stamp: file times advance in
    // steps of the kernel's clock tick, so a file changed within the last moment
    // could be written again, same size, with the very same times. A file system
    // whose times have no nanoseconds has coarser steps still: it is never trusted.
    const std::int64_t started_ns = std::int64_t(started.tv_sec) * 1'000'000'000 + started.tv_nsec;
    if (known_bank_ && known_bank_->status_changed_ns % 1'000'000'000 != 0
        && known_bank_->status_changed_ns < started_ns - SETTLED_NS)
        keep(bank);
    return bank;
}

// A bank file that exists but does not read as a bank is copied aside before it
// is replaced, so that a file written with another key, or damaged, is never lost.
void BankFile::preserve_unreadable() const
{
    trusted_link(path_, SAVE_FAILED);
    struct stat info { };
    if (::stat(path_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            write_failed(path_, EISDIR);
        if (!S_ISREG(info.st_mode))
            write_failed(path_, NOT_REGULAR);
    }
    if (known_bank_ && known_bank_ == stamp())
        return;
    std::shared_ptr<char[]> data;
    std::size_t size = 0;
    if (!read_whole(path_, key_, data, size, info))
        return;
    if (is_bank_text(std::string_view(data.get(), size)))
        return;
    scramble(data.get(), size, key_);
    const std::string stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s).toStdString();
    write_new_file(path_ + ".unreadable-" + stamp, std::string_view(data.get(), size), info, SAVE_FAILED);
}

void BankFile::read_ahead() const
{
    try {
        trusted_link(path_, READ_FAILED);
    } catch (const AppError&) {
        return;
    }
    ::read_ahead(path_);
}

Bank BankFile::load() const
{
    if (const std::shared_ptr<const Bank> bank = reusable())
        return *bank;
    return read_afresh();
}

Bank BankFile::read_afresh() const
{
    known_bank_.reset();
    std::shared_ptr<char[]> data;
    std::size_t size = 0;
    struct stat info { };
    const std::optional<Stamp> before = stamp();
    PlainRuns runs;
    if (!read_whole(path_, key_, data, size, info, &runs))
        return {};
    const std::vector<PlainRuns::Run> found = runs.finish(data.get(), size);
    std::optional<Bank> bank = parse_bank_padded(std::move(data), size, found);
    if (!bank)
        return {};
    if (before && before == stamp())
        known_bank_ = before;
    return std::move(*bank);
}

void BankFile::save(const Bank& bank) const { write(bank); }

std::int64_t BankFile::write(const Bank& bank) const
{
    preserve_unreadable();
    known_bank_.reset();
    // The file's modification time to the nanosecond, not a tick of the kernel's
    // clock as any other write of the file gives it: a later write, however soon,
    // then shows in the stamp.
    timespec modified {};
    ::clock_gettime(CLOCK_REALTIME, &modified);
    // The text goes to the temporary file piece by piece, scrambled on the way:
    // the old file stays whole until the new one is complete on disk.
    write_file_atomically(
        path_,
        [&](int fd) {
            int error = 0;
            serialize_bank(bank, [&](std::string& piece) {
                if (error != 0)
                    return;
                scramble(piece, key_);
                if (!write_all(fd, piece.data(), piece.size()))
                    error = errno;
            });
            return error;
        },
        SAVE_FAILED, &modified);
    known_bank_ = stamp();
    // The bank kept for reuse is no longer what the file holds.
    LastRead& last = last_read();
    std::shared_ptr<const Bank> dropped;
    const std::lock_guard lock(last.mutex);
    if (last.path == path_)
        dropped = std::move(last.bank);
    return std::int64_t(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
}

// The bank just written is what the file holds while the file keeps the stamp it
// had after the write, and the modification time that the write gave it shows
// that nobody wrote it since: it is kept for reuse as a bank read from the file.
void BankFile::remember_written(const std::shared_ptr<const Bank>& bank, std::int64_t modified_ns) const
{
    if (known_bank_ && known_bank_->changed_ns == modified_ns)
        keep(bank);
}

// Keeps `bank` for reuse as what the file holds while it has the stamp known_bank_.
void BankFile::keep(const std::shared_ptr<const Bank>& bank) const
{
    LastRead& last = last_read();
    // The bank given up is freed after the lock is let go.
    std::shared_ptr<const Bank> dropped;
    const std::lock_guard lock(last.mutex);
    dropped = std::exchange(last.bank, bank);
    last.path = path_;
    last.key = key_;
    last.stamp = *known_bank_;
}

std::shared_ptr<const Bank> BankFile::update(const std::function<void(Bank&)>& change) const
{
    QLockFile lock(QString::fromStdString(lock_path()));
    // A lock left behind by a copy of the program that ended without removing it
    // (a crash, a power cut) is taken over: at once when its process is known to
    // be gone, otherwise once it is older than any change can take.
    lock.setStaleLockTime(STALE_LOCK_TIME);
    const QString where = QString::fromStdString(path_);
    const auto deadline = std::chrono::steady_clock::now() + lock_wait_;
    bool waited = false;
    // The waiter hears once that the wait is over, however it ends.
    const auto end_wait = [&waited] {
        if (std::exchange(waited, false) && lock_waiter)
            lock_waiter(LockWait::Over);
    };
    auto over = qScopeGuard(end_wait);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError) {
            refuse_missing_folder(path_);
            throw AppError("cannot lock " + path_ + ": cannot create " + lock_path(),
                u"Не удалось сохранить банк вопросов (%1): не удалось создать рядом с ним файл блокировки %2. "
                u"Проверьте, что папка существует, в неё можно писать и на диске есть место."_s.arg(
                    where, QString::fromStdString(lock_path())));
        }
        // A lock no waiting frees is told at once, never as another copy's work.
        const bool stale = lock_is_stale(lock, lock_path());
        if (const std::optional<QString> problem = lock_file_problem(lock_path(), stale && !lock.tryLock(0)))
            throw AppError("cannot lock " + path_ + ": " + lock_path() + " can never be had",
                u"Банк вопросов (%1) не сохранён: %2."_s.arg(where, *problem));
        if (lock.isLocked())
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            throw AppError("cannot lock " + path_ + ": another copy of the program holds " + lock_path(),
                u"Банк вопросов (%1) сейчас изменяет другая копия программы. "
                u"Изменение не сохранено; попробуйте ещё раз через несколько секунд."_s.arg(where));
        waited = true;
        if (lock_waiter)
            lock_waiter(LockWait::Waiting);
        else
            std::this_thread::sleep_for(LOCK_POLL);
    }
    end_wait();
    Bank bank = load();
    change(bank);
    const auto written = std::make_shared<const Bank>(std::move(bank));
    remember_written(written, write(*written));
    return written;
}

void set_lock_waiter(std::function<void(LockWait)> waiter) { lock_waiter = std::move(waiter); }

BankFile bank_file_from_settings(const QString& working_folder)
{
    const unsigned char key = settings::db_key();
    QString path = QString::fromLatin1(DEFAULT_BANK_FILE);
    if (const auto setting = settings::value(u"bank/path"_s)) {
        // An unquoted comma makes the INI value a list, which is no path.
        if (setting->typeId() != QMetaType::QString || setting->toString().isEmpty())
            throw AppError("setting bank/path is not a file path: " + setting->toString().toStdString(),
                u"Неверная настройка bank/path: нужен путь к файлу банка вопросов "
                u"(путь с запятой пишется в кавычках)."_s);
        path = setting->toString();
    }
    return BankFile(native_path(QDir(working_folder).filePath(path)), key);
}
