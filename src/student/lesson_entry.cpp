/*
 * Takes a pupil from a typed address and code to a running test, one network answer at a time.
 * join() checks the input and asks for the tests; offered() takes the answer, asks for the name,
 * then enters the only test or shows the list for start(); enter() sends the join itself. The
 * first view to arrive hands the client over to LessonTest. Until then this page owns the client,
 * and a null `client` means that no lesson is being joined.
 */
#include "student/lesson_entry.h"

#include "journal/recording.h"
#include "lesson/lesson_client.h"
#include "storage/error.h"
#include "student/lesson_test.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/selection.h"
#include "ui/text_wrap.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

LessonEntry::LessonEntry(Navigator* root)
    : QWidget(root->host())
    , root(root)
{
    PageColumn column(this);
    QPushButton* back = add_back_button(column, this, root);
    // A reply still on its way must not raise the run page after the pupil left.
    connect(back, &QPushButton::clicked, this, [this] {
        delete client;
        client = nullptr;
        join_button->setEnabled(true);
        say({}, false);
    });

    auto* heading = new QLabel(u"Урок в классе"_s, this);
    heading->setObjectName(u"heading"_s);
    column.add(heading, 10, 10);

    auto* fields = new QWidget(this);
    auto* form = new QFormLayout(fields);
    address = new QLineEdit(fields);
    address->setObjectName(u"address"_s);
    set_width_chars(address, 30);
    form->addRow(u"Адрес урока:"_s, address);
    code = new QLineEdit(fields);
    code->setObjectName(u"code"_s);
    code->setMaxLength(6);
    set_width_chars(code, 8);
    form->addRow(u"Код урока:"_s, code);
    column.add(fields);
    focus_on_raise(this, [this] { return address->text().trimmed().isEmpty() ? address : code; });

    join_button = new QPushButton(u"Войти"_s, this);
    join_button->setObjectName(u"join_button"_s);
    fit_to_text(join_button);
    column.add(join_button, 5, 5);
    connect(join_button, &QPushButton::clicked, this, guard(this, [this] { join(); }));
    connect(code, &QLineEdit::returnPressed, this, guard(this, [this] { join(); }));

    status = new QLabel(this);
    status->setObjectName(u"status"_s);
    // Refusal texts come through LessonClient, so they are shown as plain characters and not read
    // as markup.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    status->setMinimumWidth(chars_width(status, 60));
    column.add(status, 5, 5);

    tests = new QListWidget(this);
    tests->setObjectName(u"tests"_s);
    set_list_size(tests, 60, 8);
    column.add(tests);
    start_button = new QPushButton(u"Начать тест"_s, this);
    start_button->setObjectName(u"start_button"_s);
    fit_to_text(start_button);
    column.add(start_button, 5);
    connect(start_button, &QPushButton::clicked, this, guard(this, [this] { start(); }));
    choose_tests(false);
    column.finish();
}

void LessonEntry::open()
{
    // Reading the setting can throw; as it comes first, the code, the list and the client are then
    // still as they were.
    if (address->text().trimmed().isEmpty())
        address->setText(lesson_server_setting());
    code->clear();
    say({}, false);
    choose_tests(false);
    join_button->setEnabled(true);
    delete client;
    client = nullptr;
}

// Both checks come before the old client is touched, so a mistyped code or address opens no
// connection. The code must be six digits after trimming: "012345" passes, "12345" does not.
void LessonEntry::join()
{
    choose_tests(false);
    const QString typed = code->text().trimmed();
    if (!QRegularExpression(u"^[0-9]{6}$"_s).match(typed).hasMatch()) {
        say(u"Код урока — шесть цифр, его показывает учитель."_s, true);
        return;
    }
    QUrl url;
    try {
        url = lesson_address(address->text());
    } catch (const AppError& error) {
        say(error.user_text(), true);
        return;
    }
    // Enter in the code field gets here even while the button is disabled. Deleting the previous
    // client first means that its late answer cannot be taken for one to this request.
    delete client;
    client = new LessonClient(url, this);
    connect(client, &LessonClient::tests_offered, this,
        [this](const QStringList& names) { guarded(this, [&] { offered(names); }); });
    connect(
        client, &LessonClient::refused, this, [this](const QString& text) { guarded(this, [&] { refused(text); }); });
    connect(client, &LessonClient::view_received, this, [this](const PupilView& view) {
        guarded(this, [&] {
            // In: the run goes on on its own page, with this client.
            LessonClient* joined = client;
            // Cleared before the hand-over, since open() and the back button delete whatever
            // `client` points to. The disconnect leaves later views to LessonTest alone.
            client = nullptr;
            joined->disconnect(this);
            join_button->setEnabled(true);
            say({}, false);
            root->frame<LessonTest>()->start(joined, view);
            root->show<LessonTest>();
        });
    });
    // Kept apart from the field, so that enter() joins with the code the tests were asked for,
    // even if the field has been edited since.
    joining_code = typed;
    join_button->setEnabled(false);
    say(u"Соединяюсь с компьютером учителя…"_s, false);
    client->ask_tests(typed);
}

void LessonEntry::offered(const QStringList& names)
{
    join_button->setEnabled(true);
    say({}, false);
    if (names.isEmpty()) {
        say(u"На этом уроке нет тестов."_s, true);
        return;
    }
    const std::optional<PupilEntry> pupil = dialogs().pupil(root->host(), last_class());
    // Cancelling the name dialog keeps the client but sends nothing; the pupil can press the join
    // button again.
    if (!pupil)
        return;
    remember_class(pupil->class_name);
    pupil_name = pupil->name;
    class_name = pupil->class_name;
    if (names.size() == 1) {
        enter(0);
        return;
    }
    fill_wrapped_rows(tests, names);
    choose_tests(true);
    say(u"Выберите тест и нажмите «Начать тест»."_s, false);
    tests->setFocus(Qt::OtherFocusReason);
}

void LessonEntry::start()
{
    const std::optional<int> row = selected_row(tests);
    if (!row || client == nullptr)
        return;
    enter(*row);
}

// `test` is the position in the list of names the server offered, from 0. Both buttons stay
// disabled until refused() enables them or a view takes the pupil to the run.
void LessonEntry::enter(int test)
{
    join_button->setEnabled(false);
    start_button->setEnabled(false);
    say(u"Соединяюсь с компьютером учителя…"_s, false);
    client->join(joining_code, pupil_name, class_name, test);
}

void LessonEntry::refused(const QString& text)
{
    join_button->setEnabled(true);
    start_button->setEnabled(true);
    say(text, true);
}

void LessonEntry::say(const QString& text, bool problem)
{
    status->setText(text);
    status->setStyleSheet(problem ? u"color: #b00000;"_s : QString());
}

void LessonEntry::choose_tests(bool shown)
{
    // Cleared only on hiding: offered() fills the list just before it shows it.
    if (!shown)
        tests->clear();
    tests->setVisible(shown);
    start_button->setVisible(shown);
    start_button->setEnabled(shown);
}
