#include "teacher/lab_store.h"

#include "fixtures.h"
#include "storage/error.h"
#include "support/child_process.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Two copies of the program on one bank: each has its own BankFile on the same
// path, as two teachers on two computers with the bank in a shared folder.
class TwoCopies : public testing::Test {
protected:
    Sandbox sandbox;
    BankFile a = sandbox.bank();
    BankFile b = sandbox.bank();

    // Tests 1, 2 and 3, each with two questions.
    static Bank three_tests()
    {
        Bank bank;
        for (const char* name : { "Тест 1", "Тест 2", "Тест 3" })
            bank.push_back(Lab { name,
                { make_question(std::string(name) + ": первый", { "а", "б" }),
                    make_question(std::string(name) + ": второй", { "в", "г" }) } });
        return bank;
    }
};

TEST_F(TwoCopies, BothAddedTestsSurvive)
{
    // Both lists show the empty bank; A adds, then B adds.
    ASSERT_TRUE(a.load().empty());
    ASSERT_TRUE(b.load().empty());
    const Edited by_a = add_lab(a, "Тест А");
    EXPECT_EQ(lab_names(*by_a.bank), (std::vector<std::string> { "Тест А" }));
    const Edited by_b = add_lab(b, "Тест Б");
    EXPECT_EQ(lab_names(*by_b.bank), (std::vector<std::string> { "Тест А", "Тест Б" }));
    EXPECT_EQ(by_b.lab, 1);
    EXPECT_EQ(a.load(), *by_b.bank);
}

// A NUL pasted into a name or a question would make the journal's server
// refuse every attempt at it; tabs and line breaks are text and stay.
TEST_F(TwoCopies, TheEditorStoresNoControlCharacters)
{
    using namespace std::string_literals;
    const Edited added = add_lab(a, "Те\0ст\x1B 1\x7F"s);
    EXPECT_EQ(lab_names(*added.bank), (std::vector<std::string> { "Тест 1" }));
    const Edited put = put_question(a, ShownLab { 0, "Тест 1" }, std::nullopt,
        make_question("Воп\0рос\tс\nпереносом\r\n"s, { "д\x01а\xC2\x85"s, "нет\xC2\xA0" }));
    const Question& stored = (*put.bank)[0].questions.at(0);
    EXPECT_EQ(stored.question, "Вопрос\tс\nпереносом\r\n");
    EXPECT_EQ(stored.answers, (std::vector<std::string> { "да", "нет\xC2\xA0" }));
    EXPECT_EQ(a.load(), *put.bank);
}

TEST_F(TwoCopies, EditLandsInItsTestAfterAnotherIsDeleted)
{
    a.save(three_tests());
    // A opened Тест 2 (position 1) and edits its first question; meanwhile B deletes Тест 1.
    const ShownLab open { 1, "Тест 2" };
    const ShownQuestion edited_question { 0, "Тест 2: первый" };
    delete_lab(b, ShownLab { 0, "Тест 1" });

    const Edited edited = put_question(a, open, edited_question, make_question("Тест 2: исправлен", { "да" }));
    Bank expected = three_tests();
    expected.erase(expected.begin());
    expected[0].questions[0] = make_question("Тест 2: исправлен", { "да" });
    EXPECT_EQ(a.load(), expected);
    EXPECT_EQ(*edited.bank, expected);
    EXPECT_EQ(edited.lab, 0);
}

TEST_F(TwoCopies, QuestionsFollowTheirTextWhenTheyMove)
{
    a.save(three_tests());
    // B adds a question at the end and deletes the first one of Тест 3; A still
    // shows the second one at position 1 and deletes it.
    put_question(b, ShownLab { 2, "Тест 3" }, std::nullopt, make_question("Тест 3: третий"));
    delete_question(b, ShownLab { 2, "Тест 3" }, ShownQuestion { 0, "Тест 3: первый" });
    const Edited edited = delete_question(a, ShownLab { 2, "Тест 3" }, ShownQuestion { 1, "Тест 3: второй" });
    EXPECT_EQ(texts((*edited.bank)[2].questions), (std::vector<std::string> { "Тест 3: третий" }));
    EXPECT_EQ(a.load(), *edited.bank);
}

// Settings go to the test that was shown, wherever it now is; every other test and
// the test's own questions are as the file holds them, not as the page last read them.
TEST_F(TwoCopies, SettingsLandInTheirTestAndKeepTheRest)
{
    a.save(three_tests());
    Bank outside = three_tests();
    outside.erase(outside.begin());
    outside[0].questions.push_back(make_question("Тест 2: добавлен в другой копии"));
    b.save(outside);

    const TestSettings settings { 5, { 50, 70, 90 }, true, 2, TestSettings::Review::Mistakes };
    const Edited edited = set_settings(a, ShownLab { 1, "Тест 2" }, settings);
    Bank expected = outside;
    expected[0].settings = settings;
    EXPECT_EQ(edited.lab, 0);
    EXPECT_EQ(*edited.bank, expected);
    EXPECT_EQ(a.load(), expected);

    // Back to the defaults: the record is written without settings again.
    set_settings(a, ShownLab { 0, "Тест 2" }, TestSettings {});
    EXPECT_EQ(a.load(), outside);
}

TEST_F(TwoCopies, DuplicatedTestStandsBelowWithItsSettings)
{
    Bank bank = three_tests();
    bank[1].settings.shuffle = true;
    bank[1].questions[0].image = "iVBORw0KGgo=";
    a.save(bank);
    const Edited edited = duplicate_lab(a, ShownLab { 1, "Тест 2" });
    Lab copy = bank[1];
    copy.name = "Тест 2 (копия)";
    bank.insert(bank.begin() + 2, copy);
    EXPECT_EQ(edited.lab, 2);
    EXPECT_EQ(a.load(), bank);

    // The copy of a copy, and of a test that moved meanwhile.
    b.save({ bank[2], bank[0] });
    EXPECT_EQ(lab_names(*duplicate_lab(a, ShownLab { 2, "Тест 2 (копия)" }).bank),
        (std::vector<std::string> { "Тест 2 (копия)", "Тест 2 (копия) (копия)", "Тест 1" }));
}

TEST_F(TwoCopies, QuestionsMoveOnePlaceAndNotPastTheEnds)
{
    Bank bank = three_tests();
    bank[1].questions.push_back(make_question("Тест 2: третий", { "д" }, 0, 3));
    bank[1].settings.minutes = 7;
    const struct {
        const char* name;
        ShownQuestion shown;
        Move move;
        std::vector<int> order; // the old positions of the questions, as written
        int at;
    } cases[] = {
        { "second up", { 1, "Тест 2: второй" }, Move::Up, { 1, 0, 2 }, 0 },
        { "second down", { 1, "Тест 2: второй" }, Move::Down, { 0, 2, 1 }, 2 },
        { "first up", { 0, "Тест 2: первый" }, Move::Up, { 0, 1, 2 }, 0 },
        { "last down", { 2, "Тест 2: третий" }, Move::Down, { 0, 1, 2 }, 2 },
        { "moved meanwhile", { 0, "Тест 2: третий" }, Move::Up, { 0, 2, 1 }, 1 },
    };
    for (const auto& c : cases) {
        a.save(bank);
        const EditedQuestion edited = move_question(a, ShownLab { 1, "Тест 2" }, c.shown, c.move);
        Bank expected = bank;
        for (std::size_t i = 0; i < c.order.size(); ++i)
            expected[1].questions[i] = bank[1].questions[static_cast<std::size_t>(c.order[i])];
        EXPECT_EQ(a.load(), expected) << c.name;
        EXPECT_EQ(*edited.bank, expected) << c.name;
        EXPECT_EQ(edited.lab, 1) << c.name;
        EXPECT_EQ(edited.question, c.at) << c.name;
    }
}

TEST_F(TwoCopies, DuplicatedQuestionStandsDirectlyBelow)
{
    Bank bank = three_tests();
    bank[2].questions[0].image = "iVBORw0KGgo=";
    a.save(bank);
    const EditedQuestion edited
        = duplicate_question(a, ShownLab { 2, "Тест 3" }, ShownQuestion { 0, "Тест 3: первый" });
    bank[2].questions.insert(bank[2].questions.begin() + 1, bank[2].questions[0]);
    EXPECT_EQ(edited.lab, 2);
    EXPECT_EQ(edited.question, 1);
    EXPECT_EQ(a.load(), bank);
    // Either of the two is still found at its place.
    EXPECT_EQ(
        move_question(a, ShownLab { 2, "Тест 3" }, ShownQuestion { 1, "Тест 3: первый" }, Move::Down).question, 2);
}

// An import appends all its questions, in order, after what the other copy added,
// to the test where it now stands.
TEST_F(TwoCopies, ImportedQuestionsFollowTheirTestAndKeepOthersChanges)
{
    a.save(three_tests());
    delete_lab(b, ShownLab { 0, "Тест 1" });
    put_question(b, ShownLab { 1, "Тест 3" }, std::nullopt, make_question("Тест 3: от Б"));

    const Edited edited = append_questions(
        a, ShownLab { 2, "Тест 3" }, { make_question("импорт 1", { "а", "б" }, 1, 1), make_question("импорт 2") });
    EXPECT_EQ(edited.lab, 1);
    EXPECT_EQ(texts((*edited.bank)[1].questions),
        (std::vector<std::string> { "Тест 3: первый", "Тест 3: второй", "Тест 3: от Б", "импорт 1", "импорт 2" }));
    EXPECT_EQ((*edited.bank)[1].questions[3], make_question("импорт 1", { "а", "б" }, 1, 1));
    EXPECT_EQ(a.load(), *edited.bank);
}

// Where the target is gone or cannot be told apart, the change is refused with a
// message naming it, and the file is left as it was.
TEST_F(TwoCopies, ChangeWithoutAClearTargetIsRefused)
{
    const struct {
        const char* name;
        std::function<void(Bank&)> outside; // what the other copy did
        std::function<void()> change; // what this copy then tries
        const char* message;
    } cases[] = {
        { "test deleted", [](Bank& bank) { bank.erase(bank.begin() + 1); },
            [this] {
                put_question(a, ShownLab { 1, "Тест 2" }, std::nullopt, make_question("новый"));
            },
            "Теста «Тест 2» больше нет" },
        { "test moved, name twice",
            [](Bank& bank) {
                bank.erase(bank.begin());
                bank.push_back(Lab { "Тест 2", {} });
            },
            [this] {
                delete_lab(a, ShownLab { 1, "Тест 2" });
            },
            "несколько тестов с этим названием" },
        { "test renamed in place", [](Bank& bank) { bank[1].name = "Тест 2 (старый)"; },
            [this] {
                delete_question(a, ShownLab { 1, "Тест 2" }, ShownQuestion { 0, "Тест 2: первый" });
            },
            "Теста «Тест 2» больше нет" },
        { "import into a deleted test", [](Bank& bank) { bank.erase(bank.begin() + 1); },
            [this] {
                append_questions(a, ShownLab { 1, "Тест 2" }, { make_question("x"), make_question("y") });
            },
            "Теста «Тест 2» больше нет" },
        { "question changed", [](Bank& bank) { bank[1].questions[0].question = "другой"; },
            [this] {
                put_question(a, ShownLab { 1, "Тест 2" }, ShownQuestion { 0, "Тест 2: первый" }, make_question("x"));
            },
            "Вопроса «Тест 2: первый» больше нет в тесте «Тест 2»" },
        { "question moved, text twice",
            [](Bank& bank) {
                bank[1].questions.erase(bank[1].questions.begin());
                bank[1].questions.push_back(make_question("Тест 2: первый"));
                bank[1].questions.push_back(make_question("Тест 2: первый"));
            },
            [this] {
                delete_question(a, ShownLab { 1, "Тест 2" }, ShownQuestion { 0, "Тест 2: первый" });
            },
            "несколько вопросов с таким текстом" },
        { "settings of a deleted test", [](Bank& bank) { bank.erase(bank.begin() + 1); },
            [this] {
                set_settings(a, ShownLab { 1, "Тест 2" }, TestSettings { 3 });
            },
            "Теста «Тест 2» больше нет" },
        { "copy of a deleted test", [](Bank& bank) { bank.erase(bank.begin() + 1); },
            [this] {
                duplicate_lab(a, ShownLab { 1, "Тест 2" });
            },
            "Теста «Тест 2» больше нет" },
        { "moving a changed question", [](Bank& bank) { bank[1].questions[1].question = "другой"; },
            [this] {
                move_question(a, ShownLab { 1, "Тест 2" }, ShownQuestion { 1, "Тест 2: второй" }, Move::Up);
            },
            "Вопроса «Тест 2: второй» больше нет" },
        { "copy of a deleted question", [](Bank& bank) { bank[1].questions.erase(bank[1].questions.begin()); },
            [this] {
                duplicate_question(a, ShownLab { 1, "Тест 2" }, ShownQuestion { 0, "Тест 2: первый" });
            },
            "Вопроса «Тест 2: первый» больше нет" },
    };
    for (const auto& c : cases) {
        Bank outside = three_tests();
        c.outside(outside);
        b.save(outside);
        try {
            c.change();
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().contains(QString::fromUtf8(c.message)))
                << c.name << ": " << error.user_text().toStdString();
        }
        EXPECT_EQ(b.load(), outside) << c.name;
    }
}

// A page's change that is refused shows the file as the other copy left it, and
// the teacher is told the refusal itself; a change that goes through reads nothing more.
TEST_F(TwoCopies, RefusedChangeShowsTheFileAndPassesTheErrorOn)
{
    a.save(three_tests());
    Bank outside = three_tests();
    outside.resize(1);
    b.save(outside);
    int shown = 0;
    Bank on_screen;
    const auto show_file = [&] {
        ++shown;
        on_screen = a.load();
    };
    try {
        store_or_show_file([this] { delete_lab(a, ShownLab { 1, "Тест 2" }); }, show_file);
        ADD_FAILURE() << "a test that is gone was deleted";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.user_text().contains(u"Теста «Тест 2» больше нет"_s)) << error.user_text().toStdString();
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(lab_names(on_screen), (std::vector<std::string> { "Тест 1" }));

    store_or_show_file([this] { add_lab(a, "Тест 4"); }, show_file);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(lab_names(a.load()), (std::vector<std::string> { "Тест 1", "Тест 4" }));
}

// The same as BothAddedTestsSurvive, by two processes at once, many times: without
// the lock, one process's read–modify–write overwrites the other's.
TEST_F(TwoCopies, TwoProcessesAddingAtOnceLoseNothing)
{
    constexpr int EACH = 25;
    auto adder = [this](const char* who) {
        return [this, who] {
            BankFile mine = sandbox.bank();
            for (int i = 0; i < EACH; ++i)
                add_lab(mine, std::string(who) + " " + std::to_string(i));
            return 0;
        };
    };
    const pid_t first = ::fork();
    if (first == 0)
        ::_exit(in_child(adder("А")));
    EXPECT_EQ(in_child(adder("Б")), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::vector<std::string> names = lab_names(a.load());
    EXPECT_EQ(names.size(), std::size_t(2 * EACH));
    for (const char* who : { "А", "Б" })
        for (int i = 0; i < EACH; ++i)
            EXPECT_EQ(std::count(names.begin(), names.end(), std::string(who) + " " + std::to_string(i)), 1)
                << who << i;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(a.lock_path()))) << "the lock was left behind";
}

// While another process holds the lock the change waits, then is refused with a
// message; a lock left by a process that ended is taken over at once.
TEST_F(TwoCopies, BusyLockRefusesStaleLockIsTakenOver)
{
    a.save(three_tests());
    int to_child[2];
    int to_parent[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(to_parent), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        QLockFile lock(QString::fromStdString(b.lock_path()));
        char byte = lock.tryLock(0) ? 'y' : 'n';
        (void)!::write(to_parent[1], &byte, 1);
        (void)!::read(to_child[0], &byte, 1); // until the parent has tried
        ::_exit(0); // without unlocking, as a crash would
    }
    char locked = 0;
    ASSERT_EQ(::read(to_parent[0], &locked, 1), 1);
    ASSERT_EQ(locked, 'y');

    a.set_lock_wait(300ms);
    try {
        add_lab(a, "Тест 4");
        ADD_FAILURE() << "changed while another process held the lock";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.user_text().contains(u"сейчас изменяет другая копия программы"_s))
            << error.user_text().toStdString();
    }
    EXPECT_EQ(a.load(), three_tests());

    const char go = 'g';
    ASSERT_EQ(::write(to_child[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(a.lock_path()))) << "the dead process's lock is gone already";
    EXPECT_EQ(lab_names(*add_lab(a, "Тест 4").bank).back(), "Тест 4");
    for (int fd : { to_child[0], to_child[1], to_parent[0], to_parent[1] })
        ::close(fd);
}

// A lock that no waiting frees is named at once: a folder at its place, or a
// lock left by a copy that has ended which this user cannot remove. Neither is
// "another copy is saving" after a wait of seconds.
TEST_F(TwoCopies, ALockThatNoWaitFreesIsNamedAtOnce)
{
    a.save(three_tests());
    const QString lock = QString::fromStdString(a.lock_path());
    ASSERT_TRUE(QDir().mkdir(lock));
    const auto started = std::chrono::steady_clock::now();
    try {
        add_lab(a, "Тест 4");
        ADD_FAILURE() << "changed with a folder at the lock's place";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.user_text().contains(u"файла блокировки %1 папка"_s.arg(lock)))
            << error.user_text().toStdString();
        EXPECT_FALSE(error.user_text().contains(u"другая копия"_s)) << error.user_text().toStdString();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(a.load(), three_tests());
    ASSERT_TRUE(QDir().rmdir(lock));

    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a change as another user";
    // A copy that ended without removing its lock, in a folder where the user
    // trying next may not remove files.
    ASSERT_EQ(in_child(0,
                  [&] {
                      // Never let go: the child ends as a crash would.
                      auto* held = new QLockFile(lock);
                      return held->tryLock(0) ? 0 : 1;
                  }),
        0);
    ASSERT_TRUE(QFile::exists(lock));
    const QByteArray folder = QFile::encodeName(sandbox.path());
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    const int code = in_child(20, [&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 3;
        const auto began = std::chrono::steady_clock::now();
        try {
            add_lab(a, "Тест 4");
            return 1;
        } catch (const AppError& error) {
            if (!error.user_text().contains(u"не удалось удалить"_s) || error.user_text().contains(u"другая копия"_s))
                return 2;
        }
        return std::chrono::steady_clock::now() - began < 1s ? 0 : 4;
    });
    ::chmod(folder.constData(), 0700);
    EXPECT_EQ(code, 0) << "1: changed, 2: wrong message, 3: no other user, 4: it waited";
}

// While the lock is another copy's, the waiter the window set hears of the wait
// in place of a sleep, and once that it is over; the change then goes ahead.
TEST_F(TwoCopies, AWaitForTheLockIsToldToTheWaiter)
{
    a.save(three_tests());
    int to_parent[2];
    ASSERT_EQ(::pipe(to_parent), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        QLockFile lock(QString::fromStdString(b.lock_path()));
        const char byte = lock.tryLock(0) ? 'y' : 'n';
        (void)!::write(to_parent[1], &byte, 1);
        ::usleep(400'000);
        lock.unlock();
        ::_exit(0);
    }
    char locked = 0;
    ASSERT_EQ(::read(to_parent[0], &locked, 1), 1);
    ASSERT_EQ(locked, 'y');
    int waiting = 0;
    int over = 0;
    set_lock_waiter([&](LockWait state) {
        if (state == LockWait::Waiting) {
            ++waiting;
            std::this_thread::sleep_for(BankFile::LOCK_POLL);
        } else
            ++over;
    });
    const Edited edited = add_lab(a, "Тест 4");
    set_lock_waiter({});
    EXPECT_EQ(lab_names(*edited.bank).back(), "Тест 4");
    EXPECT_GE(waiting, 3);
    EXPECT_EQ(over, 1);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    for (int fd : { to_parent[0], to_parent[1] })
        ::close(fd);
}

} // namespace
