#pragma once

#include "storage/shared_text.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The two records of the bank. Texts are UTF-8; a picture text is the Base64 of
// the whole picture file as it was chosen, kept as bytes that every copy of the
// question shares and decoded only for display. `correct` counts from 0 and, like `points`, is not range-checked:
// the editor may store an index of -1 or past the last option, and zero or
// negative points.
struct Question {
    std::string question;
    std::vector<std::string> answers;
    std::int64_t correct = 0;
    std::int64_t points = 0;
    std::optional<SharedText> image; // nullopt: the question has no picture

    bool operator==(const Question&) const = default;
};

// How one test is run. The defaults are how every test ran before tests had
// settings, and a test whose settings are all default is written without them,
// so such a bank file stays byte for byte as before.
struct TestSettings {
    // What the pupil sees after the result box.
    enum class Review {
        Grade, // only the share and the grade
        Mistakes, // which questions were answered wrongly
        Answers, // the wrong ones with the correct option
    };

    // ALL_QUESTIONS: every question of the test.
    static constexpr std::int64_t ALL_QUESTIONS = 0;

    // How many questions a run asks; a test with fewer asks all it has.
    std::int64_t count = 10;
    // The shares in percent at which the grades 3, 4 and 5 begin (a share below
    // the first gets 2); they rise strictly and lie within 0..100.
    std::array<std::int64_t, 3> grades { 60, 75, 85 };
    // Options are shown in a random order; the choice is scored by its stored position.
    bool shuffle = false;
    // The time limit of a run in minutes; 0: none.
    std::int64_t minutes = 0;
    Review review = Review::Grade;

    bool operator==(const TestSettings&) const = default;
    bool is_default() const { return *this == TestSettings {}; }
};

struct Lab {
    std::string name;
    std::vector<Question> questions;
    TestSettings settings {};

    bool operator==(const Lab&) const = default;
};

// A test has no identifier: its position in the bank identifies it.
using Bank = std::vector<Lab>;

// The bank file's name when the settings give none, in the working folder.
inline constexpr const char* DEFAULT_BANK_FILE = "questions.dat";

// The bank file: where it lives and the key it is scrambled with. Every read
// and write of the bank goes through one of these; the program makes one from
// the settings (bank_file_from_settings), a test makes its own.
class BankFile {
public:
    BankFile(std::string path, unsigned char key);

    const std::string& path() const { return path_; }
    unsigned char key() const { return key_; }

    // Reads the whole bank. A missing file, or one that cannot be unscrambled
    // into one JSON text, reads as an empty bank (and is left alone). Throws
    // AppError when the file exists but cannot be opened or read, and when the
    // JSON text is not shaped like a bank.
    Bank load() const;

    // The bank as load() would read it now, shared and read-only, for pages that
    // only show it. While the file stays as it was, this may be the very bank
    // given before by snapshot() or update() of any BankFile of the same path and
    // key in this process; once the file has changed in any way, by this program
    // or another, the bank given is the file's new content. Two threads asking at
    // once read the file once. Throws as load() does.
    std::shared_ptr<const Bank> snapshot() const;

    // Asks the system to bring the file into its cache in the background, for a
    // read that is to come soon; nothing is read here.
    void read_ahead() const;

    // Forgets the bank that snapshot() and load() reuse, so that the next read
    // reads the file (for measurements of reading).
    static void forget_snapshots();

    // Forgets the bank that snapshot() and load() reuse when nothing else holds
    // it, so that its memory can go; a bank still held stays reusable, so that
    // the next read does not make a second copy of it.
    static void forget_unheld_snapshot();

    // Writes the whole bank, atomically: the old file stays whole until the new
    // one is complete on disk. A file that does not read as a bank is first
    // copied aside (<path>.unreadable-YYYYMMDD-HHMMSS) so that it is never lost.
    // Throws AppError when anything cannot be written; the old file is then intact.
    void save(const Bank& bank) const;

    // One change of the bank that nobody else's change can undo: under an
    // exclusive lock (a lock file beside the bank, shared by every copy of the
    // program on every computer that sees the folder) the bank is read afresh,
    // `change` works on it and the result is written, unless `change` throws.
    // Returns the bank as written, the very one that snapshot() and load() then
    // reuse while the file stays as written. Throws AppError when the lock cannot be had
    // within lock_wait(); at once, naming the lock file, when no wait would free
    // it (a folder at its place, a dead copy's lock that cannot be removed); when
    // the bank's folder does not exist; or whatever load, `change` or save throws; the file
    // is then as before.
    std::shared_ptr<const Bank> update(const std::function<void(Bank&)>& change) const;

    // How long update() waits for another copy of the program to finish its change.
    std::chrono::milliseconds lock_wait() const { return lock_wait_; }
    void set_lock_wait(std::chrono::milliseconds wait) { lock_wait_ = wait; }

    std::string lock_path() const { return path_ + ".lock"; }

    static constexpr std::chrono::milliseconds DEFAULT_LOCK_WAIT { 5000 };
    // How often update() looks whether the lock is free while it waits.
    static constexpr std::chrono::milliseconds LOCK_POLL { 50 };

private:
    // The file last seen here to hold a bank under this key: its identity, size,
    // modification and status change time. A save over that very file needs no check that it reads as
    // a bank, which spares reading a large bank back before every save.
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t changed_ns = 0;
        std::int64_t status_changed_ns = 0;

        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> stamp() const;
    Bank read_afresh() const;
    // save(); returns the modification time given to the file, in nanoseconds.
    std::int64_t write(const Bank& bank) const;
    void remember_written(const std::shared_ptr<const Bank>& bank, std::int64_t modified_ns) const;
    void keep(const std::shared_ptr<const Bank>& bank) const;
    std::shared_ptr<const Bank> reusable() const;

    // The bank last read by snapshot() in this process, with the file it came from.
    struct LastRead;
    static LastRead& last_read();
    void preserve_unreadable() const;

    std::string path_;
    unsigned char key_;
    std::chrono::milliseconds lock_wait_ = DEFAULT_LOCK_WAIT;
    mutable std::optional<Stamp> known_bank_;
};

// How update() is waiting for another copy's lock: `Waiting` comes again and
// again while it waits, `Over` once when the wait has ended either way.
enum class LockWait { Waiting, Over };

// What update() in this thread does while it waits for another copy's lock, in
// place of a sleep of LOCK_POLL: a window repaints and says what it waits for.
// `waiter` is to take about LOCK_POLL each time, must not throw and must not
// change the bank; an empty one puts the sleep back.
void set_lock_waiter(std::function<void(LockWait)> waiter);

// The bank file the settings name: `bank/path` (relative paths against
// `working_folder`; "questions.dat" there when not set) and `bank/key`. Throws
// AppError (with a text for the user) when a setting is wrong or a settings file
// is damaged: reading with a wrong key would hide the bank and the next save
// would replace it.
BankFile bank_file_from_settings(const QString& working_folder);
