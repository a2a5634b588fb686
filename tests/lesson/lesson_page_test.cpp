// The teacher's lesson page in the window, started from the list of tests in a
// sandbox whose settings serve lessons on 127.0.0.1 at a free port and keep
// the journal in SQLite beside the bank. Pupils are plain HTTP clients here:
// they join, read their question and answer it as a browser's form would.
#include "journal/journal_db.h"
#include "journal/journal_settings.h"
#include "lesson/lesson.h"
#include "lesson/lesson_page.h"
#include "lesson/lesson_setup.h"
#include "lesson/lesson_state.h"
#include "lesson/lesson_texts.h"
#include "lesson/qr_view.h"
#include "storage/settings.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/records.h"
#include "teacher/teacher_panel.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;

    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
};

// One request to 127.0.0.1:`port`, blocking, the answer read to its end.
Reply send_request(quint16 port, const QByteArray& request)
{
    Reply reply;
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
        return reply;
    timeval wait { 20, 0 };
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        for (qsizetype sent = 0; sent < request.size();) {
            const ssize_t put = ::send(socket, request.constData() + sent, std::size_t(request.size() - sent), 0);
            if (put <= 0)
                break;
            sent += put;
        }
        QByteArray whole;
        char buffer[4096];
        for (ssize_t got; (got = ::recv(socket, buffer, sizeof buffer, 0)) > 0;)
            whole.append(buffer, got);
        const qsizetype split = whole.indexOf("\r\n\r\n");
        reply.head = whole.left(split);
        reply.body = split < 0 ? QByteArray() : whole.mid(split + 4);
        reply.status = reply.head.split(' ').value(1).toInt();
    }
    ::close(socket);
    return reply;
}

// A question page as the pupil reads it.
struct Shown {
    int number = 0;
    QString text;
    QStringList options;
};

// A pupil's browser: the cookie the lesson gave it, and the forms it sends.
class Pupil {
public:
    explicit Pupil(quint16 port)
        : port_(port)
    {
    }

    // Joins with the form of the first page; the status of the reply.
    int join(const QString& code, const QString& name, const QString& class_name, int test)
    {
        QUrlQuery form;
        form.addQueryItem(u"code"_s, code);
        form.addQueryItem(u"name"_s, name);
        form.addQueryItem(u"class"_s, class_name);
        form.addQueryItem(u"test"_s, QString::number(test));
        const Reply reply = post("/join", form.toString(QUrl::FullyEncoded).toUtf8());
        const QByteArray cookie = reply.header("Set-Cookie");
        if (cookie.startsWith("urok="))
            cookie_ = cookie.split(';').front();
        return reply.status;
    }

    // Takes over an attempt whose token is `token`, as a browser that kept its cookie.
    void use_token(const std::string& token) { cookie_ = "urok=" + QByteArray::fromStdString(token); }

    std::optional<Shown> question()
    {
        const Reply reply = send_request(
            port_, "GET /question HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie_ + "\r\nConnection: close\r\n\r\n");
        const QString page = QString::fromUtf8(reply.body);
        const QRegularExpressionMatch number = QRegularExpression(u"name=\"q\" value=\"(\\d+)\""_s).match(page);
        if (reply.status != 200 || !number.hasMatch())
            return std::nullopt;
        Shown shown;
        shown.number = number.captured(1).toInt();
        shown.text = QRegularExpression(u"<legend>(.*?)</legend>"_s).match(page).captured(1);
        auto options = QRegularExpression(u"value=\"\\d+\"> <span>(.*?)</span>"_s).globalMatch(page);
        while (options.hasNext())
            shown.options << options.next().captured(1);
        return shown;
    }

    // Answers the current question with the option that reads `option`.
    int answer(const QString& option)
    {
        const std::optional<Shown> shown = question();
        if (!shown || !shown->options.contains(option))
            return 0;
        return post("/answer",
            "q=" + QByteArray::number(shown->number) + "&choice=" + QByteArray::number(shown->options.indexOf(option)))
            .status;
    }

private:
    Reply post(const QByteArray& path, const QByteArray& body)
    {
        return send_request(port_,
            "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                + (cookie_.isEmpty() ? QByteArray() : "Cookie: " + cookie_ + "\r\n")
                + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }

    quint16 port_;
    QByteArray cookie_;
};

const QString RIGHT = u"верно"_s;
const QString WRONG = u"неверно"_s;

Question asked(const std::string& text) { return make_question(text, { "неверно", "верно" }, 1); }

enum Column { PUPIL, CLASS, TEST, QUESTION, RIGHTS, LEFT, STATE, GRADE };

} // namespace

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(ShareBand)

class LessonPageTest : public QObject, private AppSession {
    Q_OBJECT

private:
    TeacherPanel* panel = nullptr;
    LessonPage* page = nullptr;
    QString code_left_;

    // «Дроби» of two questions without a time limit, «Пустой» of none, and
    // «Степени» of three with five minutes.
    static Bank bank()
    {
        Lab powers = make_lab("Степени", { asked("С1"), asked("С2"), asked("С3") });
        powers.settings.minutes = 5;
        return { make_lab("Дроби", { asked("Д1"), asked("Д2") }), make_lab("Пустой"), powers };
    }

    // Selects the tests at `rows` on the list and presses «Урок».
    void press_lesson(const QList<int>& chosen)
    {
        panel->listbox->clearSelection();
        for (int row : chosen)
            panel->listbox->item(row)->setSelected(true);
        click(panel, u"lesson_button"_s);
    }

    // A lesson of «Дроби» and «Степени» on the page.
    void start()
    {
        press_lesson({ 0, 2 });
        QCOMPARE(app->current_page(), page);
        QVERIFY(page->running());
        QVERIFY(answers->calls.empty());
    }

    quint16 port() const { return quint16(QUrl(page->address_label->text()).port()); }
    QString code() const { return page->code_label->text().section(u' ', -1); }

    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = page->table->item(row, column);
        return item ? item->text() : QString();
    }

    static QStringList open_lessons()
    {
        const auto noted = settings::value(u"lesson/open"_s);
        return noted ? noted->toStringList() : QStringList();
    }

private slots:
    void init()
    {
        prepare();
        sandbox->write_settings("[lesson]\naddress=127.0.0.1\nport=0\n");
        QVERIFY(open());
        panel = app->frame<TeacherPanel>();
        page = app->frame<LessonPage>();
        bank_file().save(bank());
        panel->refresh();
        app->show<TeacherPanel>();
    }

    void cleanup() { close(); }

    void refuses_to_start_data()
    {
        QTest::addColumn<QList<int>>("chosen");
        QTest::addColumn<QString>("told");
        QTest::newRow("nothing selected") << QList<int> {} << u"Выберите один или несколько тестов."_s;
        QTest::newRow("a test without questions")
            << QList<int> { 0, 1 } << u"В тесте «Пустой» нет вопросов: по нему нельзя провести урок."_s;
    }

    void refuses_to_start()
    {
        QFETCH(QList<int>, chosen);
        QFETCH(QString, told);
        press_lesson(chosen);
        QCOMPARE(answers->of_kind(u"error"_s).size(), std::size_t(1));
        QCOMPARE(answers->of_kind(u"error"_s).front().text, told);
        QCOMPARE(app->current_page(), panel);
        QVERIFY(!page->running());
    }

    // An address that is not this computer's cannot be listened on: the
    // teacher is told why, and no lesson is noted as open.
    void tells_why_the_server_cannot_start()
    {
        sandbox->write_settings("[lesson]\naddress=192.0.2.1\nport=0\n");
        press_lesson({ 0 });
        QCOMPARE(answers->of_kind(u"error"_s).size(), std::size_t(1));
        QVERIFY(answers->of_kind(u"error"_s).front().text.startsWith(u"Не удалось открыть урок"_s));
        QCOMPARE(app->current_page(), panel);
        QVERIFY(!page->running());
        QVERIFY(open_lessons().isEmpty());
    }

    void shows_where_to_join()
    {
        start();
        QVERIFY(page->address_label->text().startsWith(u"http://127.0.0.1:"_s));
        QVERIFY(port() != 0);
        QVERIFY(page->code_label->text().contains(QRegularExpression(u"^Код урока: \\d{6}$"_s)));
        // A code a phone reads at a distance: whole pixels, several to a module.
        QVERIFY(page->qr->code().size >= 21);
        QVERIFY(page->qr->scale() >= 4);
        QVERIFY(page->qr->isVisible());
        QCOMPARE(open_lessons().size(), 1);
        // The tests' rows of shares, as long as each test, nobody answered yet.
        QCOMPARE(page->shares->rowCount(), 2);
        QCOMPARE(page->shares->columnCount(), 3);
        QCOMPARE(page->shares->verticalHeaderItem(0)->text(), u"Дроби"_s);
        QCOMPARE(page->shares->item(0, 0)->text(), u"—"_s);
        QCOMPARE(page->shares->item(0, 2)->text(), QString());
        QCOMPARE(page->shares->item(1, 2)->text(), u"—"_s);
    }

    // Pupils join and answer while the teacher only watches: the rows come and
    // change on their own, and what the teacher selected stays selected.
    void follows_the_pupils()
    {
        start();
        Pupil anna(port());
        QCOMPARE(anna.join(code(), u"Орлова Анна"_s, u"7А"_s, 0), 303);
        QTRY_COMPARE(page->table->rowCount(), 1);
        QCOMPARE(cell(0, PUPIL), u"Орлова Анна"_s);
        QCOMPARE(cell(0, CLASS), u"7А"_s);
        QCOMPARE(cell(0, TEST), u"Дроби"_s);
        QCOMPARE(cell(0, QUESTION), u"1 из 2"_s);
        QCOMPARE(cell(0, STATE), u"отвечает"_s);
        QCOMPARE(cell(0, LEFT), QString());
        page->table->selectRow(0);

        Pupil boris(port());
        QCOMPARE(boris.join(code(), u"Белов Борис"_s, u"7Б"_s, 1), 303);
        QTRY_COMPARE(page->table->rowCount(), 2);
        QCOMPARE(cell(1, TEST), u"Степени"_s);
        QCOMPARE(cell(1, QUESTION), u"1 из 3"_s);
        QVERIFY2(cell(1, LEFT).contains(QRegularExpression(u"^[45]:\\d\\d$"_s)), qPrintable(cell(1, LEFT)));

        const std::optional<Shown> first = anna.question();
        QVERIFY(first);
        QCOMPARE(anna.answer(RIGHT), 303);
        QTRY_COMPARE(cell(0, QUESTION), u"2 из 2"_s);
        QCOMPARE(cell(0, RIGHTS), u"1"_s);
        const int first_column = first->text == u"Д1"_s ? 0 : 1;
        QTRY_COMPARE(page->shares->item(0, first_column)->text(), u"100 %"_s);
        QCOMPARE(page->shares->item(0, 1 - first_column)->text(), u"—"_s);
        QCOMPARE(anna.answer(WRONG), 303);
        QTRY_COMPARE(cell(0, STATE), u"закончил"_s);
        QCOMPARE(cell(0, QUESTION), u"2 из 2"_s);
        QCOMPARE(cell(0, GRADE), u"2"_s);
        QTRY_COMPARE(page->shares->item(0, 1 - first_column)->text(), u"0 %"_s);
        QVERIFY(
            page->shares->item(0, first_column)->background() != page->shares->item(0, 1 - first_column)->background());
        QVERIFY(page->shares->item(1, 0)->background() != page->shares->item(0, first_column)->background());

        QCOMPARE(page->table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(page->table->selectionModel()->selectedRows().front().row(), 0);
        QVERIFY(answers->calls.empty());
    }

    // «Завершить урок» ends the runs still going as abandoned and leaves the
    // table to read; the ended lesson is served (no joins, the pupils' own
    // pages) until the page is left.
    void ending_abandons_the_runs_still_going()
    {
        start();
        Pupil anna(port());
        QCOMPARE(anna.join(code(), u"Орлова Анна"_s, u"7А"_s, 1), 303);
        QCOMPARE(anna.answer(RIGHT), 303);
        QTRY_COMPARE(cell(0, QUESTION), u"2 из 3"_s);

        click(page, u"end_button"_s);
        QVERIFY(!page->running());
        QCOMPARE(cell(0, STATE), u"прервал"_s);
        QCOMPARE(cell(0, LEFT), QString());
        QCOMPARE(cell(0, RIGHTS), u"1"_s);
        QVERIFY(page->state_label->text().startsWith(u"Урок завершён"_s));
        QVERIFY(!page->end_button->isVisible());
        QVERIFY(!page->qr->isVisible());
        QVERIFY(open_lessons().isEmpty());
        QCOMPARE(Pupil(port()).join(code(), u"Белов Борис"_s, u"7Б"_s, 0), 422);
        const int served_at = port();

        // Nothing runs now: the page is left without a question, and serving stops.
        click(page, u"back"_s);
        QCOMPARE(app->current_page(), panel);
        QVERIFY(answers->calls.empty());
        QCOMPARE(Pupil(served_at).join(code(), u"Белов Борис"_s, u"7Б"_s, 0), 0);
    }

    void leaving_asks_first_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<int>("joined");
        QTest::addColumn<QString>("asked");
        QTest::newRow("back, one answering") << false << 1 << u"Идёт урок: 1 ученик ещё отвечает. Завершить урок?"_s;
        QTest::newRow("closing, two answering")
            << true << 2 << u"Идёт урок: 2 ученика ещё отвечают. Завершить урок и закрыть программу?"_s;
        QTest::newRow("closing, nobody answering") << true << 0 << u"Идёт урок. Завершить его и закрыть программу?"_s;
    }

    // Leaving the page or closing the window asks; «Нет» keeps the lesson
    // going, «Да» ends it and then leaves.
    void leaving_asks_first()
    {
        QFETCH(bool, closing);
        QFETCH(int, joined);
        QFETCH(QString, asked);
        start();
        for (int pupil = 0; pupil < joined; ++pupil)
            QCOMPARE(Pupil(port()).join(code(), u"Ученик %1"_s.arg(pupil), u"7А"_s, 0), 303);
        const auto leave = [&] {
            if (closing)
                app->close();
            else
                click(page, u"back"_s);
        };

        answers->answer_question(false);
        leave();
        QCOMPARE(answers->of_kind(u"question"_s).size(), std::size_t(1));
        QCOMPARE(answers->of_kind(u"question"_s).back().text, asked);
        QVERIFY(page->running());
        QCOMPARE(app->current_page(), page);
        QVERIFY(app->isVisible());

        answers->answer_question(true);
        leave();
        QCOMPARE(answers->of_kind(u"question"_s).size(), std::size_t(2));
        QVERIFY(!page->running());
        QVERIFY(open_lessons().isEmpty());
        if (closing)
            QVERIFY(!app->isVisible());
        else
            QCOMPARE(app->current_page(), panel);
        for (int row = 0; row < joined; ++row)
            QCOMPARE(cell(row, STATE), u"прервал"_s);
    }

    void a_lesson_left_by_a_stopped_program_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::newRow("taken up") << true;
        QTest::newRow("closed") << false;
    }

    // What a program killed mid-lesson leaves: the lesson kept on disk and
    // noted open, a pupil's answer in the journal. The teacher's next visit to
    // the list asks; «Да» takes the lesson up with the same code and the pupil
    // goes on, «Нет» closes the attempt as abandoned with its answer.
    void a_lesson_left_by_a_stopped_program()
    {
        QFETCH(bool, resume);
        const std::string bank_path = bank_file().path();
        const QString id = u"left-behind"_s;
        std::string token;
        {
            Lesson left({ bank()[0] }, id);
            token
                = std::get<std::string>(left.join({ left.code(), u"Орлова Анна"_s, u"7А"_s, 0 }, {}, RunClock::now()));
            QCOMPARE(left.answer(token, 1, 1, RunClock::now()), AnswerOutcome::Accepted);
            std::vector<Attempt> attempts;
            for (const UnstoredAttempt& unstored : left.take_unstored(0ms))
                attempts.push_back(unstored.attempt);
            JournalDb(journal_config_for_bank(bank_path)).store_progress(attempts);
            keep_lesson(lesson_state_folder(id), left);
            note_open_lesson(id, bank_path);
            code_left_ = left.code();
        }
        QCOMPARE(close_open_lessons(), 0); // the start-up leaves it to the teacher

        app.reset();
        QVERIFY(open());
        page = app->frame<LessonPage>();
        panel = app->frame<TeacherPanel>();
        answers->answer_question(resume);
        app->show<TeacherPanel>();
        QTRY_COMPARE(answers->of_kind(u"question"_s).size(), std::size_t(1));
        if (resume) {
            QCOMPARE(app->current_page(), page);
            QVERIFY(page->running());
            QCOMPARE(code(), code_left_);
            Pupil anna(port());
            anna.use_token(token);
            const std::optional<Shown> shown = anna.question();
            QVERIFY(shown);
            QCOMPARE(shown->number, 2);
            QCOMPARE(anna.answer(RIGHT), 303);
            QTRY_COMPARE(cell(0, STATE), u"закончил"_s);
            QCOMPARE(cell(0, RIGHTS), u"2"_s);
        } else {
            QCOMPARE(app->current_page(), panel);
            QVERIFY(!page->running());
            QVERIFY(!has_kept_lesson(lesson_state_folder(id)));
            QVERIFY(open_lessons().isEmpty());
            JournalDb db(journal_config_for_bank(bank_path));
            const auto attempts = db.attempts({}, {}, 10);
            QCOMPARE(attempts.size(), std::size_t(1));
            QVERIFY(!attempts[0].completed);
            QCOMPARE(db.answers(attempts[0].id).size(), std::size_t(1));
        }
        // Once asked, not again while the program runs.
        app->show<LessonPage>();
        app->show<TeacherPanel>();
        QTest::qWait(50);
        QCOMPARE(answers->of_kind(u"question"_s).size(), std::size_t(1));
    }

    // Without a lesson the window closes without a question.
    void closes_at_once_without_a_lesson()
    {
        app->close();
        QVERIFY(!app->isVisible());
        QVERIFY(answers->calls.empty());
    }

    void words_the_lesson_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("expected");
        QTest::newRow("left, part of a second") << left_text(1ms) << u"0:01"_s;
        QTest::newRow("left, none") << left_text(0s) << u"0:00"_s;
        QTest::newRow("left, gone") << left_text(-5s) << u"0:00"_s;
        QTest::newRow("left, minutes") << left_text(4min + 5s) << u"4:05"_s;
        QTest::newRow("left, an hour") << left_text(1h + 5min) << u"1:05:00"_s;
        QTest::newRow("share, none") << share_text(std::nullopt) << u"—"_s;
        QTest::newRow("share, rounded") << share_text(66.666) << u"67 %"_s;
        QTest::newRow("answering, 11") << end_question(11, {})
                                       << u"Идёт урок: 11 учеников ещё отвечают. Завершить урок?"_s;
        QTest::newRow("answering, 21") << end_question(21, {})
                                       << u"Идёт урок: 21 ученик ещё отвечает. Завершить урок?"_s;
        QTest::newRow("answering, 14") << end_question(14, {})
                                       << u"Идёт урок: 14 учеников ещё отвечают. Завершить урок?"_s;
        QTest::newRow("answering, 23") << end_question(23, {})
                                       << u"Идёт урок: 23 ученика ещё отвечают. Завершить урок?"_s;
    }

    void words_the_lesson()
    {
        QFETCH(QString, made);
        QFETCH(QString, expected);
        QCOMPARE(made, expected);
    }

    void colours_shares_by_band_data()
    {
        QTest::addColumn<std::optional<double>>("share");
        QTest::addColumn<ShareBand>("band");
        QTest::newRow("nobody") << std::optional<double>() << ShareBand::None;
        QTest::newRow("0") << std::optional<double>(0) << ShareBand::Low;
        QTest::newRow("49.9") << std::optional<double>(49.9) << ShareBand::Low;
        QTest::newRow("50") << std::optional<double>(50) << ShareBand::Middle;
        QTest::newRow("74.9") << std::optional<double>(74.9) << ShareBand::Middle;
        QTest::newRow("75") << std::optional<double>(75) << ShareBand::High;
        QTest::newRow("100") << std::optional<double>(100) << ShareBand::High;
    }

    void colours_shares_by_band()
    {
        QFETCH(std::optional<double>, share);
        QFETCH(ShareBand, band);
        QCOMPARE(share_band(share), band);
    }
};

QTEST_MAIN(LessonPageTest)
#include "lesson_page_test.moc"
