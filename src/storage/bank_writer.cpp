/*
 * Turns a bank into its JSON text, either as one string or in pieces handed to a sink. Both
 * serialize_bank overloads run write_bank, which appends tests, questions and settings in order to
 * one buffer. The helpers append to that same buffer and rely on their caller for what must
 * already stand there, such as an open brace or an earlier member. Joined in order, the pieces are
 * the same text as the single string.
 */
#include "storage/bank_json.h"
#include "storage/bank_members.h"

#include <charconv>
#include <cstdint>
#include <cstring>

using namespace bank_members;

namespace {

// True when one of the eight bytes of `word` is below 0x20, a quotation mark or a
// backslash: the bytes that a text must escape.
bool needs_escape(std::uint64_t word)
{
    // The eight bytes are tested at once. Subtracting 0x20 from a smaller byte borrows and sets
    // its top bit: 0x1F gives 0xFF, while 0x20 gives 0. The `& ~word` drops bytes from 0x80 up, so
    // UTF-8 letters do not count. A borrow may also mark the byte above a real hit, which does no
    // harm, as the answer is just yes or no.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    // XOR turns a byte equal to the sought character into zero, which has_zero then finds.
    return (below_space | has_zero(word ^ (ones * '"')) | has_zero(word ^ (ones * '\\'))) != 0;
}

// Bytes without an escape are not copied singly: `start` marks where the pending run begins, and
// the run is appended when an escape or the end is reached. For a"b the run a goes out at the
// quotation mark, then the escaped mark, then the run b after the loop.
void append_text(std::string& out, std::string_view text)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    const std::size_t size = text.size();
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < size) {
        // Long texts (pictures above all) are passed eight bytes at a time.
        if (i + 8 <= size) {
            // Copied with memcpy because the position need not be aligned for a 64-bit read. A
            // word with a hit falls through to the single-byte step, and the test is tried again
            // one byte further on.
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (!needs_escape(word)) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 characters stay whole.
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.append(text.substr(start, i - start));
        // The next run begins after the escaped byte, which must not be copied raw as well.
        start = ++i;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default: {
            const char escape[] = { '\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xf] };
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(text.substr(start));
    out.push_back('"');
}

void append_integer(std::string& out, std::int64_t value)
{
    // The longest 64-bit value, with its minus sign, takes 20 characters, so to_chars cannot run
    // out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// The name of a record's member up to its value: `{"name": ` for the first
// member, `, "name": ` for the others. No member name needs escaping.
void append_name(std::string& out, std::string_view name, bool first = false)
{
    out.append(first ? "{\"" : ", \"");
    out.append(name);
    out.append("\": ");
}

void append_question(std::string& out, const Question& q)
{
    // The first member opens the object's brace, so it must stay the first one written.
    append_name(out, name(QUESTION_TEXT), true);
    append_text(out, q.question);
    append_name(out, name(QUESTION_ANSWERS));
    out.push_back('[');
    for (std::size_t i = 0; i < q.answers.size(); ++i) {
        if (i > 0)
            out.append(", ");
        append_text(out, q.answers[i]);
    }
    out.push_back(']');
    append_name(out, name(QUESTION_CORRECT));
    append_integer(out, q.correct);
    append_name(out, name(QUESTION_POINTS));
    append_integer(out, q.points);
    append_name(out, name(QUESTION_IMAGE));
    if (q.image)
        append_text(out, *q.image);
    else
        out.append("null");
    out.push_back('}');
}

// append_settings uses the enum's value as an index into REVIEW_VALUES; a changed order stops the
// build instead of writing the wrong word.
static_assert(std::size_t(TestSettings::Review::Grade) == 0 && std::size_t(TestSettings::Review::Mistakes) == 1
    && std::size_t(TestSettings::Review::Answers) == 2 && REVIEW_VALUES.size() == 3);

// A test's settings, written only when one differs from the default, so that a
// bank of tests without settings stays byte for byte as before they existed.
void append_settings(std::string& out, const TestSettings& settings)
{
    if (settings.is_default())
        return;
    // A comma precedes this name, so the test's other members must already be written; the next
    // call opens the nested object.
    append_name(out, name(TEST_SETTINGS));
    append_name(out, name(SETTINGS_COUNT), true);
    if (settings.count == TestSettings::ALL_QUESTIONS)
        append_text(out, ALL_QUESTIONS);
    else
        append_integer(out, settings.count);
    append_name(out, name(SETTINGS_GRADES));
    out.push_back('[');
    for (std::size_t i = 0; i < settings.grades.size(); ++i) {
        if (i > 0)
            out.append(", ");
        append_integer(out, settings.grades[i]);
    }
    out.push_back(']');
    append_name(out, name(SETTINGS_SHUFFLE));
    out.append(settings.shuffle ? "true" : "false");
    append_name(out, name(SETTINGS_MINUTES));
    append_integer(out, settings.minutes);
    append_name(out, name(SETTINGS_REVIEW));
    append_text(out, REVIEW_VALUES[static_cast<std::size_t>(settings.review)]);
    out.push_back('}');
}

std::size_t estimated_size(const Bank& bank)
{
    // A guess for reserve, not a limit: fixed allowances for names and punctuation, plus a
    // sixteenth for escapes. A question of 100 bytes with two 10-byte answers and no picture adds
    // 90 + 100 + 2 * 14 = 218.
    std::size_t size = 2;
    for (const Lab& lab : bank) {
        size += 40 + lab.name.size();
        for (const Question& q : lab.questions) {
            size += 90 + q.question.size() + (q.image ? q.image->size() : 0);
            for (const std::string& a : q.answers)
                size += 4 + a.size();
        }
    }
    return size + size / 16;
}

// With a sink, `out` is handed over and emptied whenever it holds `piece` bytes.
void write_bank(const Bank& bank, std::string& out, const std::function<void(std::string&)>* sink, std::size_t piece)
{
    // Called after a whole question, so a piece may exceed `piece` by as much as a long question
    // with its picture.
    auto pass_on = [&] {
        if (sink != nullptr && out.size() >= piece) {
            (*sink)(out);
            out.clear();
        }
    };
    out.push_back('[');
    for (std::size_t li = 0; li < bank.size(); ++li) {
        if (li > 0)
            out.append(", ");
        const Lab& lab = bank[li];
        append_name(out, name(TEST_NAME), true);
        append_text(out, lab.name);
        append_name(out, name(TEST_QUESTIONS));
        out.push_back('[');
        for (std::size_t qi = 0; qi < lab.questions.size(); ++qi) {
            if (qi > 0)
                out.append(", ");
            append_question(out, lab.questions[qi]);
            pass_on();
        }
        out.push_back(']');
        append_settings(out, lab.settings);
        out.push_back('}');
    }
    out.push_back(']');
    // The closing bracket has just been added, so the sink gets a last piece of whatever size; an
    // empty bank arrives as [] in one call.
    if (sink != nullptr && !out.empty()) {
        (*sink)(out);
        out.clear();
    }
}

} // namespace

std::string serialize_bank(const Bank& bank)
{
    std::string out;
    out.reserve(estimated_size(bank));
    write_bank(bank, out, nullptr, 0);
    return out;
}

void serialize_bank(const Bank& bank, const std::function<void(std::string&)>& sink, std::size_t piece)
{
    std::string out;
    // The same buffer serves every piece: fresh memory for each would cost more
    // than the writing.
    out.reserve(piece + piece / 4);
    write_bank(bank, out, &sink, piece);
}
