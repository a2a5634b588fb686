#include "journal/results_page.h"

#include "journal/cell_text.h"
#include "journal/export.h"
#include "journal/item_analysis.h"
#include "journal/journal_settings.h"
#include "journal/results_model.h"
#include "journal/spool.h"
#include "storage/bank.h"
#include "storage/error.h"
#include "storage/file_kind.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int REFRESH_MS = 5000;

const QColor RIGHT_TEXT(0x1a, 0x7f, 0x37);
const QColor WRONG_TEXT(0xc0, 0x00, 0x00);
const QColor RIGHT_BACK(0xe6, 0xf4, 0xea);
const QColor WRONG_BACK(0xfb, 0xe9, 0xe9);
const QColor FLAGGED_BACK(0xff, 0xf0, 0xc2);

QPushButton* make_button(QWidget* parent, const QString& text, const QString& name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    fit_to_text(button);
    return button;
}

QLabel* make_label(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QTableWidget* make_table(QWidget* parent, const QString& name, const QStringList& headings)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setColumnCount(static_cast<int>(headings.size()));
    table->setHorizontalHeaderLabels(headings);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(true);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Wrapped texts take as many lines as their column's width needs, once it has one.
    QObject::connect(
        table->horizontalHeader(), &QHeaderView::sectionResized, table, [table] { table->resizeRowsToContents(); });
    return table;
}

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text);
    return item;
}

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
{
    PageColumn column(this);
    auto* back = make_button(this, u"← Назад"_s, u"back"_s);
    connect(back, &QPushButton::clicked, this, guard(this, [this] { go_back(); }));
    column.add(back, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    views = new QStackedWidget(this);
    views->setObjectName(u"views"_s);
    column.layout()->addWidget(views, 1);

    // The list of attempts with its filters.
    list_view = new QWidget(views);
    auto* list_layout = new QVBoxLayout(list_view);

    test_box = new QComboBox(list_view);
    test_box->setObjectName(u"test_box"_s);
    test_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    test_box->setMinimumContentsLength(14);
    class_box = new QComboBox(list_view);
    class_box->setObjectName(u"class_box"_s);
    class_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    class_box->setMinimumContentsLength(6);
    auto date_field = [this](const QString& text, const QString& name, QCheckBox*& check, QDateEdit*& date) {
        check = new QCheckBox(text, list_view);
        check->setObjectName(name + u"_check"_s);
        check->setToolTip(u"Без отметки — без ограничения по дате"_s);
        date = new QDateEdit(QDate::currentDate(), list_view);
        date->setObjectName(name + u"_date"_s);
        date->setCalendarPopup(true);
        date->setDisplayFormat(u"dd.MM.yyyy"_s);
        date->setEnabled(false);
        connect(check, &QCheckBox::toggled, date, &QWidget::setEnabled);
    };
    date_field(u"с"_s, u"from"_s, from_check, from_date);
    date_field(u"по"_s, u"to"_s, to_check, to_date);
    name_field = new QLineEdit(list_view);
    name_field->setObjectName(u"name_field"_s);
    name_field->setPlaceholderText(u"Поиск по имени"_s);
    name_field->setClearButtonEnabled(true);
    set_width_chars(name_field, 20);
    auto* refresh_button = make_button(list_view, u"Обновить"_s, u"refresh"_s);

    auto* filters = new QHBoxLayout;
    filters->addStretch(1);
    for (QWidget* widget : std::initializer_list<QWidget*> {
             test_box, class_box, from_check, from_date, to_check, to_date, name_field, refresh_button })
        filters->addWidget(widget);
    filters->addStretch(1);
    list_layout->addLayout(filters);

    problem = make_label(list_view, u"problem"_s);
    QPalette red = problem->palette();
    red.setColor(QPalette::WindowText, WRONG_TEXT);
    problem->setPalette(red);
    problem->hide();
    list_layout->addWidget(problem);

    table = new QTableView(list_view);
    table->setObjectName(u"table"_s);
    table->setModel(model);
    table->setSortingEnabled(true);
    table->horizontalHeader()->setSortIndicator(ResultsModel::Finished, Qt::DescendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    list_layout->addWidget(table, 1);
    // Widths from the font, not from the rows (measuring them would read them
    // all); the names share what is left of the window.
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Bold headings over a selected row would no longer fit their columns.
    header->setHighlightSections(false);
    const int widths[] = { 15, 0, 5, 0, 7, 8, 7, 13, 10 };
    for (int index = 0; index < ResultsModel::COLUMNS; ++index)
        if (widths[index] == 0)
            header->setSectionResizeMode(index, QHeaderView::Stretch);
        else
            table->setColumnWidth(index, chars_width(table, widths[index]));
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);

    status = make_label(list_view, u"status"_s);
    notice = make_label(list_view, u"notice"_s);
    spool_label = make_label(list_view, u"spool_label"_s);
    spool_label->hide();
    auto* status_row = new QHBoxLayout;
    status_row->setSpacing(chars_width(status, 3));
    status_row->addWidget(status);
    status_row->addWidget(notice, 1);
    list_layout->addLayout(status_row);
    list_layout->addWidget(spool_label);

    auto* open_button = make_button(list_view, u"Открыть"_s, u"open_attempt"_s);
    analysis_button = make_button(list_view, u"Анализ вопросов"_s, u"analysis_button"_s);
    analysis_button->setToolTip(u"Выберите один тест в фильтре"_s);
    analysis_button->setEnabled(false);
    auto* export_button = make_button(list_view, u"Экспорт"_s, u"export"_s);
    auto* delete_button = make_button(list_view, u"Удалить"_s, u"delete"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QWidget* widget : { open_button, analysis_button, export_button, delete_button })
        buttons->addWidget(widget);
    buttons->addStretch(1);
    list_layout->addLayout(buttons);
    views->addWidget(list_view);

    // One attempt.
    attempt_view = new QWidget(views);
    auto* attempt_layout = new QVBoxLayout(attempt_view);
    attempt_heading = make_label(attempt_view, u"attempt_heading"_s);
    attempt_layout->addWidget(attempt_heading);
    answers_table = make_table(attempt_view, u"answers_table"_s,
        { u"№"_s, u"Вопрос"_s, u"Ответ ученика"_s, u"Правильный ответ"_s, u"Итог"_s });
    answers_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    attempt_layout->addWidget(answers_table, 1);
    views->addWidget(attempt_view);

    // The analysis of one test.
    analysis_view = new QWidget(views);
    auto* analysis_layout = new QVBoxLayout(analysis_view);
    analysis_heading = make_label(analysis_view, u"analysis_heading"_s);
    analysis_layout->addWidget(analysis_heading);
    analysis_table = make_table(analysis_view, u"analysis_table"_s,
        { u"Вопрос"_s, u"Задан"_s, u"Верно"_s, u"Различающая\nспособность"_s, u"Выбранные неверные варианты"_s,
            u"Замечания"_s });
    analysis_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    analysis_table->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
    analysis_layout->addWidget(analysis_table, 1);
    views->addWidget(analysis_view);
    views->setCurrentWidget(list_view);

    focus_on_raise(this, [this] { return table; });

    model->on_error = [this](const QString& text) { show_problem(text); };
    const auto filter_changed = guard(this, [this] { apply_filter(); });
    connect(test_box, &QComboBox::currentIndexChanged, this, filter_changed);
    connect(class_box, &QComboBox::currentIndexChanged, this, filter_changed);
    connect(from_check, &QCheckBox::toggled, this, filter_changed);
    connect(to_check, &QCheckBox::toggled, this, filter_changed);
    connect(from_date, &QDateEdit::dateChanged, this, filter_changed);
    connect(to_date, &QDateEdit::dateChanged, this, filter_changed);
    connect(name_field, &QLineEdit::textChanged, this, filter_changed);
    connect(refresh_button, &QPushButton::clicked, this, guard(this, [this] { refresh(); }));
    connect(open_button, &QPushButton::clicked, this, guard(this, [this] { open_attempt(); }));
    connect(table, &QTableView::activated, this, guard(this, [this] { open_attempt(); }));
    connect(analysis_button, &QPushButton::clicked, this, guard(this, [this] { show_analysis(); }));
    connect(export_button, &QPushButton::clicked, this, guard(this, [this] { export_rows(); }));
    connect(delete_button, &QPushButton::clicked, this, guard(this, [this] { delete_selected(); }));

    timer->setInterval(REFRESH_MS);
    connect(timer, &QTimer::timeout, this, guard(this, [this] {
        if (views->currentWidget() == list_view)
            refresh();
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
        refresh();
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
        problem->hide();
        return true;
    } catch (const AppError& error) {
        model->set_database(nullptr);
        db_.reset();
        show_problem(error.user_text().isEmpty() ? QString::fromUtf8(error.what()) : error.user_text());
        return false;
    }
}

void ResultsPage::show_problem(const QString& text)
{
    problem->setText(
        u"Журнал результатов недоступен. %1. Страница попробует прочитать его снова через несколько секунд."_s.arg(
            text));
    problem->show();
}

AttemptFilter ResultsPage::filter() const
{
    AttemptFilter filter;
    // Index 0 is «Все тесты» / «Все классы».
    if (test_box->currentIndex() > 0)
        filter.test = test_box->currentText();
    if (class_box->currentIndex() > 0)
        filter.class_name = class_box->currentText();
    // Dates are the teacher's days: from the start of the first to the end of the last.
    if (from_check->isChecked())
        filter.from = from_date->date().startOfDay().toUTC();
    if (to_check->isChecked())
        filter.to = to_date->date().addDays(1).startOfDay().toUTC();
    filter.name = name_field->text().trimmed();
    return filter;
}

void ResultsPage::apply_filter()
{
    analysis_button->setEnabled(test_box->currentIndex() > 0);
    with_journal([this] {
        journal();
        model->set_filter(filter());
    });
    update_status();
}

void ResultsPage::fill_choices()
{
    const auto refill = [](QComboBox* box, const QString& all, const QStringList& names) {
        const QString chosen = box->currentIndex() > 0 ? box->currentText() : QString();
        // Unchanged choices stay as they are, so that a list the teacher has
        // open is not closed under the mouse by the next refresh.
        QStringList shown;
        for (int index = 1; index < box->count(); ++index)
            shown << box->itemText(index);
        QStringList wanted = names;
        if (!chosen.isEmpty() && !names.contains(chosen))
            wanted << chosen;
        if (box->count() > 0 && shown == wanted)
            return;
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItem(all);
        // A chosen test or class stays chosen even when its last attempt is gone.
        box->addItems(wanted);
        if (!chosen.isEmpty())
            box->setCurrentIndex(1 + static_cast<int>(wanted.indexOf(chosen)));
    };
    refill(test_box, u"Все тесты"_s, db_ ? db_->tests() : QStringList());
    refill(class_box, u"Все классы"_s, db_ ? db_->classes() : QStringList());
}

void ResultsPage::refresh()
{
    update_spool();
    // The selection and the scrolled position are the teacher's: they stay.
    QStringList selected;
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        selected << model->attempt(index.row()).id;
    const QString current
        = table->currentIndex().isValid() ? model->attempt(table->currentIndex().row()).id : QString();
    const int scrolled = table->verticalScrollBar()->value();

    with_journal([this] {
        journal();
        fill_choices();
        analysis_button->setEnabled(test_box->currentIndex() > 0);
        if (const AttemptFilter now = filter(); now == model->filter())
            model->reload();
        else
            model->set_filter(now);
    });
    update_status();

    QItemSelection selection;
    for (const QString& id : selected) {
        const int row = model->row_of(id);
        if (row >= 0)
            selection.select(model->index(row, 0), model->index(row, ResultsModel::COLUMNS - 1));
    }
    if (const int row = model->row_of(current); row >= 0)
        table->selectionModel()->setCurrentIndex(model->index(row, 0), QItemSelectionModel::NoUpdate);
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    table->verticalScrollBar()->setValue(scrolled);
}

void ResultsPage::update_status()
{
    const qint64 total = model->total();
    status->setText(total == 0 ? u"Попыток нет"_s : u"Попыток: %1"_s.arg(total));
}

void ResultsPage::update_spool()
{
    const int waiting = spooled_count(spool_folder);
    spool_label->setText(u"Ожидают отправки на этом компьютере: %1"_s.arg(waiting));
    spool_label->setVisible(waiting > 0);
}

void ResultsPage::go_back()
{
    if (views->currentWidget() != list_view) {
        views->setCurrentWidget(list_view);
        refresh();
        table->setFocus();
    } else if (back_target_)
        root_->show(*back_target_);
    else
        root_->show_home();
}

void ResultsPage::open_attempt()
{
    const QModelIndex index = table->currentIndex();
    if (!index.isValid())
        return;
    Attempt attempt = model->attempt(index.row());
    attempt.answers = journal().answers(attempt.id);
    show_attempt(attempt);
}

void ResultsPage::show_attempt(const Attempt& attempt)
{
    attempt_heading->setText(u"<b>%1</b>, %2 — «%3»<br>%4, %5; баллы %6, доля %7, оценка %8; %9"_s.arg(
        attempt.pupil.toHtmlEscaped(), attempt.class_name.toHtmlEscaped(), attempt.test.toHtmlEscaped(),
        finished_text(attempt), duration_text(attempt.duration_ms()), points_cell(attempt), share_cell(attempt),
        grade_cell(attempt), result_cell(attempt)));
    answers_table->setRowCount(static_cast<int>(attempt.answers.size()));
    int row = 0;
    for (const AttemptAnswer& answer : attempt.answers) {
        const bool right = answer.right();
        answers_table->setItem(row, 0, cell(QString::number(row + 1)));
        answers_table->setItem(row, 1, cell(answer.question));
        answers_table->setItem(row, 2, cell(option_text(answer, answer.chosen)));
        answers_table->setItem(row, 3, cell(option_text(answer, answer.correct)));
        auto* verdict = cell(right ? u"верно"_s : u"неверно"_s);
        verdict->setForeground(right ? RIGHT_TEXT : WRONG_TEXT);
        answers_table->setItem(row, 4, verdict);
        for (int column = 0; column < answers_table->columnCount(); ++column)
            answers_table->item(row, column)->setBackground(right ? RIGHT_BACK : WRONG_BACK);
        ++row;
    }
    answers_table->resizeRowsToContents();
    views->setCurrentWidget(attempt_view);
    answers_table->setFocus();
}

void ResultsPage::show_analysis()
{
    const AttemptFilter chosen = filter();
    if (chosen.test.isEmpty())
        return;
    const std::vector<ItemStats> items = journal().item_analysis(chosen);
    const int attempts = items.empty() ? 0 : std::ranges::max(items, {}, &ItemStats::asked).asked;
    analysis_heading->setText(
        u"Анализ вопросов теста «%1»: завершённых попыток в выборке — %2. "
        "Различающая способность — связь верного ответа с остальными баллами попытки: "
        "чем она выше, тем лучше вопрос отличает сильных учеников от слабых."_s.arg(chosen.test.toHtmlEscaped())
            .arg(attempts));
    analysis_table->setRowCount(static_cast<int>(items.size()));
    int row = 0;
    for (const ItemStats& item : items) {
        analysis_table->setItem(row, 0, cell(item.question));
        analysis_table->setItem(row, 1, cell(QString::number(item.asked)));
        analysis_table->setItem(row, 2, cell(right_share_cell(item)));
        analysis_table->setItem(row, 3, cell(discrimination_cell(item)));
        analysis_table->setItem(row, 4, cell(wrong_options_text(item)));
        analysis_table->setItem(row, 5, cell(item_flags(item).join(u'\n')));
        for (int column = 1; column <= 3; ++column)
            analysis_table->item(row, column)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (item.flagged()) {
            for (int column = 0; column < analysis_table->columnCount(); ++column)
                analysis_table->item(row, column)->setBackground(FLAGGED_BACK);
            analysis_table->item(row, 5)->setForeground(WRONG_TEXT);
        }
        ++row;
    }
    analysis_table->resizeRowsToContents();
    views->setCurrentWidget(analysis_view);
    analysis_table->setFocus();
}

void ResultsPage::export_rows()
{
    const auto chosen = dialogs().save_file(this, u"Экспорт результатов"_s, EXPORT_FILTER);
    if (!chosen || chosen->isEmpty())
        return;
    const ChosenFile file = chosen_file(*chosen, EXPORT_FILTER);
    const std::vector<Attempt> attempts = journal().attempts_with_answers(filter());
    if (file.kind == CSV)
        write_csv(file.path, attempts);
    else
        write_xlsx(file.path, attempts, analyse_items(attempts));
    notice->setText(u"Сохранено в «%1»: попыток — %2"_s.arg(QFileInfo(file.path).fileName()).arg(attempts.size()));
}

void ResultsPage::delete_selected()
{
    QStringList ids;
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        ids << model->attempt(index.row()).id;
    if (ids.isEmpty())
        return;
    const QString question = ids.size() == 1
        ? u"Удалить выбранную попытку из журнала? Её нельзя будет вернуть."_s
        : u"Удалить выбранные попытки (%1) из журнала? Их нельзя будет вернуть."_s.arg(ids.size());
    if (!dialogs().question(this, u"Удаление"_s, question))
        return;
    journal().remove(ids);
    table->clearSelection();
    refresh();
}
