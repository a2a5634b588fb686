// The pupil's program in a lesson: the window of this test process against
// serve_lesson in a child process, every byte between them passing a relay
// on 127.0.0.1 that records it. A whole run with the review each test's
// setting allows, a time limit running out, the teacher's program killed and
// started again mid-run, the computer that offers lessons only and must not
// touch a bank file, and the ways into a lesson that fail.

#include "app/app.h"
#include "journal/journal_db.h"
#include "lesson/lesson_client.h"
#include "lesson_fixture.h"
#include "student/lesson_entry.h"
#include "student/lesson_test.h"
#include "student/student_labs.h"
#include "student/student_review.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "ui/question_view.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int WAIT_MS = 15000;

// serve_lesson in a child process: started on a folder, killed by its PID,
// started again on the same folder and port.
class ServedLesson {
public:
    ~ServedLesson() { stop(); }

    // Throws std::runtime_error when it does not come up.
    void start(const QString& folder, int port = 0, int minutes = 0)
    {
        process_.start(QStringLiteral(SERVE_LESSON), { folder, QString::number(port), QString::number(minutes) });
        QByteArray line;
        while (!line.contains('\n')) {
            if (!process_.waitForReadyRead(10000))
                throw std::runtime_error("serve_lesson did not start");
            line += process_.readAllStandardOutput();
        }
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 3)
            throw std::runtime_error("serve_lesson printed no port, code and id");
        port_ = parts[0].toInt();
        code_ = QString::fromLatin1(parts[1]);
        id_ = QString::fromLatin1(parts[2]);
    }

    // As a crash would end it.
    void kill()
    {
        ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }

    // As the teacher ends it: the lesson ends and the journal gets everything.
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(10000))
            kill();
    }

    int port() const { return port_; }
    const QString& code() const { return code_; }
    const QString& id() const { return id_; }

private:
    QProcess process_;
    int port_ = 0;
    QString code_;
    QString id_;
};

// A TCP relay on 127.0.0.1 to the lesson server's port that keeps every byte
// the server sends, one stream per connection. While the server is down a
// connection through it is closed at once, as the server's own would be.
class Relay {
public:
    explicit Relay(quint16 target)
        : target_(target)
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* pupil = server_.nextPendingConnection())
                relay(pupil);
        });
    }

    // The next `count` requests are answered here with 503 (the journal has
    // not taken the change yet), as the server says it, and never reach it.
    // Open connections are closed, so that the requests come on new ones.
    void refuse(int count)
    {
        refusals_ = count;
        for (QTcpSocket* pupil : server_.findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
            pupil->abort();
    }

    int refusals_left() const { return refusals_; }

    quint16 port() const { return server_.serverPort(); }
    QString address() const { return u"127.0.0.1:%1"_s.arg(port()); }

    // What the server sent, one stream per connection, in the order opened.
    std::vector<QByteArray> streams() const
    {
        std::vector<QByteArray> all;
        for (const auto& stream : streams_)
            all.push_back(*stream);
        return all;
    }

private:
    void relay(QTcpSocket* pupil)
    {
        if (refusals_ > 0) {
            refuse_on(pupil);
            return;
        }
        auto* server = new QTcpSocket(pupil);
        auto stream = std::make_shared<QByteArray>();
        streams_.push_back(stream);
        auto waiting = std::make_shared<QByteArray>();
        QObject::connect(pupil, &QTcpSocket::readyRead, server, [pupil, server, waiting] {
            if (server->state() == QAbstractSocket::ConnectedState)
                server->write(pupil->readAll());
            else
                *waiting += pupil->readAll();
        });
        QObject::connect(server, &QTcpSocket::connected, server, [server, waiting] {
            server->write(*waiting);
            waiting->clear();
        });
        QObject::connect(server, &QTcpSocket::readyRead, pupil, [pupil, server, stream] {
            const QByteArray bytes = server->readAll();
            *stream += bytes;
            pupil->write(bytes);
        });
        QObject::connect(server, &QTcpSocket::disconnected, pupil, [pupil] { pupil->disconnectFromHost(); });
        QObject::connect(server, &QTcpSocket::errorOccurred, pupil, [pupil] { pupil->disconnectFromHost(); });
        QObject::connect(pupil, &QTcpSocket::disconnected, pupil, [pupil] { pupil->deleteLater(); });
        server->connectToHost(QHostAddress::LocalHost, target_);
    }

    // Waits for one whole request on `pupil`, answers it with 503 and closes.
    void refuse_on(QTcpSocket* pupil)
    {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(pupil, &QTcpSocket::disconnected, pupil, [pupil] { pupil->deleteLater(); });
        QObject::connect(pupil, &QTcpSocket::readyRead, pupil, [this, pupil, request] {
            *request += pupil->readAll();
            const qsizetype end = request->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = request->left(end).toLower();
            const qsizetype length_at = head.indexOf("content-length:");
            const qsizetype length = length_at < 0
                ? 0
                : head.mid(length_at + 15, head.indexOf('\n', length_at) - length_at - 15).trimmed().toLongLong();
            if (request->size() < end + 4 + length)
                return;
            const QByteArray body = R"({"error":"Ответ ещё сохраняется"})";
            pupil->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            pupil->disconnectFromHost();
            --refusals_;
        });
    }

    int refusals_ = 0;
    quint16 target_;
    QTcpServer server_;
    std::vector<std::shared_ptr<QByteArray>> streams_;
};

struct HttpReply {
    QByteArray head;
    QByteArray body;
};

// The HTTP replies in one stream, a cut one at the end as it came.
std::vector<HttpReply> replies_in(const QByteArray& stream)
{
    std::vector<HttpReply> replies;
    qsizetype at = 0;
    while (at < stream.size()) {
        const qsizetype end = stream.indexOf("\r\n\r\n", at);
        if (end < 0) {
            replies.push_back({ stream.mid(at), {} });
            break;
        }
        HttpReply reply { stream.mid(at, end - at).toLower(), {} };
        at = end + 4;
        if (reply.head.contains("transfer-encoding: chunked")) {
            for (;;) {
                const qsizetype line = stream.indexOf("\r\n", at);
                if (line < 0)
                    break;
                const qsizetype size = stream.mid(at, line - at).toLongLong(nullptr, 16);
                reply.body += stream.mid(line + 2, size);
                at = line + 2 + size + 2;
                if (size == 0)
                    break;
            }
        } else {
            const qsizetype length_at = reply.head.indexOf("content-length:");
            const qsizetype length = length_at < 0
                ? 0
                : reply.head.mid(length_at + 15, reply.head.indexOf('\n', length_at) - length_at - 15)
                      .trimmed()
                      .toLongLong();
            reply.body = stream.mid(at, length);
            at += length;
        }
        replies.push_back(reply);
    }
    return replies;
}

// The fixture's correct options, by their texts.
QStringList correct_texts()
{
    QStringList texts;
    for (const Lab& lab : lesson_tests())
        for (const Question& question : lab.questions)
            texts << QString::fromStdString(question.answers.at(std::size_t(question.correct)));
    return texts;
}

// Every text in `value` but the options shown, which hold the correct one among the others.
void texts_outside_options(const QJsonValue& value, QStringList& texts)
{
    if (value.isString()) {
        texts << value.toString();
    } else if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            texts_outside_options(item, texts);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto field = object.begin(); field != object.end(); ++field)
            if (field.key() != u"options"_s)
                texts_outside_options(field.value(), texts);
    }
}

// Why a reply the pupil's program got before its run ended tells a correct
// option; empty when it does not. A result view is the end, and may.
QString leak_in(const HttpReply& reply)
{
    if (reply.head.contains("content-type: image/"))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (!document.isObject()) {
        for (const QString& correct : correct_texts())
            if (QString::fromUtf8(reply.body).contains(correct))
                return u"a reply that is no JSON holds «%1»"_s.arg(correct);
        return {};
    }
    QJsonObject object = document.object();
    if (object.value(u"view"_s).isObject())
        object = object.value(u"view"_s).toObject();
    if (object.value(u"kind"_s).toString() == u"result"_s)
        return {};
    for (const QString& key : object.keys())
        if (key.contains(u"correct"_s) || key.contains(u"right"_s) || key == u"review"_s)
            return u"a view before the end has the field %1"_s.arg(key);
    QStringList texts;
    texts_outside_options(document.object(), texts);
    for (const QString& text : texts)
        for (const QString& correct : correct_texts())
            if (text.contains(correct))
                return u"«%1» outside the options in %2"_s.arg(correct, QString::fromUtf8(reply.body));
    return {};
}

// Why the replies through `relay` tell a correct option before the end; empty
// when none does. The replies must hold questions and the result, or the check
// would pass on nothing.
QString first_leak(const Relay& relay)
{
    QSet<QString> kinds;
    for (const QByteArray& stream : relay.streams())
        for (const HttpReply& reply : replies_in(stream)) {
            if (const QString why = leak_in(reply); !why.isEmpty())
                return why;
            QJsonObject object = QJsonDocument::fromJson(reply.body).object();
            if (object.value(u"view"_s).isObject())
                object = object.value(u"view"_s).toObject();
            kinds << object.value(u"kind"_s).toString();
        }
    if (!kinds.contains(u"question"_s) || !kinds.contains(u"result"_s))
        return u"the relay saw no question or no result"_s;
    return {};
}

// Where the answers a test gives are looked up: question text -> option text.
using Choices = QHash<QString, QString>;

// A step of a test function that checks on its own: the test stops where it failed.
#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

} // namespace

Q_DECLARE_METATYPE(Choices)

class PupilLesson : public QObject, private AppSession {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> teacher;
    std::unique_ptr<ServedLesson> server;
    std::unique_ptr<Relay> relay;

    LessonTest* run_page() const { return app->frame<LessonTest>(); }
    LessonEntry* entry() const { return app->frame<LessonEntry>(); }

    // serve_lesson on the teacher's folder, and the relay to it.
    void serve(int minutes = 0)
    {
        server->start(teacher->path(), 0, minutes);
        relay = std::make_unique<Relay>(quint16(server->port()));
    }

    // From «Студент» to the lesson entry, as a pupil gets there.
    void enter_lesson_page()
    {
        click(app->current_page(), u"student"_s);
        if (app->current_page() == app->frame<StudentLabs>())
            click(app->current_page(), u"lesson_button"_s);
        QCOMPARE(app->current_page(), entry());
    }

    // Joins the lesson with the test on `row`, up to its first question.
    void join(int row)
    {
        STEP(enter_lesson_page());
        if (entry()->address->text().isEmpty())
            entry()->address->setText(relay->address());
        entry()->code->setText(server->code());
        answers->answer_pupil(PupilEntry { u"Петров Пётр"_s, u"7Б"_s });
        click(entry(), u"join_button"_s);
        QTRY_VERIFY_WITH_TIMEOUT(entry()->tests->isVisible(), WAIT_MS);
        QCOMPARE(rows(entry()->tests).size(), 2);
        select_row(entry()->tests, row);
        click(entry(), u"start_button"_s);
        QTRY_COMPARE_WITH_TIMEOUT(app->current_page(), run_page(), WAIT_MS);
        QVERIFY(run_page()->question().has_value());
    }

    // Answers the question on screen with the option `choices` gives for its
    // text, and waits for the next view.
    void answer_one(const Choices& choices)
    {
        const PupilQuestion shown = run_page()->question().value();
        const qsizetype place = shown.options.indexOf(choices.value(shown.text));
        QVERIFY2(place >= 0, qPrintable(shown.text));
        run_page()->view->var->button(int(place))->click();
        click(run_page(), u"answer_button"_s);
    }

    void answer_all(const Choices& choices)
    {
        for (;;) {
            QTRY_VERIFY_WITH_TIMEOUT(run_page()->question().has_value() || app->current_page() != run_page(), WAIT_MS);
            if (app->current_page() != run_page())
                return;
            const std::size_t number = run_page()->question()->number;
            STEP(answer_one(choices));
            QTRY_VERIFY_WITH_TIMEOUT(!run_page()->question() || run_page()->question()->number != number, WAIT_MS);
        }
    }

    QString result_box() const
    {
        const auto boxes = answers->of_kind(u"information"_s);
        return boxes.empty() ? QString() : boxes.back().text;
    }

    // The pupil's computer keeps nothing of the attempt: no journal, no spool.
    void nothing_kept_here() const
    {
        QDirIterator files(sandbox->path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            QVERIFY2(file.endsWith(u"/settings.ini"_s), qPrintable(file));
        }
    }

private slots:
    void init()
    {
        prepare();
        teacher = std::make_unique<QTemporaryDir>();
        server = std::make_unique<ServedLesson>();
        QVERIFY(open());
    }

    void cleanup()
    {
        close();
        relay.reset();
        server.reset();
        teacher.reset();
    }

    // A whole run from the program's own pages: the picture, the result box,
    // and the review the test's setting allows (the correct options with
    // «Физика», only right or wrong with «Химия»).
    void whole_run_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<Choices>("choices");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<int>("correct_lines");

        QTest::newRow("Физика, the correct answers shown")
            << 0
            << Choices { { u"Единица силы?"_s, u"ньютон"_s }, { u"Что на рисунке?"_s, u"круг"_s },
                   { u"Скорость света, км/с?"_s, u"300 000"_s } }
            << u"83.3%\nОценка: 4"_s << QStringList { u"верно"_s, u"неверно"_s, u"верно"_s } << 1;
        QTest::newRow("Химия, the mistakes shown")
            << 1
            << Choices { { u"<script>alert(1)</script> Формула воды?"_s, u"CO2"_s },
                   { u"Символ золота & серебра?"_s, u"Au & Ag"_s } }
            << u"50.0%\nОценка: 2"_s << QStringList { u"неверно"_s, u"верно"_s } << 0;
    }

    void whole_run()
    {
        QFETCH(int, row);
        QFETCH(Choices, choices);
        QFETCH(QString, result);
        QFETCH(QStringList, verdicts);
        QFETCH(int, correct_lines);
        serve();
        STEP(join(row));
        bool picture_seen = false;
        for (;;) {
            QTRY_VERIFY_WITH_TIMEOUT(run_page()->question().has_value() || app->current_page() != run_page(), WAIT_MS);
            if (app->current_page() != run_page())
                break;
            const PupilQuestion shown = *run_page()->question();
            if (shown.picture) {
                QTRY_VERIFY_WITH_TIMEOUT(!run_page()->view->img->pixmap().isNull(), WAIT_MS);
                picture_seen = true;
            }
            QVERIFY(!run_page()->time_left->isVisible());
            QCOMPARE(run_page()->progress->text(), u"Вопрос %1 из %2"_s.arg(shown.number).arg(shown.count));
            STEP(answer_one(choices));
            QTRY_VERIFY_WITH_TIMEOUT(
                !run_page()->question() || run_page()->question()->number != shown.number, WAIT_MS);
        }
        QCOMPARE(picture_seen, row == 0);
        QCOMPARE(result_box(), result);
        QCOMPARE(app->current_page(), app->frame<StudentReview>());
        QStringList shown_verdicts;
        int shown_correct = 0;
        for (int item = 0; item < verdicts.size(); ++item) {
            auto* box = child<QWidget>(app->frame<StudentReview>(), u"item_%1"_s.arg(item));
            shown_verdicts << child<QLabel>(box, u"verdict"_s)->text().section(u": "_s, 1);
            shown_correct += box->findChild<QLabel*>(u"correct"_s) != nullptr ? 1 : 0;
        }
        // The order asked is the server's draw: compare the verdicts as a set of counts.
        std::sort(shown_verdicts.begin(), shown_verdicts.end());
        std::sort(verdicts.begin(), verdicts.end());
        QCOMPARE(shown_verdicts, verdicts);
        QCOMPARE(shown_correct, correct_lines);
        QCOMPARE(answers->of_kind(u"error"_s).size(), std::size_t(0));
        const QString leak = first_leak(*relay);
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
        STEP(nothing_kept_here());
    }

    // The limit runs out on the server's clock while the pupil looks at a
    // question: the page counts it down from the server's time left, in red
    // in the last minute, and ends with the server's result.
    void time_out()
    {
        serve(1);
        STEP(join(0));
        QVERIFY(run_page()->time_left->isVisible());
        QVERIFY(run_page()->time_left->text().startsWith(u"Осталось: "_s));
        QVERIFY(run_page()->time_left->styleSheet().contains(u"#c62828"_s));
        const QString first = run_page()->time_left->text();
        QTRY_VERIFY_WITH_TIMEOUT(run_page()->time_left->text() != first, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(app->current_page(), app->frame<StudentReview>(), 80000);
        QVERIFY2(result_box().startsWith(u"Время вышло."_s), qPrintable(result_box()));
        const QString leak = first_leak(*relay);
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }

    // The teacher's program killed mid-run: the page says so and stays usable,
    // the answer given meanwhile is sent until the restarted server takes it,
    // the run goes on at the next question, and the journal has every answer.
    void server_killed_and_restarted()
    {
        serve();
        const int port = server->port();
        STEP(join(0));
        const Choices right { { u"Единица силы?"_s, u"ньютон"_s }, { u"Что на рисунке?"_s, u"квадрат"_s },
            { u"Скорость света, км/с?"_s, u"300 000"_s } };
        STEP(answer_one(right));
        QTRY_COMPARE_WITH_TIMEOUT(run_page()->question().value_or(PupilQuestion {}).number, std::size_t(2), WAIT_MS);

        server->kill();
        STEP(answer_one(right));
        QTRY_VERIFY_WITH_TIMEOUT(run_page()->connection->isVisible(), WAIT_MS);
        QCOMPARE(run_page()->connection->text(), u"Нет связи с компьютером учителя, повторяю…"_s);
        QCOMPARE(run_page()->question()->number, std::size_t(2));
        QVERIFY(!run_page()->answer_button->isEnabled());
        // Leaving now would lose the answer: the pupil is asked, and stays.
        answers->answer_question(false);
        click(run_page(), u"back"_s);
        QCOMPARE(answers->of_kind(u"question"_s).size(), std::size_t(1));
        QCOMPARE(app->current_page(), run_page());
        QCOMPARE(answers->of_kind(u"error"_s).size(), std::size_t(0));

        server->start(teacher->path(), port);
        QTRY_COMPARE_WITH_TIMEOUT(run_page()->question().value_or(PupilQuestion {}).number, std::size_t(3), WAIT_MS);
        QVERIFY(!run_page()->connection->isVisible());
        STEP(answer_one(right));
        QTRY_COMPARE_WITH_TIMEOUT(app->current_page(), app->frame<StudentReview>(), WAIT_MS);
        QCOMPARE(result_box(), u"100.0%\nОценка: 5"_s);
        const QString leak = first_leak(*relay);
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
        server->stop();

        JournalConfig config;
        config.folder = teacher->path();
        JournalDb db(config);
        const auto attempts = db.attempts({}, {}, 10);
        QCOMPARE(attempts.size(), std::size_t(1));
        QVERIFY(attempts[0].completed);
        QCOMPARE(db.answers(attempts[0].id).size(), std::size_t(3));
        STEP(nothing_kept_here());
    }

    // A 503 (the journal has not taken the answer yet) is no refusal: the
    // answer is sent again, with the same line as a lost connection, until the
    // server takes it, and counts once.
    void answer_sent_again_after_503()
    {
        serve();
        STEP(join(1));
        const Choices right { { u"<script>alert(1)</script> Формула воды?"_s, u"<b>H2O</b>"_s },
            { u"Символ золота & серебра?"_s, u"Au & Ag"_s } };
        relay->refuse(2);
        STEP(answer_one(right));
        QTRY_VERIFY_WITH_TIMEOUT(run_page()->connection->isVisible(), WAIT_MS);
        QCOMPARE(run_page()->question()->number, std::size_t(1));
        QTRY_COMPARE_WITH_TIMEOUT(run_page()->question().value_or(PupilQuestion {}).number, std::size_t(2), WAIT_MS);
        QCOMPARE(relay->refusals_left(), 0);
        QVERIFY(!run_page()->connection->isVisible());
        STEP(answer_one(right));
        QTRY_COMPARE_WITH_TIMEOUT(app->current_page(), app->frame<StudentReview>(), WAIT_MS);
        QCOMPARE(result_box(), u"100.0%\nОценка: 5"_s);
        QCOMPARE(answers->of_kind(u"error"_s).size(), std::size_t(0));
        server->stop();
        JournalConfig config;
        config.folder = teacher->path();
        JournalDb db(config);
        const auto attempts = db.attempts({}, {}, 10);
        QCOMPARE(attempts.size(), std::size_t(1));
        QCOMPARE(db.answers(attempts[0].id).size(), std::size_t(2));
    }

    // With `student/source=lesson` fixed for the school, «Студент» leads to the
    // lesson at once, with the school's address, even where the pupil's own
    // settings say otherwise; a bank file there is never opened, whatever it is.
    void lessons_only_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::newRow("no bank file") << QString();
        QTest::newRow("a bank file") << u"file"_s;
        QTest::newRow("a FIFO where the bank belongs") << u"fifo"_s;
    }

    void lessons_only()
    {
        QFETCH(QString, bank);
        serve();
        sandbox->write_system_settings(
            u"[student]\nsource=lesson\n[lesson]\nserver=%1\n"_s.arg(relay->address()).toUtf8());
        sandbox->write_settings("[student]\nsource=bank\n");
        const QByteArray path = QFile::encodeName(bank_path());
        if (bank == u"file"_s) {
            QFile file(bank_path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("no bank at all");
        } else if (bank == u"fifo"_s) {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        }
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        if (!bank.isEmpty())
            QVERIFY(::inotify_add_watch(watch, path.constData(), IN_OPEN | IN_ACCESS) >= 0);

        STEP(join(1));
        QCOMPARE(entry()->address->text(), relay->address());
        STEP(answer_all({ { u"<script>alert(1)</script> Формула воды?"_s, u"<b>H2O</b>"_s },
            { u"Символ золота & серебра?"_s, u"Au & Ag"_s } }));
        QTRY_COMPARE_WITH_TIMEOUT(app->current_page(), app->frame<StudentReview>(), WAIT_MS);
        QCOMPARE(result_box(), u"100.0%\nОценка: 5"_s);
        QCOMPARE(answers->of_kind(u"error"_s).size(), std::size_t(0));

        char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        ::close(watch);
        QVERIFY2(got <= 0, "the bank file was opened");
    }

    // Ways into a lesson that fail say why on the page, and ask no name.
    void refused_entry_data()
    {
        QTest::addColumn<QString>("address"); // "relay": the lesson's; "closed": a port nothing listens on
        QTest::addColumn<QString>("code"); // "lesson": the lesson's
        QTest::addColumn<QString>("said");

        QTest::newRow("no address") << u""_s << u"lesson"_s << u"Укажите адрес урока"_s;
        QTest::newRow("not an address") << u"ftp://host/"_s << u"lesson"_s << u"не адрес урока"_s;
        QTest::newRow("a short code") << u"relay"_s << u"12345"_s << u"шесть цифр"_s;
        QTest::newRow("nobody there") << u"closed"_s << u"lesson"_s << u"Нет связи с компьютером учителя"_s;
        QTest::newRow("a wrong code") << u"relay"_s << u"wrong"_s << u"код"_s;
    }

    void refused_entry()
    {
        QFETCH(QString, address);
        QFETCH(QString, code);
        QFETCH(QString, said);
        serve();
        QString typed = address;
        if (address == u"relay"_s) {
            typed = relay->address();
        } else if (address == u"closed"_s) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            typed = u"127.0.0.1:%1"_s.arg(closed.serverPort());
        }
        QString lesson_code = code;
        if (code == u"lesson"_s)
            lesson_code = server->code();
        else if (code == u"wrong"_s)
            lesson_code = server->code() == u"000000"_s ? u"000001"_s : u"000000"_s;

        STEP(enter_lesson_page());
        entry()->address->setText(typed);
        entry()->code->setText(lesson_code);
        click(entry(), u"join_button"_s);
        QTRY_VERIFY_WITH_TIMEOUT(entry()->join_button->isEnabled(), WAIT_MS);
        QVERIFY2(entry()->status->text().contains(said, Qt::CaseInsensitive), qPrintable(entry()->status->text()));
        QCOMPARE(answers->of_kind(u"pupil"_s).size(), std::size_t(0));
        QCOMPARE(app->current_page(), entry());
    }
};

QTEST_MAIN(PupilLesson)
#include "pupil_lesson_test.moc"
