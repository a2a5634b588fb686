#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The two records of the bank. Texts are UTF-8; a picture text is the Base64 of
// the whole picture file as it was chosen, kept as bytes and decoded only for
// display. `correct` counts from 0 and, like `points`, is not range-checked:
// the editor may store an index of -1 or past the last option, and zero or
// negative points.
struct Question {
    std::string question;
    std::vector<std::string> answers;
    std::int64_t correct = 0;
    std::int64_t points = 0;
    std::optional<std::string> image; // nullopt: the question has no picture

    bool operator==(const Question&) const = default;
};

struct Lab {
    std::string name;
    std::vector<Question> questions;

    bool operator==(const Lab&) const = default;
};

// A test has no identifier: its position in the bank identifies it.
using Bank = std::vector<Lab>;

// Path of the bank file, relative to the working directory.
inline constexpr const char* DB_FILE = "questions.dat";

// Reads the whole bank from DB_FILE. A missing file, or one that cannot be
// unscrambled into one JSON text, reads as an empty bank (and is left alone).
// Throws AppError when the file exists but cannot be opened or read, when the
// key setting is invalid, and when the JSON text is not shaped like a bank.
Bank load_questions();

// Writes the whole bank to DB_FILE, atomically: the old file stays whole until
// the new one is complete on disk. A file that does not read as a bank is first
// copied aside (DB_FILE.unreadable-YYYYMMDD-HHMMSS) so that it is never lost.
// Throws AppError when anything cannot be written; the old file is then intact.
void save_questions(const Bank& bank);

// Writes `bytes` to `path` through a temporary file in the same folder that is
// synced and renamed over the old one. Throws AppError with a Russian reason.
void write_file_atomically(const std::string& path, std::string_view bytes);
