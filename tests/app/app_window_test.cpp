/*
 * Drives the whole application window as a person would, with mouse clicks and keys, and checks
 * which page is on top, where the focus lies and how the widgets are measured. init() opens a
 * window before each test and cleanup() closes it after, so no test relies on what another left
 * behind. Tests with a matching _data function run once per row of its table. The pages are
 * reached through the window by their type, and their widgets by objectName, so renaming a
 * widget's objectName can break a test here.
 */
#include "app/app.h"
#include "app/main_page.h"
#include "app/startup.h"
#include "graphs/graph_page.h"
#include "storage/bank.h"
#include "student/lesson_entry.h"
#include "student/lesson_test.h"
#include "student/student_labs.h"
#include "student/student_review.h"
#include "student/student_test.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"
#include "teacher/lab_questions.h"
#include "teacher/lab_settings.h"
#include "teacher/question_editor.h"
#include "teacher/question_preview.h"
#include "teacher/teacher_login.h"
#include "teacher/teacher_panel.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <typeindex>

// Lets the test tables carry a std::type_index: addColumn() and QFETCH need the type known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(std::type_index)

using namespace Qt::Literals::StringLiterals;

// Qt Test runs each private slot as a test, apart from init(), cleanup() and the _data functions.
// QObject has to stay the first base, as moc requires; the session base supplies the window and
// the helpers the tests use.
class AppWindowTest : public QObject, private AppSession {
    Q_OBJECT

private slots:
    void init()
    {
        prepare();
        // When this fails, Qt Test skips the test function instead of running it without a window.
        QVERIFY(open());
    }

    void cleanup() { close(); }

    void window_has_title_size_and_nine_pages()
    {
        QCOMPARE(app->windowTitle(), u"Учебная система"_s);
        QCOMPARE(app->size(), QSize(1000, 650));
        // The mode-choice page is counted too, so adding or removing a page changes this number.
        QCOMPARE(app->pages().size(), 15u);
        // The fourteen other pages, built after it, stay under the mode-choice page.
        QCOMPARE(app->current_page(), app->frame<MainPage>());
    }

    void pages_fill_the_window_and_follow_resizes()
    {
        app->resize(1200, 800);
        // The new size reaches the page through the event loop, so the comparison is retried until
        // it holds or times out.
        QTRY_COMPARE(app->frame<MainPage>()->size(), app->centralWidget()->size());
        // The central widget takes the whole window, with no room lost to a menu or status bar.
        QCOMPARE(app->centralWidget()->size(), QSize(1200, 800));
        auto* heading = app->frame<MainPage>()->findChild<QLabel*>(u"heading"_s);
        QCOMPARE(heading->geometry().top(), 150);
        QCOMPARE(heading->font().family(), u"nimbus sans l"_s);
        QCOMPARE(heading->font().pointSize(), 16);
    }

    void widgets_use_the_common_font()
    {
        // The casts give both pointers one type, which the braced list needs.
        for (QWidget* page :
            { static_cast<QWidget*>(app->frame<MainPage>()), static_cast<QWidget*>(app->frame<TeacherLogin>()) })
            for (QWidget* widget : page->findChildren<QWidget*>()) {
                // The heading has a larger font of its own, checked in the resize test above.
                if (widget->objectName() == u"heading"_s)
                    continue;
                QCOMPARE(widget->font().family(), u"Sans"_s);
                QCOMPARE(widget->font().pointSize(), 11);
            }
        // The application's default font is not the pages' font: widgets on a page get Sans 11,
        // while a widget made outside the pages starts from this one.
        QCOMPARE(QApplication::font().family(), u"nimbus sans l"_s);
        QCOMPARE(QApplication::font("QLineEdit").family(), u"nimbus sans l"_s);
    }

    // Buttons are measured in the font they are shown in, with room around the text.
    void every_button_has_room_for_its_text()
    {
        for (const auto& [kind, page] : app->pages())
            for (QPushButton* b : page->findChildren<QPushButton*>()) {
                const QFontMetrics metrics = b->fontMetrics();
                // Room for the text and a space on either side: with a text of 60 pixels and a
                // space of 4, at least 68.
                QVERIFY2(
                    b->minimumWidth() >= metrics.horizontalAdvance(b->text()) + 2 * metrics.horizontalAdvance(u' '),
                    qPrintable(b->text()));
            }
    }

    void mode_buttons_are_twenty_characters_wide()
    {
        auto* page = app->frame<MainPage>();
        // A character's width is taken as that of "0"; at 9 pixels the buttons must be between 180
        // and 204 wide.
        const double zero = QFontMetricsF(page->font()).horizontalAdvance(u'0');
        for (const QString& name : { u"student"_s, u"teacher"_s, u"graphs"_s }) {
            QPushButton* b = child(page, name);
            QVERIFY2(b->width() >= 20 * zero && b->width() <= 20 * zero + 24, qPrintable(name));
            // One pixel of slack, since halving an odd width in whole numbers rounds down.
            QVERIFY(qAbs(b->geometry().left() + b->width() / 2 - page->width() / 2) <= 1);
        }
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a button at 200
        // that is 30 high ends at 229, and with the next at 250 the gap is 250 - 229 - 1 = 20.
        QCOMPARE(child(page, u"teacher"_s)->geometry().top() - child(page, u"student"_s)->geometry().bottom() - 1, 20);
    }

    void mode_buttons_raise_their_pages()
    {
        QTest::mouseClick(child(app->frame<MainPage>(), u"teacher"_s), Qt::LeftButton);
        QCOMPARE(app->current_page(), app->frame<TeacherLogin>());
        // The mode buttons are on the mode-choice page, so it is raised again before the next
        // click.
        app->show<MainPage>();
        QTest::mouseClick(child(app->frame<MainPage>(), u"graphs"_s), Qt::LeftButton);
        QCOMPARE(app->current_page(), app->frame<GraphPage>());
        app->show<MainPage>();
        QTest::mouseClick(child(app->frame<MainPage>(), u"student"_s), Qt::LeftButton);
        QCOMPARE(app->current_page(), app->frame<StudentLabs>());
    }

    // Each row names a page and the page its back button must raise. Most lead to the mode-choice
    // page; the teacher's inner pages lead one step up, as from QuestionPreview to QuestionEditor.
    void back_buttons_raise_fixed_pages_data()
    {
        QTest::addColumn<std::type_index>("page");
        QTest::addColumn<std::type_index>("target");
        const std::type_index main = typeid(MainPage);
        QTest::newRow("TeacherLogin") << std::type_index(typeid(TeacherLogin)) << main;
        QTest::newRow("TeacherPanel") << std::type_index(typeid(TeacherPanel)) << main;
        QTest::newRow("LabQuestions") << std::type_index(typeid(LabQuestions)) << std::type_index(typeid(TeacherPanel));
        QTest::newRow("QuestionEditor") << std::type_index(typeid(QuestionEditor))
                                        << std::type_index(typeid(LabQuestions));
        QTest::newRow("StudentLabs") << std::type_index(typeid(StudentLabs)) << main;
        QTest::newRow("StudentTest") << std::type_index(typeid(StudentTest)) << main;
        QTest::newRow("StudentReview") << std::type_index(typeid(StudentReview)) << main;
        QTest::newRow("GraphPage") << std::type_index(typeid(GraphPage)) << main;
        QTest::newRow("LessonEntry") << std::type_index(typeid(LessonEntry)) << main;
        QTest::newRow("LessonTest") << std::type_index(typeid(LessonTest)) << main;
        QTest::newRow("LabSettings") << std::type_index(typeid(LabSettings)) << std::type_index(typeid(TeacherPanel));
        QTest::newRow("QuestionPreview") << std::type_index(typeid(QuestionPreview))
                                         << std::type_index(typeid(QuestionEditor));
    }

    void back_buttons_raise_fixed_pages()
    {
        QFETCH(std::type_index, page);
        QFETCH(std::type_index, target);
        // Raised directly, without passing through the page that usually leads here, so the target
        // cannot come from the way the page was reached.
        app->show(page);
        QWidget* shown = app->pages().at(page);
        QCOMPARE(app->current_page(), shown);
        QPushButton* back = child(shown, u"back"_s);
        QCOMPARE(back->text(), u"← Назад"_s);
        // Relative to the button's parent, so this is the parent's top left corner.
        QCOMPARE(back->geometry().topLeft(), QPoint(0, 0));
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(app->current_page(), app->pages().at(target));
    }

    // A mouse click leaves keyboard focus where it was, so Space never presses a
    // button a second time; Tab still reaches every button.
    void buttons_take_focus_by_tab_only()
    {
        app->frame<QuestionEditor>()->add_answer(); // the option rows bring buttons of their own
        for (const auto& [kind, page] : app->pages())
            for (QPushButton* b : page->findChildren<QPushButton*>())
                QVERIFY2(b->focusPolicy() == Qt::TabFocus, qPrintable(b->objectName()));
    }

    // "start" is the objectName of the widget that must hold the focus once the page is raised.
    void raised_page_puts_focus_where_a_person_starts_data()
    {
        QTest::addColumn<std::type_index>("page");
        QTest::addColumn<QString>("start");
        QTest::newRow("TeacherLogin") << std::type_index(typeid(TeacherLogin)) << u"login"_s;
        QTest::newRow("TeacherPanel") << std::type_index(typeid(TeacherPanel)) << u"listbox"_s;
        QTest::newRow("LabQuestions") << std::type_index(typeid(LabQuestions)) << u"listbox"_s;
        QTest::newRow("QuestionEditor") << std::type_index(typeid(QuestionEditor)) << u"q_entry"_s;
        QTest::newRow("StudentLabs") << std::type_index(typeid(StudentLabs)) << u"listbox"_s;
        QTest::newRow("LessonEntry") << std::type_index(typeid(LessonEntry)) << u"address"_s;
    }

    void raised_page_puts_focus_where_a_person_starts()
    {
        QFETCH(std::type_index, page);
        QFETCH(QString, start);
        // QApplication::focusWidget() gives nullptr while no window of the program is active, so
        // the checks below need the window activated first.
        QVERIFY(QTest::qWaitForWindowActive(app.get()));
        // Focus on a button of the page left behind, as after pressing it by Tab and Space.
        child(app->frame<MainPage>(), u"graphs"_s)->setFocus();
        app->show(page);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QCOMPARE(focused->objectName(), start);
        // The name alone is not enough: three pages in the table have a "listbox", and the focus
        // must be in the one on this page.
        QVERIFY(app->pages().at(page)->isAncestorOf(focused));
        // Back and raised again: the same place, not the back button.
        child(app->pages().at(page), u"back"_s)->setFocus();
        app->show<MainPage>();
        app->show(page);
        QCOMPARE(QApplication::focusWidget()->objectName(), start);
    }

    void login_page_keeps_its_text_between_visits()
    {
        QTest::mouseClick(child(app->frame<MainPage>(), u"teacher"_s), Qt::LeftButton);
        auto entries = app->frame<TeacherLogin>()->findChildren<QLineEdit*>();
        QVERIFY(!entries.isEmpty());
        // The same entry is read again after leaving and coming back, so the page has to be kept
        // and its fields left alone when it is raised.
        QTest::keyClicks(entries.first(), u"teacher"_s);
        QTest::mouseClick(child(app->frame<TeacherLogin>(), u"back"_s), Qt::LeftButton);
        QTest::mouseClick(child(app->frame<MainPage>(), u"teacher"_s), Qt::LeftButton);
        QCOMPARE(entries.first()->text(), u"teacher"_s);
    }

    void standard_buttons_read_in_russian()
    {
        // Installed before the box is built, so that its standard buttons find their Russian
        // texts.
        install_translation();
        QDialogButtonBox box(
            QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), u"ОК"_s);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), u"Отмена"_s);
        // These texts may carry a shortcut mark, which is dropped before comparing.
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text().remove(u'&'), u"Да"_s);
        QCOMPARE(box.button(QDialogButtonBox::No)->text().remove(u'&'), u"Нет"_s);
    }

    void unreadable_bank_keeps_the_student_on_the_main_page()
    {
        // A directory in the place of the bank file makes reading it fail.
        QVERIFY(QDir(sandbox->path()).mkdir(bank_path()));
        QTest::mouseClick(child(app->frame<MainPage>(), u"student"_s), Qt::LeftButton);
        QCOMPARE(app->current_page(), app->frame<MainPage>());
        const auto errors = answers->of_kind(u"error"_s);
        // Exactly one message: the failure must be neither silent nor told twice.
        QCOMPARE(errors.size(), 1u);
        QCOMPARE(errors[0].title, u"Ошибка"_s);
        // Only the beginning is compared, so the rest of the message is free to vary.
        QVERIFY(errors[0].text.startsWith(u"Не удалось прочитать банк вопросов"_s));
    }
};

// Supplies main() with a QApplication. The class is declared in a .cpp file, so the moc output for
// its Q_OBJECT has to be included here as well.
QTEST_MAIN(AppWindowTest)
#include "app_window_test.moc"
