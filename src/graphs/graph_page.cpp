#include "graphs/graph_page.h"

#include "graphs/chart_window.h"
#include "graphs/graph_canvas.h"
#include "graphs/placement.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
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
    column.layout()->addWidget(bottom, 1);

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
    connect(canvas, &GraphCanvas::resized, this, [this](int width) { center_frame(width); });
    connect(canvas, &GraphCanvas::item_configured, this, [this] { canvas->set_scroll_region(canvas->bbox()); });
}

void GraphPage::center_frame(int width)
{
    canvas->moveto(canvas_window, column_x(width, inner_frame->sizeHint().width()), 0);
}

void GraphPage::update_column_margins()
{
    const int margin = graphs.empty() ? 0 : 10;
    column_->setContentsMargins(0, margin, 0, margin);
}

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
    auto* add_row = text_button(u"Добавить точку"_s, u"add_point"_s, frame);
    layout->addWidget(add_row, 0, Qt::AlignHCenter);

    GraphEntry* added = &graphs.emplace_back(GraphEntry { {}, color, name });
    update_column_margins();
    column_->addWidget(frame, 0, Qt::AlignHCenter);
    connect(remove, &QPushButton::clicked, this, guard(this, [this, frame, added] { delete_graph(frame, added); }));
    connect(add_row, &QPushButton::clicked, this, guard(this, [this, frame, added] { add_point(frame, added); }));

    QTimer::singleShot(10, this, [this] { center_frame(canvas->width()); });
}

void GraphPage::delete_graph(QWidget* frame, const GraphEntry* entry)
{
    delete frame;
    graphs.remove_if([entry](const GraphEntry& each) { return &each == entry; });
    update_column_margins();
}

void GraphPage::add_point(QWidget* frame, GraphEntry* entry)
{
    auto* row = new QWidget(frame);
    row->setObjectName(u"point_row"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLineEdit* x = new QLineEdit(row);
    x->setObjectName(u"x"_s);
    set_width_chars(x, 7);
    QLineEdit* y = new QLineEdit(row);
    y->setObjectName(u"y"_s);
    set_width_chars(y, 7);
    auto* remove = text_button(u"❌"_s, u"del_point"_s, row);
    layout->addWidget(x);
    layout->addWidget(y);
    layout->addWidget(remove);

    entry->points.push_back(PointRow { row, x, y });
    static_cast<QVBoxLayout*>(frame->layout())->addWidget(row, 0, Qt::AlignHCenter);
    std::vector<PointRow>* points = &entry->points;
    connect(remove, &QPushButton::clicked, this, guard(this, [this, points, row] { del_point(points, row); }));
}

void GraphPage::del_point(std::vector<PointRow>* points, QWidget* row)
{
    delete row;
    std::erase_if(*points, [row](const PointRow& each) { return each.frame == row; });
}

void GraphPage::plot()
{
    std::vector<SeriesTexts> series;
    series.reserve(graphs.size());
    for (const GraphEntry& graph : graphs) {
        SeriesTexts& texts = series.emplace_back();
        texts.rows.reserve(graph.points.size());
        for (const PointRow& row : graph.points)
            texts.rows.emplace_back(row.x->text(), row.y->text());
        texts.color = graph.color->text();
        texts.name = graph.name->text();
    }
    show_chart(build_chart(series, axis_config.at(u"x"_s)->text(), axis_config.at(u"y"_s)->text()));
}
