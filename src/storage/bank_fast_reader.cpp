#include "storage/bank_json.h"
#include "storage/bank_members.h"
#include "storage/bank_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <initializer_list>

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

class FastReader {
public:
    FastReader(const std::shared_ptr<const char[]>& owner)
        : owner_(owner)
    {
    }

    // False at any doubt; `bank` is then of no use.
    bool read(od::document& doc, Bank& bank)
    {
        if (!each_element(doc, [&](od::value lab_value) { return lab(lab_value, bank.emplace_back()); }))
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
    template <typename List, typename Element> static bool each_element(List& value, Element element)
    {
        od::array array;
        if (value.get_array().get(array) != simdjson::SUCCESS)
            return false;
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
                return each_element(member, [&](od::value q) { return question(q, lab.questions.emplace_back()); });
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
                return each_element(member, [&](od::value answer) { return text(answer, q.answers.emplace_back()); });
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
        // The empty text means "no picture", as null does.
        if (!body.empty()) {
            image.emplace(owner_, body);
            shared_bytes_ += body.size();
        }
        return true;
    }

    std::shared_ptr<const void> owner_;
    std::size_t shared_bytes_ = 0;
};

// The bank read straight from `data` (padded), or nullopt at any doubt.
std::optional<Bank> read_fast(const std::shared_ptr<const char[]>& data, std::size_t size)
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
    if (parser.iterate(data.get(), size, size + JSON_PADDING).get(doc) != simdjson::SUCCESS)
        return std::nullopt;
    Bank bank;
    FastReader reader(data);
    if (!reader.read(doc, bank))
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
