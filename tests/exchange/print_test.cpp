/*
 * Prints a small lab to PDF and reads the result back with the poppler command line tools.
 * sample_lab() feeds both the pupils' sheet and the teacher's key, and run_poppler() turns a PDF
 * into text that is searched for expected pieces. Without pdftotext those two tests are skipped
 * after the PDF is written. The option letters and the messages for a failed write are checked
 * without poppler.
 */
#include "exchange/print.h"
#include "storage/error.h"
#include "support/pictures.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The expected texts below depend on these values. The right options are the first and the second,
// while index 5 in a question with two options stands for no right option. The points 1 + 3 + 1
// give the total of 5 in the key. The last picture cannot be opened and must leave a note on the
// sheet.
Lab sample_lab()
{
    return Lab { "Контрольная по физике, 8 класс",
        {
            { "Единица силы в СИ — это", { "ньютон", "джоуль", "ватт" }, 0, 1, std::nullopt },
            { "Что показано на рисунке?\nОтветьте одним словом.", { "Круг", "Квадрат" }, 1, 3,
                png_bytes(600, 400).toBase64().toStdString() },
            { "Вопрос без верного варианта", { "а", "б" }, 5, 1, "bm90IGEgcGljdHVyZQ==" },
        } };
}

// With UCH_KEEP_PDF set to a folder, the PDFs are copied there to be looked at.
void keep(const QString& path)
{
    const QString folder = qEnvironmentVariable("UCH_KEEP_PDF");
    if (folder.isEmpty())
        return;
    const QString target = folder + u'/' + QFileInfo(path).fileName();
    // QFile::copy does not overwrite, so without this a second run would leave the PDF of the
    // first one in the folder.
    QFile::remove(target);
    QFile::copy(path, target);
}

// The output of a poppler tool, or nothing when poppler-utils are missing.
QString run_poppler(const QString& tool, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return {};
    QProcess process;
    process.start(tool, arguments);
    // EXPECT and not ASSERT: the ASSERT macros return without a value, so they do not compile in a
    // function that returns a QString.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(Print, TestSheetForThePupils)
{
    Sandbox sandbox;
    const QString path = sandbox.file(u"sheet.pdf"_s);
    write_pdf(sample_lab(), PrintPart::Sheet, path);
    keep(path);
    // The dash sends the text to standard output, which is where run_poppler reads it.
    const QString text = run_poppler(u"pdftotext"_s, { path, u"-"_s });
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // Line breaks and runs of blanks become single spaces, so a piece is found even where the page
    // wraps it.
    const QString flat = text.simplified();
    for (const QString& piece : { u"Контрольная по физике, 8 класс"_s, u"Фамилия, имя:"_s, u"Класс:"_s,
             u"1. Единица силы в СИ — это (1 балл)"_s, u"а) ньютон"_s, u"б) джоуль"_s, u"в) ватт"_s,
             u"2. Что показано на рисунке?"_s, u"Ответьте одним словом. (3 балла)"_s, u"б) Квадрат"_s,
             u"[картинка не открывается: Файл не является картинкой]"_s })
        EXPECT_TRUE(flat.contains(piece)) << piece.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(flat.contains(u"нет верного"_s)) << "the sheet does not give the answers away";

    const QString info = run_poppler(u"pdfinfo"_s, { path });
    // A4 is 210 × 297 mm, at 72 points per inch about 595.28 × 841.89. The pattern allows a height
    // rounded to 841 or 842, with or without decimals.
    EXPECT_TRUE(info.contains(QRegularExpression(u"Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"_s)))
        << info.toStdString();

    // The picture is printed at the size the run page shows it: 600 × 400 in a
    // 300-pixel square is 300 × 200 pixels, 3.125 × 2.083 inches at 96 per inch;
    // its 600 pixels are all kept, for a sharper print.
    const QString images = run_poppler(u"pdfimages"_s, { u"-list"_s, path });
    const QStringList rows = images.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3) << images.toStdString(); // heading, rule, one picture
    // The columns are taken by position: 3 and 4 are the width and height in pixels, 12 is the
    // horizontal resolution. The object number and its generation count as two columns before it.
    const QStringList columns = rows[2].simplified().split(u' ');
    EXPECT_EQ(columns[3], u"600"_s);
    EXPECT_EQ(columns[4], u"400"_s);
    // 600 pixels over 3.125 inches make 192 per inch. A picture scaled down to 300 pixels before
    // printing would give 96 here.
    EXPECT_NEAR(columns[12].toDouble(), 600 / 3.125, 2) << rows[2].toStdString();
}

TEST(Print, AnswerKeyForTheTeacher)
{
    Sandbox sandbox;
    const QString path = sandbox.file(u"key.pdf"_s);
    write_pdf(sample_lab(), PrintPart::AnswerKey, path);
    keep(path);
    // With -layout the cells of a table row stay on one line, so number, option and points follow
    // each other as in "2 б) Квадрат 3".
    const QString text = run_poppler(u"pdftotext"_s, { u"-layout"_s, path, u"-"_s });
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString flat = text.simplified();
    for (const QString& piece : { u"Контрольная по физике, 8 класс"_s, u"Ответы для учителя"_s, u"1 а) ньютон 1"_s,
             u"2 б) Квадрат 3"_s, u"3 нет верного варианта 1"_s, u"Всего: 5 баллов"_s })
        EXPECT_TRUE(flat.contains(piece)) << piece.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(flat.contains(u"Фамилия"_s));
}

TEST(Print, OptionLetters)
{
    // The index starts at 0. From 0 to 27 there are 28 letters out of the alphabet's 33; к at
    // index 9 means that ё is passed over as well as й. Past я the number of the option is given,
    // index + 1, so 28 becomes 29.
    EXPECT_EQ(option_letter(0), u"а"_s);
    EXPECT_EQ(option_letter(9), u"к"_s); // й is passed over
    EXPECT_EQ(option_letter(27), u"я"_s);
    EXPECT_EQ(option_letter(28), u"29"_s);
}

// A PDF that cannot be written tells the teacher which file and why.
TEST(Print, FailedWriteTellsTheFileAndWhy)
{
    Sandbox sandbox;
    // A folder is made under the name of the PDF, so the path exists but cannot be opened as a
    // file.
    const QString folder = sandbox.file(u"sheet.pdf"_s);
    ASSERT_TRUE(QDir().mkdir(folder));
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        { u"/nonexistent/folder/sheet.pdf"_s, u"папка не найдена"_s },
        { folder, u"на этом месте папка, а не файл"_s },
    };
    for (const auto& c : cases) {
        try {
            write_pdf(sample_lab(), PrintPart::Sheet, c.path);
            ADD_FAILURE() << c.path.toStdString() << " was written";
        } catch (const AppError& e) {
            // The whole message is compared. The arg call with two values fills both places in one
            // pass, so a percent sign in the path would not be taken for a place to fill.
            EXPECT_EQ(e.user_text(), u"Не удалось сохранить PDF для печати «%1»: %2."_s.arg(c.path, c.reason));
        }
    }
}

} // namespace
