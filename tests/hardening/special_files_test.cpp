// The pages on a bank path that is no regular file, or another user's link, and
// a file chosen for a picture or an import that must not hold the page: each is
// refused at once with the error box, and nothing on disk changes.

#include "app/app.h"
#include "app/main_page.h"
#include "storage/bank.h"
#include "student/student_labs.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/pictures.h"
#include "support/records.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"
#include "teacher/credentials.h"
#include "teacher/lab_questions.h"
#include "teacher/question_editor.h"
#include "teacher/teacher_login.h"
#include "teacher/teacher_panel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString LOGIN = u"Учитель"_s;
const QString PASSWORD = u"секрет"_s;
constexpr qint64 QUICK_MS = 10000;

// While it lives, the test process ends with `what` on the error output if it is
// still alive after `seconds`: a read that blocks or never ends then fails the
// test instead of holding it.
class Deadline {
public:
    Deadline(unsigned seconds, const char* what)
    {
        message = what;
        std::signal(SIGALRM, [](int) {
            const char* text = message;
            (void)!::write(STDERR_FILENO, "FAIL: ", 6);
            (void)!::write(STDERR_FILENO, text, std::strlen(text));
            (void)!::write(STDERR_FILENO, "\n", 1);
            ::_exit(1);
        });
        ::alarm(seconds);
    }
    ~Deadline()
    {
        ::alarm(0);
        std::signal(SIGALRM, SIG_DFL);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    static inline const char* volatile message = nullptr;
};

} // namespace

class SpecialFiles : public QObject, private AppSession {
    Q_OBJECT

private:
    void log_in()
    {
        click(app->frame<MainPage>(), u"teacher"_s);
        auto* login = app->frame<TeacherLogin>();
        login->login->setText(LOGIN);
        login->password->setText(PASSWORD);
        click(login, u"check"_s);
    }

    // The single error box shown since the last look, or an empty text.
    QString error_text()
    {
        const auto errors = answers->of_kind(u"error"_s);
        answers->calls.clear();
        return errors.size() == 1 ? errors[0].text : QString();
    }

private slots:
    void init()
    {
        prepare();
        credentials::create_account(LOGIN, PASSWORD, { crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN });
        QVERIFY(open());
    }

    void cleanup() { close(); }

    // A FIFO named questions.dat held the window on «Студент» and «Войти».
    void fifo_bank_is_refused_by_both_modes()
    {
        QVERIFY(::mkfifo(bank_file().path().c_str(), 0600) == 0);
        QElapsedTimer timer;
        timer.start();
        click(app->frame<MainPage>(), u"student"_s);
        QVERIFY2(error_text().contains(u"это не обычный файл"_s), "no box on «Студент»");
        QCOMPARE(app->current_page(), app->frame<MainPage>());
        log_in();
        QVERIFY2(error_text().contains(u"это не обычный файл"_s), "no box on «Войти»");
        QCOMPARE(app->current_page(), app->frame<TeacherLogin>());
        QVERIFY(timer.elapsed() < QUICK_MS);
        struct stat info { };
        QVERIFY(::lstat(bank_file().path().c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    }

    // A bank path in a folder that is not there showed an empty list and nothing else.
    void bank_in_a_missing_folder_is_told_by_both_modes()
    {
        // The user's own settings file holds the teacher's account.
        sandbox->write_system_settings("[bank]\npath=нет такой папки/questions.dat\n");
        click(app->frame<MainPage>(), u"student"_s);
        QVERIFY2(error_text().contains(u"не существует"_s), "no box on «Студент»");
        QCOMPARE(app->current_page(), app->frame<MainPage>());
        log_in();
        const QString text = error_text();
        QVERIFY2(text.contains(u"не существует"_s), qPrintable(text));
        QVERIFY2(text.contains(u"нет такой папки"_s), qPrintable(text));
        QCOMPARE(app->current_page(), app->frame<TeacherLogin>());
        QVERIFY(!QFileInfo::exists(sandbox->file(u"нет такой папки"_s)));
    }

    // Another user's link at the bank's path is neither read nor written through.
    void strangers_link_is_refused()
    {
        if (::geteuid() != 0)
            QSKIP("only root can give a link to another user");
        QFile secret(sandbox->file(u"secret.txt"_s));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("не для учеников");
        secret.close();
        QVERIFY(::symlink("secret.txt", bank_file().path().c_str()) == 0);
        QVERIFY(::lchown(bank_file().path().c_str(), 65534, 65534) == 0);
        log_in();
        QVERIFY2(error_text().contains(u"символическая ссылка другого пользователя"_s), "no box on «Войти»");
        QCOMPARE(app->current_page(), app->frame<TeacherLogin>());
        QVERIFY(QDir(sandbox->path()).entryList({ u"questions.dat.unreadable-*"_s }).isEmpty());
    }

    // What the teacher chooses in «Картинка» and «Импорт»: each kind of file is
    // refused at once with its reason, before anything is read.
    void chosen_file_is_refused_at_once_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        for (const QString& button : { u"set_image"_s, u"import_q"_s }) {
            const QByteArray name = button.toLatin1();
            QTest::newRow((name + ", a FIFO").constData()) << button << u"fifo"_s << u"это не обычный файл"_s;
            QTest::newRow((name + ", /dev/zero").constData()) << button << u"/dev/zero"_s << u"это не обычный файл"_s;
            QTest::newRow((name + ", a link to /dev/zero").constData())
                << button << u"link"_s << u"это не обычный файл"_s;
        }
        QTest::newRow("set_image, 1 GB that is no picture")
            << u"set_image"_s << u"big"_s << u"слишком велик для картинки"_s;
        QTest::newRow("import_q, 1 GB") << u"import_q"_s << u"big"_s << u"импортируются файлы до 32 МБ"_s;
    }

    void chosen_file_is_refused_at_once()
    {
        QFETCH(QString, button);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const Lab before = make_lab("Тест", { make_question("Вопрос", { "да", "нет" }) });
        bank_file().save({ before });
        log_in();
        auto* panel = app->frame<TeacherPanel>();
        QCOMPARE(app->current_page(), panel);
        select_row(panel->listbox, 0);
        click(panel, u"open_lab"_s);
        auto* questions = app->frame<LabQuestions>();
        QWidget* page = questions;
        if (button == u"set_image") {
            click(questions, u"add_q"_s);
            page = app->frame<QuestionEditor>();
        }
        QCOMPARE(app->current_page(), page);

        QString path = sandbox->file(u"chosen.png"_s);
        if (kind == u"fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (kind == u"link") {
            QVERIFY(QFile::link(u"/dev/zero"_s, path));
        } else if (kind == u"big") {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            QVERIFY(fd >= 0);
            QVERIFY(::ftruncate(fd, off_t(1) << 30) == 0); // sparse: no room taken on the disk
            ::close(fd);
        } else {
            path = kind;
        }
        answers->calls.clear();
        answers->answer_open(path);
        QElapsedTimer timer;
        timer.start();
        {
            const Deadline deadline(QUICK_MS / 1000 * 3, "the chosen file held the page");
            click(page, button);
        }
        QVERIFY2(timer.elapsed() < QUICK_MS, qPrintable(u"took %1 ms"_s.arg(timer.elapsed())));
        const QString text = error_text();
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY2(text.contains(path), qPrintable(text));
        QCOMPARE(app->current_page(), page);
        if (button == u"set_image") {
            auto* editor = app->frame<QuestionEditor>();
            QVERIFY(!editor->image_base64);
            QVERIFY(editor->img_label->pixmap().isNull());
        }
        QCOMPARE(questions->lab->questions, before.questions);
        QCOMPARE(bank_file().load(), (Bank { before }));
    }
};

QTEST_MAIN(SpecialFiles)
#include "special_files_test.moc"
