#include "journal/results_page.h"

#include "journal/analysis_view.h"
#include "journal/attempt_view.h"
#include "journal/export.h"
#include "journal/item_analysis.h"
#include "journal/journal_probe.h"
#include "journal/journal_settings.h"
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
// A server slower than this to answer the probe is said to be waited for.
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
    , probe_(new JournalProbe(this))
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

    model->on_error = [this](const QString& text) { list_view->show_problem(text); };
    connect(list_view, &ResultsListView::filter_changed, this, guard(this, [this] { apply_filter(); }));
    connect(list_view->refresh_button, &QPushButton::clicked, this, guard(this, [this] { request_refresh(); }));
    connect(list_view->open_button, &QPushButton::clicked, this, guard(this, [this] { open_attempt(); }));
    connect(list_view->table, &QTableView::activated, this, guard(this, [this] { open_attempt(); }));
    connect(list_view->analysis_button, &QPushButton::clicked, this, guard(this, [this] { show_analysis(); }));
    connect(list_view->export_button, &QPushButton::clicked, this, guard(this, [this] { export_rows(); }));
    connect(list_view->delete_button, &QPushButton::clicked, this, guard(this, [this] { delete_selected(); }));

    timer->setInterval(REFRESH_MS);
    connect(timer, &QTimer::timeout, this, guard(this, [this] {
        if (views->currentWidget() == list_view)
            request_refresh();
    }));
    fill_choices();
}

ResultsPage::~ResultsPage()
{
    // The model must not read from a connection that is gone.
    model->set_database(nullptr);
}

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

JournalDb& ResultsPage::journal()
{
    if (!db_) {
        db_ = std::make_unique<JournalDb>(journal_config_for_bank(root_->bank_file().path()));
        model->set_database(db_.get());
    }
    return *db_;
}

bool ResultsPage::with_journal(const std::function<void()>& work)
{
    try {
        work();
        list_view->hide_problem();
        return true;
    } catch (const AppError& error) {
        model->set_database(nullptr);
        db_.reset();
        list_view->show_problem(error.user_text().isEmpty() ? QString::fromUtf8(error.what()) : error.user_text());
        return false;
    }
}

void ResultsPage::apply_filter()
{
    with_journal([this] {
        journal();
        model->set_filter(list_view->filter());
    });
    update_status();
}

void ResultsPage::fill_choices()
{
    list_view->set_choices(db_ ? db_->tests() : QStringList(), db_ ? db_->classes() : QStringList());
}

void ResultsPage::refresh()
{
    update_spool();
    // The selection and the scrolled position are the teacher's: they stay.
    const ResultsListView::Place place = list_view->place();
    with_journal([this] {
        journal();
        fill_choices();
        if (const AttemptFilter now = list_view->filter(); now == model->filter())
            model->reload();
        else
            model->set_filter(now);
    });
    update_status();
    list_view->restore(place);
}

void ResultsPage::request_refresh()
{
    std::optional<JournalConfig> config;
    try {
        config = journal_config_for_bank(root_->bank_file().path());
    } catch (const AppError&) {
        // Wrong settings: refresh() says so on the page.
    }
    if (!config || config->driver == JournalConfig::Driver::Sqlite) {
        refresh();
        return;
    }
    update_spool();
    if (!probe_->ask(*config, list_view->filter(), [this](const QString& problem) { probed(problem); })) {
        show_waiting();
        return;
    }
    QTimer::singleShot(WAITING_LINE_MS, this, [this] {
        if (probe_->busy())
            show_waiting();
    });
}

void ResultsPage::probed(const QString& problem)
{
    if (!isVisible() || views->currentWidget() != list_view)
        return;
    if (problem.isEmpty()) {
        refresh();
        return;
    }
    model->set_database(nullptr);
    db_.reset();
    list_view->show_problem(problem);
}

void ResultsPage::show_waiting()
{
    list_view->problem->setText(u"Нет связи с сервером журнала… Результаты появятся, как только он ответит."_s);
    list_view->problem->show();
}

void ResultsPage::update_status() { list_view->show_total(model->total()); }

void ResultsPage::update_spool()
{
    const SpoolState spool = spool_state(spool_folder);
    list_view->show_spooled(spool.waiting, spool.refused, spool.reason);
}

void ResultsPage::go_back()
{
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
    Attempt attempt = model->attempt(index.row());
    attempt.answers = journal().answers(attempt.id);
    attempt_view->show_attempt(attempt);
    views->setCurrentWidget(attempt_view);
    attempt_view->answers_table->setFocus();
}

void ResultsPage::show_analysis()
{
    const AttemptFilter chosen = list_view->filter();
    if (chosen.test.isEmpty())
        return;
    analysis_view->show_items(chosen.test, journal().item_analysis(chosen));
    views->setCurrentWidget(analysis_view);
    analysis_view->analysis_table->setFocus();
}

void ResultsPage::export_rows()
{
    const auto chosen = dialogs().save_file(this, u"Экспорт результатов"_s, EXPORT_FILTER);
    if (!chosen || chosen->isEmpty())
        return;
    const ChosenFile file = chosen_file(*chosen, EXPORT_FILTER);
    const std::vector<Attempt> attempts = journal().attempts_with_answers(list_view->filter());
    if (file.kind == CSV)
        write_csv(file.path, attempts);
    else
        write_xlsx(file.path, attempts, analyse_items(attempts));
    list_view->notice->setText(
        u"Сохранено в «%1»: попыток — %2"_s.arg(QFileInfo(file.path).fileName()).arg(attempts.size()));
}

void ResultsPage::delete_selected()
{
    const QStringList ids = list_view->selected_ids();
    if (ids.isEmpty())
        return;
    const QString question = ids.size() == 1
        ? u"Удалить выбранную попытку из журнала? Её нельзя будет вернуть."_s
        : u"Удалить выбранные попытки (%1) из журнала? Их нельзя будет вернуть."_s.arg(ids.size());
    if (!dialogs().question(this, u"Удаление"_s, question))
        return;
    journal().remove(ids);
    list_view->table->clearSelection();
    refresh();
}
