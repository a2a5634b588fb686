// The start-up's order: the mode-choice page alone before the window's first
// paint, every other page and the spool's delivery after it, and nothing lost
// for a page or a spooled attempt asked for meanwhile.
#include "app/app.h"
#include "app/every_page.h"
#include "app/main_page.h"
#include "journal/attempt.h"
#include "journal/journal_db.h"
#include "journal/journal_settings.h"
#include "journal/spool.h"
#include "support/app_session.h"
#include "teacher/teacher_login.h"

#include <QFile>
#include <QTest>

#include <future>

using namespace Qt::Literals::StringLiterals;

// The app, the sandbox and the open and close calls come from AppSession. init only prepares, so
// each test opens the app itself and decides when, or whether, the window is shown.
class StartupTest : public QObject, private AppSession {
    Q_OBJECT

private slots:
    void init() { prepare(); }
    void cleanup() { close(); }

    void other_pages_wait_for_the_first_paint()
    {
        QVERIFY(open(false));
        QVERIFY(!app->all_pages_built());
        QCOMPARE(app->current_page(), app->frame<MainPage>());
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        QTRY_VERIFY(app->all_pages_built());
        QCOMPARE(app->pages().size(), 15u);
        // Built under it, they leave the mode-choice page on top.
        QCOMPARE(app->current_page(), app->frame<MainPage>());
        QVERIFY(app->frame<MainPage>()->isVisible());
    }

    void page_asked_for_before_the_first_paint_is_built_then()
    {
        QVERIFY(open(false));
        // Asking for one page builds the whole set on the spot: no event loop runs between this
        // call and the check that all pages are built.
        auto* login = app->frame<TeacherLogin>();
        QVERIFY(login != nullptr);
        QVERIFY(app->all_pages_built());
        app->show<TeacherLogin>();
        QCOMPARE(app->current_page(), login);
    }

    void window_closed_before_its_first_paint_builds_nothing()
    {
        QVERIFY(open(false));
        QVERIFY(app->close());
        QVERIFY(!app->all_pages_built());
    }

    void spool_is_delivered_once_the_window_has_painted()
    {
        // The temporary QFile is closed at the end of the statement and leaves an empty bank file
        // behind before the app opens.
        QVERIFY(QFile(bank_path()).open(QIODevice::WriteOnly));
        const QString spool = default_spool_folder();
        Attempt attempt;
        attempt.id = new_attempt_id();
        attempt.pupil = u"Иванов Иван"_s;
        attempt.class_name = u"7Б"_s;
        attempt.test = u"Законы Ньютона"_s;
        attempt.started = QDateTime::currentDateTimeUtc().addSecs(-600);
        attempt.finished = QDateTime::currentDateTimeUtc();
        attempt.completed = true;
        // Spooled before the app opens, so the attempt is already waiting at the start.
        spool_attempt(attempt, spool);

        std::future<void> delivery;
        QVERIFY(open(false));
        deliver_after_first_paint(*app, delivery);
        // Gives a delivery that waited merely for the event loop its chance to start; it must
        // still be absent, as nothing has painted.
        QCoreApplication::processEvents();
        QVERIFY(!delivery.valid());
        QCOMPARE(spooled_count(spool), 1);

        app->show();
        // A valid future only shows that the delivery has started. The wait after it is needed
        // before counting, or the spool could still hold the attempt.
        QTRY_VERIFY(delivery.valid());
        delivery.wait();
        QCOMPARE(spooled_count(spool), 0);
        QCOMPARE(JournalDb(journal_config(sandbox->path())).count({}), 1);
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
