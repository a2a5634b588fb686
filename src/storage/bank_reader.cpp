#include "storage/bank_reader.h"

#include "storage/bank_json.h"
#include "storage/bank_members.h"
#include "storage/error.h"
#include "storage/settings_labels.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace bank_members;

// The checking reading: the whole text is parsed into a tree first, then walked,
// and any fault is named by the record and member where it lies.

namespace {

// The user's text says the same as the log's in the teacher's words, when they differ.
[[noreturn]] void shape_error(
    const std::string& where, const std::string& what, const std::string& user_where, const std::string& user_what)
{
    throw AppError("the bank file is not a bank: " + where + ": " + what,
        u"Банк вопросов повреждён: %1: %2"_s.arg(
            QString::fromStdString(user_where), QString::fromStdString(user_what)));
}

[[noreturn]] void shape_error(const std::string& where, const std::string& what)
{
    shape_error(where, what, where, what);
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The start of a message about the member `name`.
std::string field(std::string_view name) { return "поле " + quoted(name); }

std::string test_place(std::size_t lab) { return "тест " + std::to_string(lab + 1); }

std::string question_place(std::size_t lab, std::size_t question)
{
    return test_place(lab) + ", вопрос " + std::to_string(question + 1);
}

simdjson::dom::element member(simdjson::dom::object object, std::string_view key, const std::string& where)
{
    simdjson::dom::element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS)
        shape_error(where, "нет поля " + quoted(key));
    return value;
}

std::string_view text_member(simdjson::dom::object object, std::string_view key, const std::string& where)
{
    std::string_view text;
    if (member(object, key, where).get_string().get(text) != simdjson::SUCCESS)
        shape_error(where, field(key) + " не текст");
    return text;
}

std::int64_t integer_member(simdjson::dom::object object, std::string_view key, const std::string& where)
{
    std::int64_t value = 0;
    if (member(object, key, where).get_int64().get(value) != simdjson::SUCCESS)
        shape_error(where, field(key) + " не целое число из 64 бит");
    return value;
}

simdjson::dom::array array_of(simdjson::dom::element element, const std::string& where, std::string_view key)
{
    simdjson::dom::array array;
    if (element.get_array().get(array) != simdjson::SUCCESS)
        shape_error(where, key.empty() ? "не список" : field(key) + " не список");
    return array;
}

// A record whose member occurs twice is refused: readers disagree about which
// of the two counts, so neither may be taken silently.
void check_single_members(simdjson::dom::object object, const std::string& where, const std::string& user_where = {})
{
    std::vector<std::string_view> keys;
    keys.reserve(object.size());
    for (const simdjson::dom::key_value_pair pair : object)
        keys.push_back(pair.key);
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
        shape_error(where, field(*repeated) + " повторяется", user_where.empty() ? where : user_where,
            field(*repeated) + " повторяется");
}

simdjson::dom::object object_of(simdjson::dom::element element, const std::string& where)
{
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS)
        shape_error(where, "не запись");
    check_single_members(object, where);
    return object;
}

// Where a test's settings lie: for the log by the test's place and the file's
// member names, for the teacher by the test's name and the settings page's labels.
struct SettingsPlace {
    std::string where;
    std::string user_where;

    [[noreturn]] void fail(const std::string& what) const { shape_error(where, what, user_where, what); }
    // `problem` of the member `field`.
    [[noreturn]] void fail(SettingsMember member, const std::string& problem) const
    {
        const std::string label(settings_labels::LABELS[static_cast<std::size_t>(member)]);
        shape_error(where, field(name(member)) + " " + problem, user_where, "в поле «" + label + "» " + problem);
    }
};

// The optional "settings" of a test: every member may be missing (then it is the
// default), and members the program does not know are passed over, as in a question.
TestSettings read_settings(simdjson::dom::element element, const SettingsPlace& place)
{
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS)
        place.fail("не запись");
    for (std::size_t field = 0; field < SETTINGS_MEMBERS.size(); ++field) {
        std::size_t times = 0;
        for (const simdjson::dom::key_value_pair pair : object)
            times += pair.key == SETTINGS_MEMBERS[field];
        if (times > 1)
            place.fail(static_cast<SettingsMember>(field), "повторяется");
    }
    check_single_members(object, place.where, place.user_where);
    TestSettings settings;
    simdjson::dom::element value;
    const std::string_view count = name(SETTINGS_COUNT);
    if (object.at_key(count).get(value) == simdjson::SUCCESS) {
        std::string_view text;
        if (value.get_string().get(text) == simdjson::SUCCESS) {
            if (text != ALL_QUESTIONS)
                place.fail(SETTINGS_COUNT, "не число и не " + quoted(ALL_QUESTIONS));
            settings.count = TestSettings::ALL_QUESTIONS;
        } else if (value.get_int64().get(settings.count) != simdjson::SUCCESS || settings.count < 1) {
            place.fail(SETTINGS_COUNT, "не целое число от 1 и не " + quoted(ALL_QUESTIONS));
        }
    }
    if (object.at_key(name(SETTINGS_GRADES)).get(value) == simdjson::SUCCESS) {
        simdjson::dom::array grades;
        if (value.get_array().get(grades) != simdjson::SUCCESS)
            place.fail(SETTINGS_GRADES, "не список");
        const std::string wrong = "не три возрастающих целых числа от 0 до 100";
        if (grades.size() != settings.grades.size())
            place.fail(SETTINGS_GRADES, wrong);
        std::size_t i = 0;
        for (simdjson::dom::element grade : grades) {
            std::int64_t share = 0;
            if (grade.get_int64().get(share) != simdjson::SUCCESS || share < 0 || share > 100
                || (i > 0 && share <= settings.grades[i - 1]))
                place.fail(SETTINGS_GRADES, wrong);
            settings.grades[i++] = share;
        }
    }
    if (object.at_key(name(SETTINGS_SHUFFLE)).get(value) == simdjson::SUCCESS
        && value.get_bool().get(settings.shuffle) != simdjson::SUCCESS)
        place.fail(SETTINGS_SHUFFLE, "не true и не false");
    if (object.at_key(name(SETTINGS_MINUTES)).get(value) == simdjson::SUCCESS
        && (value.get_int64().get(settings.minutes) != simdjson::SUCCESS || settings.minutes < 0))
        place.fail(SETTINGS_MINUTES, "не целое число от 0");
    if (object.at_key(name(SETTINGS_REVIEW)).get(value) == simdjson::SUCCESS) {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS)
            text = {};
        const auto known = std::find(REVIEW_VALUES.begin(), REVIEW_VALUES.end(), text);
        if (known == REVIEW_VALUES.end())
            place.fail(SETTINGS_REVIEW,
                "не " + quoted(REVIEW_VALUES[0]) + ", " + quoted(REVIEW_VALUES[1]) + " или "
                    + quoted(REVIEW_VALUES[2]));
        settings.review = static_cast<TestSettings::Review>(known - REVIEW_VALUES.begin());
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
        const std::string_view lab_name = text_member(lab_object, name(TEST_NAME), lab_where);
        const simdjson::dom::array questions
            = array_of(member(lab_object, name(TEST_QUESTIONS), lab_where), lab_where, name(TEST_QUESTIONS));
        Lab* lab = nullptr;
        if constexpr (Build) {
            lab = &bank.emplace_back();
            lab->name = lab_name;
            lab->questions.reserve(questions.size());
        }
        std::size_t qi = 0;
        for (simdjson::dom::element q_element : questions) {
            const std::string where = question_place(li, qi);
            const simdjson::dom::object q_object = object_of(q_element, where);
            const std::string_view text = text_member(q_object, name(QUESTION_TEXT), where);
            const simdjson::dom::array answers
                = array_of(member(q_object, name(QUESTION_ANSWERS), where), where, name(QUESTION_ANSWERS));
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
            const std::int64_t correct = integer_member(q_object, name(QUESTION_CORRECT), where);
            const std::int64_t points = integer_member(q_object, name(QUESTION_POINTS), where);
            // A missing picture, null and the empty text all mean "no picture".
            std::string_view image;
            simdjson::dom::element image_element;
            if (q_object.at_key(name(QUESTION_IMAGE)).get(image_element) == simdjson::SUCCESS
                && !image_element.is_null()) {
                if (image_element.get_string().get(image) != simdjson::SUCCESS)
                    shape_error(where, field(name(QUESTION_IMAGE)) + " не текст и не null");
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
        if (lab_object.at_key(name(TEST_SETTINGS)).get(settings) == simdjson::SUCCESS) {
            const TestSettings taken = read_settings(
                settings, { lab_where + ", настройки", "тест «" + std::string(lab_name) + "», настройки" });
            if constexpr (Build)
                lab->settings = taken;
        }
        ++li;
    }
}

static_assert(JSON_PADDING >= simdjson::SIMDJSON_PADDING);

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
std::optional<Bank> parse(std::string_view json, Bank* out, bool padded, std::shared_ptr<const char[]>* input = nullptr)
{
    if (bank_reader::has_bom(json))
        return std::nullopt;
    static thread_local simdjson::dom::parser parser;
    struct Shrink {
        ~Shrink()
        {
            if (parser.capacity() > bank_reader::KEEP_PARSER_CAPACITY)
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

} // namespace

bool bank_reader::has_bom(std::string_view json) { return json.size() >= 3 && json.substr(0, 3) == "\xEF\xBB\xBF"; }

std::optional<Bank> bank_reader::parse_padded(std::shared_ptr<const char[]> data, std::size_t size)
{
    Bank bank;
    const std::string_view json(data.get(), size);
    if (!parse<true>(json, &bank, true, &data))
        return std::nullopt;
    return bank;
}

std::optional<TestSettings> bank_reader::settings_from_text(std::string_view json)
{
    static thread_local simdjson::dom::parser parser;
    simdjson::dom::element element;
    if (parser.parse(json.data(), json.size(), true).get(element) != simdjson::SUCCESS)
        return std::nullopt;
    try {
        return read_settings(element, SettingsPlace {});
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::optional<Bank> parse_bank(std::string_view json)
{
    Bank bank;
    if (!parse<true>(json, &bank, false))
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
