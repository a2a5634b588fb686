/*
 * Serves a lesson and shows its progress on one page. start_lesson() and resume_lesson() both go
 * through serve(), which creates the server, shares the Lesson with it and has show_started() set
 * up the tables and start the timer. Each tick takes one snapshot of the lesson and writes it into
 * both tables, touching only what changed. end_lesson() ends the runs but leaves server_ in place;
 * stop_serving() destroys it later, when the page is left or another lesson starts. Whenever
 * server_ is set, lesson_ is set too, while lesson_ stays after the server is gone.
 */
#include "lesson/lesson_page.h"

#include "lesson/lesson.h"
#include "lesson/lesson_server.h"
#include "lesson/lesson_setup.h"
#include "lesson/lesson_state.h"
#include "lesson/lesson_texts.h"
#include "lesson/qr_view.h"
#include "storage/error.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QUuid>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int REFRESH_MS = 500;
// The QR code's side in pixels, about: large enough for a phone held at arm's length.
constexpr int QR_SIDE = 232;

// The order must match the header labels set in the constructor. COLUMNS comes last and so equals
// the number of columns, 8.
enum Column { PUPIL, CLASS, TEST, QUESTION, RIGHT, LEFT, STATE, GRADE, COLUMNS };

const QColor FINISHED_TEXT(0x1a, 0x7f, 0x37);
const QColor STOPPED_TEXT(0xc0, 0x00, 0x00);

// ShareBand::None leaves the switch and gets the grey at the end.
QColor band_colour(ShareBand band)
{
    switch (band) {
    case ShareBand::Low:
        return { 0xf4, 0xb4, 0xae };
    case ShareBand::Middle:
        return { 0xfb, 0xe3, 0x8e };
    case ShareBand::High:
        return { 0xae, 0xdc, 0xb8 };
    case ShareBand::None:
        break;
    }
    return { 0xdd, 0xdd, 0xdd };
}

// The size is relative to the parent's font: with a 10 pt parent, a scale of 2.2 gives 22 pt.
QLabel* make_label(QWidget* parent, const QString& name, double scale = 1, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont font = parent->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QTableWidget* make_table(QWidget* parent, const QString& name)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}

// The item at that cell, made when the cell has none, with `text` when it
// differs: an unchanged cell is left alone, so that nothing the teacher has
// selected or scrolled to moves.
QTableWidgetItem* put(QTableWidget* table, int row, int column, const QString& text, Qt::Alignment align)
{
    QTableWidgetItem* item = table->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        // The alignment is applied only to an item made here; an existing one keeps its own.
        // setItem() hands the item over to the table, which deletes it.
        item->setTextAlignment(align | Qt::AlignVCenter);
        table->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
    return item;
}

void set_text_colour(QTableWidgetItem* item, const QBrush& brush)
{
    // Setting a brush, even an equal one, would report a change of the item twice a second, so it
    // is compared first.
    if (item->foreground() != brush)
        item->setForeground(brush);
}

} // namespace

LessonPage::LessonPage(Navigator* root)
    : QWidget(root->host())
    , timer(new QTimer(this))
    , root_(root)
{
    PageColumn column(this);
    auto* back = new QPushButton(u"← Назад"_s, this);
    back->setObjectName(u"back"_s);
    fit_to_text(back);
    connect(back, &QPushButton::clicked, this, guard(this, [this] { go_back(); }));
    column.add(back, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    auto* content = new QWidget(this);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(12, 4, 12, 12);
    rows->setSpacing(0);
    column.layout()->addWidget(content, 1);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    rows->addLayout(top);
    // The code and the room to its right go together once the lesson is over.
    qr_box_ = new QWidget(content);
    auto* qr_room = new QHBoxLayout(qr_box_);
    qr_room->setContentsMargins(0, 0, 24, 0);
    qr = new QrView(QR_SIDE, qr_box_);
    qr->setObjectName(u"qr"_s);
    qr_room->addWidget(qr);
    top->addWidget(qr_box_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    top->addLayout(texts, 1);

    // The address and the code sit in one widget, so that end_lesson() can hide them, hint and
    // spacing included, in one call.
    connection_ = new QWidget(content);
    auto* connection_rows = new QVBoxLayout(connection_);
    connection_rows->setContentsMargins(0, 0, 0, 0);
    connection_rows->setSpacing(0);
    auto* hint = make_label(connection_, u"hint"_s);
    hint->setText(u"Ученики открывают в браузере адрес:"_s);
    connection_rows->addWidget(hint);
    address_label = make_label(connection_, u"address_label"_s, 2.2, true);
    address_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connection_rows->addWidget(address_label);
    connection_rows->addSpacing(12);
    code_label = make_label(connection_, u"code_label"_s, 2.2, true);
    code_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connection_rows->addWidget(code_label);
    connection_rows->addSpacing(16);
    texts->addWidget(connection_);

    state_label = make_label(content, u"state_label"_s, 1.1);
    state_label->setWordWrap(true);
    texts->addWidget(state_label);
    texts->addSpacing(10);
    end_button = new QPushButton(u"Завершить урок"_s, content);
    end_button->setObjectName(u"end_button"_s);
    fit_to_text(end_button);
    connect(end_button, &QPushButton::clicked, this, guard(this, [this] { end_lesson(); }));
    texts->addWidget(end_button, 0, Qt::AlignLeft);
    texts->addStretch(1);
    rows->addSpacing(12);

    table = make_table(content, u"table"_s);
    table->setColumnCount(COLUMNS);
    table->setHorizontalHeaderLabels(
        { u"Ученик"_s, u"Класс"_s, u"Тест"_s, u"Вопрос"_s, u"Верно"_s, u"Осталось"_s, u"Состояние"_s, u"Оценка"_s });
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setWordWrap(false);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The two columns with free text share the spare width; the others are only as wide as their
    // contents.
    table->horizontalHeader()->setSectionResizeMode(PUPIL, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(TEST, QHeaderView::Stretch);
    rows->addWidget(table, 1);
    focus_on_raise(this, [this] { return table; });

    rows->addSpacing(12);
    auto* shares_heading = make_label(content, u"shares_heading"_s);
    shares_heading->setText(u"Доля верных ответов на каждый вопрос:"_s);
    rows->addWidget(shares_heading);
    rows->addSpacing(4);
    shares = make_table(content, u"shares"_s);
    shares->setSelectionMode(QAbstractItemView::NoSelection);
    shares->setFocusPolicy(Qt::NoFocus);
    shares->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No vertical bar is needed, because fit_shares() makes the table as high as all its rows. The
    // horizontal one may appear, and fit_shares() adds its height.
    shares->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    shares->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    shares->horizontalHeader()->setDefaultSectionSize(chars_width(shares, 6));
    shares->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    shares->verticalHeader()->setMaximumWidth(chars_width(shares, 32));
    shares->verticalHeader()->setTextElideMode(Qt::ElideRight);
    shares->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rows->addWidget(shares);
    // The height depends on the width, which the layout sets, so fit_shares() must run on each
    // resize. The resize that its own new height causes computes the same height again, and it
    // stops there.
    shares->installEventFilter(this);

    timer->setInterval(REFRESH_MS);
    // The timer is only wired here; show_started() starts it once there is a lesson to read.
    connect(timer, &QTimer::timeout, this, guard(this, [this] { refresh(); }));
}

LessonPage::~LessonPage()
{
    if (!server_)
        return;
    // The order matters: the runs are ended, then the server's destructor lets its writer finish,
    // and only then can forget_if_stored() tell whether everything was stored. lesson_ outlives
    // the server for that last check.
    server_->end();
    server_.reset();
    forget_if_stored();
}

void LessonPage::start_lesson(std::vector<Lab> tests, const std::string& bank_path)
{
    if (running())
        throw AppError("a lesson is running already", u"Урок уже идёт."_s);
    // running() is false for a lesson that has ended but is still being served; that server has to
    // go before the next one is made.
    stop_serving();
    if (tests.empty())
        throw AppError("a lesson without tests", u"Выберите один или несколько тестов."_s);
    auto lesson = std::make_shared<Lesson>(std::move(tests), QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString folder = lesson_state_folder(lesson->id());
    // Kept on disk before the server starts, so that a lesson pupils can join is already one that
    // resume_lesson() can take up. If serving fails, the folder is removed again.
    keep_lesson(folder, *lesson);
    try {
        serve(std::move(lesson), bank_path, folder);
    } catch (...) {
        forget_kept_lesson(folder);
        throw;
    }
}

void LessonPage::resume_lesson(const QString& id, const std::string& bank_path)
{
    if (running())
        throw AppError("a lesson is running already", u"Урок уже идёт."_s);
    stop_serving();
    const QString folder = lesson_state_folder(id);
    // Unlike in start_lesson(), a failure here does not remove the folder, so the lesson can be
    // resumed later. The leading :: picks the free function, which the member of the same name
    // hides.
    serve(::resume_lesson(folder), bank_path, folder);
}

void LessonPage::serve(std::shared_ptr<Lesson> lesson, const std::string& bank_path, const QString& state_folder)
{
    const ServerOptions options = lesson_server_options();
    LessonJournal journal = lesson_journal_for_bank(bank_path);
    journal.state_folder = state_folder;
    // The settings and the journal are read before this, and the server is built before either
    // member is assigned. An exception from any of these steps leaves server_ and lesson_ as they
    // were. The server and the page then hold the same Lesson, so snapshots show what the pupils
    // do.
    server_ = std::make_unique<LessonServer>(lesson, std::move(journal), options);
    lesson_ = std::move(lesson);
    // Noted by id together with its bank; forget_open_lesson() takes the note back once all
    // attempts are stored.
    note_open_lesson(lesson_->id(), bank_path);
    show_started();
}

// Needs lesson_ to be set. It can run twice for one lesson, from end_lesson() and again from
// stop_serving(), because attempts still missing at the first call may be stored by the second.
void LessonPage::forget_if_stored()
{
    if (!lesson_->all_stored())
        return;
    forget_kept_lesson(lesson_state_folder(lesson_->id()));
    forget_open_lesson(lesson_->id());
}

void LessonPage::show_started()
{
    const QString url = server_->url();
    qr->set_text(url.toUtf8());
    address_label->setText(url);
    code_label->setText(u"Код урока: %1"_s.arg(lesson_->code()));
    // end_lesson() hid these three for the previous lesson on this page.
    qr_box_->show();
    connection_->show();
    end_button->show();
    table->clearSelection();
    // fill_table_from() only ever adds rows, so the pupils of an earlier lesson have to be removed
    // here.
    table->setRowCount(0);

    const QStringList names = lesson_->test_names();
    const LessonSnapshot snapshot = lesson_->snapshot(RunClock::now());
    // The table is as wide as the longest test: tests of 10 and 15 questions give 15 columns, and
    // cells 11 to 15 of the first row keep the blank state they are made with below.
    std::size_t widest = 0;
    for (const TestShares& test : snapshot.tests)
        widest = std::max(widest, test.right.size());
    shares->clear();
    shares->setRowCount(int(names.size()));
    shares->setColumnCount(int(widest));
    QStringList numbers;
    for (std::size_t number = 1; number <= widest; ++number)
        numbers << QString::number(number);
    shares->setHorizontalHeaderLabels(numbers);
    for (int row = 0; row < names.size(); ++row) {
        auto* name = new QTableWidgetItem(names[row]);
        name->setToolTip(names[row]);
        shares->setVerticalHeaderItem(row, name);
        // Cells past a shorter test's last question stay blank.
        for (int column = 0; column < int(widest); ++column) {
            auto* cell = new QTableWidgetItem;
            cell->setFlags(Qt::NoItemFlags);
            cell->setTextAlignment(Qt::AlignCenter);
            shares->setItem(row, column, cell);
        }
    }
    fit_shares();

    // Fills the page at once rather than after the first interval. It comes after the cells are
    // made, since fill_shares_from() writes only within the rows and columns set above.
    refresh();
    timer->start();
}

bool LessonPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == shares && event->type() == QEvent::Resize)
        fit_shares();
    // The event is passed on, not consumed, so the table still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void LessonPage::fit_shares()
{
    // Every test's row in view; the scroll bar, when the questions are more
    // than the width holds, below them rather than over the last row.
    const int frame = 2 * shares->frameWidth();
    // The size hint ignores the maximum width given to the header, so the smaller of the two is
    // what the names really take. For example, 200 px of names, 15 sections of 50 px and a frame
    // of 2 make 952 px: a table 900 px wide needs the bar, one 1000 px wide does not.
    const int names = std::min(shares->verticalHeader()->sizeHint().width(), shares->verticalHeader()->maximumWidth());
    const int wide = names + shares->horizontalHeader()->length() + frame;
    const int bar = wide > shares->width() ? shares->horizontalScrollBar()->sizeHint().height() : 0;
    const int height
        = shares->horizontalHeader()->sizeHint().height() + shares->verticalHeader()->length() + frame + bar;
    shares->setFixedHeight(height);
}

void LessonPage::refresh()
{
    if (!lesson_)
        return;
    // Both tables are filled from the same snapshot, so they agree with each other and with the
    // counts in the state line.
    const LessonSnapshot snapshot = lesson_->snapshot(RunClock::now());
    fill_table_from(snapshot);
    fill_shares_from(snapshot);
    // After the end the label carries the closing message, which a later refresh must not
    // overwrite.
    if (running())
        state_label->setText(
            u"Урок идёт. Учеников: %1, отвечают: %2."_s.arg(snapshot.pupils.size()).arg(snapshot.answering));
}

void LessonPage::fill_table_from(const LessonSnapshot& snapshot)
{
    const int count = int(snapshot.pupils.size());
    // Pupils only ever join: rows are appended, and each keeps its place.
    if (table->rowCount() < count)
        table->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        const PupilRow& pupil = snapshot.pupils[std::size_t(row)];
        put(table, row, PUPIL, pupil.pupil, Qt::AlignLeft);
        put(table, row, CLASS, pupil.class_name, Qt::AlignLeft);
        put(table, row, TEST, pupil.test, Qt::AlignLeft);
        put(table, row, QUESTION, u"%1 из %2"_s.arg(pupil.number).arg(pupil.count), Qt::AlignRight);
        put(table, row, RIGHT, QString::number(pupil.right), Qt::AlignRight);
        // A run without a time left shows an empty cell, as does a missing grade below.
        put(table, row, LEFT, pupil.left ? left_text(*pupil.left) : QString(), Qt::AlignRight);
        QTableWidgetItem* state = put(table, row, STATE, status_text(pupil.status), Qt::AlignLeft);
        const bool stopped = pupil.status == PupilStatus::Abandoned || pupil.status == PupilStatus::Lost;
        // Green for finished, red for abandoned or lost, and otherwise the table's own text
        // colour, set explicitly so that a state that changes back loses its red.
        set_text_colour(state,
            pupil.status == PupilStatus::Finished ? QBrush(FINISHED_TEXT)
                : stopped                         ? QBrush(STOPPED_TEXT)
                                                  : table->palette().text());
        put(table, row, GRADE, pupil.grade ? QString::number(*pupil.grade) : QString(), Qt::AlignHCenter);
    }
}

void LessonPage::fill_shares_from(const LessonSnapshot& snapshot)
{
    // The rows and columns were sized by show_started(). The second bound in each loop keeps put()
    // from writing outside that grid.
    for (int row = 0; row < int(snapshot.tests.size()) && row < shares->rowCount(); ++row) {
        const TestShares& test = snapshot.tests[std::size_t(row)];
        for (int column = 0; column < int(test.right.size()) && column < shares->columnCount(); ++column) {
            const std::optional<double> share = test.right[std::size_t(column)];
            QTableWidgetItem* cell = put(shares, row, column, share_text(share), Qt::AlignHCenter);
            // Cells are made with no flags at all; one that has a question behind it is enabled
            // here. Cells past the end of a shorter test are never reached and stay blank and
            // disabled.
            cell->setFlags(Qt::ItemIsEnabled);
            const QBrush back(band_colour(share_band(share)));
            if (cell->background() != back)
                cell->setBackground(back);
            // The band colours are all light, so the text is black whatever the palette; a dark
            // theme's light text would be hard to read on them.
            set_text_colour(cell, QBrush(Qt::black));
            // Columns count from 0 and questions from 1: column 4 is question 5.
            const QString tip = share ? u"Вопрос %1: верных ответов %2"_s.arg(column + 1).arg(share_text(share))
                                      : u"Вопрос %1: ответов пока нет"_s.arg(column + 1);
            if (cell->toolTip() != tip)
                cell->setToolTip(tip);
        }
    }
}

void LessonPage::end_lesson()
{
    if (!running())
        return;
    // A short wait: the writer keeps storing after it, and what it has not
    // stored by the time the server stops is closed by the next start.
    const bool kept = server_->end(std::chrono::seconds(3));
    const int spooled = server_->spooled();
    timer->stop();
    // The server goes on serving the ended lesson until the page is left, so
    // that a pupil still answering is told the lesson has ended and a pupil
    // who finished can still read the result.
    // A lesson whose attempts did not all reach the journal stays noted, so
    // that the next start closes them.
    if (kept)
        forget_if_stored();
    // The timer is stopped, so this last refresh brings in the final states and grades. It has to
    // come before the messages below, which then stay in the label.
    refresh();
    qr_box_->hide();
    connection_->hide();
    end_button->hide();
    // Attempts that were not kept in time take precedence over spooled ones, so only one of the
    // messages is shown even when both apply.
    if (!kept)
        state_label->setText(u"Урок завершён. Не все ответы попали в журнал: их закроет следующий запуск программы."_s);
    else if (spooled > 0)
        state_label->setText(
            u"Урок завершён. Ответы учеников (%1) ждут на этом компьютере, пока журнал не станет доступен."_s.arg(
                spooled));
    else
        state_label->setText(u"Урок завершён. Ученики видят свои результаты, пока открыта эта страница."_s);
}

// server_ is tested first because lesson_ may be null before the first lesson. An ended lesson
// that is still being served is not running, which lets the page be left without a question.
bool LessonPage::running() const { return server_ != nullptr && !lesson_->ended(); }

void LessonPage::stop_serving()
{
    if (!server_)
        return;
    // The server's writer stores what is left as it stops.
    server_.reset();
    // Asked only after the reset, so that attempts stored while the server was stopping are
    // counted.
    forget_if_stored();
}

bool LessonPage::agree_to_leave(bool closing)
{
    if (!running()) {
        // An ended lesson is served until this moment; leaving the page is what finally closes it
        // to the pupils.
        stop_serving();
        return true;
    }
    const std::size_t answering = lesson_->snapshot(RunClock::now()).answering;
    // A refusal changes nothing: the lesson runs on, and the caller must keep the page or window
    // open.
    if (!dialogs().question(this, u"Урок"_s, end_question(answering, closing ? u" и закрыть программу"_s : QString())))
        return false;
    // end_lesson() has to come first: it ends the runs and waits for the journal, while
    // stop_serving() only destroys the server and checks what was stored.
    end_lesson();
    stop_serving();
    return true;
}

void LessonPage::go_back()
{
    if (!agree_to_leave(false))
        return;
    // Without a target from set_back_target() the button leads to the home page.
    if (back_target_)
        root_->show(*back_target_);
    else
        root_->show_home();
}
