#include "graphs/csv_file.h"

#include "graphs/number_text.h"
#include "storage/error.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Values whose shortest text is long, tiny, huge or signed zero.
CsvTable awkward_table()
{
    CsvTable table;
    table.x_name = u"Время, с"_s;
    table.y_name = u"Путь; м"_s;
    table.xs = { 0.1, 1.0 / 3, -2.5e20, 5e-324, -0.0, 1.7976931348623157e308, 123456789012.0 };
    table.ys = { 2.0 / 3, -1e-300, 0.30000000000000004, 7, inf, -inf, 1e22 };
    for (int i = 0; i < 100; ++i) {
        table.curve_xx.push_back(i / 99.0);
        table.curve_yy.push_back(std::sin(i / 99.0));
    }
    return table;
}

void expect_points(const ReadRows& read, const CsvTable& table)
{
    ASSERT_EQ(read.rows.size(), table.xs.size());
    for (std::size_t i = 0; i < table.xs.size(); ++i) {
        const std::optional<double> x = parse_number(read.rows[i].x);
        const std::optional<double> y = parse_number(read.rows[i].y);
        ASSERT_TRUE(x && y) << read.rows[i].x.toStdString() << " " << read.rows[i].y.toStdString();
        // Bit for bit, the sign of zero included.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*x), std::bit_cast<std::uint64_t>(table.xs[i])) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*y), std::bit_cast<std::uint64_t>(table.ys[i])) << i;
    }
}

TEST(Csv, RoundTrip)
{
    const CsvTable table = awkward_table();
    const ReadRows read = csv_rows(csv_bytes(table));
    expect_points(read, table);
    EXPECT_EQ(read.header_lines, 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"опыт.csv"_s);
    write_csv_file(path, table);
    expect_points(read_csv_file(path), table);

    // Without a curve; a second write replaces the first.
    CsvTable points_only = table;
    points_only.curve_xx.clear();
    points_only.curve_yy.clear();
    points_only.xs.resize(2);
    points_only.ys.resize(2);
    write_csv_file(path, points_only);
    const ReadRows again = read_csv_file(path);
    expect_points(again, points_only);
    EXPECT_EQ(again.wide_lines, 0);
}

TEST(Csv, BytesForARussianSpreadsheet)
{
    CsvTable table;
    table.xs = { 0.5, 2 };
    table.ys = { -1.25, 1e-7 };
    EXPECT_EQ(csv_bytes(table), QByteArray("\xEF\xBB\xBFX;Y\r\n0,5;-1,25\r\n2;1e-07\r\n"));

    table.x_name = u"=1+1"_s;
    table.y_name = u"  \"a\"; b "_s;
    table.curve_xx = { 0, 1, 2 };
    table.curve_yy = { 3, 4, 5 };
    EXPECT_EQ(csv_bytes(table),
        "\xEF\xBB\xBF"
            + u"'=1+1;\"\"\"a\"\"; b\";'=1+1 (кривая);\"\"\"a\"\"; b (кривая)\"\r\n"
              "0,5;-1,25;0;3\r\n2;1e-07;1;4\r\n;;2;5\r\n"_s.toUtf8());
}

struct CsvText {
    QByteArray bytes;
    std::vector<PointTexts> rows;
};

class CsvRead : public testing::TestWithParam<CsvText> { };

TEST_P(CsvRead, GivesTheseRows)
{
    EXPECT_EQ(csv_rows(GetParam().bytes).rows, GetParam().rows) << GetParam().bytes.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, CsvRead,
    testing::Values(CsvText { "x,y\n1.5,2\n3,4\n", { { u"1.5"_s, u"2"_s }, { u"3"_s, u"4"_s } } },
        CsvText { "x;y\r\n1,5;2\r\n", { { u"1.5"_s, u"2"_s } } },
        // A comma-separated file from a Russian spreadsheet quotes its decimal commas.
        CsvText { "\"1,5\",\"2,5\"\n", { { u"1.5"_s, u"2.5"_s } } }, CsvText { "1\t2,5\n", { { u"1"_s, u"2.5"_s } } },
        // A ";" inside quotes does not choose the separator.
        CsvText { "\"a;b\",c\n1,2\n", { { u"1"_s, u"2"_s } } },
        // A quoted header with a line break and separators inside is one line.
        CsvText { "\"Время,\nс\";\"Путь \"\"S\"\"\"\r1;2\r", { { u"1"_s, u"2"_s } } },
        CsvText { "\xEF\xBB\xBF\xD0\xB2\xD1\x80\xD0\xB5\xD0\xBC\xD1\x8F;y\n0;1", { { u"0"_s, u"1"_s } } },
        // Windows-1251 captions: unreadable letters, still a header.
        CsvText { "\xC2\xF0\xE5\xEC\xFF;\xCF\xF3\xF2\xFC\n3;4\n", { { u"3"_s, u"4"_s } } },
        CsvText { "1,2,3\n,,5\n4,5\n", { { u"1"_s, u"2"_s }, { u"4"_s, u"5"_s } } }, CsvText { "", {} }));

TEST(Csv, Utf16WithItsMark)
{
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encoder.encode(u"Время\tПуть\r\n1,5\t2\r\n"_s);
    EXPECT_EQ(csv_rows(bytes).rows, (std::vector<PointTexts> { { u"1.5"_s, u"2"_s } }));
}

// Runs `body`, which must throw AppError, and returns its Russian text.
template <class Body> QString user_text_of(Body body)
{
    try {
        body();
    } catch (const AppError& error) {
        return error.user_text();
    }
    ADD_FAILURE() << "no AppError";
    return {};
}

TEST(Csv, FileFaults)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"нет.csv"_s);
    EXPECT_EQ(user_text_of([&] { read_csv_file(missing); }),
        u"Не удалось открыть файл CSV «%1»: файл не найден."_s.arg(missing));
    EXPECT_TRUE(user_text_of([&] { read_csv_file(dir.path()); }).endsWith(u"на этом месте папка, а не файл."_s));

    const QString in_missing_folder = dir.filePath(u"нет/опыт.csv"_s);
    EXPECT_EQ(user_text_of([&] { write_csv_file(in_missing_folder, awkward_table()); }),
        u"Не удалось сохранить файл CSV «%1»: папка не найдена."_s.arg(in_missing_folder));
    EXPECT_TRUE(user_text_of([&] {
        write_csv_file(dir.path(), awkward_table());
    }).endsWith(u"на этом месте папка, а не файл."_s));

    // Too large to be a table of points: refused before it is read.
    const QString large = dir.filePath(u"large.csv"_s);
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(64LL * 1024 * 1024 + 1));
    file.close();
    EXPECT_TRUE(user_text_of([&] { read_csv_file(large); }).contains(u"больше 64 МБ"_s));
}

// What is no regular file is refused at once: a FIFO held the window (nobody
// writes to it), and /dev/zero passed the size check with its size of 0 and was
// read without end. Each is tried in a child process first, stopped after a few
// seconds, so that a read that waits fails the test instead of holding it.
TEST(Csv, NoRegularFileIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u"канал.csv"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath(u"ноль.csv"_s);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, link));
    for (const QString& path : { fifo, u"/dev/zero"_s, link }) {
        SCOPED_TRACE(path.toStdString());
        const int code = in_child(5, [&] {
            try {
                read_csv_file(path);
            } catch (const AppError&) {
                return 0;
            }
            return 1;
        });
        ASSERT_EQ(code, 0) << "100 + 14 is the alarm: the read waited";
        EXPECT_EQ(user_text_of([&] { read_csv_file(path); }),
            u"Не удалось открыть файл CSV «%1»: это не обычный файл (канал, устройство или сокет)."_s.arg(path));
    }
}

// A write cut short, as on a full disk (a child process whose files may not
// grow past 100 bytes), leaves the old file whole and no temporary file beside it.
TEST(Csv, InterruptedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"опыт.csv"_s);
    CsvTable old;
    old.xs = { 1, 2 };
    old.ys = { 3, 4 };
    write_csv_file(path, old);
    const QByteArray before = csv_bytes(old);

    const int code = in_child(30, [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small { 100, 100 };
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            write_csv_file(path, awkward_table());
        } catch (const AppError& error) {
            return error.user_text() == u"Не удалось сохранить файл CSV «%1»: файл слишком велик."_s.arg(path) ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(code, 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { u"опыт.csv"_s });
}

TEST(Csv, ReadOnlyFileOrFolderIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop root";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"опыт.csv"_s);
    write_csv_file(path, awkward_table());
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    EXPECT_EQ(user_text_of([&] { write_csv_file(path, CsvTable {}); }),
        u"Не удалось сохранить файл CSV «%1»: файл защищён от записи."_s.arg(path));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString fresh = dir.filePath(u"новый.csv"_s);
    EXPECT_EQ(user_text_of([&] { write_csv_file(fresh, awkward_table()); }),
        u"Не удалось сохранить файл CSV «%1»: нет доступа к папке."_s.arg(fresh));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    expect_points(read_csv_file(path), awkward_table());
}

} // namespace
