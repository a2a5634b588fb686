/*
 * Builds the page where series of points are edited and hands their texts to the chart and CSV
 * code. Each block is a frame of widgets on screen plus a GraphEntry in `graphs` that points to
 * them, and the block's handlers carry the address of that entry. Text reaches the point models by
 * typing, pasting or opening a file; plotting and saving first commit open cell editors, then take
 * a copy of the texts. Placement runs in a circle through the canvas: its resize centres the
 * column, and a moved or resized column sets the scroll region anew.
 */
#include "graphs/graph_page.h"

#include "graphs/chart_plan.h"
#include "graphs/chart_window.h"
#include "graphs/csv_file.h"
#include "graphs/graph_canvas.h"
#include "graphs/paste_text.h"
#include "graphs/placement.h"
#include "graphs/point_table_model.h"
#include "graphs/point_table_view.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QPushButton* text_button(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    fit_to_text(button);
    return button;
}

QLineEdit* entry(const QString& text, const QString& name, int chars, QWidget* parent)
{
    auto* line = new QLineEdit(text, parent);
    line->setObjectName(name);
    set_width_chars(line, chars);
    return line;
}

// The block frame a widget of it lies in, or null.
QWidget* block_of(QWidget* widget)
{
    for (QWidget* each = widget; each != nullptr; each = each->parentWidget())
        if (each->objectName() == u"graph_block"_s)
            return each;
    return nullptr;
}

// The block's texts as they stand.
SeriesTexts series_texts(const GraphEntry& entry)
{
    // The points come from the model, so a cell still being typed in does not count yet. Both
    // callers, plot and save_csv, commit the table's editor before they come here.
    SeriesTexts texts;
    texts.rows = entry.points->text_pairs();
    texts.color = entry.color->text();
    texts.name = entry.name->text();
    texts.degree = entry.degree->value();
    return texts;
}

} // namespace

GraphPage::GraphPage(Navigator* root)
    : QWidget(root->host())
{
    PageColumn column(this);
    add_back_button(column, this, root);

    auto* add_button = column.add(text_button(u"Добавить график"_s, u"add_graph"_s, this));
    connect(add_button, &QPushButton::clicked, this, guard(this, [this] { add_graph(); }));
    auto* plot_button = column.add(text_button(u"Построить"_s, u"plot"_s, this));
    connect(plot_button, &QPushButton::clicked, this, guard(this, [this] { plot(); }));

    auto* axes = new QGroupBox(u"Оси"_s, this);
    axes->setObjectName(u"axes"_s);
    auto* axes_layout = new QVBoxLayout(axes);
    axes_layout->setSpacing(0);
    // The keys are looked up with at() when a chart or a file is made, which throws for a missing
    // one, so both must be entered here.
    for (const QString& key : { u"x"_s, u"y"_s }) {
        axes_layout->addWidget(new QLabel(key.toUpper(), axes), 0, Qt::AlignHCenter);
        QLineEdit* name = entry(key.toUpper(), u"axis_config_"_s + key, 20, axes);
        axes_layout->addWidget(name, 0, Qt::AlignHCenter);
        axis_config.emplace(key, name);
    }
    column.add(axes, 10, 10);

    // The rest of the page: the canvas with the column, and its scroll bar.
    auto* bottom = new QWidget(this);
    auto* bottom_layout = new QHBoxLayout(bottom);
    bottom_layout->setContentsMargins(0, 0, 0, 0);
    bottom_layout->setSpacing(0);
    canvas = new GraphCanvas(bottom);
    canvas->setObjectName(u"canvas"_s);
    scrollbar = new QScrollBar(Qt::Vertical, bottom);
    scrollbar->setObjectName(u"scrollbar"_s);
    bottom_layout->addWidget(canvas, 1);
    bottom_layout->addWidget(scrollbar);
    // The stretch of 1 gives this row the height that the buttons and the axis box leave over;
    // within it the canvas likewise takes the width beside the scroll bar.
    column.layout()->addWidget(bottom, 1);

    // Made without a parent, since create_window below puts it under the canvas. The inner frame
    // holds the blocks and is the one whose requested width center_frame measures.
    outer_frame = new QWidget;
    outer_frame->setObjectName(u"outer_frame"_s);
    auto* outer_layout = new QVBoxLayout(outer_frame);
    outer_layout->setContentsMargins(0, 0, 0, 0);
    outer_layout->setSpacing(0);
    inner_frame = new QWidget(outer_frame);
    inner_frame->setObjectName(u"inner_frame"_s);
    column_ = new QVBoxLayout(inner_frame);
    // Each block has 10 pixels above and below it.
    column_->setSpacing(20);
    update_column_margins();
    outer_layout->addWidget(inner_frame, 0, Qt::AlignHCenter);

    canvas_window = canvas->create_window(0, 0, outer_frame);
    canvas->set_scrollbar(scrollbar);
    // Connected only once canvas_window is set, as center_frame passes that identifier to moveto.
    connect(canvas, &GraphCanvas::resized, this, [this](int width) { center_frame(width); });
    // Runs after a move as well as after a change of size, so adding or removing blocks also
    // changes how far the page scrolls. Setting the region does not emit item_configured again, so
    // this does not loop.
    connect(canvas, &GraphCanvas::item_configured, this, [this] { canvas->set_scroll_region(canvas->bbox()); });
}

void GraphPage::center_frame(int width)
{
    // The size hint is what the column wants now, while its actual width may still be that from
    // before the last layout. When the anchor comes out unchanged, moveto does nothing.
    canvas->moveto(canvas_window, column_x(width, inner_frame->sizeHint().width()), 0);
}

void GraphPage::update_column_margins()
{
    // With the spacing of 20 between blocks, a margin of 10 at both ends gives each block 10
    // pixels above and below: two blocks take 10 + first + 20 + second + 10. With no blocks the
    // margin is 0, so that an empty column takes no height.
    const int margin = graphs.empty() ? 0 : 10;
    column_->setContentsMargins(0, margin, 0, margin);
}

// The widgets are created under the frame or under rows inside it, so deleting the frame later
// removes them all. The handlers are connected last, because they need the address of the finished
// entry.
void GraphPage::add_graph()
{
    auto* frame = new QGroupBox(inner_frame);
    frame->setObjectName(u"graph_block"_s);
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(0);

    auto* remove = text_button(u"❌"_s, u"delete_graph"_s, frame);
    QPalette red = remove->palette();
    red.setColor(QPalette::ButtonText, Qt::red);
    remove->setPalette(red);
    layout->addWidget(remove, 0, Qt::AlignRight);
    QLineEdit* name = entry(u"График"_s, u"name"_s, 20, frame);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    QLineEdit* color = entry(u"blue"_s, u"color"_s, 20, frame);
    layout->addWidget(color, 0, Qt::AlignHCenter);
    auto* degree_row = new QWidget(frame);
    auto* degree_layout = new QHBoxLayout(degree_row);
    degree_layout->setContentsMargins(0, 0, 0, 0);
    auto* degree = new QSpinBox(degree_row);
    degree->setObjectName(u"degree"_s);
    // These are the degrees fit_curve accepts, so the value can be passed on as it is read. The
    // starting value of 5 matches the default of fit_curve.
    degree->setRange(1, 5);
    degree->setValue(5);
    degree->setToolTip(u"Степень многочлена, которым приближаются точки: 1 — прямая y = kx + b"_s);
    auto* degree_label = new QLabel(u"Степень"_s, degree_row);
    degree_label->setBuddy(degree);
    degree_layout->addWidget(degree_label);
    degree_layout->addWidget(degree);
    layout->addWidget(degree_row, 0, Qt::AlignHCenter);
    auto* rows_row = new QWidget(frame);
    auto* rows_layout = new QHBoxLayout(rows_row);
    rows_layout->setContentsMargins(0, 0, 0, 0);
    rows_layout->setSpacing(0);
    auto* add_row = text_button(u"Добавить точку"_s, u"add_point"_s, rows_row);
    auto* remove_rows = text_button(u"Удалить строку"_s, u"delete_points"_s, rows_row);
    remove_rows->setToolTip(u"Удалить выделенные строки таблицы (Delete)"_s);
    remove_rows->setEnabled(false);
    rows_layout->addWidget(add_row);
    rows_layout->addWidget(remove_rows);
    layout->addWidget(rows_row, 0, Qt::AlignHCenter);
    auto* data_row = new QWidget(frame);
    auto* data_layout = new QHBoxLayout(data_row);
    data_layout->setContentsMargins(0, 0, 0, 0);
    data_layout->setSpacing(0);
    auto* paste = text_button(u"Вставить"_s, u"paste_rows"_s, data_row);
    paste->setToolTip(u"Добавить точки из буфера обмена: два столбца, скопированные из таблицы (Ctrl+V)"_s);
    auto* open = text_button(u"Открыть CSV"_s, u"open_csv"_s, data_row);
    open->setToolTip(u"Добавить точки из файла CSV с двумя столбцами"_s);
    auto* save = text_button(u"Сохранить CSV"_s, u"save_csv"_s, data_row);
    save->setToolTip(u"Записать точки и кривую в файл CSV для электронной таблицы"_s);
    for (QPushButton* button : { paste, open, save })
        data_layout->addWidget(button);
    layout->addWidget(data_row, 0, Qt::AlignHCenter);
    auto* table = new PointTableView(frame);
    table->setObjectName(u"points"_s);
    layout->addWidget(table, 0, Qt::AlignHCenter);

    // The address stays good while other blocks come and go, because a std::list does not move its
    // elements. The handlers below and delete_graph rely on this; in a vector, the next block
    // added could leave them with dangling pointers.
    GraphEntry* added = &graphs.emplace_back(GraphEntry { table->points(), color, name, degree, table });
    // Has to follow the insertion, since the margins depend on whether `graphs` is empty.
    update_column_margins();
    column_->addWidget(frame, 0, Qt::AlignHCenter);
    connect(remove, &QPushButton::clicked, this, guard(this, [this, frame, added] { delete_graph(frame, added); }));
    connect(add_row, &QPushButton::clicked, this, guard(this, [this, added] { add_point(added); }));
    connect(remove_rows, &QPushButton::clicked, this, guard(this, [this, added] { delete_points(added); }));
    // «Удалить строку» only while there is something to remove.
    const auto enable_remove
        = [remove_rows, table] { remove_rows->setEnabled(table->selectionModel()->hasSelection()); };
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, remove_rows, enable_remove);
    // Rows can go without the user touching the selection, so the button is also set from what is
    // still selected after a removal.
    connect(table->points(), &QAbstractItemModel::rowsRemoved, remove_rows, enable_remove);
    connect(paste, &QPushButton::clicked, this, guard(this, [this, added] { paste_rows(added); }));
    connect(open, &QPushButton::clicked, this, guard(this, [this, added] { open_csv(added); }));
    connect(save, &QPushButton::clicked, this, guard(this, [this, added] { save_csv(added); }));
    // Ctrl+V anywhere in the block; its entries and the cell being typed in take
    // it themselves, so that one number still pastes as usual.
    auto* paste_key = new QShortcut(QKeySequence::Paste, frame);
    paste_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(paste_key, &QShortcut::activated, this, guard(this, [this, added] { paste_rows(added); }));
    connect(table, &PointTableView::paste_requested, this, guard(this, [this, added] { paste_rows(added); }));
    // A line edit takes Ctrl+V before the block's shortcut can. The filter lets the page see the
    // key first and turn copied rows into points.
    name->installEventFilter(this);
    color->installEventFilter(this);

    // The wait lets the new block's pending layout work run first, so that the column's size hint
    // includes it. A new block does not resize the canvas, so the resized signal cannot be relied
    // on to centre the column.
    QTimer::singleShot(10, this, [this] { center_frame(canvas->width()); });
}

void GraphPage::delete_graph(QWidget* frame, const GraphEntry* entry)
{
    // The entry's widget pointers are dangling from here until it is removed, so the search below
    // compares addresses only and reads nothing through them. The handlers that captured the entry
    // go with the widgets whose signals they serve.
    delete frame;
    graphs.remove_if([entry](const GraphEntry& each) { return &each == entry; });
    update_column_margins();
}

void GraphPage::add_point(GraphEntry* entry)
{
    // Text in an open editor is put into the model before the row is added and the editor moves on
    // to it.
    entry->table->commit_editing();
    entry->table->edit_row(entry->points->add_empty_row());
}

void GraphPage::delete_points(GraphEntry* entry) { entry->table->remove_selected_rows(); }

void GraphPage::commit_editing()
{
    for (GraphEntry& entry : graphs)
        entry.table->commit_editing();
}

bool GraphPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        // Rows go in as rows; a single value is pasted into the entry as usual.
        if (!looks_like_rows(QGuiApplication::clipboard()->text()))
            return false;
        // Only the name and colour entries have this filter, and both lie in the block's frame.
        // The name entry is a direct child of that frame, so its parent identifies the block
        // whichever of the two received the key. Returning true keeps the line edit from pasting
        // the same text as well.
        QWidget* frame = block_of(qobject_cast<QWidget*>(watched));
        for (GraphEntry& entry : graphs) {
            if (frame != nullptr && entry.name->parentWidget() == frame) {
                guarded(this, [this, &entry] { paste_rows(&entry); });
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GraphPage::add_rows(GraphEntry* entry, const std::vector<PointTexts>& rows)
{
    // Committed first, so that a number being typed is in the model when append_rows looks at the
    // rows.
    entry->table->commit_editing();
    const int first = entry->points->append_rows(rows);
    // The first row that came in, in view.
    if (first < entry->points->rowCount())
        entry->table->scrollTo(entry->points->index(first, PointTableModel::x_column));
}

void GraphPage::show_read_summary(const QString& title, const ReadRows& read)
{
    // A plain success stays silent: 30 rows with no header and no wide lines show nothing, while
    // the same 30 rows under one header line bring up the summary. So does a text that gave no
    // rows.
    if (read.rows.empty() || read.header_lines > 0 || read.wide_lines > 0)
        dialogs().information(this, title, read_rows_summary(read));
}

void GraphPage::paste_rows(GraphEntry* entry)
{
    const ReadRows read = parse_pasted_rows(QGuiApplication::clipboard()->text());
    // Runs even when nothing could be read; the summary then tells the user so.
    add_rows(entry, read.rows);
    show_read_summary(u"Вставка точек"_s, read);
}

void GraphPage::open_csv(GraphEntry* entry)
{
    const std::optional<QString> path = dialogs().open_file(this);
    if (!path)
        return;
    // The whole file is read before the table is touched, so an exception here leaves the block as
    // it was.
    const ReadRows read = read_csv_file(*path);
    add_rows(entry, read.rows);
    show_read_summary(u"Открытие CSV"_s, read);
}

void GraphPage::save_csv(GraphEntry* entry)
{
    entry->table->commit_editing();
    std::optional<QString> path = dialogs().save_file(this, u"Сохранить точки"_s, u"Таблицы CSV (*.csv)"_s);
    if (!path)
        return;
    // "points" becomes "points.csv", while "points.txt" is kept. Whatever follows the last dot
    // counts as a suffix, so "run.2" is kept too.
    if (QFileInfo(*path).suffix().isEmpty())
        *path += u".csv"_s;
    // The points and the curve as «Построить» draws them, when it draws one.
    write_csv_file(*path,
        csv_table(plan_series(series_texts(*entry)), axis_config.at(u"x"_s)->text(), axis_config.at(u"y"_s)->text()));
}

void GraphPage::plot()
{
    // All blocks are committed before the first is read, so the chart shows what is on screen,
    // including a cell still open for typing.
    commit_editing();
    std::vector<SeriesTexts> series;
    series.reserve(graphs.size());
    for (const GraphEntry& graph : graphs)
        series.push_back(series_texts(graph));
    // build_chart finishes before show_chart is entered, so when it throws no window has been
    // opened. It works on copied texts, in the order of the blocks in `graphs`.
    show_chart(build_chart(series, axis_config.at(u"x"_s)->text(), axis_config.at(u"y"_s)->text()));
}
