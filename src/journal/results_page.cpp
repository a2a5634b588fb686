/*
 * Builds the page from three stacked views, feeds the list from the journal and runs the commands
 * of its buttons. A refresh goes from the timer, the button or showEvent() to the model, which
 * calls read_rows(); the worker reads, and its answer returns to the model through deliver() or
 * fail(). The buttons that open, analyse, export or delete go through command(), whose job works
 * on the database in the worker while its second function updates the views. Results pass from one
 * to the other in shared pointers, and command_ tells whether an answer that opens a view is still
 * wanted.
 */
#include "journal/results_page.h"

#include "journal/analysis_view.h"
#include "journal/attempt_view.h"
#include "journal/export.h"
#include "journal/item_analysis.h"
#include "journal/journal_settings.h"
#include "journal/journal_worker.h"
#include "journal/results_list_view.h"
#include "journal/results_model.h"
#include "journal/results_parts.h"
#include "journal/spool.h"
#include "storage/error.h"
#include "storage/file_kind.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int REFRESH_MS = 5000;
// A server slower than this to answer is said to be waited for.
constexpr int WAITING_LINE_MS = 700;

// The kinds an export offers, in the order of their filters: a name without
// either ending becomes a book.
const QString EXPORT_FILTER = u"Книга Excel (*.xlsx);;Текст CSV для таблиц (*.csv)"_s;
enum ExportKind { XLSX, CSV };

} // namespace

ResultsPage::ResultsPage(Navigator* root)
    : QWidget(root->host())
    , spool_folder(default_spool_folder())
    , timer(new QTimer(this))
    , model(new ResultsModel(this))
    , root_(root)
    , worker_(new JournalWorker(this))
{
    PageColumn column(this);
    auto* back = make_button(this, u"← Назад"_s, u"back"_s);
    connect(back, &QPushButton::clicked, this, guard(this, [this] { go_back(); }));
    column.add(back, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    views = new QStackedWidget(this);
    views->setObjectName(u"views"_s);
    column.layout()->addWidget(views, 1);
    list_view = new ResultsListView(model, views);
    attempt_view = new AttemptView(views);
    analysis_view = new AnalysisView(views);
    for (QWidget* view : std::initializer_list<QWidget*> { list_view, attempt_view, analysis_view })
        views->addWidget(view);
    views->setCurrentWidget(list_view);
    focus_on_raise(this, [this] { return list_view->table; });

    // The model reaches the journal and reports failures through these two hooks, so they are set
    // before the first refresh.
    model->read = [this](const ResultsModel::Request& request) { read_rows(request); };
    model->on_error = [this](const QString& text) { show_problem(text); };
    connect(list_view, &ResultsListView::filter_changed, this,
        guard(this, [this] { model->set_filter(list_view->filter()); }));
    connect(list_view->refresh_button, &QPushButton::clicked, this, guard(this, [this] { request_refresh(); }));
    connect(list_view->open_button, &QPushButton::clicked, this, guard(this, [this] { open_attempt(); }));
    connect(list_view->table, &QTableView::activated, this, guard(this, [this] { open_attempt(); }));
    connect(list_view->analysis_button, &QPushButton::clicked, this, guard(this, [this] { show_analysis(); }));
    connect(list_view->export_button, &QPushButton::clicked, this, guard(this, [this] { export_rows(); }));
    connect(list_view->delete_button, &QPushButton::clicked, this, guard(this, [this] { delete_selected(); }));

    // The timer is only set up here; showEvent() starts it. A tick while an attempt or the
    // analysis is open reads nothing.
    timer->setInterval(REFRESH_MS);
    connect(timer, &QTimer::timeout, this, guard(this, [this] {
        if (views->currentWidget() == list_view)
            request_refresh();
    }));
    list_view->set_choices({}, {});
}

// The model is a child and is deleted after this body has run. With read empty, its send() returns
// without calling into the page.
ResultsPage::~ResultsPage()
{
    // Nothing read from now on may reach a page that is going.
    model->read = nullptr;
}

// Reads at once, as the first tick comes only a full interval later.
void ResultsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (views->currentWidget() == list_view)
        request_refresh();
    timer->start();
}

void ResultsPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer->stop();
}

JournalConfig ResultsPage::config() const { return journal_config_for_bank(root_->bank_file().path()); }

bool ResultsPage::busy() const { return worker_->busy() || model->reading(); }

// The fields are compared with the model's filter because reload() reads with the model's own:
// after a difference it would bring rows of the old filter. reload() also keeps as many rows as
// are held, while set_filter() starts again with one page.
void ResultsPage::request_refresh()
{
    update_spool();
    if (const AttemptFilter now = list_view->filter(); now == model->filter())
        model->reload();
    else
        model->set_filter(now);
}

void ResultsPage::read_rows(const ResultsModel::Request& request)
{
    JournalConfig journal;
    try {
        journal = config();
    } catch (const AppError& error) {
        // The model counts a read as under way until it is answered, so wrong settings are
        // answered too. Without this, later refreshes would stay parked behind it.
        model->fail(request, journal_problem(error));
        return;
    }
    server_ = journal.driver == JournalConfig::Driver::Postgresql;
    struct Read {
        ResultsModel::Rows rows;
        QStringList tests;
        QStringList classes;
    };
    // Filled by the job and emptied by the answer; both functions hold it, so it lives until the
    // later of them is gone.
    auto read = std::make_shared<Read>();
    worker_->run(
        journal,
        [request, read](JournalDb& db) {
            // The choices are read with the first page only, so scrolling costs no extra queries
            // for them.
            if (request.offset == 0) {
                read->tests = db.tests();
                read->classes = db.classes();
            }
            read->rows = ResultsModel::read_from(db, request);
        },
        [this, request, read](const std::optional<AppError>& error) {
            if (error) {
                model->fail(request, journal_problem(*error));
                return;
            }
            list_view->hide_problem();
            // Rows added at the end leave the selection and the scrolled position alone, so there
            // is nothing to restore.
            if (request.offset != 0) {
                model->deliver(request, std::move(read->rows));
                return;
            }
            // The selection and the scrolled position are the teacher's: they stay.
            const ResultsListView::Place place = list_view->place();
            // The place was taken above because deliver() resets the model, and a reset clears the
            // view's selection. It can be restored only once the new rows are in.
            list_view->set_choices(read->tests, read->classes);
            model->deliver(request, std::move(read->rows));
            update_status();
            list_view->restore(place);
        });
    watch_wait();
}

// config() may throw, and does so before a ticket is taken, so a command that never started does
// not drop the one before it.
void ResultsPage::command(std::function<void(JournalDb&)> job, std::function<void()> then, bool shows_view)
{
    const JournalConfig journal = config();
    server_ = journal.driver == JournalConfig::Driver::Postgresql;
    // If opening an attempt takes ticket 4 and the analysis then takes 5, the answer to 4 is
    // dropped, its failure included. Export and delete have ticket 0: they are not dropped and do
    // not drop a view still awaited.
    const quint64 ticket = shows_view ? ++command_ : 0;
    worker_->run(journal, std::move(job), [this, ticket, then = std::move(then)](const std::optional<AppError>& error) {
        // A view asked for and not waited for: the teacher has gone on.
        if (ticket != 0 && (ticket != command_ || views->currentWidget() != list_view || !isVisible()))
            return;
        if (!error)
            list_view->hide_problem();
        // The job's failure is thrown again inside guarded(), so it is shown the same way as one
        // thrown by then().
        guarded(this, [&] {
            if (error)
                throw *error;
            then();
        });
    });
    watch_wait();
}

// Looks once, after the delay: an answer that came in time leaves the line untouched. A journal in
// a file is not announced, since the text speaks of a server.
void ResultsPage::watch_wait()
{
    QTimer::singleShot(WAITING_LINE_MS, this, [this] {
        if (server_ && busy()) {
            list_view->problem->setText(u"Нет связи с сервером журнала… Результаты появятся, как только он ответит."_s);
            list_view->problem->show();
        }
    });
}

void ResultsPage::show_problem(const QString& text) { list_view->show_problem(text); }

void ResultsPage::update_status() { list_view->show_total(model->total()); }

// Looks into the folder in the calling thread, apart from the journal, so the line is up to date
// even when the journal cannot be read.
void ResultsPage::update_spool()
{
    const SpoolState spool = spool_state(spool_folder);
    list_view->show_spooled(spool.waiting, spool.refused, spool.reason);
}

// Raising command_ first drops a view still awaited, which would otherwise open after the teacher
// has left. The list is read again on return because the ticks passed it by meanwhile.
void ResultsPage::go_back()
{
    ++command_;
    if (views->currentWidget() != list_view) {
        views->setCurrentWidget(list_view);
        request_refresh();
        list_view->table->setFocus();
    } else if (back_target_)
        root_->show(*back_target_);
    else
        root_->show_home();
}

void ResultsPage::open_attempt()
{
    const QModelIndex index = list_view->table->currentIndex();
    if (!index.isValid())
        return;
    // A copy of the row, not its number: a refresh may replace the model's rows before the answers
    // have been read.
    auto attempt = std::make_shared<Attempt>(model->attempt(index.row()));
    command([attempt](JournalDb& db) { attempt->answers = db.answers(attempt->id); },
        [this, attempt] {
            attempt_view->show_attempt(*attempt);
            views->setCurrentWidget(attempt_view);
            attempt_view->answers_table->setFocus();
        },
        true);
}

// The filter is copied once, so the heading and the figures belong to the same test even if the
// fields change before the answer.
void ResultsPage::show_analysis()
{
    const AttemptFilter chosen = list_view->filter();
    if (chosen.test.isEmpty())
        return;
    auto items = std::make_shared<std::vector<ItemStats>>();
    command([chosen, items](JournalDb& db) { *items = db.item_analysis(chosen); },
        [this, chosen, items] {
            analysis_view->show_items(chosen.test, *items);
            views->setCurrentWidget(analysis_view);
            analysis_view->analysis_table->setFocus();
        },
        true);
}

void ResultsPage::export_rows()
{
    const auto chosen = dialogs().save_file(this, u"Экспорт результатов"_s, EXPORT_FILTER);
    if (!chosen || chosen->isEmpty())
        return;
    const ChosenFile file = chosen_file(*chosen, EXPORT_FILTER);
    // The export covers the attempts that pass the filter, whether or not the table has read them
    // and whatever is selected.
    const AttemptFilter filter = list_view->filter();
    auto written = std::make_shared<std::size_t>(0);
    // Read and written in the worker: a large journal takes a while.
    command(
        [file, filter, written](JournalDb& db) {
            // The analysis in the book is worked out from these same attempts, so its sheets agree
            // with each other; a CSV file gets the attempts alone.
            const std::vector<Attempt> attempts = db.attempts_with_answers(filter);
            if (file.kind == CSV)
                write_csv(file.path, attempts);
            else
                write_xlsx(file.path, attempts, analyse_items(attempts));
            *written = attempts.size();
        },
        [this, file, written] {
            list_view->notice->setText(
                u"Сохранено в «%1»: попыток — %2"_s.arg(QFileInfo(file.path).fileName()).arg(*written));
        },
        false);
}

void ResultsPage::delete_selected()
{
    // Taken before the question, so the number it names and the attempts removed stay the same
    // even if the list is refreshed while the box is open.
    const QStringList ids = list_view->selected_ids();
    if (ids.isEmpty())
        return;
    const QString question = ids.size() == 1
        ? u"Удалить выбранную попытку из журнала? Её нельзя будет вернуть."_s
        : u"Удалить выбранные попытки (%1) из журнала? Их нельзя будет вернуть."_s.arg(ids.size());
    if (!dialogs().question(this, u"Удаление"_s, question))
        return;
    command([ids](JournalDb& db) { db.remove(ids); },
        [this] {
            // Cleared before the refresh, which would otherwise save the removed ids as the
            // selection and try to restore them.
            list_view->table->clearSelection();
            request_refresh();
        },
        false);
}
