#include "storage/bank.h"
#include "storage/bank_json.h"
#include "storage/error.h"
#include "storage/settings.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

void write_bytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs `work` in a forked child that is stopped after `seconds`, so that a read
// that would block or never end fails the test instead of holding it. Returns
// the child's exit code, or 100 + the signal that ended it.
int in_child(unsigned seconds, const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::alarm(seconds);
#if !defined(__SANITIZE_ADDRESS__)
        // Reading something endless must not take the computer's memory with it.
        const rlimit memory { rlim_t(2) << 30, rlim_t(2) << 30 };
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        int code = 0;
        try {
            code = work();
        } catch (...) {
            code = 99;
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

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

class BankFile : public ::testing::Test {
protected:
    Sandbox sandbox;
};

TEST_F(BankFile, GoldenBankIsWrittenByteForByte)
{
    const std::string golden = read_bytes(GOLDEN_JSON);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(serialize_bank(golden_bank()), golden);

    save_questions(golden_bank());
    EXPECT_EQ(read_bytes(DB_FILE), scrambled(golden));
    EXPECT_EQ(load_questions(), golden_bank());
}

TEST_F(BankFile, MissingFileReadsEmptyAndIsNotCreated)
{
    EXPECT_TRUE(load_questions().empty());
    EXPECT_FALSE(QFile::exists(QString::fromLatin1(DB_FILE)));
}

TEST_F(BankFile, EmptyBankIsTwoScrambledBytes)
{
    save_questions({});
    EXPECT_EQ(read_bytes(DB_FILE), scrambled("[]"));
    EXPECT_TRUE(load_questions().empty());
}

TEST_F(BankFile, KeyComesFromTheSettings)
{
    sandbox.write_settings("[bank]\nkey=7\n");
    save_questions({});
    EXPECT_EQ(read_bytes(DB_FILE), scrambled("[]", 7));
}

TEST_F(BankFile, InvalidKeySettingIsAnErrorNotADefault)
{
    for (const char* bad : { "256", "-1", "abc", "1.5", "" }) {
        sandbox.write_settings(QByteArray("[bank]\nkey=") + bad + "\n");
        EXPECT_THROW(load_questions(), AppError) << bad;
        EXPECT_THROW(save_questions({}), AppError) << bad;
    }
    EXPECT_FALSE(QFile::exists(QString::fromLatin1(DB_FILE)));
}

// Each of these files is not one JSON text once unscrambled: they read as an empty bank.
TEST_F(BankFile, UnreadableContentReadsAsEmptyBank)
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
        write_bytes(DB_FILE, c.bytes);
        EXPECT_TRUE(load_questions().empty()) << c.name;
        EXPECT_EQ(read_bytes(DB_FILE), c.bytes) << c.name << ": reading changed the file";
    }
}

TEST_F(BankFile, WhiteSpaceAroundTheValueIsAccepted)
{
    write_bytes(DB_FILE, scrambled(" \t\r\n[{\"name\": \"a\", \"questions\": []}]\n "));
    ASSERT_EQ(load_questions().size(), 1u);
}

TEST_F(BankFile, MissingOrEmptyPictureMeansNone)
{
    write_bytes(DB_FILE,
        scrambled(R"([{"name": "a", "questions": [)"
                  R"({"question": "q", "answers": [], "correct": 0, "points": 1},)"
                  R"({"question": "q", "answers": [], "correct": 0, "points": 1, "image": ""}]}])"));
    const Bank bank = load_questions();
    ASSERT_EQ(bank.at(0).questions.size(), 2u);
    EXPECT_FALSE(bank[0].questions[0].image);
    EXPECT_FALSE(bank[0].questions[1].image);
}

// JSON that is not shaped like a bank is reported, naming the record, and is
// never read as an empty bank that the next save would replace.
TEST_F(BankFile, WrongShapeIsReportedWithThePlace)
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
        write_bytes(DB_FILE, scrambled(c.json));
        try {
            load_questions();
            ADD_FAILURE() << "no error for " << c.json;
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().contains(QString::fromUtf8(c.expected)))
                << c.json << " gave: " << error.user_text().toStdString();
        }
    }
}

TEST_F(BankFile, RoundTripKeepsEveryText)
{
    Bank bank = golden_bank();
    bank[0].questions[0].answers.push_back(std::string("nul\0inside", 10));
    bank[0].questions[0].answers.push_back("emoji 😀 and \x7f");
    bank[1].questions.push_back(Question { "тест", { "1", "2" }, INT64_MIN, 0, std::string(100000, 'A') });
    save_questions(bank);
    EXPECT_EQ(load_questions(), bank);
}

TEST_F(BankFile, UnreadableFileIsPreservedBeforeItIsReplaced)
{
    const std::string other_key = scrambled(read_bytes(GOLDEN_JSON), 0x21);
    write_bytes(DB_FILE, other_key);
    ASSERT_TRUE(load_questions().empty());

    save_questions({ Lab { "новый", {} } });
    const QStringList copies = QDir(sandbox.path()).entryList({ u"questions.dat.unreadable-*"_s });
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(read_bytes(copies[0].toStdString()), other_key);
    EXPECT_EQ(load_questions(), (Bank { Lab { "новый", {} } }));

    // Once the file reads as a bank again, saving keeps no further copies.
    save_questions({});
    EXPECT_EQ(QDir(sandbox.path()).entryList({ u"questions.dat.unreadable-*"_s }).size(), 1);
}

TEST_F(BankFile, MisShapedFileIsPreservedToo)
{
    write_bytes(DB_FILE, scrambled("{}"));
    save_questions({});
    EXPECT_EQ(QDir(sandbox.path()).entryList({ u"questions.dat.unreadable-*"_s }).size(), 1);
}

TEST_F(BankFile, BankPathThatIsAFolderFailsBothWays)
{
    ASSERT_TRUE(QDir(sandbox.path()).mkdir(QString::fromLatin1(DB_FILE)));
    try {
        load_questions();
        ADD_FAILURE() << "reading a folder did not fail";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.user_text().startsWith(u"Не удалось прочитать банк вопросов"_s));
    }
    try {
        save_questions({});
        ADD_FAILURE() << "writing over a folder did not fail";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.user_text().startsWith(u"Не удалось сохранить банк вопросов"_s));
    }
}

TEST_F(BankFile, SaveThroughASymbolicLinkReplacesItsTarget)
{
    save_questions({});
    ASSERT_TRUE(QFile::rename(QString::fromLatin1(DB_FILE), u"real.dat"_s));
    ASSERT_EQ(::symlink("real.dat", DB_FILE), 0);
    save_questions({ Lab { "a", {} } });
    EXPECT_TRUE(QFileInfo(QString::fromLatin1(DB_FILE)).isSymLink());
    EXPECT_EQ(read_bytes("real.dat"), read_bytes(DB_FILE));
    EXPECT_EQ(load_questions().size(), 1u);
}

// A save that runs out of room (here a file size limit in a child process) fails
// and leaves the old file whole, with no temporary file behind.
TEST_F(BankFile, FailedSaveLeavesTheOldFileIntact)
{
    const Bank old_bank = golden_bank();
    save_questions(old_bank);
    const std::string old_bytes = read_bytes(DB_FILE);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 100, 100 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Bank big = old_bank;
        big[0].name = std::string(10000, 'x');
        try {
            save_questions(big);
        } catch (const AppError& error) {
            ::_exit(error.user_text().contains(u"файл слишком велик"_s) ? 3 : 4);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the save did not fail with the expected reason";
    EXPECT_EQ(read_bytes(DB_FILE), old_bytes);
    EXPECT_EQ(load_questions(), old_bank);
    EXPECT_EQ(QDir(sandbox.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "temporary file left behind";
}

TEST_F(BankFile, ReadOnlyFileOrFolderIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere; the file size limit test covers a failing save";
    save_questions({});
    const std::string old_bytes = read_bytes(DB_FILE);
    QFile::setPermissions(QString::fromLatin1(DB_FILE), QFileDevice::ReadOwner);
    EXPECT_THROW(save_questions({ Lab { "a", {} } }), AppError);
    EXPECT_EQ(read_bytes(DB_FILE), old_bytes);

    QFile::setPermissions(QString::fromLatin1(DB_FILE), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(sandbox.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_THROW(save_questions({ Lab { "a", {} } }), AppError);
    QFile::setPermissions(sandbox.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(read_bytes(DB_FILE), old_bytes);
}

TEST_F(BankFile, NewFileTakesTheUsualPermissions)
{
    const mode_t old_mask = ::umask(022);
    save_questions({});
    ::umask(old_mask);
    EXPECT_EQ(QFileInfo(QString::fromLatin1(DB_FILE)).permissions() & 0x7777,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
            | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// Only a regular file is read as the bank: a FIFO would hold the window, a link
// to /dev/zero would read until memory runs out. Each is refused with a message,
// by reading and by saving, and is left where it was.
TEST_F(BankFile, SpecialFilesAreRefusedWithoutBlocking)
{
    const struct {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        { "FIFO", [] { return ::mkfifo(DB_FILE, 0600) == 0; } },
        // The devices are made in the test's own folder, so that a program that
        // replaced its bank through the link could do no harm to /dev.
        { "link to a /dev/zero", [] { return device("zero", 5) && ::symlink("zero", DB_FILE) == 0; } },
        { "link to a /dev/null", [] { return device("null", 3) && ::symlink("null", DB_FILE) == 0; } },
        { "socket",
            [] {
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                std::strcpy(address.sun_path, DB_FILE);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            } },
    };
    for (const auto& c : cases) {
        ::unlink(DB_FILE);
        if (std::string_view(c.name).starts_with("link") && ::geteuid() != 0)
            continue; // only root makes devices
        ASSERT_TRUE(c.make()) << c.name;
        const int code = in_child(10, [] {
            int refused = 0;
            try {
                load_questions();
            } catch (const AppError& error) {
                refused += error.user_text()
                    == u"Не удалось прочитать банк вопросов (questions.dat): "
                       "это не обычный файл (канал, устройство или сокет)"_s;
            }
            try {
                save_questions({ Lab { "a", {} } });
            } catch (const AppError& error) {
                refused += error.user_text().startsWith(u"Не удалось сохранить банк вопросов"_s)
                    && error.user_text().contains(u"не обычный файл"_s);
            }
            return refused == 2 ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << c.name << (code > 100 ? ": the read did not end" : ": not refused as expected");
        struct stat info { };
        ASSERT_EQ(::lstat(DB_FILE, &info), 0) << c.name;
        EXPECT_FALSE(S_ISREG(info.st_mode)) << c.name << ": replaced by a save";
        EXPECT_TRUE(QDir(sandbox.path()).entryList({ u"questions.dat.unreadable-*"_s }).isEmpty()) << c.name;
    }
    ::unlink(DB_FILE);
}

// A link in a folder that others can write to is followed only when it is the
// user's own (or root's): another user's link makes the program neither read its
// target, nor replace it, nor copy it where the link's owner may read it.
TEST_F(BankFile, AnotherUsersSymbolicLinkIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    const uid_t stranger = 65534;
    write_bytes("secret.txt", "не для учеников");
    ::chmod("secret.txt", 0600);
    for (const char* target : { "secret.txt", "absent.dat" }) {
        ::unlink(DB_FILE);
        ASSERT_EQ(::symlink(target, DB_FILE), 0);
        ASSERT_EQ(::lchown(DB_FILE, stranger, stranger), 0);
        try {
            load_questions();
            ADD_FAILURE() << target << ": read through the link";
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().contains(u"символическая ссылка другого пользователя"_s))
                << error.user_text().toStdString();
        }
        try {
            save_questions({ Lab { "a", {} } });
            ADD_FAILURE() << target << ": saved through the link";
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().startsWith(u"Не удалось сохранить банк вопросов"_s));
            EXPECT_TRUE(error.user_text().contains(u"символическая ссылка другого пользователя"_s));
        }
        EXPECT_TRUE(QFileInfo(QString::fromLatin1(DB_FILE)).isSymLink()) << target;
        EXPECT_TRUE(QDir(sandbox.path()).entryList({ u"questions.dat.unreadable-*"_s }).isEmpty()) << target;
    }
    EXPECT_EQ(read_bytes("secret.txt"), "не для учеников");
    EXPECT_FALSE(QFile::exists(u"absent.dat"_s));

    // Root's own links are followed, as the user's are.
    ::unlink(DB_FILE);
    save_questions({});
    ASSERT_TRUE(QFile::rename(QString::fromLatin1(DB_FILE), u"real.dat"_s));
    ASSERT_EQ(::symlink("real.dat", DB_FILE), 0);
    ASSERT_EQ(::lchown(DB_FILE, 0, 0), 0);
    save_questions({ Lab { "a", {} } });
    EXPECT_EQ(load_questions().size(), 1u);
}

// The copy of an unreadable bank is readable by nobody who could not read the
// bank: it has the bank's mode whatever the umask, also through a link.
TEST_F(BankFile, CopyOfAnUnreadableBankKeepsItsMode)
{
    const std::string other_key = scrambled(read_bytes(GOLDEN_JSON), 0x21);
    const struct {
        mode_t mode;
        bool through_link;
    } cases[] = { { 0600, false }, { 0640, false }, { 0664, false }, { 0600, true } };
    for (const auto& c : cases) {
        for (const QString& name : QDir(sandbox.path()).entryList(QDir::Files | QDir::System))
            QFile::remove(name);
        const char* file = c.through_link ? "target.dat" : DB_FILE;
        write_bytes(file, other_key);
        ASSERT_EQ(::chmod(file, c.mode), 0);
        if (c.through_link) {
            ASSERT_EQ(::symlink("target.dat", DB_FILE), 0);
        }
        const mode_t old_mask = ::umask(022);
        save_questions({});
        ::umask(old_mask);
        const QStringList copies = QDir(sandbox.path()).entryList({ u"questions.dat.unreadable-*"_s });
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(read_bytes(copies[0].toStdString()), other_key);
        EXPECT_EQ(mode_of(copies[0].toLocal8Bit().constData()), c.mode)
            << std::oct << c.mode << (c.through_link ? " through a link" : "");
        EXPECT_EQ(mode_of(DB_FILE), c.mode) << "the bank itself keeps its mode";
    }
}

} // namespace
