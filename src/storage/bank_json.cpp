#include "storage/bank_json.h"

#include "storage/error.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// ---- writing ----

// True when one of the eight bytes of `word` is below 0x20, a quotation mark or a
// backslash: the bytes that a text must escape.
bool needs_escape(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    return (below_space | has_zero(word ^ (ones * '"')) | has_zero(word ^ (ones * '\\'))) != 0;
}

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
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (!needs_escape(word)) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.append(text.substr(start, i - start));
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
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_question(std::string& out, const Question& q)
{
    out.append("{\"question\": ");
    append_text(out, q.question);
    out.append(", \"answers\": [");
    for (std::size_t i = 0; i < q.answers.size(); ++i) {
        if (i > 0)
            out.append(", ");
        append_text(out, q.answers[i]);
    }
    out.append("], \"correct\": ");
    append_integer(out, q.correct);
    out.append(", \"points\": ");
    append_integer(out, q.points);
    out.append(", \"image\": ");
    if (q.image)
        append_text(out, *q.image);
    else
        out.append("null");
    out.push_back('}');
}

const char* review_name(TestSettings::Review review)
{
    switch (review) {
    case TestSettings::Review::Mistakes:
        return "mistakes";
    case TestSettings::Review::Answers:
        return "answers";
    case TestSettings::Review::Grade:
        break;
    }
    return "grade";
}

// A test's settings, written only when one differs from the default, so that a
// bank of tests without settings stays byte for byte as before they existed.
void append_settings(std::string& out, const TestSettings& settings)
{
    if (settings.is_default())
        return;
    out.append(", \"settings\": {\"count\": ");
    if (settings.count == TestSettings::ALL_QUESTIONS)
        out.append("\"all\"");
    else
        append_integer(out, settings.count);
    out.append(", \"grades\": [");
    for (std::size_t i = 0; i < settings.grades.size(); ++i) {
        if (i > 0)
            out.append(", ");
        append_integer(out, settings.grades[i]);
    }
    out.append("], \"shuffle\": ");
    out.append(settings.shuffle ? "true" : "false");
    out.append(", \"minutes\": ");
    append_integer(out, settings.minutes);
    out.append(", \"review\": \"");
    out.append(review_name(settings.review));
    out.append("\"}");
}

std::size_t estimated_size(const Bank& bank)
{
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

// ---- reading ----

[[noreturn]] void shape_error(const std::string& where, const std::string& what)
{
    throw AppError("the bank file is not a bank: " + where + ": " + what,
        u"Банк вопросов повреждён: %1: %2"_s.arg(QString::fromStdString(where), QString::fromStdString(what)));
}

std::string test_place(std::size_t lab) { return "тест " + std::to_string(lab + 1); }

std::string question_place(std::size_t lab, std::size_t question)
{
    return test_place(lab) + ", вопрос " + std::to_string(question + 1);
}

simdjson::dom::element member(simdjson::dom::object object, std::string_view key, const std::string& where)
{
    simdjson::dom::element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS)
        shape_error(where, "нет поля \"" + std::string(key) + "\"");
    return value;
}

std::string_view text_member(simdjson::dom::object object, std::string_view key, const std::string& where)
{
    std::string_view text;
    if (member(object, key, where).get_string().get(text) != simdjson::SUCCESS)
        shape_error(where, "поле \"" + std::string(key) + "\" не текст");
    return text;
}

std::int64_t integer_member(simdjson::dom::object object, std::string_view key, const std::string& where)
{
    std::int64_t value = 0;
    if (member(object, key, where).get_int64().get(value) != simdjson::SUCCESS)
        shape_error(where, "поле \"" + std::string(key) + "\" не целое число из 64 бит");
    return value;
}

simdjson::dom::array array_of(simdjson::dom::element element, const std::string& where, std::string_view key)
{
    simdjson::dom::array array;
    if (element.get_array().get(array) != simdjson::SUCCESS)
        shape_error(where, key.empty() ? "не список" : "поле \"" + std::string(key) + "\" не список");
    return array;
}

// A record whose member occurs twice is refused: readers disagree about which
// of the two counts, so neither may be taken silently.
void check_single_members(simdjson::dom::object object, const std::string& where)
{
    std::vector<std::string_view> keys;
    keys.reserve(object.size());
    for (const simdjson::dom::key_value_pair field : object)
        keys.push_back(field.key);
    const auto repeated = [&]() -> const std::string_view* {
        if (keys.size() <= 16) {
            for (std::size_t i = 1; i < keys.size(); ++i)
                for (std::size_t j = 0; j < i; ++j)
                    if (keys[i] == keys[j])
                        return &keys[i];
            return nullptr;
        }
        std::sort(keys.begin(), keys.end());
        const auto found = std::adjacent_find(keys.begin(), keys.end());
        return found == keys.end() ? nullptr : &*found;
    }();
    if (repeated)
        shape_error(where, "поле \"" + std::string(*repeated) + "\" повторяется");
}

simdjson::dom::object object_of(simdjson::dom::element element, const std::string& where)
{
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS)
        shape_error(where, "не запись");
    check_single_members(object, where);
    return object;
}

// The optional "settings" of a test: every member may be missing (then it is the
// default), and members the program does not know are passed over, as in a question.
TestSettings read_settings(simdjson::dom::element element, const std::string& where)
{
    const simdjson::dom::object object = object_of(element, where);
    TestSettings settings;
    simdjson::dom::element value;
    if (object.at_key("count").get(value) == simdjson::SUCCESS) {
        std::string_view text;
        if (value.get_string().get(text) == simdjson::SUCCESS) {
            if (text != "all")
                shape_error(where, "поле \"count\" не число и не \"all\"");
            settings.count = TestSettings::ALL_QUESTIONS;
        } else if (value.get_int64().get(settings.count) != simdjson::SUCCESS || settings.count < 1) {
            shape_error(where, "поле \"count\" не целое число от 1 и не \"all\"");
        }
    }
    if (object.at_key("grades").get(value) == simdjson::SUCCESS) {
        const simdjson::dom::array grades = array_of(value, where, "grades");
        const char* const wrong = "поле \"grades\" не три возрастающих целых числа от 0 до 100";
        if (grades.size() != settings.grades.size())
            shape_error(where, wrong);
        std::size_t i = 0;
        for (simdjson::dom::element grade : grades) {
            std::int64_t share = 0;
            if (grade.get_int64().get(share) != simdjson::SUCCESS || share < 0 || share > 100
                || (i > 0 && share <= settings.grades[i - 1]))
                shape_error(where, wrong);
            settings.grades[i++] = share;
        }
    }
    if (object.at_key("shuffle").get(value) == simdjson::SUCCESS
        && value.get_bool().get(settings.shuffle) != simdjson::SUCCESS)
        shape_error(where, "поле \"shuffle\" не true и не false");
    if (object.at_key("minutes").get(value) == simdjson::SUCCESS
        && (value.get_int64().get(settings.minutes) != simdjson::SUCCESS || settings.minutes < 0))
        shape_error(where, "поле \"minutes\" не целое число от 0");
    if (object.at_key("review").get(value) == simdjson::SUCCESS) {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS)
            text = {};
        if (text == "grade")
            settings.review = TestSettings::Review::Grade;
        else if (text == "mistakes")
            settings.review = TestSettings::Review::Mistakes;
        else if (text == "answers")
            settings.review = TestSettings::Review::Answers;
        else
            shape_error(where, "поле \"review\" не \"grade\", \"mistakes\" или \"answers\"");
    }
    return settings;
}

// Walks the parsed value and checks its shape; with Build it also copies it into `bank`.
template <bool Build> void read_bank(simdjson::dom::element root, Bank& bank)
{
    const simdjson::dom::array labs = array_of(root, "банк", {});
    if constexpr (Build)
        bank.reserve(labs.size());
    std::size_t li = 0;
    for (simdjson::dom::element lab_element : labs) {
        const std::string lab_where = test_place(li);
        const simdjson::dom::object lab_object = object_of(lab_element, lab_where);
        const std::string_view name = text_member(lab_object, "name", lab_where);
        const simdjson::dom::array questions
            = array_of(member(lab_object, "questions", lab_where), lab_where, "questions");
        Lab* lab = nullptr;
        if constexpr (Build) {
            lab = &bank.emplace_back();
            lab->name = name;
            lab->questions.reserve(questions.size());
        }
        std::size_t qi = 0;
        for (simdjson::dom::element q_element : questions) {
            const std::string where = question_place(li, qi);
            const simdjson::dom::object q_object = object_of(q_element, where);
            const std::string_view text = text_member(q_object, "question", where);
            const simdjson::dom::array answers = array_of(member(q_object, "answers", where), where, "answers");
            std::vector<std::string> answer_texts;
            if constexpr (Build)
                answer_texts.reserve(answers.size());
            for (simdjson::dom::element answer : answers) {
                std::string_view answer_text;
                if (answer.get_string().get(answer_text) != simdjson::SUCCESS)
                    shape_error(where, "вариант ответа не текст");
                if constexpr (Build)
                    answer_texts.emplace_back(answer_text);
            }
            const std::int64_t correct = integer_member(q_object, "correct", where);
            const std::int64_t points = integer_member(q_object, "points", where);
            // A missing picture, null and the empty text all mean "no picture".
            std::string_view image;
            simdjson::dom::element image_element;
            if (q_object.at_key("image").get(image_element) == simdjson::SUCCESS && !image_element.is_null()) {
                if (image_element.get_string().get(image) != simdjson::SUCCESS)
                    shape_error(where, "поле \"image\" не текст и не null");
            }
            if constexpr (Build) {
                Question& q = lab->questions.emplace_back();
                q.question = text;
                q.answers = std::move(answer_texts);
                q.correct = correct;
                q.points = points;
                if (!image.empty())
                    q.image.emplace(image);
            }
            ++qi;
        }
        simdjson::dom::element settings;
        if (lab_object.at_key("settings").get(settings) == simdjson::SUCCESS) {
            const TestSettings taken = read_settings(settings, lab_where + ", настройки");
            if constexpr (Build)
                lab->settings = taken;
        }
        ++li;
    }
}

bool has_bom(std::string_view json) { return json.size() >= 3 && json.substr(0, 3) == "\xEF\xBB\xBF"; }

static_assert(JSON_PADDING >= simdjson::SIMDJSON_PADDING);

// Banks up to this size are read without fresh parser memory each time.
constexpr std::size_t KEEP_PARSER_CAPACITY = 8 * 1024 * 1024;

// True when `token` is a number by the JSON grammar: -? int frac? exp?
bool is_json_number(std::string_view token, bool& integer)
{
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < token.size() && token[i] == '-')
        ++i;
    const std::size_t whole = i;
    const std::size_t whole_digits = digits();
    if (whole_digits == 0 || (whole_digits > 1 && token[whole] == '0'))
        return false;
    integer = i == token.size();
    if (i < token.size() && token[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == token.size();
}

// The parser refuses a whole text for one number beyond 64 bits or beyond the
// range of a double, although the text is valid JSON. Such numbers can never be
// a bank's integers: the text is given again with each of them, and every other
// number that is not a 64-bit integer, as 0.5, so that the member that holds it
// is reported like any other that is no integer of 64 bits. Anything that is no
// JSON number by the grammar is left alone and fails as before.
std::string with_big_numbers_replaced(std::string_view json)
{
    auto is_number_char
        = [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; };
    std::string out;
    out.reserve(json.size());
    std::size_t i = 0;
    while (i < json.size()) {
        const char c = json[i];
        if (c == '"') {
            const std::size_t start = i++;
            while (i < json.size() && json[i] != '"')
                i += json[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, json.size());
            out.append(json.substr(start, i - start));
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t start = i;
            while (i < json.size() && is_number_char(json[i]))
                ++i;
            const std::string_view token = json.substr(start, i - start);
            bool integer = false;
            std::int64_t value = 0;
            if (is_json_number(token, integer)
                && !(integer && std::from_chars(token.data(), token.data() + token.size(), value).ec == std::errc()))
                out.append("0.5");
            else
                out.append(token);
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

template <bool Build>
std::optional<Bank> parse(
    std::string_view json, Bank* out, bool padded, std::shared_ptr<const char[]>* input = nullptr)
{
    if (has_bom(json))
        return std::nullopt;
    static thread_local simdjson::dom::parser parser;
    // The parser keeps buffers the size of the largest text it read; after a
    // large bank they are given back rather than held for the program's life.
    struct Shrink {
        ~Shrink()
        {
            if (parser.capacity() > KEEP_PARSER_CAPACITY)
                parser = simdjson::dom::parser {};
        }
    } shrink;
    simdjson::dom::element root;
    // The parser reads up to SIMDJSON_PADDING bytes past the end; without that
    // room it works on a padded copy.
    const simdjson::error_code error = parser.parse(json.data(), json.size(), !padded).get(root);
    if (error == simdjson::NUMBER_ERROR) {
        const std::string again = with_big_numbers_replaced(json);
        if (parser.parse(again.data(), again.size(), true).get(root) != simdjson::SUCCESS)
            return std::nullopt;
    } else if (error != simdjson::SUCCESS) {
        return std::nullopt;
    }
    // The parsed value holds copies of the texts: the bytes are no longer needed.
    if (input != nullptr)
        input->reset();
    Bank bank;
    read_bank<Build>(root, bank);
    if (out)
        *out = std::move(bank);
    return std::optional<Bank> { Bank {} };
}

// ---- reading straight from the file's bytes ----
//
// A bank as this program writes it is read with the On-Demand parser: texts are
// copied out of the bytes, pictures stay where they are, as parts of the buffer
// that the records then share. This reading takes only what it checks
// completely; at anything else (a damaged file, members it does not know,
// escapes in a picture, a number that is no plain integer) it gives up, and the
// whole text is read again by the reading above, which names the fault or takes
// the unusual but valid text.

namespace od = simdjson::ondemand;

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
            const unsigned bit = 1U << (known - names.begin());
            if ((seen & bit) != 0)
                return false;
            seen |= bit;
            if (!member(static_cast<int>(known - names.begin()), field.value()))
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
        static constexpr std::array<std::string_view, 3> NAMES { "name", "questions", "settings" };
        unsigned seen = 0;
        return each_member(value, NAMES, seen,
                   [&](int i, od::value member) {
                       switch (i) {
                       case 0:
                           return text(member, lab.name);
                       case 1:
                           return each_element(member,
                               [&](od::value q) { return question(q, lab.questions.emplace_back()); });
                       default:
                           return settings(member, lab.settings);
                       }
                   })
            && (seen & 0b011) == 0b011;
    }

    // The few settings are checked by the reading above, on their own text.
    static bool settings(od::value value, TestSettings& settings)
    {
        od::object object;
        std::string_view json;
        if (value.get_object().get(object) != simdjson::SUCCESS || object.raw_json().get(json) != simdjson::SUCCESS)
            return false;
        static thread_local simdjson::dom::parser parser;
        simdjson::dom::element element;
        if (parser.parse(json.data(), json.size(), true).get(element) != simdjson::SUCCESS)
            return false;
        try {
            settings = read_settings(element, {});
        } catch (const AppError&) {
            return false;
        }
        return true;
    }

    bool question(od::value value, Question& q)
    {
        static constexpr std::array<std::string_view, 5> NAMES { "question", "answers", "correct", "points", "image" };
        unsigned seen = 0;
        return each_member(value, NAMES, seen,
                   [&](int i, od::value member) {
                       switch (i) {
                       case 0:
                           return text(member, q.question);
                       case 1:
                           return each_element(
                               member, [&](od::value answer) { return text(answer, q.answers.emplace_back()); });
                       case 2:
                           return integer(member, q.correct);
                       case 3:
                           return integer(member, q.points);
                       default:
                           return picture(member, q.image);
                       }
                   })
            && (seen & 0b1111) == 0b1111;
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
    if (has_bom(std::string_view(data.get(), size)))
        return std::nullopt;
    static thread_local od::parser parser;
    struct Shrink {
        ~Shrink()
        {
            if (parser.capacity() > KEEP_PARSER_CAPACITY)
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

namespace {

// With a sink, `out` is handed over and emptied whenever it holds `piece` bytes.
void write_bank(const Bank& bank, std::string& out, const std::function<void(std::string&)>* sink, std::size_t piece)
{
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
        out.append("{\"name\": ");
        append_text(out, lab.name);
        out.append(", \"questions\": [");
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

std::optional<Bank> parse_bank(std::string_view json)
{
    Bank bank;
    if (!parse<true>(json, &bank, false))
        return std::nullopt;
    return bank;
}

std::optional<Bank> parse_bank_padded(const char* data, std::size_t size)
{
    Bank bank;
    if (!parse<true>(std::string_view(data, size), &bank, true))
        return std::nullopt;
    return bank;
}

std::optional<Bank> parse_bank_padded(std::shared_ptr<const char[]> data, std::size_t size)
{
    std::shared_ptr<const char[]> bytes(std::move(data));
    if (std::optional<Bank> bank = read_fast(bytes, size))
        return bank;
    Bank bank;
    if (!parse<true>(std::string_view(bytes.get(), size), &bank, true, &bytes))
        return std::nullopt;
    return bank;
}

bool is_bank_text(std::string_view json)
{
    try {
        return parse<false>(json, nullptr, false).has_value();
    } catch (const AppError&) {
        return false;
    }
}

void scramble(char* bytes, std::size_t size, unsigned char key)
{
    const std::uint64_t mask = 0x0101010101010101ULL * key;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word ^= mask;
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < size; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ key);
}

void scramble(std::string& bytes, unsigned char key) { scramble(bytes.data(), bytes.size(), key); }
