#pragma once

#include "storage/bank.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the readers and writers of the exchange formats (gift.h, aiken.h,
// moodle_xml.h) share: the formats, the results they give, and the rules every
// one of them keeps alike: the size limit, strict UTF-8, one wording of a
// refused file, and what makes a question exportable at all.

enum class ExchangeFormat { Gift, Aiken, MoodleXml };

// The name of a format as the teacher knows it: «GIFT», «Aiken», «Moodle XML».
QString format_name(ExchangeFormat format);

// The largest file an import reads. Moodle XML files carry their pictures, so
// the limit is generous, yet far below what would exhaust memory.
inline constexpr std::int64_t MAX_IMPORT_BYTES = 32 * 1024 * 1024;

// How far an import running outside the window's thread has gone, and the
// teacher's wish to stop it. The window reads and cancels, the reader advances;
// both may do so from their own threads at once.
class ImportProgress {
public:
    // Asks the reader to stop at its next step.
    void cancel() { stop.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return stop.load(std::memory_order_relaxed); }
    // The part done, in thousandths (0 to 1000).
    int permille() const { return share.load(std::memory_order_relaxed); }
    // Records that `done` of `total` steps of the stage from `from` to `to`
    // thousandths are done. Throws ImportCancelled when cancel() was called.
    void advance(std::int64_t done, std::int64_t total, int from = 0, int to = 1000);

private:
    std::atomic<bool> stop { false };
    std::atomic<int> share { 0 };
};

// What a cancelled import throws out of its reader; nothing is imported then.
struct ImportCancelled : std::exception {
    const char* what() const noexcept override { return "import cancelled"; }
};

// ImportProgress::advance on `progress` when there is one.
inline void advance(ImportProgress* progress, std::int64_t done, std::int64_t total, int from = 0, int to = 1000)
{
    if (progress != nullptr)
        progress->advance(done, total, from, to);
}

// A question of the file that was not imported, and why (in Russian).
struct SkippedQuestion {
    std::int64_t line = 0; // where the question starts in the file, from 1
    QString name; // its title, or the start of its text; may be empty
    QString reason;
};

struct ImportResult {
    std::vector<Question> questions; // in the order of the file
    std::vector<SkippedQuestion> skipped;
    // Questions imported without something of theirs (a picture), and what.
    std::vector<SkippedQuestion> losses;
};

// A question of the test that an export left out or wrote with a loss.
struct ExportNote {
    int number = 0; // its position in the test, from 1
    QString reason;
};

struct ExportResult {
    std::string text; // the whole file, UTF-8
    int exported = 0;
    std::vector<ExportNote> left_out; // questions not written at all
    std::vector<ExportNote> losses; // written, but without something (a picture)
};

// Decodes strict UTF-8 (a leading byte-order mark is dropped). Throws the
// malformed-file error of `format` at the line and column of the first invalid
// sequence.
QString decode_utf8(std::string_view bytes, ExchangeFormat format);

// Refuses (as refuse_file does) a file whose decoded `text` holds a control
// character other than a tab or a line break (storage/control_characters.h),
// at its line and column: such a question would be refused by the journal's
// server at every attempt. Every reader calls it on the text it parses.
void refuse_control_characters(const QString& text, ExchangeFormat format);

// The reason refuse_control_characters gives for the one at `at` of `text`.
QString control_character_reason(QStringView text, qsizetype at);

// Throws the AppError for a malformed file: «Файл … не прочитан: строка L,
// столбец C: reason. Ничего не импортировано.» A column of 0 is left out.
[[noreturn]] void refuse_file(ExchangeFormat format, std::int64_t line, std::int64_t column, const QString& reason);

// Throws AppError when `size` bytes are more than MAX_IMPORT_BYTES.
void check_import_size(std::int64_t size, ExchangeFormat format);

// A short name for a question in the reports: the first words of its first
// line, at most 60 letters, cut between words and ended by «…» when cut.
QString short_name(const QString& text);

// The kind of question a Moodle type stands for, in a teacher's words
// ("essay" is «эссе», "shortanswer" «вопрос с вводом ответа»); an unknown type
// is named as the file has it.
QString question_kind(const QString& moodle_type);

// Why `question` cannot be exported in any format (no options, or no right
// option among them), or an empty text when it can.
QString unexportable_reason(const Question& question);

// Goes through the questions of `lab` in order, numbered from 1. A question for
// which `refused` gives a reason is left out of `result` with that reason; each
// other one goes to `write` and counts as exported.
void export_each(const Lab& lab, ExportResult& result, const std::function<QString(const Question&)>& refused,
    const std::function<void(int number, const Question&)>& write);

// The picture of an imported question from its Base64 `text` as the file holds
// it: one line of Base64 (the text itself when it is one already), taken only
// when check_picture (storage/picture.h) finds it would decode like a picture
// chosen by hand. Throws AppError with the Russian reason.
std::string checked_picture(std::string text);
