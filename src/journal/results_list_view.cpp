/*
 * Builds the page that lists attempts, with filters above, the sortable table in the middle and
 * the action buttons below, and translates between its widgets and plain values. It reads no
 * journal itself: a change in a filter control leads to filter_changed, and filter() turns the
 * controls into an AttemptFilter. What was read comes back through set_choices and the show_
 * methods. Around a reload of the model, place() is to be taken before and restore() called after,
 * since rows are remembered by attempt id.
 */
#include "journal/results_list_view.h"

#include "journal/cell_text.h"
#include "journal/results_model.h"
#include "journal/results_parts.h"
#include "ui/layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QTableView>

using namespace Qt::Literals::StringLiterals;

namespace {

// Qt hands the style SortUp for a descending order, and the style draws that
// as an arrow pointing up over the largest value. The arrow here points the way
// the values go down the column: down when the newest rows are on top.
class SortHeader : public QHeaderView {
public:
    explicit SortHeader(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        // A plain QHeaderView does not react to clicks, unlike the header a QTableView makes for
        // itself; without this a click on a heading would not sort.
        setSectionsClickable(true);
    }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logical_index) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logical_index);
        // The base class has filled in the indicator by now, and a column without one stays as it
        // is. The second test must remain an else: two separate ifs would turn SortUp into
        // SortDown and straight back.
        if (option->sortIndicator == QStyleOptionHeader::SortUp)
            option->sortIndicator = QStyleOptionHeader::SortDown;
        else if (option->sortIndicator == QStyleOptionHeader::SortDown)
            option->sortIndicator = QStyleOptionHeader::SortUp;
    }
};

} // namespace

ResultsListView::ResultsListView(ResultsModel* model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    auto* list_layout = new QVBoxLayout(this);

    test_box = new QComboBox(this);
    test_box->setObjectName(u"test_box"_s);
    test_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    test_box->setMinimumContentsLength(14);
    class_box = new QComboBox(this);
    class_box->setObjectName(u"class_box"_s);
    class_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    class_box->setMinimumContentsLength(6);
    // Makes one mark and its date, returning both through the pointer references. The name is a
    // prefix: "from" gives the object names from_check and from_date.
    auto date_field = [this](const QString& text, const QString& name, QCheckBox*& check, QDateEdit*& date) {
        check = new QCheckBox(text, this);
        check->setObjectName(name + u"_check"_s);
        check->setToolTip(u"Без отметки — без ограничения по дате"_s);
        date = new QDateEdit(QDate::currentDate(), this);
        date->setObjectName(name + u"_date"_s);
        date->setCalendarPopup(true);
        date->setDisplayFormat(u"dd.MM.yyyy"_s);
        // Matches the unmarked box: toggled reports only changes, so the starting state has to be
        // set by hand.
        date->setEnabled(false);
        connect(check, &QCheckBox::toggled, date, &QWidget::setEnabled);
    };
    date_field(u"с"_s, u"from"_s, from_check, from_date);
    date_field(u"по"_s, u"to"_s, to_check, to_date);
    name_field = new QLineEdit(this);
    name_field->setObjectName(u"name_field"_s);
    name_field->setPlaceholderText(u"Поиск по имени"_s);
    name_field->setClearButtonEnabled(true);
    set_width_chars(name_field, 20);
    refresh_button = make_button(this, u"Обновить"_s, u"refresh"_s);

    auto* filters = new QHBoxLayout;
    filters->addStretch(1);
    for (QWidget* widget : std::initializer_list<QWidget*> {
             test_box, class_box, from_check, from_date, to_check, to_date, name_field, refresh_button })
        filters->addWidget(widget);
    filters->addStretch(1);
    list_layout->addLayout(filters);

    problem = make_label(this, u"problem"_s);
    QPalette red = problem->palette();
    red.setColor(QPalette::WindowText, WRONG_TEXT);
    problem->setPalette(red);
    details_button = make_button(this, u"Подробнее"_s, u"details_button"_s);
    details_button->setCheckable(true);
    details = make_label(this, u"details"_s);
    // An error's text may hold angle brackets, which a label left to guess the format could take
    // for markup.
    details->setTextFormat(Qt::PlainText);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details->hide();
    auto* problem_row = new QHBoxLayout;
    problem_row->addWidget(problem, 1);
    problem_row->addWidget(details_button, 0, Qt::AlignTop);
    problem_box = new QWidget(this);
    auto* problem_column = new QVBoxLayout(problem_box);
    problem_column->setContentsMargins(0, 0, 0, 0);
    problem_column->addLayout(problem_row);
    problem_column->addWidget(details);
    problem->hide();
    problem_box->hide();
    list_layout->addWidget(problem_box);
    connect(details_button, &QPushButton::toggled, details, &QWidget::setVisible);

    table = new QTableView(this);
    table->setObjectName(u"table"_s);
    // Comes before the calls on horizontalHeader() below: the resize modes and column widths
    // belong to the header object and would be lost with a header replaced later.
    table->setHorizontalHeader(new SortHeader(table));
    table->setModel(model);
    table->setSortingEnabled(true);
    // With sorting already on, moving the indicator also sorts the model, so the list opens with
    // the latest finished attempts on top.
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
    // In characters, one entry for each column in the model's order, where 0 means stretch:
    // columns 1 and 3 share the free width. A column added to ResultsModel needs its entry here,
    // or the loop reads past the end.
    const int widths[] = { 15, 0, 5, 0, 7, 8, 7, 13, 10 };
    for (int index = 0; index < ResultsModel::COLUMNS; ++index)
        if (widths[index] == 0)
            header->setSectionResizeMode(index, QHeaderView::Stretch);
        else
            table->setColumnWidth(index, chars_width(table, widths[index]));
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);

    status = make_label(this, u"status"_s);
    notice = make_label(this, u"notice"_s);
    spool_label = make_label(this, u"spool_label"_s);
    spool_label->hide();
    auto* status_row = new QHBoxLayout;
    status_row->setSpacing(chars_width(status, 3));
    status_row->addWidget(status);
    status_row->addWidget(notice, 1);
    list_layout->addLayout(status_row);
    list_layout->addWidget(spool_label);

    open_button = make_button(this, u"Открыть"_s, u"open_attempt"_s);
    analysis_button = make_button(this, u"Анализ вопросов"_s, u"analysis_button"_s);
    analysis_button->setToolTip(u"Выберите один тест в фильтре"_s);
    analysis_button->setEnabled(false);
    export_button = make_button(this, u"Экспорт"_s, u"export"_s);
    delete_button = make_button(this, u"Удалить"_s, u"delete"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QWidget* widget : { open_button, analysis_button, export_button, delete_button })
        buttons->addWidget(widget);
    buttons->addStretch(1);
    list_layout->addLayout(buttons);

    // The analysis is of one test; index 0 is «Все тесты».
    connect(test_box, &QComboBox::currentIndexChanged, analysis_button,
        [this](int index) { analysis_button->setEnabled(index > 0); });
    // Connected after the analysis button's own handler. Qt calls handlers in the order of
    // connection, so the button is already right when filter_changed is reached.
    connect(test_box, &QComboBox::currentIndexChanged, this, &ResultsListView::filter_changed);
    connect(class_box, &QComboBox::currentIndexChanged, this, &ResultsListView::filter_changed);
    connect(from_check, &QCheckBox::toggled, this, &ResultsListView::filter_changed);
    connect(to_check, &QCheckBox::toggled, this, &ResultsListView::filter_changed);
    connect(from_date, &QDateEdit::dateChanged, this, &ResultsListView::filter_changed);
    connect(to_date, &QDateEdit::dateChanged, this, &ResultsListView::filter_changed);
    connect(name_field, &QLineEdit::textChanged, this, &ResultsListView::filter_changed);
}

// Fills in only what is chosen or marked; the other test, class and date fields keep the defaults
// of AttemptFilter.
AttemptFilter ResultsListView::filter() const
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

// Refills both boxes without losing the choice made in them and without raising filter_changed, as
// the filter stays the same.
void ResultsListView::set_choices(const QStringList& tests, const QStringList& classes)
{
    const auto refill = [](QComboBox* box, const QString& all, const QStringList& names) {
        const QString chosen = box->currentIndex() > 0 ? box->currentText() : QString();
        QStringList shown;
        for (int index = 1; index < box->count(); ++index)
            shown << box->itemText(index);
        QStringList wanted = names;
        // A choice no longer among the names is kept at the end, or the filter would widen by
        // itself. With "7B" chosen and the names "8A", "8B", the box lists "8A", "8B", "7B".
        if (!chosen.isEmpty() && !names.contains(chosen))
            wanted << chosen;
        // An unchanged box is left alone. The count matters on the first call: with no names both
        // lists are empty and equal, yet the box still lacks its first entry.
        if (box->count() > 0 && shown == wanted)
            return;
        // Clearing and refilling moves the current index several times, and each move would
        // otherwise be reported as a new filter.
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItem(all);
        box->addItems(wanted);
        if (!chosen.isEmpty())
            box->setCurrentIndex(1 + static_cast<int>(wanted.indexOf(chosen)));
    };
    refill(test_box, u"Все тесты"_s, tests);
    refill(class_box, u"Все классы"_s, classes);
    // The blocked signals did not reach the button's handler, so its state is set here.
    analysis_button->setEnabled(test_box->currentIndex() > 0);
}

void ResultsListView::show_total(qint64 total)
{
    status->setText(total == 0 ? u"Попыток нет"_s : u"Попыток: %1"_s.arg(total));
}

void ResultsListView::show_spooled(int waiting, int refused, const QString& reason)
{
    QString text = u"Ожидают отправки на этом компьютере: %1"_s.arg(waiting);
    if (refused > 0)
        text += u". Сервер журнала не принимает %1 из них: %2"_s.arg(refused).arg(reason);
    spool_label->setText(text);
    // The count of refused attempts is a part of those waiting, so the waiting ones alone decide
    // whether the line shows.
    spool_label->setVisible(waiting > 0);
}

void ResultsListView::show_problem(const QString& text)
{
    const QString reason = problem_reason(text);
    // The reason brings its own full stop and space, so without one the two fixed sentences still
    // join properly.
    problem->setText(
        u"Журнал результатов недоступен. %1Страница попробует прочитать его снова через несколько секунд."_s.arg(
            reason.isEmpty() ? QString() : reason + u". "_s));
    // Only the text changes: details the teacher has opened stay open when the same trouble is
    // shown again.
    details->setText(text);
    problem->show();
    problem_box->show();
}

void ResultsListView::hide_problem()
{
    problem->hide();
    problem_box->hide();
    // Unchecking also hides the details through the toggled connection, so the next problem starts
    // folded.
    details_button->setChecked(false);
}

QStringList ResultsListView::selected_ids() const
{
    QStringList ids;
    // Gives one index for each row selected in full, not necessarily in the order of the table.
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        ids << model_->attempt(index.row()).id;
    return ids;
}

ResultsListView::Place ResultsListView::place() const
{
    const QModelIndex current = table->currentIndex();
    return { selected_ids(), current.isValid() ? model_->attempt(current.row()).id : QString(),
        table->verticalScrollBar()->value() };
}

// Brings back selection, current row and scrolling after the rows have changed; ids the model no
// longer finds are skipped.
void ResultsListView::restore(const Place& place)
{
    QItemSelection selection;
    for (const QString& id : place.selected) {
        const int row = model_->row_of(id);
        if (row >= 0)
            selection.select(model_->index(row, 0), model_->index(row, ResultsModel::COLUMNS - 1));
    }
    // NoUpdate moves the current row without touching the selection, which the next step replaces
    // as a whole.
    if (const int row = model_->row_of(place.current); row >= 0)
        table->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Last, because a change of the current row may itself scroll the table. The scroll bar clamps
    // the value when fewer rows are left.
    table->verticalScrollBar()->setValue(place.scrolled);
}
