// The lesson server on 127.0.0.1 with a real HTTP client and a SQLite journal:
// a whole run, the rules the server keeps, bad requests, the end of a lesson,
// and a server killed mid-lesson.
#include "http_client.h"
#include "journal/journal_db.h"
#include "journal/spool.h"
#include "lesson/lesson_server.h"
#include "lesson/lesson_wire.h"
#include "lesson_fixture.h"
#include "support/records.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Compares raw bytes, so Cyrillic text matches as long as the page and this source are both UTF-8.
// Case and spacing must agree exactly.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The question number and option texts of a question page, in the order shown.
struct ShownQuestion {
    // Stays 0 when the page holds no question form, as on a result page.
    int number = 0;
    std::vector<std::string> options;
};

// Reads the HTML with two patterns that expect the attributes in exactly this order, so a change
// in the page's markup leaves the result empty rather than raising an error. Option texts stay as
// they stand in the HTML, with entities such as &lt; not decoded. An option's index in the vector
// is what the tests send back as the choice.
ShownQuestion shown(const std::string& page)
{
    ShownQuestion question;
    std::smatch match;
    if (std::regex_search(page, match, std::regex(R"re(name="q" value="(\d+)")re")))
        question.number = std::stoi(match[1]);
    const std::regex option(R"re(name="choice" value="\d+"> <span>([^<]*)</span>)re");
    // A default-constructed iterator marks the end. Matches come in page order, which keeps the
    // vector in the order the pupil sees.
    for (auto it = std::sregex_iterator(page.begin(), page.end(), option); it != std::sregex_iterator(); ++it)
        question.options.push_back((*it)[1]);
    return question;
}

// What the journal's SQLite file holds of a lesson, read past the program's
// own reading (which leaves out attempts in progress).
struct Stored {
    // Counts rows of the attempts table, finished or not, so a pupil shows up here straight after
    // joining.
    int attempts = 0;
    int answers = 0;
    int in_progress = 0;
    int completed = 0;
};

// Opens a connection of its own on results.sqlite and so sees what has been committed there, not
// what the server holds in memory. A query that fails, for example because the table does not
// exist, leaves its counts at zero.
Stored stored(const QString& folder)
{
    Stored result;
    // Qt keeps connections in a registry by name. A fresh UUID keeps this one from replacing a
    // connection that other code in the process has open.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block ends before removeDatabase so that db and query are destroyed first. Qt
        // warns about a connection still in use when a handle to it is alive at removal.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(folder + QStringLiteral("/results.sqlite"));
        if (db.open()) {
            QSqlQuery query(db);
            // SUM over an empty table gives NULL, which COALESCE turns into 0. The flags are
            // stored as 0 or 1, so their sums are the numbers of attempts in progress and
            // completed.
            if (query.exec(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(in_progress), 0), COALESCE(SUM(completed), 0) "
                                          "FROM attempts"))
                && query.next()) {
                result.attempts = query.value(0).toInt();
                result.in_progress = query.value(1).toInt();
                result.completed = query.value(2).toInt();
            }
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM answers")) && query.next())
                result.answers = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// Runs the server inside the test process, on a temporary folder that holds the journal and the
// spool. Members are destroyed in reverse order, so the server goes before the lesson it shares
// and before the folder it writes to.
class LessonServerTest : public ::testing::Test {
protected:
    // Called by the test body rather than by SetUp, since tests need different labs, options or
    // seeds. It may be called again after server.reset(). The folder stays the same then, so
    // attempts of both rounds gather in one journal.
    void start(
        std::vector<Lab> tests = lesson_tests(), ServerOptions options = {}, std::optional<std::uint64_t> seed = {})
    {
        config.folder = folder.path();
        // Port 0 lets the system pick a free port, which is read back from the server below. Tests
        // run side by side then do not fight over a number.
        options.port = 0;
        options.connections_per_address = 0;
        // The clock reads shift again at each call, so a test moves the server's time forward by
        // raising shift, without sleeping. A clock given by the caller is kept.
        if (!options.clock)
            options.clock = [this] { return RunClock::now() + shift; };
        lesson = std::make_shared<Lesson>(std::move(tests), QStringLiteral("lesson-1"), seed);
        server = std::make_unique<LessonServer>(
            lesson, LessonJournal { config, folder.path() + QStringLiteral("/spool"), {} }, options);
        port = server->port();
        // The code belongs to the lesson object, so it has to be read again after each start.
        code = lesson->code().toStdString();
    }

    // Answers every question of a run with the option whose text is `pick`
    // (when shown), else the first; returns the final page.
    HttpResponse run_through(HttpSession& pupil, const std::vector<std::string>& picks)
    {
        // The loop goes by the page the server returns, not by a known number of questions. It
        // ends at the first page without a question field, normally the result.
        HttpResponse page = pupil.get("/question");
        // The guard stops after ten rounds, so a server that keeps showing the same question fails
        // the test instead of hanging it.
        for (int guard = 0; guard < 10 && contains(page.body, "name=\"q\""); ++guard) {
            const ShownQuestion question = shown(page.body);
            // With an empty picks list the first option is sent each time. If several shown
            // options are in picks, the last one wins.
            std::size_t choice = 0;
            for (std::size_t i = 0; i < question.options.size(); ++i)
                if (std::find(picks.begin(), picks.end(), question.options[i]) != picks.end())
                    choice = i;
            const HttpResponse answered
                = pupil.post("/answer", "q=" + std::to_string(question.number) + "&choice=" + std::to_string(choice));
            EXPECT_EQ(answered.status, 303);
            page = pupil.get("/question");
        }
        return page;
    }

    // Deleted with its contents when the fixture is destroyed, so no test sees another's journal.
    QTemporaryDir folder;
    JournalConfig config;
    std::shared_ptr<Lesson> lesson;
    std::unique_ptr<LessonServer> server;
    int port = 0;
    std::string code;
    // How far the server's clock runs ahead of the real one. Tests raise it to pass a time limit
    // at once.
    RunClock::duration shift {};
};

// Checks durability from outside: after each 303 reply the SQLite file is read directly, and it
// must already hold that answer. A server that replied first and wrote later would fail here.
TEST_F(LessonServerTest, WholeRunKeepsEachAnswerBeforeTheNextQuestion)
{
    start();
    HttpSession pupil(port, "Mozilla/5.0 (Phone)");
    const HttpResponse joined = pupil.join(code, "Иванов Пётр", "8А");
    ASSERT_EQ(joined.status, 303);
    EXPECT_EQ(joined.header("location"), "/question");
    const std::string set_cookie = joined.header("set-cookie");
    EXPECT_TRUE(contains(set_cookie, "HttpOnly")) << set_cookie;
    EXPECT_TRUE(contains(set_cookie, "SameSite=Strict")) << set_cookie;
    // The name and equals sign take 5 characters and the token 32, so the cookie is 37 long.
    EXPECT_EQ(pupil.cookie.size(), std::string("urok=").size() + 32);
    EXPECT_EQ(stored(folder.path()).attempts, 1) << "the pupil is in the journal once joined";

    for (int number = 1; number <= 3; ++number) {
        const HttpResponse page = pupil.get("/question");
        ASSERT_EQ(page.status, 200);
        EXPECT_TRUE(contains(page.body, "Вопрос " + std::to_string(number) + " из 3")) << page.body;
        EXPECT_TRUE(contains(page.body, "lang=\"ru\""));
        EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
        EXPECT_EQ(page.header("cache-control"), "no-store");
        EXPECT_TRUE(contains(page.header("content-security-policy"), "default-src 'self'"));
        EXPECT_EQ(page.header("x-content-type-options"), "nosniff");
        const ShownQuestion question = shown(page.body);
        ASSERT_EQ(question.number, number);
        // The right option is found by its text, because its position on the page is not fixed.
        // The three texts are the correct answers to the three questions, which is why the run
        // must end with 100.0%.
        std::size_t right = 0;
        for (std::size_t i = 0; i < question.options.size(); ++i)
            if (question.options[i] == "ньютон" || question.options[i] == "квадрат" || question.options[i] == "300 000")
                right = i;
        ASSERT_EQ(
            pupil.post("/answer", "q=" + std::to_string(number) + "&choice=" + std::to_string(right)).status, 303);
        // The redirect to the next question comes only once the answer is kept.
        const Stored now = stored(folder.path());
        EXPECT_EQ(now.answers, number);
        // After answers 1 and 2 the attempt is still in progress. The third answer finishes it in
        // the same step, with no further request from the pupil.
        EXPECT_EQ(now.in_progress, number < 3 ? 1 : 0);
    }
    const HttpResponse result = pupil.get("/question");
    EXPECT_TRUE(contains(result.body, "100.0%")) << result.body;
    EXPECT_TRUE(contains(result.body, "Оценка: 5"));

    JournalDb db(config);
    // This reading leaves out attempts in progress, so finding the attempt here also shows that it
    // was closed.
    const auto attempts = db.attempts({}, {}, 10);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_TRUE(attempts[0].completed);
    EXPECT_EQ(attempts[0].lesson, QStringLiteral("lesson-1"));
    EXPECT_EQ(attempts[0].pupil, QStringLiteral("Иванов Пётр"));
    EXPECT_EQ(attempts[0].computer, QStringLiteral("127.0.0.1"));
    // The browser's User-Agent goes into the field that names the system user, and the client's
    // address into the one that names the computer.
    EXPECT_EQ(attempts[0].system_user, QStringLiteral("Mozilla/5.0 (Phone)"));
    EXPECT_EQ(db.answers(attempts[0].id).size(), 3u);
}

// A request without a User-Agent must still give a row the journal accepts. If it were refused,
// the attempt would land in the spool, and the pupil would notice nothing because the reply is 303
// either way.
TEST_F(LessonServerTest, ABrowserThatDoesNotNameItselfIsStoredToo)
{
    start();
    const std::string form = "code=" + code + "&name=X&class=8&test=0";
    // Written out by hand to control exactly which headers are sent. Content-Length is computed
    // from the form, since the code is not known beforehand.
    const HttpResponse joined = send_raw(port,
        "POST /join HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: "
            + std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form);
    EXPECT_EQ(joined.status, 303);
    EXPECT_EQ(stored(folder.path()).attempts, 1) << "in the journal, not in the spool";
    EXPECT_EQ(server->spooled(), 0);
}

// Repeating the answer already given is harmless and gets the same redirect, while a different
// answer to the same question is a conflict. The pupil stays at question 2 throughout.
TEST_F(LessonServerTest, AnAnswerSentTwiceCountsOnceAndAnotherIsRefused)
{
    start();
    HttpSession pupil(port);
    pupil.join(code, "Петров", "8Б");
    const ShownQuestion first = shown(pupil.get("/question").body);
    EXPECT_EQ(pupil.post("/answer", "q=1&choice=0").status, 303);
    EXPECT_EQ(pupil.post("/answer", "q=1&choice=0").status, 303) << "a repeat, as after a double click";
    EXPECT_EQ(stored(folder.path()).answers, 1);
    EXPECT_EQ(pupil.post("/answer", "q=1&choice=1").status, 409);
    EXPECT_EQ(pupil.post("/answer", "q=1").status, 409) << "no choice differs from the choice given";
    EXPECT_TRUE(contains(pupil.get("/question").body, "Вопрос 2 из 3"));

    struct Case {
        std::string form;
        int status;
    };
    // The pupil is at question 2, so q=3 is ahead of the run and q=0 is below the first question.
    // The rest have a choice out of range, a number that cannot be read, or no question at all.
    // They get 400, not the 409 kept for a changed answer.
    for (const Case& bad : { Case { "q=3&choice=0", 400 }, Case { "q=2&choice=7", 400 }, Case { "q=0&choice=0", 400 },
             Case { "q=x&choice=0", 400 }, Case { "choice=0", 400 }, Case { "q=2&choice=-1", 400 } })
        EXPECT_EQ(pupil.post("/answer", bad.form).status, bad.status) << bad.form;
    EXPECT_EQ(stored(folder.path()).answers, 1);
    EXPECT_EQ(first.number, 1);
}

TEST_F(LessonServerTest, ReloadsAndLostConnectionsReturnToTheSameQuestion)
{
    start();
    HttpSession pupil(port);
    pupil.join(code, "Сидоров", "9А");
    pupil.post("/answer", "q=1&choice=0");
    const std::string page = pupil.get("/question").body;
    EXPECT_EQ(pupil.get("/question").body, page) << "a reload shows the same question, options in the same order";
    // The same browser after the Wi-Fi came back, or the tab reopened.
    HttpSession again(port);
    // The cookie is all that ties a browser to its attempt, so copying it stands for the same
    // browser on a new connection.
    again.cookie = pupil.cookie;
    EXPECT_EQ(again.get("/question").body, page);
    EXPECT_EQ(again.get("/").header("location"), "/question");
    // Joining with a cookie of a running attempt leads back to that attempt. Without this rule a
    // pupil could start over by filling in the form again.
    EXPECT_EQ(again.join(code, "Сидоров", "9А").header("location"), "/question") << "no second attempt";
    EXPECT_EQ(stored(folder.path()).attempts, 1);
}

TEST_F(LessonServerTest, ATokenNotOfThisLessonGetsTheFirstPage)
{
    start();
    HttpSession pupil(port);
    pupil.join(code, "Сидоров", "9А");
    // A token of the usual length, one made of path characters and an empty one are treated alike:
    // pages redirect to the first page. The picture address gives 404, since a redirect to a page
    // is of no use to an image.
    for (const std::string cookie : { "urok=00000000000000000000000000000000", "urok=../../etc/passwd", "urok=" }) {
        HttpSession stranger(port);
        stranger.cookie = cookie;
        EXPECT_EQ(stranger.get("/question").header("location"), "/") << cookie;
        EXPECT_EQ(stranger.post("/answer", "q=1&choice=0").header("location"), "/") << cookie;
        EXPECT_EQ(stranger.get("/picture?q=2").status, 404);
    }
    EXPECT_EQ(stored(folder.path()).answers, 0);
}

TEST_F(LessonServerTest, WrongCodesAreLimitedPerAddress)
{
    start();
    HttpSession pupil(port);
    // Uses up the allowance exactly. The wrong code gets 422 each time, and the limit message
    // comes with the request after that.
    for (int i = 0; i < WRONG_CODES_PER_MINUTE; ++i) {
        const HttpResponse refused = pupil.join("000000", "Иванов", "8А");
        EXPECT_EQ(refused.status, 422);
        EXPECT_TRUE(contains(refused.body, "Неверный код урока"));
    }
    // Even the right code is refused while the limit lasts, and no cookie is set, so the refusal
    // cannot be mistaken for a join.
    const HttpResponse limited = pupil.join(code, "Иванов", "8А");
    EXPECT_TRUE(contains(limited.body, "Подождите минуту")) << limited.body;
    EXPECT_TRUE(pupil.cookie.empty());
    // One second more than the minute, so the test does not depend on whether the limit ends at or
    // after 60 seconds.
    shift += 61s;
    EXPECT_EQ(pupil.join(code, "Иванов", "8А").status, 303) << "a minute later the right code is taken";
}

TEST_F(LessonServerTest, RefusedEntriesKeepWhatWasTyped)
{
    start();
    struct Case {
        std::string name, class_name;
        int test;
        std::string says;
    };
    // Each case spoils one field and leaves the others valid, so the message can be tied to that
    // field. A class of two spaces counts as empty, and 101 letters are one more than the limit of
    // 100.
    for (const Case& bad : {
             Case { "", "8А", 0, "Введите фамилию и имя." },
             Case { "Иванов", "  ", 0, "Введите класс." },
             Case { std::string(101, 'a'), "8А", 0, "не длиннее 100" },
             Case { std::string("Ив\x01нов"), "8А", 0, "только буквы" },
             Case { "Иванов", "8А", 5, "Выберите тест." },
         }) {
        // A new session for each case keeps the empty-cookie check below meaningful: no earlier
        // case can have left a cookie.
        HttpSession pupil(port);
        const HttpResponse refused = pupil.join(code, bad.name, bad.class_name, bad.test);
        EXPECT_EQ(refused.status, 422) << bad.says;
        EXPECT_TRUE(contains(refused.body, bad.says)) << refused.body;
        EXPECT_TRUE(pupil.cookie.empty());
    }
    // The class is left empty to make the server send the form back. The markup in the name then
    // shows whether the value is escaped inside the attribute.
    HttpSession pupil(port);
    const HttpResponse refused = pupil.join(code, "Иванов <b>", "");
    EXPECT_TRUE(contains(refused.body, "value=\"Иванов &lt;b&gt;\"")) << "the name is given back, escaped";
    EXPECT_EQ(stored(folder.path()).attempts, 0);
}

// A pupil joins first, so that after all the bad requests the test can show the attempt still
// stands at question 1 with nothing stored.
TEST_F(LessonServerTest, BadRequestsGetAClearAnswerAndChangeNothing)
{
    ServerOptions options;
    // A short idle time keeps the two waiting checks at the end quick.
    options.idle_seconds = 1;
    start(lesson_tests(), options);
    HttpSession pupil(port);
    pupil.join(code, "Иванов", "8А");

    // One byte over the limit by itself, and the fields before it in the form add a few more.
    const std::string big(MAX_BODY + 1, 'a');
    EXPECT_EQ(pupil.post("/answer", "q=1&choice=0&x=" + big).status, 413);
    struct Case {
        std::string raw;
        int status; // 0: the connection is closed without a response
    };
    const std::string host = "Host: 127.0.0.1\r\n";
    for (const Case& bad : {
             Case { "GET /question HTTP/1.1\r\n" + host + "X-Big: " + std::string(64 * 1024, 'b') + "\r\n\r\n", 431 },
             Case { "PUT /answer HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 405 },
             Case { "GET /../../etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404 },
             Case { "GET /lesson.sqlite HTTP/1.1\r\n" + host + "\r\n", 404 },
             Case { "HELLO\r\n\r\n", 0 },
         }) {
        const HttpResponse response = send_raw(port, bad.raw);
        // The exact code is not required. Where a 4xx is expected, any 4xx passes, so 400 is
        // accepted for the oversized header listed with 431. Where a closed connection is
        // expected, a 400 passes too. A 5xx fails in all cases.
        EXPECT_TRUE(response.status == bad.status
            || (bad.status >= 400 && response.status >= 400 && response.status < 500)
            || (bad.status == 0 && response.status == 400))
            << bad.raw.substr(0, 40) << " → " << response.status;
    }
    // A connection that sends nothing is closed after the idle time.
    const auto before = std::chrono::steady_clock::now();
    send_raw(port, "", 10s);
    // The bound of 5 s lies between the idle second set above and the 10 s given to send_raw, so
    // it tells a close by the server from a client that gave up waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    // A connection that sends half a request and stops is closed too.
    const auto again = std::chrono::steady_clock::now();
    send_raw(port, "GET /question HTTP/1.1\r\nHost: 127", 10s);
    // Stopping in the middle of the Host header checks that bytes already received do not keep the
    // connection open past the idle time.
    EXPECT_LT(std::chrono::steady_clock::now() - again, 5s);

    EXPECT_TRUE(contains(pupil.get("/question").body, "Вопрос 1 из 3"));
    EXPECT_EQ(stored(folder.path()).answers, 0);
}

// The lesson's own texts hold markup in a test title, a question and an option. They must reach
// the page escaped, both before and after joining.
TEST_F(LessonServerTest, TextsAreShownAsTextNeverAsMarkup)
{
    start();
    HttpSession pupil(port);
    const HttpResponse first = pupil.get("/");
    EXPECT_TRUE(contains(first.body, "Химия &lt;b&gt;8&lt;/b&gt;")) << first.body;
    pupil.join(code, "Иванов", "8А", 1);
    HttpResponse page = pupil.get("/question");
    // The order of questions is drawn, so the one about water may come second. Answering the other
    // one first brings it up.
    if (!contains(page.body, "Формула воды")) { // drawn second
        pupil.post("/answer", "q=1&choice=0");
        page = pupil.get("/question");
    }
    EXPECT_TRUE(contains(page.body, "&lt;script&gt;alert(1)&lt;/script&gt; Формула воды?")) << page.body;
    EXPECT_TRUE(contains(page.body, "&lt;b&gt;H2O&lt;/b&gt;"));
    // The escaped form being present does not rule out a raw copy elsewhere on the page, so its
    // absence is checked separately.
    EXPECT_FALSE(contains(page.body, "<script>alert"));
    EXPECT_FALSE(contains(page.body, "<b>H2O"));
}

TEST_F(LessonServerTest, NoResponseBeforeTheEndTellsWhichOptionIsCorrect)
{
    // Two lessons with the same draw whose tests differ only in which option
    // is correct: every byte sent before the result must be the same.
    auto with_correct = [](std::int64_t correct) {
        std::vector<Lab> tests = lesson_tests();
        for (Question& question : tests[0].questions)
            question.correct = correct;
        return tests;
    };
    // One list of responses per variant, filled in the same order, so equal indexes compare the
    // same request.
    std::vector<std::string> seen[2];
    for (int variant = 0; variant < 2; ++variant) {
        // Stops the old server before the next one is built. Without this, start would construct
        // the second server while the first still worked on the same journal and spool folders.
        server.reset();
        // The fixed seed gives both lessons the same draw. Otherwise the pages would differ by
        // order, and a comparison would say nothing about the correct option.
        start(with_correct(variant), {}, 42);
        HttpSession pupil(port);
        pupil.join(code, "Иванов", "8А");
        pupil.cookie = "urok=" + std::string(32, '0'); // compare bodies, not tokens
        pupil.cookie.clear();
        HttpSession same(port);
        same.join(code, "Петров", "8А");
        for (int number = 1; number <= 3; ++number) {
            // Three entries are kept per question: the page, the picture reply and the answer
            // reply with its status and redirect. The result page is not fetched, because there
            // the two lessons may rightly differ.
            const HttpResponse page = same.get("/question");
            seen[variant].push_back(page.body);
            seen[variant].push_back(same.get("/picture?q=" + std::to_string(number)).body);
            const HttpResponse answered = same.post("/answer", "q=" + std::to_string(number) + "&choice=1");
            seen[variant].push_back(std::to_string(answered.status) + answered.header("location") + answered.body);
        }
    }
    // Checked first so that the loop cannot run past the shorter list. A failing index names the
    // request: 4 is the picture of question 2, since 0 to 2 belong to question 1.
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (std::size_t i = 0; i < seen[0].size(); ++i)
        EXPECT_EQ(seen[0][i], seen[1][i]) << "response " << i;
}

// The program's own pupil mode: the same run over the JSON routes, with the
// same rules and the same journal.
TEST_F(LessonServerTest, TheProgramsRoutesRunTheSameRules)
{
    start();
    HttpSession pupil(port, "uchebnaya-sistema");

    const HttpResponse wrong = pupil.post_json("/api/lesson", R"({"code":"000000x"})");
    EXPECT_EQ(wrong.status, 403);
    EXPECT_FALSE(error_from_json(QByteArray::fromStdString(wrong.body)).isEmpty());
    // The raw strings close around the code, giving {"code":"..."} with the lesson's code as a
    // JSON string.
    const HttpResponse tests = pupil.post_json("/api/lesson", R"({"code":")" + code + R"("})");
    EXPECT_EQ(tests.status, 200);
    EXPECT_TRUE(contains(tests.body, "Физика")) << tests.body;

    // Requests refused before anyone has joined. The json flag chooses how the body is sent, so
    // the form-encoded join is refused with 415 for its content type. An answer without a join
    // gives 404, since there is no attempt to answer in.
    const struct {
        const char* path;
        std::string body;
        bool json;
        int status;
    } refused[] = {
        { "/api/join", R"({"code":")" + code + R"(","name":"","class":"8А","test":0})", true, 422 },
        { "/api/join", R"({"code":")" + code + R"(","name":"Иванов","class":"8А","test":7})", true, 422 },
        { "/api/join", "code=" + code + "&name=x&class=y", false, 415 },
        { "/api/join", "{not json", true, 400 },
        { "/api/answer", R"({"q":1,"choice":0})", true, 404 },
        { "/api/nothing", "{}", true, 404 },
    };
    for (const auto& request : refused) {
        const HttpResponse response
            = request.json ? pupil.post_json(request.path, request.body) : pupil.post(request.path, request.body);
        EXPECT_EQ(response.status, request.status) << request.path << " " << request.body << " " << response.body;
        // Refusals are JSON as well, even for an unknown path, so the program can read the reply
        // in one way.
        EXPECT_EQ(response.header("content-type"), "application/json; charset=utf-8");
    }
    EXPECT_EQ(pupil.get("/api/view").status, 404);
    EXPECT_EQ(stored(folder.path()).attempts, 0);

    const HttpResponse joined
        = pupil.post_json("/api/join", R"({"code":")" + code + R"(","name":"Иванов Пётр","class":"8А","test":0})");
    ASSERT_EQ(joined.status, 200) << joined.body;
    ASSERT_FALSE(pupil.cookie.empty());
    // The view is a variant that holds a question while the run lasts and a result afterwards. It
    // is fetched once here, and later views come from the replies to the answers.
    PupilView view = view_from_json(QByteArray::fromStdString(pupil.get("/api/view").body));
    for (std::size_t number = 1; number <= 3; ++number) {
        // The pointer refers into view, so it must not be used after view is assigned at the end
        // of the loop body.
        const auto* question = std::get_if<PupilQuestion>(&view);
        ASSERT_NE(question, nullptr) << number;
        EXPECT_EQ(question->number, number);
        EXPECT_EQ(question->count, 3u);
        // At question 2 one answer is stored, at question 3 two. The repeated and refused requests
        // of the round before must not have added any.
        EXPECT_EQ(stored(folder.path()).answers, int(number - 1));
        const std::string answer = R"({"q":)" + std::to_string(number) + R"(,"choice":0})";
        const HttpResponse answered = pupil.post_json("/api/answer", answer);
        ASSERT_EQ(answered.status, 200) << answered.body;
        // The same answer again (its reply lost on the way) counts once.
        EXPECT_EQ(pupil.post_json("/api/answer", answer).body, answered.body);
        EXPECT_EQ(pupil.post_json("/api/answer", R"({"q":)" + std::to_string(number) + R"(,"choice":1})").status, 409);
        // Question 1 has been answered by now, yet the reply is 400 and not 409: a choice out of
        // range is refused before it is compared with the answer given.
        EXPECT_EQ(pupil.post_json("/api/answer", R"({"q":1,"choice":99})").status, 400);
        // The question number must be a JSON number. A string with the same digit is not
        // converted.
        EXPECT_EQ(pupil.post_json("/api/answer", R"({"q":"1","choice":0})").status, 400);
        view = view_from_json(QByteArray::fromStdString(answered.body));
    }
    // The reply to the third answer already carries the result, so no further request is needed to
    // end the run.
    const auto* result = std::get_if<ResultView>(&view);
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->abandoned);
    EXPECT_EQ(result->review.size(), 3u);
    const Stored kept = stored(folder.path());
    EXPECT_EQ(kept.attempts, 1);
    EXPECT_EQ(kept.answers, 3);
    EXPECT_EQ(kept.completed, 1);
}

TEST_F(LessonServerTest, ProgramsRoutesTellNoCorrectOptionBeforeTheEnd)
{
    auto with_correct = [](std::int64_t correct) {
        std::vector<Lab> tests = lesson_tests();
        for (Question& question : tests[0].questions)
            question.correct = correct;
        return tests;
    };
    std::vector<std::string> seen[2];
    for (int variant = 0; variant < 2; ++variant) {
        server.reset();
        start(with_correct(variant), {}, 42);
        HttpSession pupil(port);
        const HttpResponse joined
            = pupil.post_json("/api/join", R"({"code":")" + code + R"(","name":"Иванов","class":"8А","test":0})");
        // Comparison starts at the view and leaves out what precedes it in the reply. If the key
        // were missing, substr would throw and the test would fail.
        seen[variant].push_back(joined.body.substr(joined.body.find("\"view\"")));
        // Stops after two of the three questions, because the reply to the last answer holds the
        // result, where the correct options may show.
        for (int number = 1; number <= 2; ++number) {
            seen[variant].push_back(pupil.get("/api/view").body);
            seen[variant].push_back(pupil.get("/picture?q=" + std::to_string(number)).body);
            seen[variant].push_back(
                pupil.post_json("/api/answer", R"({"q":)" + std::to_string(number) + R"(,"choice":1})").body);
        }
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (std::size_t i = 0; i < seen[0].size(); ++i)
        EXPECT_EQ(seen[0][i], seen[1][i]) << "response " << i;
}

// A picture is served for the current question alone. Asking for all three numbers at each step
// covers questions already answered as well as those still to come.
TEST_F(LessonServerTest, PicturesOnlyForTheQuestionBeingAnswered)
{
    start();
    HttpSession pupil(port);
    pupil.join(code, "Иванов", "8А");
    int with_picture = 0;
    for (int number = 1; number <= 3; ++number) {
        const HttpResponse page = pupil.get("/question");
        // The question with the picture is recognised by its text, as its place in the run is not
        // fixed.
        const bool has = contains(page.body, "Что на рисунке?");
        EXPECT_EQ(contains(page.body, "src=\"/picture?q=" + std::to_string(number) + "\""), has);
        for (int other = 1; other <= 3; ++other) {
            const HttpResponse picture = pupil.get("/picture?q=" + std::to_string(other));
            if (has && other == number) {
                with_picture = number;
                EXPECT_EQ(picture.status, 200);
                EXPECT_EQ(picture.header("content-type"), "image/png");
                // A PNG file starts with one non-text byte followed by these three letters, so the
                // check begins at index 1.
                EXPECT_EQ(picture.body.substr(1, 3), "PNG");
            } else {
                EXPECT_EQ(picture.status, 404) << "question " << other << " while answering " << number;
            }
        }
        pupil.post("/answer", "q=" + std::to_string(number) + "&choice=0");
    }
    // Shows that the picture question came up at all. Otherwise every check above could pass on
    // 404 replies alone.
    EXPECT_NE(with_picture, 0);
    EXPECT_EQ(pupil.get("/picture?q=" + std::to_string(with_picture)).status, 404) << "not after the run";
}

TEST_F(LessonServerTest, TimeUpEndsTheRunOnTheServersClock)
{
    start(lesson_tests(5));
    HttpSession pupil(port);
    pupil.join(code, "Иванов", "8А");
    const HttpResponse page = pupil.get("/question");
    EXPECT_TRUE(contains(page.body, "Осталось: 5:00")) << page.body;
    EXPECT_TRUE(contains(page.body, "/timer.js"));
    pupil.post("/answer", "q=1&choice=0");
    // Moves the server's clock to the full five minutes. No request is made at that moment, so the
    // server finds out when the late answer arrives.
    shift += 5min;
    // An answer sent after the time is up counts for nothing.
    EXPECT_EQ(pupil.post("/answer", "q=2&choice=0").header("location"), "/question");
    const HttpResponse result = pupil.get("/question");
    EXPECT_TRUE(contains(result.body, "Время вышло.")) << result.body;
    const Stored now = stored(folder.path());
    EXPECT_EQ(now.completed, 1);
    // One answer was given and two are filled in as empty, which makes 3. The attempt counts as
    // completed although the pupil did not reach the end.
    EXPECT_EQ(now.answers, 3) << "the unanswered questions count as answered with nothing";
}

TEST_F(LessonServerTest, TheReviewIsWhatTheTestsSettingAllows)
{
    struct Case {
        TestSettings::Review review;
        bool mistakes;
        bool answers;
    };
    // The same wrong run is repeated under each setting. The grade is shown in all three, then the
    // mistakes, and with the last setting the correct answers too.
    for (const Case& review :
        { Case { TestSettings::Review::Grade, false, false }, Case { TestSettings::Review::Mistakes, true, false },
            Case { TestSettings::Review::Answers, true, true } }) {
        std::vector<Lab> tests = lesson_tests();
        tests[0].settings.review = review.review;
        // Keeps the fixed order, so that sending the first option is known to be wrong where the
        // comment below says so.
        tests[0].settings.shuffle = false;
        server.reset();
        start(tests);
        HttpSession pupil(port);
        pupil.join(code, "Иванов", "8А");
        const HttpResponse result = run_through(pupil, { "джоуль" }); // wrong, wrong (first), wrong (first)
        EXPECT_TRUE(contains(result.body, "Оценка: 2")) << result.body;
        // Comparing with the expected flag checks both directions: the text must be there when
        // allowed and missing when not.
        EXPECT_EQ(contains(result.body, "неверно"), review.mistakes) << int(review.review);
        EXPECT_EQ(contains(result.body, "Правильный ответ"), review.answers) << int(review.review);
    }
}

// One pupil has finished and one is at question 2 when the lesson ends. The finished attempt must
// stay completed, and the other is closed with what it has.
TEST_F(LessonServerTest, EndingTheLessonKeepsTheAnswersGiven)
{
    start();
    HttpSession finished(port), answering(port);
    finished.join(code, "Первый", "8А");
    run_through(finished, {});
    answering.join(code, "Второй", "8А");
    answering.post("/answer", "q=1&choice=0");

    EXPECT_TRUE(server->end());
    const HttpResponse page = answering.get("/question");
    EXPECT_TRUE(contains(page.body, "Урок завершён учителем")) << page.body;
    EXPECT_EQ(answering.post("/answer", "q=2&choice=0").header("location"), "/question");
    EXPECT_TRUE(contains(finished.get("/question").body, "Оценка")) << "a finished pupil still sees the result";
    HttpSession late(port);
    EXPECT_TRUE(contains(late.join(code, "Третий", "8А").body, "Урок уже закончился"));

    JournalDb db(config);
    // Sorting by pupil makes the indexes below certain: Второй comes before Первый, as В precedes
    // П.
    const auto attempts = db.attempts({}, AttemptOrder { AttemptColumn::Pupil, false }, 10);
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].pupil, QStringLiteral("Второй"));
    EXPECT_FALSE(attempts[0].completed);
    // Just the one answer given. Ending the lesson does not fill in the remaining questions,
    // unlike running out of time.
    EXPECT_EQ(db.answers(attempts[0].id).size(), 1u);
    EXPECT_TRUE(attempts[1].completed);
    EXPECT_EQ(stored(folder.path()).in_progress, 0);
}

// Sets up the server itself instead of calling start, which would point the journal at the working
// folder. The port and the code are therefore read from the server and the lesson directly.
TEST_F(LessonServerTest, AJournalThatCannotBeWrittenKeepsTheAnswersInTheSpool)
{
    const QString spool = folder.path() + QStringLiteral("/spool");
    JournalConfig broken;
    // The folder does not exist, so no journal can be opened in it, while the spool path beside it
    // can be used.
    broken.folder = folder.path() + QStringLiteral("/no such folder");
    lesson = std::make_shared<Lesson>(lesson_tests(), QStringLiteral("lesson-2"));
    ServerOptions options;
    options.port = 0;
    server = std::make_unique<LessonServer>(lesson, LessonJournal { broken, spool, {} }, options);
    HttpSession pupil(server->port());
    ASSERT_EQ(pupil.join(lesson->code().toStdString(), "Иванов", "8А").status, 303);
    ASSERT_EQ(pupil.post("/answer", "q=1&choice=0").status, 303) << "the pupil goes on";
    EXPECT_TRUE(contains(pupil.get("/question").body, "Вопрос 2 из 3"));
    // The join and the answer were both spooled, yet one entry is waiting: the newer state of an
    // attempt takes the place of the older one.
    EXPECT_EQ(spooled_count(spool), 1);
    EXPECT_EQ(server->spooled(), 1);

    // The spooled state is the newest: delivered later, it is the attempt as it stood.
    config.folder = folder.path();
    JournalDb db(config);
    EXPECT_EQ(deliver_spool(db, spool).delivered, 1);
    // The delivered attempt is still in progress and would be left out of the list below. Closing
    // the lesson turns it into a result first.
    EXPECT_EQ(db.close_lesson(QStringLiteral("lesson-2")), 1);
    const auto attempts = db.attempts({}, {}, 10);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(db.answers(attempts[0].id).size(), 1u);
}

// The journal refuses one pupil's attempt (here a rule of its own, as a server
// refuses a text it cannot hold): the others of the same round are stored all
// the same, and only the refused one waits in the spool.
TEST_F(LessonServerTest, OneRefusedAttemptHoldsBackNoneOfTheOthers)
{
    config.folder = folder.path();
    {
        // Creates the tables, which must exist before a trigger can be put on one of them. The
        // connection closes with the block.
        JournalDb db(config); // the tables
    }
    const QString connection = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(folder.path() + QStringLiteral("/results.sqlite"));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // The trigger aborts the insert of this one pupil's attempt and lets the others through.
        // It is in place before the server starts, so the first write already meets it.
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON attempts "
                                              "WHEN NEW.pupil = 'Отказов' BEGIN SELECT RAISE(ABORT, 'no'); END")));
        start();
        // Another program holds the journal while the first pupil's join is
        // written: the two who join meanwhile are stored in one round after it.
        ASSERT_TRUE(query.exec(QStringLiteral("BEGIN IMMEDIATE")));
        std::vector<std::thread> pupils;
        // Raised from three threads, hence atomic. Each thread has a session of its own and takes
        // its name by value.
        std::atomic<int> joined { 0 };
        const auto join = [&](std::string name) {
            HttpSession pupil(port);
            if (pupil.join(code, name, "8А").status == 303)
                ++joined;
        };
        pupils.emplace_back(join, "Первов");
        // Gives the first join time to reach the server and block on the lock, so that the next
        // two find a write under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pupils.emplace_back(join, "Отказов");
        pupils.emplace_back(join, "Принятов");
        // Time for the other two joins to queue up behind the first. The lock is released after
        // that, and both go into the following round.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(query.exec(QStringLiteral("COMMIT")));
        for (std::thread& pupil : pupils)
            pupil.join();
        // The refused pupil joined as well: the spool took the attempt, and a pupil cannot tell
        // the difference.
        EXPECT_EQ(joined.load(), 3);
    }
    QSqlDatabase::removeDatabase(connection);
    // Первов and Принятов are in the journal, Отказов is the one in the spool.
    EXPECT_EQ(stored(folder.path()).attempts, 2);
    EXPECT_EQ(spooled_count(folder.path() + QStringLiteral("/spool")), 1);
    EXPECT_EQ(server->spooled(), 1);
}

// The teacher's program killed mid-lesson: every answer given is in the
// journal, and closing the lesson afterwards records the attempt as abandoned.
TEST(LessonKilled, AnswersGivenStayAndTheAttemptIsClosedAsAbandoned)
{
    QTemporaryDir folder;
    // The child's standard output goes through this pipe, which is how the test learns the port,
    // code and lesson id.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child only redirects its output and becomes the server program. If exec fails, _exit
    // ends it without running destructors. A normal exit path could delete the temporary folder
    // the parent is using.
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        const QByteArray path = folder.path().toLocal8Bit();
        ::execl(SERVE_LESSON, SERVE_LESSON, path.constData(), "0", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent closed its own writing end first. If the child dies without a word, the read
    // below then ends at once instead of waiting for ever.
    FILE* from_child = ::fdopen(out[0], "r");
    int port = 0;
    // The widths in the format, 15 and 63, leave one byte in each array for the terminating zero.
    char code[16] = {}, id[64] = {};
    // Blocks until the child has printed its line, so no separate wait for the server to start is
    // needed.
    ASSERT_EQ(std::fscanf(from_child, "%d %15s %63s", &port, code, id), 3);

    HttpSession pupil(port);
    ASSERT_EQ(pupil.join(code, "Иванов", "8А").status, 303);
    ASSERT_EQ(pupil.post("/answer", "q=1&choice=0").status, 303);
    ASSERT_EQ(pupil.post("/answer", "q=2&choice=1").status, 303);
    ::kill(child, SIGKILL);
    // Waiting reaps the child and makes sure it is gone before its journal is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::fclose(from_child);

    const Stored left = stored(folder.path());
    // SIGKILL cannot be caught, so nothing was saved on the way out. Both answers must have been
    // written before their replies.
    EXPECT_EQ(left.answers, 2);
    EXPECT_EQ(left.in_progress, 1);

    JournalConfig config;
    config.folder = folder.path();
    JournalDb db(config);
    EXPECT_TRUE(db.attempts({}, {}, 10).empty()) << "an attempt in progress is not a result yet";
    EXPECT_EQ(db.close_lesson(QString::fromLatin1(id)), 1);
    const auto attempts = db.attempts({}, {}, 10);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_FALSE(attempts[0].completed);
    EXPECT_EQ(db.answers(attempts[0].id).size(), 2u);
    // The first call closed the one open attempt. A second finds none, so closing a lesson again
    // does no harm.
    EXPECT_EQ(db.close_lesson(QString::fromLatin1(id)), 0);
}

// A child serve_lesson on `folder`, its first line read: port, code, lesson id.
struct Child {
    pid_t pid = -1;
    // Stays 0 when no line could be read, which the caller tests for before going on.
    int port = 0;
    std::string code;
    std::string id;
};

// With port 0 the child picks a free one and reports it; a given port lets a second server take
// the place of the first. The caller must end and reap the child.
Child serve(const QString& folder, int port)
{
    Child child;
    int out[2];
    if (::pipe(out) != 0)
        return child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        const QByteArray path = folder.toLocal8Bit();
        const std::string port_text = std::to_string(port);
        ::execl(SERVE_LESSON, SERVE_LESSON, path.constData(), port_text.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* from_child = ::fdopen(out[0], "r");
    char code[16] = {}, id[64] = {};
    // Code and id are copied only if all three fields were read, so a broken line leaves both
    // empty.
    if (std::fscanf(from_child, "%d %15s %63s", &child.port, code, id) == 3) {
        child.code = code;
        child.id = id;
    }
    std::fclose(from_child);
    return child;
}

// Returns once the process has been reaped, so its sockets and files are closed and another server
// can start on the same folder and port.
void kill_child(const Child& child)
{
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
}

// The teacher's program killed and started again: the lesson goes on with the
// same code, each pupil at the same question with the same options, in the
// browser and in the program's pupil mode alike.
TEST(LessonKilled, PupilsGoOnOnceTheServerIsStartedAgain)
{
    QTemporaryDir folder;
    const Child first = serve(folder.path(), 0);
    ASSERT_GT(first.port, 0);
    HttpSession browser(first.port);
    ASSERT_EQ(browser.join(first.code, "Иванов", "8А").status, 303);
    ASSERT_EQ(browser.post("/answer", "q=1&choice=0").status, 303);
    // Kept whole, because comparing the full page later also covers the order of the options.
    const std::string before = browser.get("/question").body;
    HttpSession program(first.port);
    ASSERT_EQ(
        program.post_json("/api/join", R"({"code":")" + first.code + R"(","name":"Петров","class":"8А","test":0})")
            .status,
        200);
    ASSERT_EQ(program.post_json("/api/answer", R"({"q":1,"choice":1})").status, 200);
    const std::string program_before = program.get("/api/view").body;
    kill_child(first);

    // Status 0 is how the client reports that no response came.
    EXPECT_EQ(program.get("/api/view").status, 0) << "nobody answers while the server is away";
    // The same port is asked for because both sessions were made with it and keep their cookies.
    // To them the server has merely been away for a while.
    const Child second = serve(folder.path(), first.port);
    ASSERT_EQ(second.port, first.port);
    EXPECT_EQ(second.code, first.code);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(browser.get("/question").body, before);
    EXPECT_EQ(program.get("/api/view").body, program_before);
    for (int number = 2; number <= 3; ++number) {
        EXPECT_EQ(browser.post("/answer", "q=" + std::to_string(number) + "&choice=0").status, 303);
        EXPECT_EQ(
            program.post_json("/api/answer", R"({"q":)" + std::to_string(number) + R"(,"choice":0})").status, 200);
    }
    EXPECT_TRUE(contains(browser.get("/question").body, "Новый ученик"));
    ::kill(second.pid, SIGTERM);
    // SIGTERM, unlike the SIGKILL before, lets the program end the lesson properly, and an exit
    // code of 0 shows that it did.
    int status = 0;
    ::waitpid(second.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/lesson/lesson.json"))) << "an ended lesson is not kept";

    const Stored kept = stored(folder.path());
    EXPECT_EQ(kept.attempts, 2);
    // Two pupils with three answers each, counting those given before the kill: 2 × 3 = 6.
    EXPECT_EQ(kept.answers, 6);
    EXPECT_EQ(kept.completed, 2);
    EXPECT_EQ(kept.in_progress, 0);
}

} // namespace
