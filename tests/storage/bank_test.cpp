#include "storage/bank.h"
#include "storage/bank_json.h"
#include "storage/error.h"
#include "storage/settings.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A character device like /dev/zero (minor 5) or /dev/null (3) named `name`.
bool device(const char* name, unsigned minor) { return ::mknod(name, S_IFCHR | 0666, makedev(1, minor)) == 0; }

mode_t mode_of(const char* path)
{
    struct stat info { };
    return ::stat(path, &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

std::string scrambled(std::string text, unsigned char key = settings::DEFAULT_DB_KEY)
{
    scramble(text, key);
    return text;
}

// The bank spelled out in golden.json: Cyrillic, quotes, a backslash, a tab, line
// breaks, control characters, the extremes of the integers, null and present pictures.
Bank golden_bank()
{
    Question first;
    first.question = "Путь C:\\temp\ttab\nline";
    first.answers = { "да", "", "ctl\x01\x1f\b\f\r" };
    first.correct = -1;
    first.points = INT64_MAX;
    Question second;
    second.correct = 2;
    second.points = -3;
    second.image = "iVBORw0KGgo=";
    return { Lab { "Физика \"7А\"", { first, second } }, Lab { " ", {} } };
}

// The bank spelled out in golden_settings.json: a test with every setting changed,
// one without settings, and two that differ from the default in one setting each
// (all five members are written then).
Bank golden_settings_bank()
{
    Lab fractions { "Дроби", { Question { "1/2 + 1/4 = ?", { "3/4", "2/6" }, 0, 2, std::nullopt } } };
    fractions.settings = TestSettings { 5, { 50, 70, 90 }, true, 20, TestSettings::Review::Mistakes };
    Lab all { "Все вопросы", {} };
    all.settings.count = TestSettings::ALL_QUESTIONS;
    Lab review { "Разбор", {} };
    review.settings.grades = { 0, 1, 100 };
    review.settings.review = TestSettings::Review::Answers;
    return { fractions, Lab { "Без настроек", {} }, all, review };
}

// A bank of one test whose record ends in `settings_member` (", \"settings\": …").
std::string with_settings(std::string_view settings_member)
{
    return R"([{"name": "a", "questions": [])" + std::string(settings_member) + "}]";
}

class BankFiles : public ::testing::Test {
protected:
    Sandbox sandbox;
    // A file of the test's own folder.
    std::string at(const QString& name) const { return sandbox.file(name).toStdString(); }
    const std::string db = at(u"questions.dat"_s);
    ::BankFile bank() const { return sandbox.bank(); }
    QString bank_path() const { return QString::fromStdString(db); }

    // The bank file holding `text` loads as the checking parser reads the text:
    // the same bank (an empty one for no JSON), or a refusal.
    void expect_read_as_the_checking_parser_reads(const std::string& text)
    {
        write_bytes(db, scrambled(text));
        std::optional<Bank> expected;
        try {
            expected = parse_bank(text);
        } catch (const AppError&) {
            EXPECT_THROW(bank().load(), AppError);
            return;
        }
        EXPECT_EQ(bank().load(), expected.value_or(Bank {}));
    }
};

// Every byte of every length and alignment, whole blocks or not, is XORed with
// the key once: the wide and the narrow paths meet without a gap or an overlap.
TEST(Scramble, EveryByteAtEveryLengthAndAlignment)
{
    std::string bytes(300 + 3, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 1);
    for (std::size_t offset = 0; offset < 3; ++offset)
        for (std::size_t length = 0; length <= 300; ++length) {
            std::string changed = bytes;
            scramble(changed.data() + offset, length, 0xA5);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const bool inside = i >= offset && i < offset + length;
                ASSERT_EQ(changed[i], static_cast<char>(inside ? bytes[i] ^ 0xA5 : bytes[i]))
                    << "offset " << offset << ", length " << length << ", byte " << i;
            }
        }
}

// About 3 MB of text for looking for long plain stretches in: long strings,
// every other one spoilt in its middle, short ones with quotes, escapes, control
// and non-ASCII bytes near their edges, and room between them. The first is of
// whole blocks; the second ends in a short last piece, three bytes after a long
// last string's closing quote.
std::array<std::string, 2> plain_runs_texts()
{
    std::mt19937 random(11);
    const std::string_view base64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::string text;
    while (text.size() < std::size_t(3) << 20) {
        switch (pick(4)) {
        case 0:
            text += "{\"q\": \"Вопрос с \\\"кавычками\\\" и\\tтабуляцией\", \"n\": 12},\n";
            break;
        case 1:
        case 2: {
            // A long string; every other one spoilt in its middle.
            const bool spoilt = pick(2) == 0;
            const std::size_t length = 4000 + pick(20000);
            text += '"';
            for (std::size_t i = 0; i < length; ++i)
                text += spoilt && i == length / 2 ? "\\\x01\x7f\xd0"[pick(4)] : base64[pick(base64.size())];
            text += '"';
            break;
        }
        default:
            text += std::string(pick(200), ' ');
        }
    }
    // Whole blocks only; and a long last string whose closing quote lies in the
    // short last piece, three bytes before the end.
    const std::string whole = text.substr(0, text.size() / 64 * 64);
    std::string ending = "\"";
    for (int i = 0; i < 5000; ++i)
        ending += base64[pick(base64.size())];
    ending += "\"]}";
    std::string cut_short = whole.substr(0, whole.size() - 64 * 100);
    cut_short.resize(cut_short.size() + (64 + 3 - (cut_short.size() + ending.size()) % 64) % 64, ' ');
    cut_short += ending;
    return { whole, cut_short };
}

// Unscrambling and looking for long plain stretches in one pass finds what
// unscrambling first and looking afterwards finds, piece by piece as a file is
// read: stretches across pieces and steps, quotes, escapes, control and
// non-ASCII bytes near their edges, spoilt long stretches, a short last piece.
TEST(PlainRuns, OnePassFindsWhatTwoPassesFind)
{
    const std::array<std::string, 2> texts = plain_runs_texts();
    ASSERT_EQ(texts[1].size() % 64, 3u);
    const unsigned char key = 0x5A;
    for (const std::size_t piece : { std::size_t(128 * 1024), std::size_t(64 * 1007), std::size_t(64 * 4800) })
        for (const std::string& original : texts) {
            std::string two_passes = scrambled(original, key);
            std::string one_pass = two_passes;
            PlainRuns looked_after;
            PlainRuns looked_at_once;
            for (std::size_t at = 0; at < original.size(); at += piece) {
                const std::size_t length = std::min(piece, original.size() - at);
                scramble(two_passes.data() + at, length, key);
                looked_after.scan(two_passes.data(), at, length);
                looked_at_once.unscramble_and_scan(one_pass.data(), at, length, key);
            }
            ASSERT_EQ(one_pass, original);
            const std::vector<PlainRuns::Run> expected = looked_after.finish(two_passes.data(), original.size());
            const std::vector<PlainRuns::Run> found = looked_at_once.finish(one_pass.data(), original.size());
            ASSERT_GT(expected.size(), 50u);
            ASSERT_EQ(found.size(), expected.size()) << "pieces of " << piece;
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].start, expected[i].start) << "stretch " << i << ", pieces of " << piece;
                EXPECT_EQ(found[i].size, expected[i].size) << "stretch " << i << ", pieces of " << piece;
            }
        }
}

// Pieces unscrambled and marked in any order, as two threads reading a file
// hand them over, give the stretches that one pass piece by piece in order finds.
TEST(PlainRuns, MarkedPiecesInAnyOrderFindWhatOnePassFinds)
{
    const unsigned char key = 0xA7;
    std::mt19937 random(5);
    for (const std::size_t piece : { PlainRuns::MARKED_BYTES, PlainRuns::MARKED_BYTES * 37, std::size_t(2) << 20 })
        for (const std::string& original : plain_runs_texts()) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + ", " + std::to_string(original.size()) + " bytes");
            std::string in_order = scrambled(original, key);
            std::string marked = in_order;
            PlainRuns one_pass;
            std::vector<std::size_t> starts;
            for (std::size_t at = 0; at < original.size(); at += piece) {
                one_pass.unscramble_and_scan(in_order.data(), at, std::min(piece, original.size() - at), key);
                starts.push_back(at);
            }
            std::shuffle(starts.begin(), starts.end(), random);
            std::vector<std::uint64_t> marks((original.size() + PlainRuns::MARKED_BYTES - 1) / PlainRuns::MARKED_BYTES);
            for (const std::size_t at : starts)
                PlainRuns::unscramble_and_mark(
                    marked.data(), at, std::min(piece, original.size() - at), key, marks.data());
            ASSERT_EQ(marked, original);
            PlainRuns from_marks;
            from_marks.take_marks(marked.data(), original.size(), marks.data());
            const std::vector<PlainRuns::Run> expected = one_pass.finish(in_order.data(), original.size());
            const std::vector<PlainRuns::Run> found = from_marks.finish(marked.data(), original.size());
            ASSERT_GT(expected.size(), 50u);
            ASSERT_EQ(found.size(), expected.size());
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].start, expected[i].start) << "stretch " << i;
                EXPECT_EQ(found[i].size, expected[i].size) << "stretch " << i;
            }
        }
}

TEST_F(BankFiles, GoldenBankIsWrittenByteForByte)
{
    const std::string golden = read_bytes(GOLDEN_JSON);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(serialize_bank(golden_bank()), golden);

    bank().save(golden_bank());
    EXPECT_EQ(read_bytes(db), scrambled(golden));
    EXPECT_EQ(bank().load(), golden_bank());
}

TEST_F(BankFiles, GoldenBankWithSettingsIsWrittenByteForByte)
{
    const std::string golden = read_bytes(GOLDEN_SETTINGS_JSON);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(serialize_bank(golden_settings_bank()), golden);
    bank().save(golden_settings_bank());
    EXPECT_EQ(bank().load(), golden_settings_bank());
}

// A bank read from the file and saved unchanged is the same file, byte for byte,
// with settings and without.
TEST_F(BankFiles, SavingWhatWasReadKeepsEveryByte)
{
    for (const char* fixture : { GOLDEN_JSON, GOLDEN_SETTINGS_JSON }) {
        const std::string bytes = scrambled(read_bytes(fixture));
        write_bytes(db, bytes);
        bank().save(bank().load());
        EXPECT_EQ(read_bytes(db), bytes) << fixture;
    }
}

// Every member of "settings" may be missing, and one the program does not know is
// passed over, as in a question.
TEST_F(BankFiles, SettingsReadWithDefaultsForMissingMembers)
{
    auto settings = [](auto change) {
        TestSettings s;
        change(s);
        return s;
    };
    const struct {
        const char* member;
        TestSettings expected;
    } cases[] = {
        { "", TestSettings {} },
        { R"(, "settings": {})", TestSettings {} },
        { R"(, "settings": {"count": "all"})",
            settings([](TestSettings& s) { s.count = TestSettings::ALL_QUESTIONS; }) },
        { R"(, "settings": {"count": 1, "other": [1, {}]})", settings([](TestSettings& s) { s.count = 1; }) },
        { R"(, "settings": {"grades": [0, 50, 100], "minutes": 0})", settings([](TestSettings& s) {
             s.grades = { 0, 50, 100 };
         }) },
        { R"(, "settings": {"review": "answers", "shuffle": false, "minutes": 90})", settings([](TestSettings& s) {
             s.review = TestSettings::Review::Answers;
             s.minutes = 90;
         }) },
    };
    for (const auto& c : cases) {
        write_bytes(db, scrambled(with_settings(c.member)));
        const Bank loaded = bank().load();
        ASSERT_EQ(loaded.size(), 1u) << c.member;
        EXPECT_EQ(loaded[0].settings, c.expected) << c.member;
    }
}

TEST_F(BankFiles, WrongSettingsAreReportedWithThePlace)
{
    const struct {
        const char* member;
        const char* expected;
    } cases[] = {
        { R"(, "settings": null)", "тест «a», настройки: не запись" },
        { R"(, "settings": [5])", "тест «a», настройки: не запись" },
        { R"(, "settings": {"count": 5, "count": 6})", "тест «a», настройки: в поле «Вопросов в попытке» повторяется" },
        { R"(, "settings": {"count": 0})", "тест «a», настройки: в поле «Вопросов в попытке»" },
        { R"(, "settings": {"count": -3})", "тест «a», настройки: в поле «Вопросов в попытке»" },
        { R"(, "settings": {"count": 2.5})", "тест «a», настройки: в поле «Вопросов в попытке»" },
        { R"(, "settings": {"count": "все"})", "тест «a», настройки: в поле «Вопросов в попытке»" },
        { R"(, "settings": {"count": 18446744073709551616})", "тест «a», настройки: в поле «Вопросов в попытке»" },
        { R"(, "settings": {"grades": [50, 70]})", "тест «a», настройки: в поле «Границы оценок» не три" },
        { R"(, "settings": {"grades": [50, 70, 90, 95]})", "тест «a», настройки: в поле «Границы оценок» не три" },
        { R"(, "settings": {"grades": [50, 50, 90]})", "тест «a», настройки: в поле «Границы оценок» не три" },
        { R"(, "settings": {"grades": [70, 50, 90]})", "тест «a», настройки: в поле «Границы оценок» не три" },
        { R"(, "settings": {"grades": [-1, 50, 90]})", "тест «a», настройки: в поле «Границы оценок» не три" },
        { R"(, "settings": {"grades": [50, 70, 101]})", "тест «a», настройки: в поле «Границы оценок» не три" },
        { R"(, "settings": {"grades": [50, "70", 90]})", "тест «a», настройки: в поле «Границы оценок» не три" },
        { R"(, "settings": {"grades": 60})", "тест «a», настройки: в поле «Границы оценок» не список" },
        { R"(, "settings": {"shuffle": 1})", "тест «a», настройки: в поле «Перемешивать варианты»" },
        { R"(, "settings": {"minutes": -1})", "тест «a», настройки: в поле «Ограничение времени»" },
        { R"(, "settings": {"minutes": null})", "тест «a», настройки: в поле «Ограничение времени»" },
        { R"(, "settings": {"review": "all"})", "тест «a», настройки: в поле «После теста показать»" },
        { R"(, "settings": {"review": 1})", "тест «a», настройки: в поле «После теста показать»" },
    };
    for (const auto& c : cases) {
        const std::string json = with_settings(c.member);
        write_bytes(db, scrambled(json));
        try {
            bank().load();
            ADD_FAILURE() << "no error for " << json;
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().contains(QString::fromUtf8(c.expected)))
                << json << " gave: " << error.user_text().toStdString();
        }
    }
    // The test at fault is named by its name, after tests that are well formed,
    // and the field by its label on the settings page, not by the file's word;
    // the log keeps both. The file is left as it is.
    const std::string file = scrambled(R"([{"name": "a", "questions": []}, )"
                                       R"({"name": "Физика", "questions": [], "settings": {"grades": [80, 70, 90]}}])");
    write_bytes(db, file);
    try {
        bank().load();
        ADD_FAILURE() << "no error for the second test's settings";
    } catch (const AppError& error) {
        const QString text = error.user_text();
        EXPECT_TRUE(text.contains(u"тест «Физика», настройки: в поле «Границы оценок»"_s)) << text.toStdString();
        EXPECT_FALSE(text.contains(u"тест 2"_s) || text.contains(u"grades"_s)) << text.toStdString();
        EXPECT_NE(std::string(error.what()).find("тест 2, настройки: поле \"grades\""), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(read_bytes(db), file);
}

TEST_F(BankFiles, MissingFileReadsEmptyAndIsNotCreated)
{
    EXPECT_TRUE(bank().load().empty());
    EXPECT_FALSE(QFile::exists(bank_path()));
}

// A bank path in a folder that is not there is a wrong setting, not an empty
// bank: the teacher would see an empty list and nothing else.
TEST_F(BankFiles, ABankInAMissingFolderSaysTheFolderIsNotThere)
{
    const std::string missing = at(u"нет такой папки"_s) + "/questions.dat";
    const ::BankFile file(missing, 0);
    const std::function<void()> reads[] = {
        [&] { file.load(); },
        [&] { file.snapshot(); },
        [&] { file.update([](Bank& bank) {
                  bank.push_back(Lab { "Тест", {} });
              }); },
    };
    for (const auto& read : reads) {
        try {
            read();
            ADD_FAILURE() << "read a bank in a missing folder";
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().contains(u"не существует"_s)) << error.user_text().toStdString();
            EXPECT_TRUE(error.user_text().contains(u"нет такой папки"_s)) << error.user_text().toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(sandbox.file(u"нет такой папки"_s)));
}

TEST_F(BankFiles, EmptyBankIsTwoScrambledBytes)
{
    bank().save({});
    EXPECT_EQ(read_bytes(db), scrambled("[]"));
    EXPECT_TRUE(bank().load().empty());
}

TEST_F(BankFiles, KeyComesFromTheSettings)
{
    sandbox.write_settings("[bank]\nkey=7\n");
    bank().save({});
    EXPECT_EQ(read_bytes(db), scrambled("[]", 7));
}

TEST_F(BankFiles, PathComesFromTheSettingsRelativeToTheWorkingFolder)
{
    EXPECT_EQ(bank().path(), db);
    sandbox.write_settings("[bank]\npath=shared/bank.dat\n");
    EXPECT_EQ(bank().path(), at(u"shared/bank.dat"_s));
    sandbox.write_settings("[bank]\npath=/srv/школа/bank.dat\n");
    EXPECT_EQ(bank().path(), "/srv/школа/bank.dat");
    // The working folder is given, never the process's own.
    EXPECT_EQ(bank_file_from_settings(u"/elsewhere"_s).path(), "/srv/школа/bank.dat");
    sandbox.write_settings("[bank]\npath=bank.dat\n");
    EXPECT_EQ(bank_file_from_settings(u"/elsewhere"_s).path(), "/elsewhere/bank.dat");
    sandbox.write_settings("[bank]\npath=\"a,b.dat\"\n");
    EXPECT_EQ(bank().path(), at(u"a,b.dat"_s));
    for (const char* bad : { "a,b.dat", "" }) {
        sandbox.write_settings(QByteArray("[bank]\npath=") + bad + "\n");
        EXPECT_THROW(bank(), AppError) << bad;
    }
}

TEST_F(BankFiles, InvalidKeySettingIsAnErrorNotADefault)
{
    for (const char* bad : { "256", "-1", "abc", "1.5", "" }) {
        sandbox.write_settings(QByteArray("[bank]\nkey=") + bad + "\n");
        EXPECT_THROW(bank().load(), AppError) << bad;
        EXPECT_THROW(bank().save({}), AppError) << bad;
    }
    EXPECT_FALSE(QFile::exists(bank_path()));
}

// Each of these files is not one JSON text once unscrambled: they read as an empty bank.
TEST_F(BankFiles, UnreadableContentReadsAsEmptyBank)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "zero length", "" },
        { "byte-order mark", scrambled("\xEF\xBB\xBF[]") },
        { "invalid UTF-8", scrambled("[{\"name\": \"\xC3\x28\", \"questions\": []}]") },
        { "trailing garbage", scrambled("[] x") },
        { "two values", scrambled("[] []") },
        { "NaN", scrambled("[NaN]") },
        { "other key", scrambled(read_bytes(GOLDEN_JSON), 0x21) },
        { "truncated", scrambled(read_bytes(GOLDEN_JSON).substr(0, 40)) },
        { "big number in broken JSON", scrambled("[{\"points\": 18446744073709551616,]") },
        { "big number before a bad number", scrambled("[18446744073709551616, 01]") },
    };
    for (const auto& c : cases) {
        write_bytes(db, c.bytes);
        EXPECT_TRUE(bank().load().empty()) << c.name;
        EXPECT_EQ(read_bytes(db), c.bytes) << c.name << ": reading changed the file";
    }
}

TEST_F(BankFiles, WhiteSpaceAroundTheValueIsAccepted)
{
    write_bytes(db, scrambled(" \t\r\n[{\"name\": \"a\", \"questions\": []}]\n "));
    ASSERT_EQ(bank().load().size(), 1u);
}

TEST_F(BankFiles, MissingOrEmptyPictureMeansNone)
{
    write_bytes(db,
        scrambled(R"([{"name": "a", "questions": [)"
                  R"({"question": "q", "answers": [], "correct": 0, "points": 1},)"
                  R"({"question": "q", "answers": [], "correct": 0, "points": 1, "image": ""}]}])"));
    const Bank loaded = bank().load();
    ASSERT_EQ(loaded.at(0).questions.size(), 2u);
    EXPECT_FALSE(loaded[0].questions[0].image);
    EXPECT_FALSE(loaded[0].questions[1].image);
}

// A bank file is read straight from its bytes when it is written as this
// program writes it; anything unusual is read by the checking parser. Both give
// the same bank for every valid text, whichever reads it.
TEST_F(BankFiles, UnusualButValidTextsReadAsTheCheckingParserReadsThem)
{
    const char* const texts[] = {
        R"([{"name": "a", "questions": [{"question": "q", "answers": ["x"], "correct": 0, "points": 1, "image": "QUJD"}]}])",
        R"([{"questions": [], "name": "order of members"}])",
        R"([{"name": "a", "questions": [], "author": {"x": [1, 2.5, null, true]}}])",
        R"([{"name": "a", "questions": [{"question": "q", "hint": "h", "answers": [], "correct": 0, "points": 1}]}])",
        R"([{"name": "a", "questions": [{"question": "q", "answers": [], "correct": 0, "points": 1, "image": "QU\/JD"}]}])",
        R"([{"name": "a", "questions": [{"image": "QUJD" , "points": 1, "correct": -3, "answers": [], "question": "q"}]}])",
        R"([{"na\u006de": "\u0416\"\\", "questions": [{"question": "\t", "answers": ["\ud83d\ude00"], "correct": 0, "points": 1, "image": null}]}])",
        R"([{"name": "a", "settings": {"count": "all", "shuffle": true}, "questions": []}])",
        "[{\"name\": \"a\", \"questions\": []} ]  \n",
    };
    for (const char* text : texts) {
        write_bytes(db, scrambled(text));
        const std::optional<Bank> expected = parse_bank(text);
        ASSERT_TRUE(expected) << text;
        EXPECT_EQ(bank().load(), *expected) << text;
    }

    // A member the checking parser refuses, and one it takes only as no integer,
    // are refused as they are there.
    const char* const refused[] = {
        R"([{"name": "a", "questions": [], "author": [1 2]}])",
        R"([{"name": "a", "questions": [{"question": "q", "answers": [], "correct": -0, "points": 1}]}])",
        R"([{"name": "a", "questions": [], "settings": {"count": 0}}])",
    };
    for (const char* text : refused) {
        write_bytes(db, scrambled(text));
        std::string expected = "no error";
        try {
            (void)parse_bank(text);
        } catch (const AppError& error) {
            expected = error.what();
        }
        std::string got = "no error";
        try {
            (void)bank().load();
        } catch (const AppError& error) {
            got = error.what();
        }
        EXPECT_EQ(got, expected) << text;
    }
}

// A large bank's long plain stretches are left out of what the parser reads and
// put back as pictures; stretches that turn out to be anything else (a text, a
// name, the room between members, a picture with an escape or a control
// character) give the bank, or the refusal, that the checking parser gives.
TEST_F(BankFiles, LongPlainStretchesReadAsTheCheckingParserReadsThem)
{
    const std::string picture(300'000, 'P');
    const std::string plain(5000, 'a');
    const auto question = [](const std::string& text, const std::string& image) {
        return R"({"question": ")" + text + R"(", "answers": ["x"], "correct": 0, "points": 1, "image": ")" + image
            + R"("})";
    };
    const auto bank_of
        = [](const std::string& questions) { return R"([{"name": "a", "questions": [)" + questions + "]}]"; };
    const std::string texts[] = {
        bank_of(question("q", picture) + ", " + question("r", picture)),
        bank_of(question(plain, picture)),
        bank_of(question("q", picture + "\\/" + picture)),
        bank_of(question("q", picture) + "," + std::string(5000, ' ') + question("r", "")),
        R"([{")" + plain + R"(": 1, "name": "a", "questions": [)" + question("q", picture) + "]}]",
        bank_of(question("q", picture + '\x01' + picture)),
        bank_of(question("q", picture)) + std::string(5000, ' '),
        bank_of(question("q", picture)) + " \"" + plain + "\"",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        expect_read_as_the_checking_parser_reads(text);
    }
}

// A bank large enough to be read by two threads at once reads as the bank
// written, its pictures shared with the file's bytes; damaged, cut short or
// followed by anything, it reads as the checking parser reads it.
TEST_F(BankFiles, LargeBankReadByTwoThreadsReadsAsOneThreadReadsIt)
{
    Bank written;
    for (int t = 0; t < 20; ++t) {
        Lab lab { "Тест №" + std::to_string(t) + " «\"кавычки\"»", {} };
        for (int q = 0; q < 9; ++q) {
            Question question { "Вопрос " + std::to_string(q) + "\tс табуляцией и C:\\путём", { "да", "нет" }, q % 2, 1,
                std::nullopt };
            if (q % 3 == 0)
                question.image = std::string(300'000 + std::size_t(t * 64 + q), static_cast<char>('A' + q));
            lab.questions.push_back(std::move(question));
        }
        written.push_back(std::move(lab));
    }
    const std::string text = serialize_bank(written);
    // Even its half is read by two threads.
    ASSERT_GT(text.size() / 2, std::size_t(8) << 20);
    bank().save(written);
    const Bank loaded = bank().load();
    ASSERT_EQ(loaded, written);
    const Bank copy = loaded;
    EXPECT_EQ(copy[19].questions[6].image->data(), loaded[19].questions[6].image->data());

    const std::size_t middle = text.find("AAAA", text.size() / 2);
    ASSERT_NE(middle, std::string::npos);
    std::string escaped = text;
    escaped.replace(middle, 2, "\\/");
    std::string control = text;
    control[middle] = '\x01';
    std::string misshaped = text;
    misshaped.replace(misshaped.find("\"correct\": 1", text.size() / 2), 12, "\"correct\": \"1\"");
    const std::string texts[] = {
        escaped,
        control,
        text.substr(0, text.size() / 2),
        text + " \"" + std::string(5000, 'a') + "\"",
        misshaped,
    };
    for (const std::string& damaged : texts) {
        SCOPED_TRACE(std::to_string(&damaged - texts));
        expect_read_as_the_checking_parser_reads(damaged);
    }
}

// A bank that is mostly pictures keeps them where the file's bytes were read:
// a copy of the bank shares them, and so does a bank written by update(), which
// the next snapshot gives without reading the file again.
TEST_F(BankFiles, PicturesAreSharedNotCopied)
{
    Bank written = golden_bank();
    written[0].questions[0].image = std::string(300'000, 'P');
    bank().save(written);
    const Bank loaded = bank().load();
    const Bank copy = loaded;
    ASSERT_TRUE(copy[0].questions[0].image);
    EXPECT_EQ(copy[0].questions[0].image->data(), loaded[0].questions[0].image->data());

    const std::shared_ptr<const Bank> updated = bank().update([](Bank& b) { b[0].name = "Изменён"; });
    EXPECT_EQ(bank().snapshot(), updated) << "the file was read again after the update";
}

// A bank as this program writes it, settings and all, is read straight from
// the bytes: its pictures stay where they are instead of being copied, which a
// reading that gave up and fell back on the checking parser would not do.
TEST(BankText, WrittenBankIsReadStraightFromItsBytes)
{
    Bank written = golden_settings_bank();
    written[0].questions.push_back(Question { "с картинкой", { "а" }, 0, 1, std::string(300'000, 'P') });
    const std::string text = serialize_bank(written);
    std::shared_ptr<char[]> bytes(new char[text.size() + JSON_PADDING]());
    std::memcpy(bytes.get(), text.data(), text.size());
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes.get());

    const std::optional<Bank> read = parse_bank_padded(std::move(bytes), text.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, written);
    const auto picture = reinterpret_cast<std::uintptr_t>(read->at(0).questions.back().image->data());
    EXPECT_TRUE(picture >= begin && picture < begin + text.size()) << "the picture was copied out of the bytes";
}

// The bank an update wrote is given again only while nobody wrote the file
// since, even at once, with the same size and in place.
TEST_F(BankFiles, BankWrittenByAnUpdateIsNotReusedOnceTheFileChanges)
{
    const Bank first = { Lab { "Один", { Question { "в", { "а" }, 0, 1, std::nullopt } } } };
    Bank same_size = first;
    same_size[0].name = "Пять";
    bank().save({});
    bank().update([&](Bank& b) { b = first; });
    write_bytes(db, scrambled(serialize_bank(same_size)));
    EXPECT_EQ(*bank().snapshot(), same_size);
    EXPECT_EQ(bank().load(), same_size);
}

// The bank kept for reuse is forgotten only when nobody holds it any more, so
// that its memory goes; one still held stays the one every reader gets rather
// than being read into a second copy.
TEST_F(BankFiles, OnlyAnUnheldBankIsForgotten)
{
    std::shared_ptr<const Bank> held = bank().update([](Bank& b) { b = golden_bank(); });
    BankFile::forget_unheld_snapshot();
    EXPECT_EQ(bank().snapshot(), held) << "a held bank was read into a second copy";

    const std::weak_ptr<const Bank> kept = held;
    held.reset();
    EXPECT_FALSE(kept.expired()) << "the bank was not kept for reuse";
    BankFile::forget_unheld_snapshot();
    EXPECT_TRUE(kept.expired());
    EXPECT_EQ(*bank().snapshot(), golden_bank());
}

// JSON that is not shaped like a bank is reported, naming the record, and is
// never read as an empty bank that the next save would replace.
TEST_F(BankFiles, WrongShapeIsReportedWithThePlace)
{
    const struct {
        const char* json;
        const char* expected;
    } cases[] = {
        { R"({})", "банк: не список" },
        { R"([{"name": "a", "questions": []}, {"questions": []}])", "тест 2: нет поля \"name\"" },
        { R"([{"name": 5, "questions": []}])", "тест 1: поле \"name\" не текст" },
        { R"([{"name": "a"}])", "тест 1: нет поля \"questions\"" },
        { R"([{"name": "a", "questions": [{"question": "q", "answers": [], "points": 1}]}])",
            "тест 1, вопрос 1: нет поля \"correct\"" },
        { R"([{"name": "a", "questions": [{"question": "q", "answers": [1], "correct": 0, "points": 1}]}])",
            "вариант ответа не текст" },
        { R"([{"name": "a", "questions": [{"question": "q", "answers": [], "correct": 1.5, "points": 1}]}])",
            "поле \"correct\" не целое число" },
        { R"([{"name": "a", "questions": [{"question": "q", "answers": [], "correct": 0, "points": 9223372036854775808}]}])",
            "поле \"points\" не целое число" },
        { R"([{"name": "a", "questions": [{"question": "q", "answers": [], "correct": 0, "points": 1, "image": 3}]}])",
            "поле \"image\"" },
        // Beyond 64 bits the parser refuses the whole text; it is still the same shape error.
        { R"([{"name": "a", "questions": [{"question": "q", "answers": [], "correct": 0, "points": 18446744073709551616}]}])",
            "тест 1, вопрос 1: поле \"points\" не целое число из 64 бит" },
        { R"([{"name": "a", "questions": [{"question": "q", "answers": [], "correct": -9223372036854775809, "points": 1}]}])",
            "тест 1, вопрос 1: поле \"correct\" не целое число из 64 бит" },
        { R"([{"name": "a", "questions": [{"question": "q", "answers": [], "correct": 0, "points": 1e999}]}])",
            "тест 1, вопрос 1: поле \"points\" не целое число из 64 бит" },
        { R"([{"name": "a", "questions": []}, 99999999999999999999999999])", "тест 2: не запись" },
        // A member given twice: readers disagree about which one counts.
        { R"([{"name": "a", "questions": [{"question": "q", "answers": [], "correct": 0, "points": 1, "points": 5}]}])",
            "тест 1, вопрос 1: поле \"points\" повторяется" },
        { R"([{"name": "a", "name": "b", "questions": []}])", "тест 1: поле \"name\" повторяется" },
    };
    for (const auto& c : cases) {
        write_bytes(db, scrambled(c.json));
        try {
            bank().load();
            ADD_FAILURE() << "no error for " << c.json;
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().contains(QString::fromUtf8(c.expected)))
                << c.json << " gave: " << error.user_text().toStdString();
        }
    }
}

TEST_F(BankFiles, RoundTripKeepsEveryText)
{
    Bank written = golden_bank();
    written[0].questions[0].answers.push_back(std::string("nul\0inside", 10));
    written[0].questions[0].answers.push_back("emoji 😀 and \x7f");
    written[1].questions.push_back(Question { "тест", { "1", "2" }, INT64_MIN, 0, std::string(100000, 'A') });
    bank().save(written);
    EXPECT_EQ(bank().load(), written);
}

// A bank larger than one piece of the streamed save is the text serialize_bank
// gives, in the pieces and in the file.
TEST_F(BankFiles, SaveInPiecesWritesTheWholeText)
{
    Bank written = golden_bank();
    for (int i = 0; i < 40; ++i)
        written[1].questions.push_back(
            Question { "вопрос \"" + std::to_string(i) + "\"", { "а", "б" }, 1, 1, std::string(20000, 'B') });
    const std::string whole = serialize_bank(written);
    std::string joined;
    std::size_t pieces = 0;
    serialize_bank(
        written,
        [&](std::string& piece) {
            joined += piece;
            ++pieces;
        },
        50'000);
    EXPECT_EQ(joined, whole);
    EXPECT_GT(pieces, 10u);
    bank().save(written);
    EXPECT_EQ(read_bytes(db), scrambled(whole));
    EXPECT_EQ(bank().load(), written);
}

// Lets the file's times fall behind the clock by more than the step in which
// they advance, so that a snapshot may be kept.
void let_file_times_settle() { ::usleep(150'000); }

// The shared snapshot is the same object while the file is the very same one,
// and is read afresh whenever any part of the file's stamp differs, even a file
// rewritten by another program with the same size and modification time.
TEST_F(BankFiles, SnapshotIsReusedOnlyWhileTheFileIsUnchanged)
{
    const Bank first = { Lab { "Один", { Question { "в", { "а" }, 0, 1, std::nullopt } } } };
    Bank same_size = first;
    same_size[0].name = "Пять";
    ASSERT_EQ(serialize_bank(same_size).size(), serialize_bank(first).size());

    struct Case {
        const char* change;
        std::function<void(const std::string& path)> apply;
        Bank expected;
    };
    const std::vector<Case> cases {
        { "same size and modification time, written by another program",
            [&](const std::string& path) {
                struct stat before { };
                ::stat(path.c_str(), &before);
                write_bytes(path, scrambled(serialize_bank(same_size)));
                const timespec times[2] = { before.st_atim, before.st_mtim };
                ::utimensat(AT_FDCWD, path.c_str(), times, 0);
            },
            same_size },
        { "only the times touched", [&](const std::string& path) { ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0); },
            first },
        { "replaced by another file",
            [&](const std::string& path) {
                write_bytes(path + ".new", scrambled(serialize_bank(same_size)));
                ::rename((path + ".new").c_str(), path.c_str());
            },
            same_size },
        { "saved by this program", [&](const std::string&) { bank().save(same_size); }, same_size },
        { "removed", [&](const std::string& path) { ::unlink(path.c_str()); }, Bank {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        bank().save(first);
        let_file_times_settle();
        const std::shared_ptr<const Bank> before = bank().snapshot();
        ASSERT_EQ(*before, first);
        ASSERT_EQ(bank().snapshot(), before) << "an unchanged file is read again";
        EXPECT_EQ(bank().load(), first);

        c.apply(db);
        const std::shared_ptr<const Bank> after = bank().snapshot();
        EXPECT_NE(after, before);
        EXPECT_EQ(*after, c.expected);
        EXPECT_EQ(bank().load(), c.expected);
        EXPECT_EQ(*before, first) << "a page's snapshot never changes under it";
    }

    // The same file under another key is another bank.
    bank().save(first);
    let_file_times_settle();
    const std::shared_ptr<const Bank> kept = bank().snapshot();
    const ::BankFile other_key(db, static_cast<unsigned char>(bank().key() ^ 1));
    EXPECT_NE(other_key.snapshot(), kept);
    EXPECT_TRUE(other_key.load().empty());
}

TEST_F(BankFiles, UnreadableFileIsPreservedBeforeItIsReplaced)
{
    const std::string other_key = scrambled(read_bytes(GOLDEN_JSON), 0x21);
    write_bytes(db, other_key);
    ASSERT_TRUE(bank().load().empty());

    bank().save({ Lab { "новый", {} } });
    const QStringList copies = QDir(sandbox.path()).entryList({ u"questions.dat.unreadable-*"_s });
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(read_bytes(at(copies[0])), other_key);
    EXPECT_EQ(bank().load(), (Bank { Lab { "новый", {} } }));

    // Once the file reads as a bank again, saving keeps no further copies.
    bank().save({});
    EXPECT_EQ(QDir(sandbox.path()).entryList({ u"questions.dat.unreadable-*"_s }).size(), 1);
}

TEST_F(BankFiles, MisShapedFileIsPreservedToo)
{
    write_bytes(db, scrambled("{}"));
    bank().save({});
    EXPECT_EQ(QDir(sandbox.path()).entryList({ u"questions.dat.unreadable-*"_s }).size(), 1);
}

TEST_F(BankFiles, BankPathThatIsAFolderFailsBothWays)
{
    ASSERT_TRUE(QDir(sandbox.path()).mkdir(bank_path()));
    try {
        bank().load();
        ADD_FAILURE() << "reading a folder did not fail";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.user_text().startsWith(u"Не удалось прочитать банк вопросов"_s));
    }
    try {
        bank().save({});
        ADD_FAILURE() << "writing over a folder did not fail";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.user_text().startsWith(u"Не удалось сохранить банк вопросов"_s));
    }
}

TEST_F(BankFiles, SaveThroughASymbolicLinkReplacesItsTarget)
{
    bank().save({});
    ASSERT_TRUE(QFile::rename(bank_path(), QString::fromStdString(at(u"real.dat"_s))));
    ASSERT_EQ(::symlink("real.dat", db.c_str()), 0);
    bank().save({ Lab { "a", {} } });
    EXPECT_TRUE(QFileInfo(bank_path()).isSymLink());
    EXPECT_EQ(read_bytes(at(u"real.dat"_s)), read_bytes(db));
    EXPECT_EQ(bank().load().size(), 1u);
}

// A save that runs out of room (here a file size limit in a child process) fails
// and leaves the old file whole, with no temporary file behind.
TEST_F(BankFiles, FailedSaveLeavesTheOldFileIntact)
{
    const Bank old_bank = golden_bank();
    bank().save(old_bank);
    const std::string old_bytes = read_bytes(db);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 100, 100 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Bank big = old_bank;
        big[0].name = std::string(10000, 'x');
        try {
            bank().save(big);
        } catch (const AppError& error) {
            ::_exit(error.user_text().contains(u"файл слишком велик"_s) ? 3 : 4);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the save did not fail with the expected reason";
    EXPECT_EQ(read_bytes(db), old_bytes);
    EXPECT_EQ(bank().load(), old_bank);
    EXPECT_EQ(QDir(sandbox.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "temporary file left behind";
}

TEST_F(BankFiles, ReadOnlyFileOrFolderIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere; the file size limit test covers a failing save";
    bank().save({});
    const std::string old_bytes = read_bytes(db);
    QFile::setPermissions(bank_path(), QFileDevice::ReadOwner);
    EXPECT_THROW(bank().save({ Lab { "a", {} } }), AppError);
    EXPECT_EQ(read_bytes(db), old_bytes);

    QFile::setPermissions(bank_path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(sandbox.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_THROW(bank().save({ Lab { "a", {} } }), AppError);
    QFile::setPermissions(sandbox.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(read_bytes(db), old_bytes);
}

TEST_F(BankFiles, NewFileTakesTheUsualPermissions)
{
    const mode_t old_mask = ::umask(022);
    bank().save({});
    ::umask(old_mask);
    EXPECT_EQ(QFileInfo(bank_path()).permissions() & 0x7777,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
            | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// Only a regular file is read as the bank: a FIFO would hold the window, a link
// to /dev/zero would read until memory runs out. Each is refused with a message,
// by reading and by saving, and is left where it was.
TEST_F(BankFiles, SpecialFilesAreRefusedWithoutBlocking)
{
    const struct {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        { "FIFO", [&] { return ::mkfifo(db.c_str(), 0600) == 0; } },
        // The devices are made in the test's own folder, so that a program that
        // replaced its bank through the link could do no harm to /dev.
        { "link to a /dev/zero",
            [&] { return device(at(u"zero"_s).c_str(), 5) && ::symlink("zero", db.c_str()) == 0; } },
        { "link to a /dev/null",
            [&] { return device(at(u"null"_s).c_str(), 3) && ::symlink("null", db.c_str()) == 0; } },
        { "socket",
            [&] {
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                std::strcpy(address.sun_path, db.c_str());
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            } },
    };
    for (const auto& c : cases) {
        ::unlink(db.c_str());
        if (std::string_view(c.name).starts_with("link") && ::geteuid() != 0)
            continue; // only root makes devices
        ASSERT_TRUE(c.make()) << c.name;
        const int code = in_child(10, [&] {
            int refused = 0;
            try {
                bank().load();
            } catch (const AppError& error) {
                refused += error.user_text()
                    == u"Не удалось прочитать банк вопросов (%1): "
                       "это не обычный файл (канал, устройство или сокет)"_s.arg(bank_path());
            }
            try {
                bank().save({ Lab { "a", {} } });
            } catch (const AppError& error) {
                refused += error.user_text().startsWith(u"Не удалось сохранить банк вопросов"_s)
                    && error.user_text().contains(u"не обычный файл"_s);
            }
            return refused == 2 ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << c.name << (code > 100 ? ": the read did not end" : ": not refused as expected");
        struct stat info { };
        ASSERT_EQ(::lstat(db.c_str(), &info), 0) << c.name;
        EXPECT_FALSE(S_ISREG(info.st_mode)) << c.name << ": replaced by a save";
        EXPECT_TRUE(QDir(sandbox.path()).entryList({ u"questions.dat.unreadable-*"_s }).isEmpty()) << c.name;
    }
    ::unlink(db.c_str());
}

// A link in a folder that others can write to is followed only when it is the
// user's own (or root's): another user's link makes the program neither read its
// target, nor replace it, nor copy it where the link's owner may read it.
TEST_F(BankFiles, AnotherUsersSymbolicLinkIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    const uid_t stranger = 65534;
    write_bytes(at(u"secret.txt"_s), "не для учеников");
    ::chmod(at(u"secret.txt"_s).c_str(), 0600);
    for (const char* target : { "secret.txt", "absent.dat" }) {
        ::unlink(db.c_str());
        ASSERT_EQ(::symlink(target, db.c_str()), 0);
        ASSERT_EQ(::lchown(db.c_str(), stranger, stranger), 0);
        try {
            bank().load();
            ADD_FAILURE() << target << ": read through the link";
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().contains(u"символическая ссылка другого пользователя"_s))
                << error.user_text().toStdString();
        }
        try {
            bank().save({ Lab { "a", {} } });
            ADD_FAILURE() << target << ": saved through the link";
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().startsWith(u"Не удалось сохранить банк вопросов"_s));
            EXPECT_TRUE(error.user_text().contains(u"символическая ссылка другого пользователя"_s));
        }
        EXPECT_TRUE(QFileInfo(bank_path()).isSymLink()) << target;
        EXPECT_TRUE(QDir(sandbox.path()).entryList({ u"questions.dat.unreadable-*"_s }).isEmpty()) << target;
    }
    EXPECT_EQ(read_bytes(at(u"secret.txt"_s)), "не для учеников");
    EXPECT_FALSE(QFile::exists(sandbox.file(u"absent.dat"_s)));

    // Root's own links are followed, as the user's are.
    ::unlink(db.c_str());
    bank().save({});
    ASSERT_TRUE(QFile::rename(bank_path(), QString::fromStdString(at(u"real.dat"_s))));
    ASSERT_EQ(::symlink("real.dat", db.c_str()), 0);
    ASSERT_EQ(::lchown(db.c_str(), 0, 0), 0);
    bank().save({ Lab { "a", {} } });
    EXPECT_EQ(bank().load().size(), 1u);
}

// The copy of an unreadable bank is readable by nobody who could not read the
// bank: it has the bank's mode whatever the umask, also through a link.
TEST_F(BankFiles, CopyOfAnUnreadableBankKeepsItsMode)
{
    const std::string other_key = scrambled(read_bytes(GOLDEN_JSON), 0x21);
    const struct {
        mode_t mode;
        bool through_link;
    } cases[] = { { 0600, false }, { 0640, false }, { 0664, false }, { 0600, true } };
    for (const auto& c : cases) {
        for (const QString& name : QDir(sandbox.path()).entryList(QDir::Files | QDir::System))
            QFile::remove(sandbox.file(name));
        const std::string file = c.through_link ? at(u"target.dat"_s) : db;
        write_bytes(file, other_key);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (c.through_link) {
            ASSERT_EQ(::symlink("target.dat", db.c_str()), 0);
        }
        const mode_t old_mask = ::umask(022);
        bank().save({});
        ::umask(old_mask);
        const QStringList copies = QDir(sandbox.path()).entryList({ u"questions.dat.unreadable-*"_s });
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(read_bytes(at(copies[0])), other_key);
        EXPECT_EQ(mode_of(at(copies[0]).c_str()), c.mode)
            << std::oct << c.mode << (c.through_link ? " through a link" : "");
        EXPECT_EQ(mode_of(db.c_str()), c.mode) << "the bank itself keeps its mode";
    }
}

} // namespace
