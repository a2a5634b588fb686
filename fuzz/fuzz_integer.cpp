// The whole numbers of the question editor into read_whole_integer and
// text_to_index. A text reads exactly when, without the white space (as QChar
// sees it) at both ends, it is an optional sign and ASCII digits whose value
// fits 64 bits, and then it has that value; the stored index is one less when
// that fits, and the text shown for an index reads back as that index.
#include "teacher/integer_text.h"

#include <QString>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();

std::optional<std::int64_t> reference(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].isSpace())
        ++first;
    while (last > first && text[last - 1].isSpace())
        --last;
    std::string ascii;
    for (qsizetype i = first; i < last; ++i) {
        if (text[i].unicode() > 0x7f)
            return std::nullopt;
        ascii.push_back(static_cast<char>(text[i].unicode()));
    }
    const std::size_t digits_at = !ascii.empty() && (ascii[0] == '-' || ascii[0] == '+') ? 1 : 0;
    if (ascii.size() == digits_at || ascii.find_first_not_of("0123456789", digits_at) != std::string::npos)
        return std::nullopt;
    // from_chars takes a minus but no plus.
    if (ascii[0] == '+')
        ascii.erase(0, 1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size())
        return std::nullopt;
    return value;
}

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, text.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<std::int64_t> read = read_whole_integer(text);
    if (read != reference(text))
        fail("read_whole_integer differs from the reference", text);

    const std::optional<std::int64_t> index = text_to_index(text);
    if (index != (read && *read != MIN ? std::optional<std::int64_t>(*read - 1) : std::nullopt))
        fail("text_to_index is not the number minus one", text);

    // What the editor shows for a stored index is the number typed for it. The
    // largest index shows a number past 64 bits, which is not read back.
    if (index && (text_to_index(index_to_text(*index)) != index || index_to_text(*index).toLongLong() != *read))
        fail("index_to_text does not read back", text);
    if (read && *read != MAX && text_to_index(index_to_text(*read)) != read)
        fail("index_to_text does not read back", text);
    return 0;
}
