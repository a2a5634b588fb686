#include "storage/bank_json.h"
#include "storage/bank_members.h"
#include "storage/bank_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace bank_members;

// Reading straight from the file's bytes: a bank as this program writes it is
// read with the On-Demand parser, texts copied out of the bytes, pictures left
// where they are, as parts of the buffer that the records then share. This
// reading takes only what it checks completely; at anything else (a damaged
// file, members it does not know, escapes in a picture, a number that is no
// plain integer) it gives up, and the whole text is read again by the checking
// reading, which names the fault or takes the unusual but valid text.

namespace {

namespace od = simdjson::ondemand;

static_assert(JSON_PADDING >= simdjson::SIMDJSON_PADDING);

// The members a record must have, as bits by their place in the table.
template <typename Member> constexpr unsigned bits(std::initializer_list<Member> members)
{
    unsigned all = 0;
    for (const Member member : members)
        all |= 1U << member;
    return all;
}

// A stretch of the file left out of the text the parser reads: where its empty
// string lies in that text, and the bytes it stands for in the file's buffer.
struct LeftOut {
    std::size_t at = 0;
    std::string_view body;
};

class FastReader {
public:
    FastReader(const std::shared_ptr<const char[]>& owner)
        : owner_(owner)
    {
    }
    // The text parsed is `parsed`, the file's with the stretches `left_out` left
    // out of their strings: those strings are pictures, parts of the owner.
    FastReader(const std::shared_ptr<const char[]>& owner, const char* parsed, const std::vector<LeftOut>& left_out)
        : owner_(owner)
        , parsed_(parsed)
        , left_out_(&left_out)
    {
    }

    // Whether every stretch left out was a picture's text.
    bool all_taken() const { return left_out_ == nullptr || taken_ == left_out_->size(); }

    // False at any doubt; `bank` is then of no use.
    bool read(od::document& doc, Bank& bank)
    {
        if (!each_element(
                doc, [&](od::value lab_value) { return lab(lab_value, bank.emplace_back()); },
                [&](std::size_t count) { bank.reserve(count); }))
            return false;
        // Nothing may follow the bank.
        const char* rest = nullptr;
        return doc.current_location().get(rest) == simdjson::OUT_OF_BOUNDS;
    }

    // The bytes of the pictures that are parts of the file's buffer.
    std::size_t shared_bytes() const { return shared_bytes_; }

private:
    // Calls `element` on each element of the list `value` (a value or the whole
    // document); false when it is no list or `element` gives false.
    // Calls `element` on each element of the array `value`, after `reserve` is
    // told how many there are (the records then take their room at once).
    template <typename List, typename Element, typename Reserve>
    static bool each_element(List& value, Element element, Reserve reserve)
    {
        od::array array;
        std::size_t count = 0;
        if (value.get_array().get(array) != simdjson::SUCCESS || array.count_elements().get(count) != simdjson::SUCCESS)
            return false;
        reserve(count);
        for (auto item : array) {
            od::value item_value;
            if (item.get(item_value) != simdjson::SUCCESS || !element(item_value))
                return false;
        }
        return true;
    }

    // Calls `member(i, value)` on each member of the record `value` named NAMES[i],
    // and marks bit i of `seen`. A member not named there, or named twice, is a
    // doubt, and so is `member` giving false.
    template <std::size_t N, typename Member>
    static bool each_member(
        od::value value, const std::array<std::string_view, N>& names, unsigned& seen, Member member)
    {
        od::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            return false;
        for (auto item : object) {
            od::field field;
            std::string_view key;
            if (std::move(item).get(field) != simdjson::SUCCESS || field.unescaped_key().get(key) != simdjson::SUCCESS)
                return false;
            const auto known = std::find(names.begin(), names.end(), key);
            if (known == names.end())
                return false;
            const auto index = static_cast<std::size_t>(known - names.begin());
            const unsigned bit = 1U << index;
            if ((seen & bit) != 0)
                return false;
            seen |= bit;
            if (!member(index, field.value()))
                return false;
        }
        return true;
    }

    static bool text(od::value value, std::string& out)
    {
        std::string_view view;
        if (value.get_string().get(view) != simdjson::SUCCESS)
            return false;
        out.assign(view);
        return true;
    }

    static bool integer(od::value value, std::int64_t& out)
    {
        // "-0" is left to the checking reading, which takes it for no integer.
        if (value.raw_json_token().starts_with("-0"))
            return false;
        return value.get_int64().get(out) == simdjson::SUCCESS;
    }

    bool lab(od::value value, Lab& lab)
    {
        constexpr unsigned required = bits({ TEST_NAME, TEST_QUESTIONS });
        unsigned seen = 0;
        return each_member(value, TEST_MEMBERS, seen, [&](std::size_t i, od::value member) {
            switch (static_cast<TestMember>(i)) {
            case TEST_NAME:
                return text(member, lab.name);
            case TEST_QUESTIONS:
                return each_element(
                    member, [&](od::value q) { return question(q, lab.questions.emplace_back()); },
                    [&](std::size_t count) { lab.questions.reserve(count); });
            case TEST_SETTINGS:
                return settings(member, lab.settings);
            }
            return false;
        }) && (seen & required) == required;
    }

    // The few settings are checked by the checking reading, on their own text.
    static bool settings(od::value value, TestSettings& settings)
    {
        od::object object;
        std::string_view json;
        if (value.get_object().get(object) != simdjson::SUCCESS || object.raw_json().get(json) != simdjson::SUCCESS)
            return false;
        const std::optional<TestSettings> taken = bank_reader::settings_from_text(json);
        if (!taken)
            return false;
        settings = *taken;
        return true;
    }

    bool question(od::value value, Question& q)
    {
        constexpr unsigned required = bits({ QUESTION_TEXT, QUESTION_ANSWERS, QUESTION_CORRECT, QUESTION_POINTS });
        unsigned seen = 0;
        return each_member(value, QUESTION_MEMBERS, seen, [&](std::size_t i, od::value member) {
            switch (static_cast<QuestionMember>(i)) {
            case QUESTION_TEXT:
                return text(member, q.question);
            case QUESTION_ANSWERS:
                return each_element(
                    member, [&](od::value answer) { return text(answer, q.answers.emplace_back()); },
                    [&](std::size_t count) { q.answers.reserve(count); });
            case QUESTION_CORRECT:
                return integer(member, q.correct);
            case QUESTION_POINTS:
                return integer(member, q.points);
            case QUESTION_IMAGE:
                return picture(member, q.image);
            }
            return false;
        }) && (seen & required) == required;
    }

    // A picture stays in the file's buffer: its Base64 needs no unescaping.
    bool picture(od::value value, std::optional<SharedText>& image)
    {
        od::json_type type;
        if (value.type().get(type) != simdjson::SUCCESS)
            return false;
        if (type == od::json_type::null) {
            bool null = false;
            return value.is_null().get(null) == simdjson::SUCCESS && null;
        }
        if (type != od::json_type::string)
            return false;
        const std::string_view token = value.raw_json_token();
        const std::size_t end = token.rfind('"');
        if (end == 0 || end == std::string_view::npos)
            return false;
        const std::string_view body = token.substr(1, end - 1);
        if (body.find('\\') != std::string_view::npos)
            return false;
        od::raw_json_string raw;
        if (value.get_raw_json_string().get(raw) != simdjson::SUCCESS)
            return false;
        if (left_out_ != nullptr) {
            const auto at = static_cast<std::size_t>(body.data() - parsed_);
            const auto found = std::lower_bound(left_out_->begin(), left_out_->end(), at,
                [](const LeftOut& stretch, std::size_t place) { return stretch.at < place; });
            if (body.empty() && found != left_out_->end() && found->at == at) {
                image.emplace(owner_, found->body);
                shared_bytes_ += found->body.size();
                ++taken_;
                return true;
            }
            // The parsed text is freed after reading.
            if (!body.empty())
                image.emplace(std::string(body));
            return true;
        }
        // The empty text means "no picture", as null does.
        if (!body.empty()) {
            image.emplace(owner_, body);
            shared_bytes_ += body.size();
        }
        return true;
    }

    std::shared_ptr<const void> owner_;
    std::size_t shared_bytes_ = 0;
    const char* parsed_ = nullptr;
    const std::vector<LeftOut>* left_out_ = nullptr;
    std::size_t taken_ = 0;
};

// Whether the byte may lie in a stretch that PlainRuns sets aside.
bool plain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

#if defined(__x86_64__)
// Whether all 32 bytes from `text` are plain, with AVX2.
__attribute__((target("avx2"))) inline bool plain_32(const char* text)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
    // Bytes from 0x80 on are negative here, as control characters are below 0x20.
    const __m256i bad = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), bytes),
                                            _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(0x7F))),
        _mm256_or_si256(
            _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('"')), _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\\'))));
    return _mm256_testz_si256(bad, bad) != 0;
}

__attribute__((target("avx2"))) std::size_t next_block_avx2(
    const char* text, std::size_t block, std::size_t end, bool plainness)
{
    for (; block + 64 <= end; block += 64)
        if ((plain_32(text + block) && plain_32(text + block + 32)) == plainness)
            break;
    return block;
}

// The same with SSE2, which every x86-64 processor has.
inline bool plain_16(const char* text)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i bad = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
    return _mm_movemask_epi8(bad) == 0;
}
#endif

// Whether all 64 bytes from `text` are plain.
bool plain_block(const char* text)
{
#if defined(__x86_64__)
    return plain_16(text) && plain_16(text + 16) && plain_16(text + 32) && plain_16(text + 48);
#else
    for (int i = 0; i < 64; ++i)
        if (!plain(static_cast<unsigned char>(text[i])))
            return false;
    return true;
#endif
}

// The first block of 64 bytes from `block` on, before `end`, that is all plain or
// not as `plainness` says; the last block start before `end` when none is.
std::size_t next_block(const char* text, std::size_t block, std::size_t end, bool plainness)
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return next_block_avx2(text, block, end, plainness);
#endif
    for (; block + 64 <= end; block += 64)
        if (plain_block(text + block) == plainness)
            break;
    return block;
}

#if defined(__x86_64__)
// Unscrambles the whole blocks of 64 bytes of `text`, `size` bytes long, with
// `key` and sets bit i of `plain_bits` (zeroed here, a bit per block) when block
// i is all plain afterwards, in one pass. Returns the count of whole blocks; the
// bytes after them are left as they are.
__attribute__((target("avx2"))) std::size_t unscramble_blocks_avx2(
    char* text, std::size_t size, unsigned char key, std::uint64_t* plain_bits)
{
    const __m256i mask = _mm256_set1_epi8(static_cast<char>(key));
    const std::size_t blocks = size / 64;
    for (std::size_t word = 0; word * 64 < blocks; ++word) {
        std::uint64_t bits = 0;
        const std::size_t last = std::min(blocks, word * 64 + 64);
        for (std::size_t block = word * 64; block < last; ++block) {
            auto* at = reinterpret_cast<__m256i*>(text + block * 64);
            const __m256i first = _mm256_xor_si256(_mm256_loadu_si256(at), mask);
            const __m256i second = _mm256_xor_si256(_mm256_loadu_si256(at + 1), mask);
            _mm256_storeu_si256(at, first);
            _mm256_storeu_si256(at + 1, second);
            const bool all_plain
                = plain_32(reinterpret_cast<const char*>(at)) && plain_32(reinterpret_cast<const char*>(at + 1));
            bits |= std::uint64_t(all_plain) << (block - word * 64);
        }
        plain_bits[word] = bits;
    }
    return blocks;
}
#endif

// The first of `blocks` blocks from `block` on whose bit in `bits` is `value`;
// `blocks` when none is.
std::size_t next_bit(const std::uint64_t* bits, std::size_t block, std::size_t blocks, bool value)
{
    while (block < blocks) {
        std::uint64_t word = bits[block / 64];
        if (!value)
            word = ~word;
        word &= ~std::uint64_t(0) << (block % 64);
        if (word != 0)
            return std::min(blocks, block / 64 * 64 + static_cast<std::size_t>(__builtin_ctzll(word)));
        block = block / 64 * 64 + 64;
    }
    return blocks;
}

// The bank read straight from `data` (padded), or nullopt at any doubt; from
// `parsed` (padded) instead when it is given, the text with `left_out` left out.
std::optional<Bank> read_fast(const std::shared_ptr<const char[]>& data, std::size_t size, const char* parsed = nullptr,
    std::size_t parsed_size = 0, const std::vector<LeftOut>& left_out = {})
{
    if (bank_reader::has_bom(std::string_view(data.get(), size)))
        return std::nullopt;
    static thread_local od::parser parser;
    struct Shrink {
        ~Shrink()
        {
            if (parser.capacity() > bank_reader::KEEP_PARSER_CAPACITY)
                parser = od::parser {};
        }
    } shrink;
    od::document doc;
    const char* const text = parsed != nullptr ? parsed : data.get();
    const std::size_t text_size = parsed != nullptr ? parsed_size : size;
    if (parser.iterate(text, text_size, text_size + JSON_PADDING).get(doc) != simdjson::SUCCESS)
        return std::nullopt;
    Bank bank;
    FastReader reader = parsed != nullptr ? FastReader(data, parsed, left_out) : FastReader(data);
    if (!reader.read(doc, bank) || !reader.all_taken())
        return std::nullopt;
    // A buffer mostly of texts, which the records hold copies of, is not kept for
    // a few pictures: they get buffers of their own.
    if (reader.shared_bytes() < size / 2) {
        for (Lab& lab : bank)
            for (Question& q : lab.questions)
                if (q.image)
                    q.image = q.image->detached();
    }
    return bank;
}

} // namespace

std::optional<Bank> parse_bank_padded(std::shared_ptr<const char[]> data, std::size_t size)
{
    std::shared_ptr<const char[]> bytes(std::move(data));
    if (std::optional<Bank> bank = read_fast(bytes, size))
        return bank;
    return bank_reader::parse_padded(std::move(bytes), size);
}

void PlainRuns::scan(const char* text, std::size_t from, std::size_t length)
{
    const std::size_t end = from + length;
    std::size_t block = from;
    while (block + 64 <= end) {
        block = next_block(text, block, end, !in_streak_);
        if (block + 64 > end)
            break;
        if (in_streak_) {
            close(text, block, end);
        } else {
            in_streak_ = true;
            streak_ = block;
        }
        block += 64;
    }
    // A short last piece: the end of the file.
    if (block < end && in_streak_)
        close(text, block, end);
}

void PlainRuns::unscramble_and_scan(char* text, std::size_t from, std::size_t length, unsigned char key)
{
    // A bit per block, for up to 128 KB at a time, looked at while still in the cache.
    constexpr std::size_t STEP = 32 * MARKED_BYTES;
    std::array<std::uint64_t, STEP / MARKED_BYTES> bits {};
    for (std::size_t at = from, end = from + length; at < end;) {
        const std::size_t step = std::min(STEP, end - at);
        unscramble_and_mark(text + at, 0, step, key, bits.data());
        walk(text, at, step, bits.data(), step / 64);
        at += step;
    }
}

void PlainRuns::unscramble_and_mark(
    char* text, std::size_t from, std::size_t length, unsigned char key, std::uint64_t* marks)
{
    std::uint64_t* const bits = marks + from / MARKED_BYTES;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        const std::size_t blocks = unscramble_blocks_avx2(text + from, length, key, bits);
        scramble(text + from + blocks * 64, length - blocks * 64, key);
        return;
    }
#endif
    scramble(text + from, length, key);
    const std::size_t blocks = length / 64;
    for (std::size_t word = 0; word * 64 < blocks; ++word) {
        std::uint64_t plain_blocks = 0;
        for (std::size_t block = word * 64; block < std::min(blocks, word * 64 + 64); ++block)
            plain_blocks |= std::uint64_t(plain_block(text + from + block * 64)) << (block - word * 64);
        bits[word] = plain_blocks;
    }
}

void PlainRuns::take_marks(const char* text, std::size_t size, const std::uint64_t* marks)
{
    walk(text, 0, size, marks, size / 64);
}

void PlainRuns::walk(
    const char* text, std::size_t from, std::size_t length, const std::uint64_t* plain_bits, std::size_t blocks)
{
    const std::size_t end = from + length;
    for (std::size_t block = next_bit(plain_bits, 0, blocks, !in_streak_); block < blocks;
         block = next_bit(plain_bits, block + 1, blocks, !in_streak_)) {
        if (in_streak_) {
            close(text, from + block * 64, end);
        } else {
            in_streak_ = true;
            streak_ = from + block * 64;
        }
    }
    // A short last piece: the end of the file.
    if (blocks * 64 < length && in_streak_)
        close(text, from + blocks * 64, end);
}

// Ends the streak of plain blocks before `end`, the start of a block that is not
// all plain: the stretch reaches from the first plain byte before the streak to
// the last one after it, and is kept when it is long and quoted on both sides.
void PlainRuns::close(const char* text, std::size_t end, std::size_t size)
{
    in_streak_ = false;
    std::size_t start = streak_;
    while (start > 0 && plain(static_cast<unsigned char>(text[start - 1])))
        --start;
    while (end < size && plain(static_cast<unsigned char>(text[end])))
        ++end;
    if (end - start >= SHORTEST && start > 0 && end < size && text[start - 1] == '"' && text[end] == '"')
        runs_.push_back({ start, end - start });
}

std::vector<PlainRuns::Run> PlainRuns::finish(const char* text, std::size_t size)
{
    if (in_streak_)
        close(text, size, size);
    return std::move(runs_);
}

std::optional<Bank> parse_bank_padded(
    std::shared_ptr<const char[]> data, std::size_t size, const std::vector<PlainRuns::Run>& runs)
{
    std::size_t set_aside = 0;
    for (const PlainRuns::Run& run : runs)
        set_aside += run.size;
    // A few stretches are not worth a second buffer.
    if (set_aside < size / 2)
        return parse_bank_padded(std::move(data), size);
    const std::size_t parsed_size = size - set_aside;
    const std::unique_ptr<char[]> parsed(new char[parsed_size + JSON_PADDING]);
    std::vector<LeftOut> left_out;
    left_out.reserve(runs.size());
    std::size_t from = 0;
    std::size_t to = 0;
    for (const PlainRuns::Run& run : runs) {
        std::memcpy(parsed.get() + to, data.get() + from, run.start - from);
        to += run.start - from;
        left_out.push_back({ to, std::string_view(data.get() + run.start, run.size) });
        from = run.start + run.size;
    }
    std::memcpy(parsed.get() + to, data.get() + from, size - from);
    std::memset(parsed.get() + parsed_size, 0, JSON_PADDING);
    if (std::optional<Bank> bank = read_fast(data, size, parsed.get(), parsed_size, left_out))
        return bank;
    return parse_bank_padded(std::move(data), size);
}
