#include "storage/error.h"
#include "storage/file_io.h"
#include "support/child_process.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString FAILED = u"Файл «%1»: %2"_s;

mode_t mode_of(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

QStringList files_in(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class FileIo : public testing::Test {
protected:
    QTemporaryDir dir;
    std::string at(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }

    // The status of a file of `mode` made here as `name`, for a copy to take after.
    struct stat original(const char* name, mode_t mode) const
    {
        write_bytes(at(name), "original");
        ::chmod(at(name).c_str(), mode);
        struct stat info { };
        ::stat(at(name).c_str(), &info);
        return info;
    }
};

// A copy kept aside never takes the place of a file that is there: it goes to
// the first free name after it, with the mode of the file it copies whatever
// the umask.
TEST_F(FileIo, NewFileTakesTheFirstFreeNameAndReplacesNothing)
{
    const struct stat like = original("bank.dat", 0640);
    const std::string name = at("bank.dat.copy");
    write_bytes(name, "first");
    write_bytes(name + "-2", "second");

    const mode_t old_mask = ::umask(077);
    const std::string written = write_new_file(name, "копия", like, FAILED);
    ::umask(old_mask);

    EXPECT_EQ(written, name + "-3");
    EXPECT_EQ(read_bytes(written), "копия");
    EXPECT_EQ(mode_of(written), mode_t(0640));
    EXPECT_EQ(read_bytes(name), "first");
    EXPECT_EQ(read_bytes(name + "-2"), "second");
    EXPECT_EQ(write_new_file(at("fresh"), "", like, FAILED), at("fresh")) << "a free name is taken as it is";
}

// A copy that cannot be written whole (a full disk) is not left behind half written.
TEST_F(FileIo, NewFileThatFailsLeavesNothing)
{
    const struct stat like = original("bank.dat", 0600);
    const int code = in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 100, 100 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            write_new_file(at("bank.dat.copy"), std::string(10000, 'x'), like, FAILED);
        } catch (const AppError& error) {
            return error.user_text().contains(u"файл слишком велик"_s) ? 3 : 4;
        }
        return 0;
    });
    EXPECT_EQ(code, 3) << "the write did not fail with the expected reason";
    EXPECT_EQ(files_in(dir), QStringList { u"bank.dat"_s });
}

// A scratch file is only ever a new one: a file at its path is refused and kept.
TEST_F(FileIo, ScratchFileIsNewAndTheUsersAlone)
{
    const QString scratch = dir.filePath(u"scratch.ini"_s);
    const mode_t old_mask = ::umask(0);
    write_scratch_file(scratch, "[a]\nb=1\n", FAILED);
    ::umask(old_mask);
    EXPECT_EQ(read_bytes(scratch.toStdString()), "[a]\nb=1\n");
    EXPECT_EQ(mode_of(scratch.toStdString()), mode_t(0600));

    EXPECT_THROW(write_scratch_file(scratch, "other", FAILED), AppError);
    EXPECT_EQ(read_bytes(scratch.toStdString()), "[a]\nb=1\n");
}

// A file that may be missing: nothing there is no failure, anything else that is
// no readable regular file within the cap is refused at once, as by read_file.
TEST_F(FileIo, ReadIfPresent)
{
    enum Outcome { Bytes = 1, Nothing = 2, Refused = 3 };
    const struct {
        const char* name;
        std::function<void(const std::string& path)> make;
        Outcome outcome;
    } cases[] = {
        { "a file", [](const std::string& path) { write_bytes(path, "12345"); }, Bytes },
        { "nothing", [](const std::string&) {}, Nothing },
        { "a link to nothing", [&](const std::string& path) { ::symlink(at("gone").c_str(), path.c_str()); }, Nothing },
        { "larger than the cap", [](const std::string& path) { write_bytes(path, "123456"); }, Refused },
        { "a FIFO", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }, Refused },
        { "a folder", [](const std::string& path) { ::mkdir(path.c_str(), 0700); }, Refused },
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = at("case") + std::to_string(++n);
        c.make(path);
        // In a child that is stopped after a while: a read that blocks fails the test.
        const int code = in_child(5, [&] {
            try {
                const std::optional<QByteArray> bytes
                    = read_file_if_present(QString::fromStdString(path), 5, FAILED, u"больше 5 байт"_s);
                return !bytes ? Nothing : *bytes == "12345" ? Bytes : 4;
            } catch (const AppError& error) {
                return error.user_text().contains(QString::fromStdString(path)) ? Refused : 5;
            }
        });
        EXPECT_EQ(code, c.outcome) << c.name;
    }
}

} // namespace

// Two threads reading one file hand every piece over once and whole, each where
// it belongs; a file that has shrunk since it was opened counts only the bytes
// before the first piece that came short, however the pieces fell to the threads.
TEST_F(FileIo, PiecesReadTogetherArriveOnceEachAndWhole)
{
    constexpr std::size_t PIECE = 4096;
    std::string content(PIECE * 9 + 100, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 131 + i / 4096);
    const struct {
        const char* name;
        std::size_t left; // the size the file is cut to after it was opened
    } cases[] = {
        { "the whole file", content.size() },
        { "cut within a piece", PIECE * 4 + 17 },
        { "cut at a piece's border", PIECE * 6 },
        { "cut to nothing", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(at("pieces"), content);
        RegularFile file(at("pieces"));
        ASSERT_EQ(file.error(), 0);
        ASSERT_EQ(::truncate(at("pieces").c_str(), static_cast<off_t>(c.left)), 0);
        std::string into(content.size(), '\0');
        std::mutex mutex;
        std::map<std::size_t, std::size_t> handed; // where a piece begins: its length
        const std::size_t count
            = file.read_together(into.data(), content.size(), PIECE, 2, [&](char* piece, std::size_t length) {
                  const std::lock_guard lock(mutex);
                  EXPECT_TRUE(handed.emplace(static_cast<std::size_t>(piece - into.data()), length).second);
              });
        EXPECT_EQ(file.error(), 0);
        ASSERT_EQ(count, c.left);
        EXPECT_EQ(into.substr(0, count), content.substr(0, count));
        for (std::size_t from = 0; from < count; from += PIECE)
            EXPECT_EQ(handed[from], std::min(PIECE, count - from)) << "the piece at " << from;
    }
}
