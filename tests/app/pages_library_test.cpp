// The program as it starts: the window and its mode-choice page alone, every
// other page from the pages library once the window has painted. Runs against
// the library the program loads, in a process linked as the program is.
#include "app/app.h"
#include "app/main_page.h"
#include "app/startup.h"
#include "support/sandbox.h"
#include "ui/dialogs.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <typeinfo>

using namespace Qt::Literals::StringLiterals;

namespace {

// The libraries that only the other pages need.
bool maps_any_of_the_pages_libraries()
{
    // Linux lists each file mapped into the process here, so a library loaded at run time shows up
    // by its file name without asking the loader.
    QFile maps(u"/proc/self/maps"_s);
    // An unreadable list counts as "loaded": the first check of the paint test wants false and
    // then fails, instead of passing on no evidence.
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = maps.readAll();
    for (const char* name :
        { "uchebnaya-sistema-pages", "libQt6Network", "libmicrohttpd", "libQCustomPlot", "libQt6PrintSupport" })
        if (text.contains(name))
            return true;
    return false;
}

// Keeps the error boxes' texts; every other dialog is a programming fault here.
class ErrorsSeen final : public Dialogs {
public:
    QStringList errors;

    void error(QWidget*, const QString&, const QString& text) override { errors << text; }
    void information(QWidget*, const QString&, const QString&) override { QFAIL("unexpected information box"); }
    void report(QWidget*, const QString&, const QString&, const QStringList&) override { QFAIL("unexpected report"); }
    // QFAIL contains a bare return and cannot stand in a method with a result, so this and the
    // methods below answer as a declined dialog would: false or an empty optional.
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> text_prompt(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QString> open_file(QWidget*) override { return {}; }
    std::optional<QString> save_file(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<PupilEntry> pupil(QWidget*, const QString&) override { return {}; }
};

void press(App& window, const QString& button)
{
    auto* found = window.frame<MainPage>()->findChild<QPushButton*>(button);
    // On a missing button this returns from press alone, with the failure recorded; it keeps the
    // click off a null pointer, but the calling test goes on.
    QVERIFY(found != nullptr);
    found->click();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and a library once mapped may stay so.
// The paint test therefore has to remain the first one.
class PagesLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        sandbox_ = std::make_unique<Sandbox>();
        set_dialogs(&seen_);
        seen_.errors.clear();
    }

    void cleanup()
    {
        set_dialogs(nullptr);
        sandbox_.reset();
    }

    // First of all, while no page of the library has been loaded in this process.
    void window_paints_before_the_library_loads_and_then_has_every_page()
    {
        QVERIFY(!maps_any_of_the_pages_libraries());
        App window({}, pages_library(QStringLiteral(UCH_PAGES_LIBRARY)));
        bool loaded_at_paint = true;
        // Samples the mappings at the moment of the callback. The flag starts as true, so a
        // callback that is never run fails the later check too.
        window.after_first_paint([&] { loaded_at_paint = maps_any_of_the_pages_libraries(); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.all_pages_built());
        QVERIFY(!loaded_at_paint);
        QVERIFY(maps_any_of_the_pages_libraries());
        // The mode-choice page is counted among the 15; without the library the count is 1.
        QCOMPARE(window.pages().size(), 15u);
        QCOMPARE(window.current_page(), window.frame<MainPage>());

        press(window, u"teacher"_s);
        // The pages' headers are not included, so the type is recognised by its run-time name.
        // That name is mangled, hence contains and not equality.
        QVERIFY(QByteArray(typeid(*window.current_page()).name()).contains("TeacherLogin"));
        window.show_home();
        press(window, u"graphs"_s);
        QVERIFY(QByteArray(typeid(*window.current_page()).name()).contains("GraphPage"));
        QVERIFY(seen_.errors.isEmpty());
        QVERIFY(window.close());
    }

    void missing_library_is_told_and_the_window_still_closes()
    {
        const QString missing = sandbox_->file(u"uchebnaya-sistema-pages.so"_s);
        App window({}, pages_library(missing));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Becomes true even though nothing could be loaded: it tells that building has ended, not
        // that the pages exist.
        QTRY_VERIFY(window.all_pages_built());
        QCOMPARE(window.pages().size(), 1u);

        for (const QString& button : { u"student"_s, u"teacher"_s, u"graphs"_s })
            press(window, button);
        // Three presses give three errors, so the failure is told anew for each page asked for,
        // not just once.
        QCOMPARE(seen_.errors.size(), 3);
        QVERIFY2(seen_.errors.front().startsWith(u"Часть программы не найдена: нет файла «%1»."_s.arg(missing)),
            qPrintable(seen_.errors.front()));
        QCOMPARE(window.current_page(), window.frame<MainPage>());
        QVERIFY(window.close());
    }

    void damaged_library_is_told_with_its_reason()
    {
        const QString damaged = sandbox_->file(u"uchebnaya-sistema-pages.so"_s);
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a library");
        // Closing flushes the buffered text, so the loader meets a file that exists but holds no
        // library.
        file.close();
        App window({}, pages_library(damaged));
        // The window is never shown here: the press itself asks for a page and so brings on the
        // load before any paint.
        press(window, u"student"_s);
        QCOMPARE(seen_.errors.size(), 1);
        QVERIFY2(seen_.errors.front().startsWith(u"Часть программы не загрузилась из файла «%1»: "_s.arg(damaged)),
            qPrintable(seen_.errors.front()));
    }

private:
    std::unique_ptr<Sandbox> sandbox_;
    ErrorsSeen seen_;
};

QTEST_MAIN(PagesLibraryTest)
#include "pages_library_test.moc"
