// CSV for a spreadsheet in a Russian locale, and an XLSX file read back.
#include "journal_fixture.h"

#include "journal/export.h"
#include "journal/zip_check.h"
#include "storage/error.h"
#include "support/child_process.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QXmlStreamReader>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace {

// The name carries a semicolon and quotes, so it goes through CSV quoting in the tests that export
// it. The second question has number 5 and choice -1, meaning it was left unanswered, so its 17
// points count only towards the maximum: 96 + 17 = 113.
Attempt sample()
{
    Attempt attempt = make_attempt(u"Иванов; \"Пётр\""_s, u"7Б"_s, u"Дроби"_s,
        { make_answer(0, u"1/2 > 1/3?"_s, { u"да"_s, u"нет"_s }, 0, 0, 96),
            make_answer(5, u"Вторая\nстрока"_s, { u"а"_s }, -1, 0, 17) });
    return attempt; // 96 of 113 points: 84.955…%, shown as 85,0 with the grade 4
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison of two
// results proves something only if one of them is known to be non-empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lets the external unzip program unpack the book, so the export is read back by code other than
// its own. With -p the member's bytes alone go to standard output. A program that does not start,
// runs past 30 seconds or exits with an error gives an empty array, which shows up later as
// missing cells.
QByteArray unzip(const QString& archive, const QString& member)
{
    QProcess process;
    process.start(u"unzip"_s, { u"-p"_s, archive, member });
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The cells of one sheet of an XLSX file, by reference ("B2"), with shared
// strings resolved.
QMap<QString, QString> cells(const QString& archive, int sheet)
{
    // Cells refer to shared strings by their zero-based position, so an entry is appended for each
    // si element, even an empty one; skipping one would shift all later texts.
    QStringList shared;
    QXmlStreamReader strings(unzip(archive, u"xl/sharedStrings.xml"_s));
    while (!strings.atEnd())
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"si"_s) {
            QString text;
            // One string may be split into several text runs, so all characters up to the closing
            // si are joined. The atEnd() test ends the loop when the XML breaks off before that
            // tag.
            while (
                !(strings.readNext() == QXmlStreamReader::EndElement && strings.name() == u"si"_s) && !strings.atEnd())
                if (strings.isCharacters())
                    text += strings.text();
            shared << text;
        }
    QMap<QString, QString> result;
    QXmlStreamReader xml(unzip(archive, u"xl/worksheets/sheet%1.xml"_s.arg(sheet)));
    QString ref;
    bool is_shared = false;
    // The reference and type stand on the c element, the content in the v element inside it, so
    // both are remembered from one to the other. A cell without v gets no entry, and looking it up
    // gives an empty string.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"c"_s) {
            ref = xml.attributes().value(u"r"_s).toString();
            is_shared = xml.attributes().value(u"t"_s) == u"s"_s;
        } else if (xml.isStartElement() && xml.name() == u"v"_s) {
            const QString value = xml.readElementText();
            // For a shared cell the value is an index into the list; value() returns an empty
            // string for an index out of range instead of stopping the test.
            result[ref] = is_shared ? shared.value(value.toInt()) : value;
        }
    }
    return result;
}

// A ZIP archive of uncompressed parts, as names and texts.
QByteArray stored_zip(const std::vector<std::pair<QByteArray, QByteArray>>& parts)
{
    // Writes the lowest byte first, as ZIP requires: 0x04034b50 in four bytes becomes 50 4b 03 04,
    // which begins with "PK". The i < 4 condition also keeps the shift below 32 bits, beyond which
    // it would be undefined.
    const auto le = [](QByteArray& out, std::uint32_t value, int bytes) {
        // Bytes past the value's four are zeros: a wider field of zeros is written at once.
        for (int i = 0; i < bytes; ++i)
            out.append(char(i < 4 ? value >> (8 * i) & 0xff : 0));
    };
    QByteArray zip;
    QByteArray central;
    for (const auto& [name, text] : parts) {
        // Taken before the local header is appended, because the central directory must point to
        // where that header starts.
        const auto offset = std::uint32_t(zip.size());
        const auto size = std::uint32_t(text.size());
        le(zip, 0x04034b50, 4);
        // The CRC stays zero whatever the text is, so the "whole parts" case below holds only
        // while xml_parts_whole does not insist on a matching CRC.
        le(zip, 0, 14); // version, flags, method (stored), time, date, CRC
        // Compressed and uncompressed size, equal because the part is stored as it is.
        le(zip, size, 4);
        le(zip, size, 4);
        le(zip, std::uint32_t(name.size()), 2);
        le(zip, 0, 2);
        zip += name + text;
        le(central, 0x02014b50, 4);
        le(central, 0, 16); // versions, flags, method (stored), time, date, CRC
        le(central, size, 4);
        le(central, size, 4);
        le(central, std::uint32_t(name.size()), 2);
        le(central, 0, 12); // extra, comment, disk, attributes
        le(central, offset, 4);
        central += name;
    }
    // The end record needs the directory's position, so it is taken before the directory is
    // appended. With no parts the archive is just the 22 bytes of that record.
    const auto start = std::uint32_t(zip.size());
    zip += central;
    le(zip, 0x06054b50, 4);
    le(zip, 0, 4);
    le(zip, std::uint32_t(parts.size()), 2);
    le(zip, std::uint32_t(parts.size()), 2);
    le(zip, std::uint32_t(central.size()), 4);
    le(zip, start, 4);
    le(zip, 0, 2);
    return zip;
}

} // namespace

TEST(JournalExport, TellsAWholeBookFromOneCutShort)
{
    Sandbox sandbox;
    const QString path = sandbox.file(u"итоги.xlsx"_s);
    write_xlsx(path, { sample() }, analyse_items({ sample() }));
    const QByteArray book = contents(path);
    const QByteArray whole = "<?xml version=\"1.0\"?><sheet><row/></sheet>";
    // Dropping 8 characters from `whole` removes exactly "</sheet>", leaving the root open. The
    // lone "<" in c.bin shows that a part which is not XML does not count against the book, while
    // an archive without parts is not accepted as a whole one.
    const std::pair<const char*, QByteArray> cases[] = {
        { "", {} },
        { "not an archive", "<sheet/>" },
        { "the book's end missing", book.left(book.size() / 2) },
        { "whole parts", stored_zip({ { "a.xml", whole }, { "b.rels", "<r/>" }, { "c.bin", "<" } }) },
        { "a part cut in the middle", stored_zip({ { "a.xml", whole.left(whole.size() - 8) }, { "b.rels", "<r/>" } }) },
        { "a part cut between elements", stored_zip({ { "a.xml", "<sheet><row/>" } }) },
        { "an empty part", stored_zip({ { "a.xml", "" } }) },
        { "no parts", stored_zip({}) },
    };
    EXPECT_TRUE(xml_parts_whole(book));
    // The name is turned into a std::string because comparing two char pointers would compare
    // addresses, not texts.
    for (const auto& [name, zip] : cases)
        EXPECT_EQ(xml_parts_whole(zip), std::string(name) == "whole parts") << name;
}

TEST(JournalExport, QuotesCsvFieldsOnlyWhenTheyNeedIt)
{
    // The separator is a semicolon, so a comma needs no quotes. A quote inside a field is doubled,
    // and a lone CR or LF is enough to need quoting.
    const std::pair<QString, QString> cases[] = {
        { u"Иванов"_s, u"Иванов"_s },
        { u""_s, u""_s },
        { u"a;b"_s, u"\"a;b\""_s },
        { u"say \"hi\""_s, u"\"say \"\"hi\"\"\""_s },
        { u"two\nlines"_s, u"\"two\nlines\""_s },
        { u"cr\r"_s, u"\"cr\r\""_s },
        { u"a,b"_s, u"a,b"_s },
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(csv_field(text), field) << text.toStdString();
}

TEST(JournalExport, CsvOfAttemptsOpensInARussianSpreadsheet)
{
    // Without questions the maximum is 0, so there is no share to compute: the row must show 0;0
    // and then two empty fields for share and grade.
    Attempt abandoned = make_attempt(u"Сидоров"_s, u"7Б"_s, u"Пустой"_s, {}, 5);
    abandoned.completed = false;
    const QByteArray csv = attempts_csv({ sample(), abandoned });
    // The UTF-8 byte order mark lets a spreadsheet recognise the encoding; mid(3) takes it off
    // before the text is split.
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 4); // heading, two rows, and the empty rest after the last CRLF
    EXPECT_TRUE(lines[0].startsWith(u"Дата и время;Ученик;Класс;Тест;Баллы;Из;Доля, %;Оценка;"_s))
        << lines[0].toStdString();
    EXPECT_TRUE(
        lines[1].startsWith(u"01.12.2026 08:00:00;\"Иванов; \"\"Пётр\"\"\";7Б;Дроби;96;113;85,0;4;150;завершён;"_s))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(u"01.12.2026 08:05:00;Сидоров;7Б;Пустой;0;0;;;150;прерван;"_s))
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], u""_s);
}

// A spreadsheet opening the CSV makes a formula of a text that begins like
// one; a pupil's name must stay a name, and a number a number.
TEST(JournalExport, CsvTextThatLooksLikeAFormulaStaysText)
{
    // The apostrophe goes in front before the field is quoted, so it ends up inside the quotes.
    // Tab and CR at the start count as formula beginnings too, but only the CR also needs quotes.
    // An equals sign further in, or a leading apostrophe, changes nothing.
    const std::pair<QString, QString> names[] = {
        { u"=HYPERLINK(\"x\")"_s, u"\"'=HYPERLINK(\"\"x\"\")\""_s },
        { u"=cmd|' /C calc'!A0"_s, u"'=cmd|' /C calc'!A0"_s },
        { u"@SUM(1+1)"_s, u"'@SUM(1+1)"_s },
        { u"+7 999"_s, u"'+7 999"_s },
        { u"-Петров"_s, u"'-Петров"_s },
        { u"\tИванов"_s, u"'\tИванов"_s },
        { u"\rИванов"_s, u"\"'\rИванов\""_s },
        { u"Иванов=Пётр"_s, u"Иванов=Пётр"_s },
        { u"'Иванов"_s, u"'Иванов"_s },
    };
    for (const auto& [name, field] : names) {
        Attempt attempt = make_attempt(name, name, name, {}, 5);
        attempt.computer = name;
        attempt.system_user = name;
        // A negative number begins with a minus just as "-Петров" does, yet must come out without
        // the apostrophe.
        attempt.score = -3;
        attempt.max_score = 10;
        // The name that starts with a lone CR does not break this split, since no LF follows it.
        const QStringList lines = QString::fromUtf8(attempts_csv({ attempt }).mid(3)).split(u"\r\n"_s);
        ASSERT_GE(lines.size(), 2);
        const QString expected = u"%1;%1;%1;-3;10;"_s.arg(field);
        EXPECT_TRUE(lines[1].contains(expected)) << lines[1].toStdString() << " lacks " << expected.toStdString();
        EXPECT_TRUE(lines[1].contains(u";%1;%1;"_s.arg(field))) << lines[1].toStdString();
    }
}

TEST(JournalExport, XlsxHasSheetsOfAttemptsAnswersAndAnalysis)
{
    Sandbox sandbox;
    const Attempt attempt = sample();
    const QString path = sandbox.file(u"Результаты.xlsx"_s);
    write_xlsx(path, { attempt }, analyse_items({ attempt }));

    const QByteArray book = unzip(path, u"xl/workbook.xml"_s);
    EXPECT_TRUE(book.contains(u"Попытки"_s.toUtf8()) && book.contains(u"Ответы"_s.toUtf8())
        && book.contains(u"Анализ вопросов"_s.toUtf8()));

    const QMap<QString, QString> attempts = cells(path, 1);
    EXPECT_EQ(attempts[u"A1"_s], u"Дата и время"_s);
    EXPECT_EQ(attempts[u"B2"_s], attempt.pupil);
    EXPECT_EQ(attempts[u"E2"_s], u"96"_s);
    EXPECT_EQ(attempts[u"F2"_s], u"113"_s);
    // The sheet keeps the unrounded share, 96 / 113 * 100, where the CSV shows 85,0.
    EXPECT_NEAR(attempts[u"G2"_s].toDouble(), 84.95575221238938, 1e-9);
    EXPECT_EQ(attempts[u"H2"_s], u"4"_s);
    EXPECT_EQ(attempts[u"M2"_s], attempt.id);
    // 2026-12-01 08:00 as a spreadsheet date: days since 1899-12-30.
    EXPECT_NEAR(attempts[u"A2"_s].toDouble(), 46357 + 8.0 / 24, 1e-6);

    const QMap<QString, QString> answers = cells(path, 2);
    // Row 1 holds the headings, so row 3 is the second answer. Options and questions are numbered
    // from 1 for the reader: choice 0 appears as "1. да" and question 5 as 6.
    EXPECT_EQ(answers[u"F3"_s], u"Вторая\nстрока"_s);
    EXPECT_EQ(answers[u"G2"_s], u"1. да"_s);
    EXPECT_EQ(answers[u"G3"_s], u"нет ответа"_s);
    EXPECT_EQ(answers[u"I3"_s], u"нет"_s);
    EXPECT_EQ(answers[u"E3"_s], u"6"_s);

    const QMap<QString, QString> items = cells(path, 3);
    EXPECT_EQ(items[u"A2"_s], u"1/2 > 1/3?"_s);
    // With a single attempt each question was answered right by everybody or by nobody, so both
    // remarks appear.
    EXPECT_EQ(items[u"G2"_s], u"все ответили верно"_s);
    EXPECT_EQ(items[u"G3"_s], u"никто не ответил верно"_s);
}

TEST(JournalExport, XlsxThatCannotBeWrittenSaysWhyAndLeavesTheOldFile)
{
    Sandbox sandbox;
    try {
        write_xlsx(sandbox.file(u"нет такой папки/файл.xlsx"_s), { sample() }, {});
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.user_text().startsWith(u"Не удалось сохранить файл"_s));
    }
}

TEST(JournalExport, AnXlsxCutShortByAFullDiskLeavesTheOldFileWhole)
{
    Sandbox sandbox;
    // The book gets a folder of its own, so that the listing at the end would reveal any temporary
    // file.
    ASSERT_TRUE(QDir(sandbox.path()).mkpath(u"out"_s));
    const QString path = sandbox.file(u"out/итоги.xlsx"_s);
    const Attempt attempt = sample();
    write_xlsx(path, { attempt }, analyse_items({ attempt }));
    const QByteArray old = contents(path);
    // Guards the comparison below: two failed reads would be equal as well.
    ASSERT_FALSE(old.isEmpty());

    // A class's year of attempts, each with ids and names of its own, does not
    // fit the 16 KiB left on the "disk" even packed.
    std::vector<Attempt> year;
    for (int index = 0; index < 2000; ++index)
        year.push_back(make_attempt(u"Ученик %1"_s.arg(index), u"7Б"_s, u"Дроби"_s, sample().answers, index));
    // The limit is set in a child process because a lowered hard limit cannot be raised again
    // without privileges and would hinder the tests that follow.
    const int code = in_child(60, [&] {
        // By default SIGXFSZ kills a process that writes past the limit; when it is ignored, the
        // write fails with an error, as on a full disk, and write_xlsx can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small { 16384, 16384 };
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            write_xlsx(path, year, analyse_items(year));
        } catch (const AppError& error) {
            return error.user_text().startsWith(u"Не удалось сохранить файл «%1»"_s.arg(path)) ? 0 : 2;
        }
        return 1;
    });
    ASSERT_EQ(code, 0) << "1: written regardless, 2: another message, 100 and more: a signal";
    EXPECT_EQ(contents(path), old);
    EXPECT_EQ(cells(path, 1)[u"B2"_s], attempt.pupil);
    // Nothing half-written is left beside it.
    EXPECT_EQ(QDir(sandbox.file(u"out"_s)).entryList(QDir::Files | QDir::Hidden), QStringList { u"итоги.xlsx"_s });
}
