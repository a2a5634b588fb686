#pragma once

#include "storage/bank.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stored form of the bank, without the file around it. The text is one
// line: ", " between elements and members, ": " after names, members in record
// order, a missing picture as null, non-ASCII characters written as themselves.
//
// One file each way: the writing in bank_writer.cpp, the checking reading in
// bank_reader.cpp, the fast reading straight from a file's bytes in
// bank_fast_reader.cpp, and the scrambling of the file's bytes in scramble.cpp.
// The names of the records' members are in bank_members.h, for all three.

std::string serialize_bank(const Bank& bank);

// The same text in pieces, so that a large bank is never whole in memory:
// `sink` gets each piece, of about `piece` bytes (one with a long picture text
// more), in order, and may change it in place (scramble it).
void serialize_bank(const Bank& bank, const std::function<void(std::string&)>& sink, std::size_t piece = 256 * 1024);

// Parses one JSON text. Returns nullopt when the bytes are not exactly one JSON
// value in strict UTF-8 (a byte-order mark or anything after the value counts
// as not JSON). Throws AppError when the value is JSON but not shaped like a bank,
// naming the record and member at fault.
std::optional<Bank> parse_bank(std::string_view json);

// The same for `size` bytes followed by at least JSON_PADDING readable bytes,
// which spares the parser a copy of a large file, taking `data` over: the
// records' pictures are then parts of it, shared rather than copied, when the
// text is a bank as this program writes it and mostly pictures. Otherwise `data`
// is freed as soon as it is parsed.
inline constexpr std::size_t JSON_PADDING = 64;
std::optional<Bank> parse_bank_padded(std::shared_ptr<const char[]> data, std::size_t size);

// The long stretches of printable ASCII other than quotes and backslashes that
// lie between two quotes: where a large bank keeps most of its bytes, the Base64
// of its pictures. They are found as the file's pieces come in (while still in
// the cache), so that the parser need not go over them at all.
class PlainRuns {
public:
    struct Run {
        std::size_t start = 0; // of the body, after the opening quote
        std::size_t size = 0;
    };
    // The shortest stretch worth setting aside.
    static constexpr std::size_t SHORTEST = 4096;

    // Looks at `length` more bytes of `text` from `from`, the count seen so far
    // (a multiple of 64, except at the end).
    void scan(const char* text, std::size_t from, std::size_t length);
    // Unscrambles the same bytes with `key` (see scramble) and looks at them, as
    // scramble and then scan would, in one pass where the processor has AVX2.
    void unscramble_and_scan(char* text, std::size_t from, std::size_t length, unsigned char key);
    // The stretches found in the `size` bytes of `text`, all of them scanned.
    std::vector<Run> finish(const char* text, std::size_t size);

    // The same for pieces read in any order, by several threads at once: each
    // piece, beginning at a multiple of MARKED_BYTES, is unscrambled with `key`
    // and its blocks of 64 bytes marked plain or not in `marks` (a bit each, so a
    // word per MARKED_BYTES, which pieces never share); once every piece is in,
    // take_marks looks at the marks of all `size` bytes as scan would have, and
    // finish gives the stretches.
    static constexpr std::size_t MARKED_BYTES = 64 * 64;
    static void unscramble_and_mark(
        char* text, std::size_t from, std::size_t length, unsigned char key, std::uint64_t* marks);
    void take_marks(const char* text, std::size_t size, const std::uint64_t* marks);

private:
    void close(const char* text, std::size_t end, std::size_t size);
    // scan, for `length` bytes from `from` whose first `blocks` blocks of 64 are
    // all plain where their bit in `plain_bits` is set.
    void walk(
        const char* text, std::size_t from, std::size_t length, const std::uint64_t* plain_bits, std::size_t blocks);

    std::vector<Run> runs_;
    std::size_t streak_ = 0; // the first of the plain blocks just seen
    bool in_streak_ = false;
};

// parse_bank_padded for a text whose `runs` were found by PlainRuns: when they
// hold most of it, the parser goes over the rest only, and the pictures that are
// such stretches stay parts of `data`. Gives the same bank, or nullopt, or
// throws, just as parse_bank_padded(data, size) does.
std::optional<Bank> parse_bank_padded(
    std::shared_ptr<const char[]> data, std::size_t size, const std::vector<PlainRuns::Run>& runs);

// True when the bytes hold a bank: one JSON text shaped like a bank.
bool is_bank_text(std::string_view json);

// Combines every byte with `key` by exclusive or; applying it twice restores the bytes.
void scramble(std::string& bytes, unsigned char key);
void scramble(char* bytes, std::size_t size, unsigned char key);
