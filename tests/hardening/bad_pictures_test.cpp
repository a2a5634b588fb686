// Picture files that must not get in, and stored pictures that must not stop
// anyone: a PNG whose header claims 100 000 × 100 000 pixels, a JPEG cut short,
// a GIF whose logical screen is 65535 × 65535, a file of no bytes and a text
// file. "Картинка" refuses each with the error box and keeps the picture the
// question had; stored in a question, each leaves the question shown without a
// picture, in the editor and in a student's run. Nothing may take long.

#include "app/app.h"
#include "app/main_page.h"
#include "storage/bank.h"
#include "student/student_labs.h"
#include "student/student_test.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/pictures.h"
#include "support/records.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"
#include "teacher/lab_questions.h"
#include "teacher/question_editor.h"
#include "teacher/teacher_panel.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtEndian>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every case must be decided well within this, on a sanitizer build too.
constexpr qint64 QUICK_MS = 10000;

QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray big_endian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray png_chunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type) + data;
    return big_endian(quint32(data.size())) + body + big_endian(crc32(body));
}

// A well-formed PNG header for 100 000 × 100 000 RGB pixels, with a little
// compressed data and the end chunk.
QByteArray huge_png()
{
    QByteArray header = big_endian(100000) + big_endian(100000);
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    const QByteArray deflated = qCompress(QByteArray(1000, '\0')).mid(4); // without Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", deflated)
        + png_chunk("IEND", {});
}

// A JPEG cut off in its headers, before any picture data.
QByteArray truncated_jpeg()
{
    const QByteArray whole = encoded(filled(200, 100), "JPEG");
    const qsizetype scan = whole.indexOf("\xff\xda");
    return whole.left(scan > 0 ? scan / 2 : whole.size() / 4);
}

// A JPEG cut off in its picture data: it would decode with a grey lower part.
QByteArray jpeg_cut_in_scan()
{
    const QByteArray whole = encoded(filled(200, 100), "JPEG");
    return whole.left(whole.size() * 3 / 4);
}

// The smallest GIF, one pixel, with its logical screen set to 65535 × 65535.
QByteArray huge_gif()
{
    return QByteArray("GIF89a\xff\xff\xff\xff\x80\x00\x00" // screen, two colours
                      "\xff\xff\xff\x00\x00\x00"
                      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00" // one pixel at 0, 0
                      "\x02\x02\x44\x01\x00;",
        35);
}

const std::string GOOD_PICTURE = encoded(filled(440, 220), "PNG").toBase64().toStdString();

} // namespace

class BadPictures : public QObject, private AppSession {
    Q_OBJECT

private:
    void add_bad_files()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("PNG of 100000 x 100000") << huge_png();
        QTest::newRow("truncated JPEG") << truncated_jpeg();
        QTest::newRow("JPEG cut in its data") << jpeg_cut_in_scan();
        QTest::newRow("GIF screen of 65535 x 65535") << huge_gif();
        QTest::newRow("zero bytes") << QByteArray();
        QTest::newRow("text file") << QByteArray("Это не картинка.\n");
    }

    // The question editor on the first question of a one-test bank.
    QuestionEditor* edit_first_question(const Question& stored)
    {
        bank_file().save({ Lab { "Тест", { stored } } });
        auto* panel = app->frame<TeacherPanel>();
        panel->refresh();
        app->show<TeacherPanel>();
        select_row(panel->listbox, 0);
        click(panel, u"open_lab"_s);
        auto* list = app->frame<LabQuestions>();
        select_row(list->listbox, 0);
        click(list, u"edit_q"_s);
        return app->frame<QuestionEditor>();
    }

private slots:
    void init()
    {
        prepare();
        journal_off();
        QVERIFY(open());
    }

    void cleanup() { close(); }

    // The files are what they claim to be, up to the point where they go wrong:
    // the PNG header reads, the GIF decodes once its screen is one pixel, the
    // JPEG starts as one.
    void the_files_are_made_as_described()
    {
        QBuffer png;
        png.setData(huge_png());
        QImageReader png_reader(&png);
        QCOMPARE(png_reader.format(), QByteArray("png"));
        QCOMPARE(png_reader.size(), QSize(100000, 100000));

        QByteArray small_gif = huge_gif();
        QCOMPARE(small_gif.mid(6, 4), QByteArray(4, '\xff'));
        small_gif.replace(6, 4, QByteArray("\x01\x00\x01\x00", 4));
        QCOMPARE(QImage::fromData(small_gif).size(), QSize(1, 1));

        QVERIFY(truncated_jpeg().startsWith("\xff\xd8\xff"));
        QVERIFY(!truncated_jpeg().contains("\xff\xda"));
    }

    void picture_button_refuses_the_file_data() { add_bad_files(); }

    void picture_button_refuses_the_file()
    {
        QFETCH(QByteArray, bytes);
        QuestionEditor* editor = edit_first_question(make_question("С картинкой", { "да", "нет" }, 0, 1, GOOD_PICTURE));
        QCOMPARE(app->current_page(), editor);
        const QString path = sandbox->file(u"chosen.bin"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        answers->answer_open(path);
        QElapsedTimer timer;
        timer.start();
        click(editor, u"set_image"_s);
        QVERIFY2(timer.elapsed() < QUICK_MS, qPrintable(u"took %1 ms"_s.arg(timer.elapsed())));

        const auto errors = answers->of_kind(u"error"_s);
        QCOMPARE(errors.size(), 1u);
        QCOMPARE(errors[0].title, u"Ошибка"_s);
        QVERIFY2(errors[0].text.contains(u"Файл не является картинкой"_s) || errors[0].text.contains(u"обрезан"_s),
            qPrintable(errors[0].text));
        // The question keeps the picture it had, on screen and when saved.
        QCOMPARE(editor->image_base64, std::optional<SharedText>(GOOD_PICTURE));
        QCOMPARE(editor->img_label->pixmap().size(), QSize(220, 110));
        click(editor, u"save"_s);
        QCOMPARE(bank_file().load()[0].questions[0].image, std::optional<SharedText>(GOOD_PICTURE));
    }

    void stored_picture_is_left_out_data() { add_bad_files(); }

    // Stored in a question (as an older version or another program may have
    // done), the file leaves the question shown without a picture: in the
    // editor, which keeps the stored text, and in a run, which goes on to the end.
    void stored_picture_is_left_out()
    {
        QFETCH(QByteArray, bytes);
        const std::string stored = bytes.toBase64().toStdString();
        QElapsedTimer timer;
        timer.start();

        QuestionEditor* editor = edit_first_question(make_question("Плохая картинка", { "да", "нет" }, 0, 1, stored));
        QCOMPARE(app->current_page(), editor);
        QCOMPARE(editor->q_entry->text(), u"Плохая картинка"_s);
        QVERIFY(editor->img_label->pixmap().isNull());
        QVERIFY(answers->calls.empty());

        bank_file().save({ Lab { "Тест",
            { make_question("Плохая картинка", { "да", "нет" }, 0, 1, stored),
                make_question("Хорошая", { "да", "нет" }, 0, 1, GOOD_PICTURE) } } });
        click(app->frame<MainPage>(), u"student"_s);
        auto* labs = app->frame<StudentLabs>();
        select_row(labs->findChild<QListWidget*>(u"listbox"_s), 0);
        click(labs, u"start_button"_s);
        auto* run = app->frame<StudentTest>();
        int asked = 0;
        while (app->current_page() == run && asked < 2) {
            ++asked;
            const QString text = run->findChild<QLabel*>(u"q"_s)->text();
            auto* img = run->findChild<QLabel*>(u"img"_s);
            const bool bad = text == u"Плохая картинка"_s;
            QCOMPARE(img->pixmap().isNull(), bad);
            QCOMPARE(img->isHidden(), bad);
            QCOMPARE(run->findChild<QButtonGroup*>(u"var"_s)->buttons().size(), 2);
            run->findChild<QButtonGroup*>(u"var"_s)->button(0)->click();
            click(run, u"answer_button"_s);
        }
        QCOMPARE(asked, 2);
        QCOMPARE(app->current_page(), app->frame<MainPage>());
        QCOMPARE(answers->of_kind(u"information"_s).size(), 1u);
        QVERIFY(answers->of_kind(u"error"_s).empty());
        QVERIFY2(timer.elapsed() < QUICK_MS, qPrintable(u"took %1 ms"_s.arg(timer.elapsed())));
    }
};

QTEST_MAIN(BadPictures)
#include "bad_pictures_test.moc"
