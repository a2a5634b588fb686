// The teacher's pages on a real bank file that the file system refuses to read
// or write: the bank path is a folder, the file has mode 000, its folder is
// read-only, the disk is full (a file size limit in a child process), and a
// bank written with another key. After each, the old file is intact byte for
// byte, the pages show what the file holds and the teacher was told.

#include "app/app.h"
#include "app/main_page.h"
#include "storage/bank.h"
#include "storage/bank_json.h"
#include "storage/settings.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/records.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"
#include "teacher/credentials.h"
#include "teacher/lab_questions.h"
#include "teacher/question_editor.h"
#include "teacher/teacher_login.h"
#include "teacher/teacher_panel.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

enum class Fault { Folder, NoPermission, ReadOnlyFolder, FullDisk };
Q_DECLARE_METATYPE(Fault)

namespace {

const QString ASIDE = u"aside.dat"_s;
const QString LOGIN = u"Учитель"_s;
const QString PASSWORD = u"секрет"_s;

// Two tests, the first with a picture, so that the file is a few kilobytes long.
Bank stored_bank()
{
    const std::string picture = QByteArray(3000, 'p').toBase64().toStdString();
    return { Lab { "Оптика",
                 { make_question("Что такое свет?", { "да", "нет" }, 0, 1, picture),
                     make_question("Что такое тень?", { "да", "нет" }) } },
        Lab { "Механика", {} } };
}

QStringList names_of(const Bank& bank)
{
    QStringList names;
    for (const Lab& lab : bank)
        names << QString::fromStdString(lab.name);
    return names;
}

QStringList question_texts(const Lab& lab)
{
    QStringList texts;
    for (const Question& q : lab.questions)
        texts << QString::fromStdString(q.question);
    return texts;
}

QByteArray read_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

bool needs_an_ordinary_user(Fault fault) { return fault == Fault::NoPermission || fault == Fault::ReadOnlyFolder; }

// Runs `work` in a forked child process whose files may grow to `limit` bytes at
// most, as on a disk that is full, and returns what `work` returned there (empty
// when all was well), or why the child did not finish. The child leaves with
// _exit: nothing of this process is torn down twice.
QString in_child_with_file_limit(rlim_t limit, const std::function<QString()>& work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return u"no pipe"_s;
    const pid_t child = ::fork();
    if (child < 0)
        return u"no child process"_s;
    if (child == 0) {
        ::close(channel[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small { limit, limit };
        ::setrlimit(RLIMIT_FSIZE, &small);
        QByteArray report;
        try {
            report = work().toUtf8();
        } catch (...) {
            report = "an exception escaped";
        }
        // A pipe is no file: the limit does not stop the report.
        for (qsizetype done = 0; done < report.size();) {
            const ssize_t n = ::write(channel[1], report.constData() + done, std::size_t(report.size() - done));
            if (n <= 0)
                ::_exit(2);
            done += n;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return u"the child process did not finish (status %1)"_s.arg(status);
    return QString::fromUtf8(report);
}

} // namespace

class BankFaults : public QObject, private AppSession {
    Q_OBJECT

private:
    TeacherLogin* login_page = nullptr;
    TeacherPanel* panel = nullptr;
    LabQuestions* list = nullptr;
    QuestionEditor* editor = nullptr;
    QByteArray old_bytes;
    QFileDevice::Permissions old_permissions;

    void log_in()
    {
        click(app->frame<MainPage>(), u"teacher"_s);
        login_page->login->setText(LOGIN);
        login_page->password->setText(PASSWORD);
        click(login_page, u"check"_s);
    }

    // The form of a new question of the first test, filled in but not saved.
    void fill_new_question()
    {
        select_row(panel->listbox, 0);
        click(panel, u"open_lab"_s);
        click(list, u"add_q"_s);
        editor->q_entry->setText(u"Что такое радуга?"_s);
        editor->correct_entry->setText(u"1"_s);
        editor->points_entry->setText(u"2"_s);
    }

    void apply(Fault fault)
    {
        switch (fault) {
        case Fault::Folder:
            QFile::rename(bank_path(), sandbox->file(ASIDE));
            QDir(sandbox->path()).mkdir(bank_path());
            break;
        case Fault::NoPermission:
            QFile::setPermissions(bank_path(), {});
            break;
        case Fault::ReadOnlyFolder:
            QFile::setPermissions(sandbox->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            break;
        case Fault::FullDisk:
            break;
        }
    }

    // Undoes every fault; harmless when none was applied.
    void lift()
    {
        QFile::setPermissions(
            sandbox->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (QFileInfo(bank_path()).isDir()) {
            QDir(sandbox->path()).rmdir(bank_path());
            QFile::rename(sandbox->file(ASIDE), bank_path());
        }
        if (QFileInfo::exists(bank_path()))
            QFile::setPermissions(bank_path(), old_permissions);
    }

    // Everything in the working folder: a failed save leaves no temporary file
    // and no copy behind.
    QStringList entries() const
    {
        QStringList names = QDir(sandbox->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    // Presses `button` on `page` while the bank cannot be stored, and says what
    // went wrong: the teacher must be told once, with `reason`, and the page, the
    // list in memory and the form must stay as they were.
    QString press_and_check(QWidget* page, const QString& button, const QString& reason)
    {
        const Bank old_bank = stored_bank();
        QStringList problems;
        auto expect = [&problems](bool ok, const QString& what) {
            if (!ok)
                problems << what;
        };
        click(page, button);
        const auto errors = answers->of_kind(u"error"_s);
        expect(errors.size() == 1, u"%1 error boxes instead of one"_s.arg(errors.size()));
        if (!errors.empty()) {
            expect(errors[0].text.contains(u"банк вопросов"_s) && errors[0].text.contains(reason),
                u"the box says: "_s + errors[0].text);
        }
        expect(app->current_page() == page, u"another page was raised"_s);
        expect(rows(panel->listbox) == names_of(old_bank), u"the test list changed"_s);
        expect(names_of(panel->bank()) == names_of(old_bank), u"the tests in memory changed"_s);
        if (page == editor) {
            expect(list->lab->questions == old_bank[0].questions, u"the questions in memory changed"_s);
            expect(rows(list->listbox) == question_texts(old_bank[0]), u"the question list changed"_s);
            expect(editor->q_entry->text() == u"Что такое радуга?"_s, u"the form lost its text"_s);
        }
        return problems.join(u"; "_s);
    }

private slots:
    void init()
    {
        prepare();
        credentials::create_account(LOGIN, PASSWORD, { crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN });
        bank_file().save(stored_bank());
        old_bytes = read_bytes(bank_path());
        QVERIFY(old_bytes.size() > 4000);
        old_permissions = QFile::permissions(bank_path());
        QVERIFY(open());
        login_page = app->frame<TeacherLogin>();
        panel = app->frame<TeacherPanel>();
        list = app->frame<LabQuestions>();
        editor = app->frame<QuestionEditor>();
    }

    void cleanup()
    {
        lift();
        close();
    }

    void login_on_a_bank_that_cannot_be_read_stays_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the bank path is a folder") << Fault::Folder << u"папка"_s;
        QTest::newRow("the bank file has mode 000") << Fault::NoPermission << u"нет доступа"_s;
    }

    // The teacher has seen the list once; now the bank cannot be read, and the
    // next login says so and stays. Once the file can be read again, the list
    // is all there.
    void login_on_a_bank_that_cannot_be_read_stays()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, reason);
        if (needs_an_ordinary_user(fault) && ::geteuid() == 0)
            QSKIP("root reads and writes whatever the permissions say");
        log_in();
        QCOMPARE(app->current_page(), panel);
        click(panel, u"back"_s);

        apply(fault);
        log_in();
        QCOMPARE(app->current_page(), login_page);
        const auto errors = answers->of_kind(u"error"_s);
        QCOMPARE(errors.size(), 1u);
        QVERIFY2(errors[0].text.startsWith(u"Не удалось прочитать банк вопросов"_s), qPrintable(errors[0].text));
        QVERIFY2(errors[0].text.contains(reason), qPrintable(errors[0].text));

        lift();
        QCOMPARE(read_bytes(bank_path()), old_bytes);
        log_in();
        QCOMPARE(app->current_page(), panel);
        QCOMPARE(rows(panel->listbox), names_of(stored_bank()));
    }

    void failed_write_keeps_the_old_file_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("reason");
        const struct {
            const char* name;
            Fault fault;
            QString reason;
        } faults[] = {
            { "bank path is a folder", Fault::Folder, u"на этом месте папка"_s },
            { "mode 000", Fault::NoPermission, u"нет доступа к файлу"_s },
            { "read-only folder", Fault::ReadOnlyFolder, u"нет доступа к файлу"_s },
            { "full disk", Fault::FullDisk, u"файл слишком велик"_s },
        };
        for (const auto& f : faults) {
            for (const QString& button : { u"add_lab"_s, u"delete_lab"_s, u"save"_s })
                QTest::addRow("%s, %s", f.name, qPrintable(button)) << f.fault << button << f.reason;
        }
    }

    void failed_write_keeps_the_old_file()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, button);
        QFETCH(QString, reason);
        if (needs_an_ordinary_user(fault) && ::geteuid() == 0)
            QSKIP("root reads and writes whatever the permissions say");
        const QStringList files_before = entries();
        log_in();
        QCOMPARE(app->current_page(), panel);
        QWidget* page = panel;
        if (button == u"add_lab"_s) {
            // A long name, so that the new bank is larger than the old one.
            answers->answer_prompt(QString(3000, u'ы'));
        } else if (button == u"delete_lab"_s) {
            select_row(panel->listbox, 1);
        } else {
            fill_new_question();
            QCOMPARE(app->current_page(), editor);
            page = editor;
        }

        QString problems;
        if (fault == Fault::FullDisk) {
            problems = in_child_with_file_limit(
                rlim_t(old_bytes.size() / 2), [&] { return press_and_check(page, button, reason); });
        } else {
            apply(fault);
            problems = press_and_check(page, button, reason);
            lift();
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems));

        QCOMPARE(read_bytes(bank_path()), old_bytes);
        QCOMPARE(entries(), files_before);
        // The pages still show what the file holds.
        const Bank on_disk = bank_file().load();
        QCOMPARE(rows(panel->listbox), names_of(on_disk));
        if (page == editor)
            QCOMPARE(rows(list->listbox), question_texts(on_disk[0]));

        // Once the fault is gone, the same press stores the change.
        answers->calls.clear();
        if (button == u"add_lab"_s)
            answers->answer_prompt(u"Новый"_s);
        click(page, button);
        QVERIFY(answers->of_kind(u"error"_s).empty());
        QCOMPARE(rows(panel->listbox), names_of(bank_file().load()));
        QVERIFY(read_bytes(bank_path()) != old_bytes);
    }

    void unreadable_bank_is_kept_aside_by_the_first_add_lab_data()
    {
        QTest::addColumn<bool>("disk_full");
        QTest::newRow("room on the disk") << false;
        QTest::newRow("no room for the copy") << true;
    }

    // A bank written with another key reads as no tests at all, silently. The
    // first "Добавить тест" replaces it, but only after copying its bytes aside;
    // when even the copy cannot be written, nothing is replaced.
    void unreadable_bank_is_kept_aside_by_the_first_add_lab()
    {
        QFETCH(bool, disk_full);
        std::string other_key = serialize_bank(stored_bank());
        scramble(other_key, static_cast<unsigned char>(settings::DEFAULT_DB_KEY ^ 0x21));
        old_bytes = QByteArray::fromStdString(other_key);
        write_bytes(bank_path(), old_bytes);
        const QStringList files_before = entries();

        log_in();
        QCOMPARE(app->current_page(), panel);
        QCOMPARE(panel->listbox->count(), 0);
        QVERIFY(answers->calls.empty());
        answers->answer_prompt(u"Новый"_s);

        if (disk_full) {
            const QString problems = in_child_with_file_limit(rlim_t(old_bytes.size() / 2), [&] {
                click(panel, u"add_lab"_s);
                const auto errors = answers->of_kind(u"error"_s);
                if (errors.size() != 1 || !errors[0].text.contains(u"файл слишком велик"_s))
                    return u"the teacher was not told of the full disk"_s;
                return panel->listbox->count() == 0 && panel->labs.empty() ? QString() : u"the list changed"_s;
            });
            QVERIFY2(problems.isEmpty(), qPrintable(problems));
            QCOMPARE(read_bytes(bank_path()), old_bytes);
            QCOMPARE(entries(), files_before);
            return;
        }

        click(panel, u"add_lab"_s);
        QVERIFY(answers->of_kind(u"error"_s).empty());
        QCOMPARE(rows(panel->listbox), QStringList { u"Новый"_s });
        QCOMPARE(names_of(bank_file().load()), QStringList { u"Новый"_s });
        const QStringList copies = QDir(sandbox->path()).entryList({ u"questions.dat.unreadable-*"_s }, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(read_bytes(sandbox->file(copies[0])), old_bytes);
    }
};

QTEST_MAIN(BankFaults)
#include "bank_faults_test.moc"
