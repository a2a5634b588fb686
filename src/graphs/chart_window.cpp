#include "graphs/chart_window.h"

#include "graphs/equation_text.h"

#include "graphs/arrow_head.h"
#include "graphs/color_text.h"
#include "graphs/fit_legend_item.h"
#include "graphs/log.h"
#include "graphs/picture_size.h"
#include "graphs/points_graph.h"
#include "storage/file_io.h"
#include "ui/dialogs.h"
#include "ui/guard.h"

#include <QActionGroup>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPdfWriter>
#include <QSpinBox>
#include <QStatusBar>
#include <QSvgGenerator>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

// Size in pixels of the point markers and the arrowheads.
constexpr double marker_size = 7;

std::vector<ChartWindow*>& registry()
{
    static std::vector<ChartWindow*> windows;
    return windows;
}

int next_number()
{
    static int number = 0;
    return ++number;
}

QVector<double> to_vector(const std::vector<double>& values) { return QVector<double>(values.begin(), values.end()); }

} // namespace

ChartWindow::ChartWindow(const ChartPlan& plan)
    : chart_(new QCustomPlot(this))
    , coordinates_(new QLabel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"chart_window"_s);
    resize(800, 600);

    chart_->setObjectName(u"chart"_s);
    // Tick labels with a decimal point, the way numbers are typed on the graph page.
    chart_->setLocale(QLocale::c());
    chart_->setAutoAddPlottableToLegend(false);
    chart_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    setCentralWidget(chart_);

    auto* tools = addToolBar(u"Инструменты"_s);
    tools->setObjectName(u"tools"_s);
    tools->setMovable(false);
    auto add_action = [&](const QString& text, const QString& name, const QString& tip) {
        QAction* action = tools->addAction(text);
        action->setObjectName(name);
        action->setToolTip(tip);
        return action;
    };
    connect(add_action(u"Исходный вид"_s, u"reset_view"_s, u"Вернуть диапазоны осей, с которыми открылся график"_s),
        &QAction::triggered, this, [this] { reset_view(); });
    tools->addSeparator();
    auto* modes = new QActionGroup(this);
    QAction* pan = add_action(u"Сдвиг"_s, u"pan"_s, u"Перетаскивание мышью сдвигает график"_s);
    QAction* zoom = add_action(u"Масштаб"_s, u"zoom"_s, u"Выделенный мышью прямоугольник заполняет график"_s);
    for (QAction* mode : { pan, zoom }) {
        mode->setCheckable(true);
        modes->addAction(mode);
    }
    pan->setChecked(true);
    connect(zoom, &QAction::toggled, this, [this](bool on) { set_zoom_to_rect(on); });
    QAction* wheel = add_action(u"Колесо мыши"_s, u"wheel_zoom"_s, u"Колесо мыши меняет масштаб"_s);
    wheel->setCheckable(true);
    wheel->setChecked(true);
    connect(wheel, &QAction::toggled, this, [this](bool on) { set_wheel_zoom(on); });
    // The picture tools on a row of their own: on one row they do not fit an
    // 800-pixel window.
    addToolBarBreak();
    tools = addToolBar(u"Картинка"_s);
    tools->setObjectName(u"picture_tools"_s);
    tools->setMovable(false);
    QAction* copy_action = add_action(u"Копировать"_s, u"copy"_s, u"Копировать график как картинку (Ctrl+C)"_s);
    copy_action->setShortcut(QKeySequence::Copy);
    connect(copy_action, &QAction::triggered, this, guard(this, [this] { copy(); }));
    connect(add_action(u"Сохранить PNG"_s, u"save_png"_s, u"Сохранить график как картинку PNG"_s), &QAction::triggered,
        this, guard(this, [this] { save_png(); }));
    connect(add_action(u"Сохранить SVG"_s, u"save_svg"_s, u"Сохранить график как рисунок SVG"_s), &QAction::triggered,
        this, guard(this, [this] { save_svg(); }));
    connect(add_action(u"Сохранить PDF"_s, u"save_pdf"_s, u"Сохранить график как документ PDF"_s), &QAction::triggered,
        this, guard(this, [this] { save_pdf(); }));
    // The size of the copied and saved picture, not that of the window.
    auto size_field = [&](const QString& name, int value, const QString& tip) {
        auto* field = new QSpinBox(tools);
        field->setObjectName(name);
        field->setRange(100, 10'000);
        field->setValue(value);
        field->setSuffix(u" пкс"_s);
        field->setToolTip(tip);
        return field;
    };
    export_width_ = size_field(u"export_width"_s, 1600, u"Ширина картинки при копировании и сохранении"_s);
    export_height_ = size_field(u"export_height"_s, 1000, u"Высота картинки при копировании и сохранении"_s);
    tools->addWidget(new QLabel(u" Размер: "_s, tools));
    tools->addWidget(export_width_);
    tools->addWidget(new QLabel(u" × "_s, tools));
    tools->addWidget(export_height_);

    coordinates_->setObjectName(u"coordinates"_s);
    statusBar()->addWidget(coordinates_);
    chart_->setMouseTracking(true);
    connect(chart_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) { show_coordinates(event->position()); });
    // The plot emits no signal when the pointer leaves it: the readout would keep
    // the last place it was over.
    chart_->installEventFilter(this);

    for (const SeriesPlan& series : plan.series)
        add_series(series);
    finish(plan);
}

ChartWindow::~ChartWindow() { std::erase(registry(), this); }

std::vector<ChartWindow*> ChartWindow::open_charts() { return registry(); }

bool ChartWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == chart_) {
        switch (event->type()) {
        case QEvent::Leave:
            coordinates_->clear();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (drag_legend(static_cast<QMouseEvent*>(event)))
                return true;
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The legend goes where it is dragged, within the plot area; the press that
// takes it does not pan the view. Returns whether the event was the legend's.
bool ChartWindow::drag_legend(QMouseEvent* event)
{
    QCPLegend* legend = chart_->legend;
    const QPointF at = event->position();
    if (event->type() == QEvent::MouseButtonPress) {
        if (event->button() != Qt::LeftButton || !legend->visible() || !legend->outerRect().contains(at.toPoint()))
            return false;
        dragging_legend_ = true;
        drag_from_ = at;
        legend_from_ = chart_->axisRect()->insetLayout()->insetRect(0);
        chart_->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    if (!dragging_legend_) {
        if (event->type() == QEvent::MouseMove) {
            if (legend->visible() && legend->outerRect().contains(at.toPoint()))
                chart_->setCursor(Qt::OpenHandCursor);
            else
                chart_->unsetCursor();
        }
        return false;
    }
    const QRect area = chart_->axisRect()->rect();
    const QSizeF share(double(legend->outerRect().width()) / std::max(1, area.width()),
        double(legend->outerRect().height()) / std::max(1, area.height()));
    const QPointF moved = at - drag_from_;
    const double x
        = std::clamp(legend_from_.x() + moved.x() / std::max(1, area.width()), 0.0, std::max(0.0, 1.0 - share.width()));
    const double y = std::clamp(
        legend_from_.y() + moved.y() / std::max(1, area.height()), 0.0, std::max(0.0, 1.0 - share.height()));
    chart_->axisRect()->insetLayout()->setInsetRect(0, QRectF(x, y, legend_from_.width(), legend_from_.height()));
    chart_->replot(QCustomPlot::rpQueuedReplot);
    if (event->type() == QEvent::MouseButtonRelease) {
        dragging_legend_ = false;
        chart_->setCursor(Qt::OpenHandCursor);
    }
    return true;
}

QPointF ChartWindow::legend_position() const { return chart_->axisRect()->insetLayout()->insetRect(0).topLeft(); }

void ChartWindow::add_series(const SeriesPlan& series)
{
    QCPGraph* points = new PointsGraph(chart_->xAxis, chart_->yAxis);
    points->setLineStyle(QCPGraph::lsNone);
    const QColor color = cycle_color(series_++);
    points->setPen(QPen(color));
    points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, color, marker_size));
    points->setData(to_vector(series.xs), to_vector(series.ys));

    if (series.curve) {
        auto* line = new QCPCurve(chart_->xAxis, chart_->yAxis);
        line->setPen(QPen(series.color.value_or(Qt::black), 2));
        line->setName(series.name);
        line->setData(to_vector(series.curve->xx), to_vector(series.curve->yy));
        if (series.in_legend())
            chart_->legend->addItem(new FitLegendItem(chart_->legend, line, series.equation, series.r_squared));
        else
            add_line(equations_, Qt::black, u"equations"_s,
                series.unnamed() + u": "_s + series.equation + u"    "_s + series.r_squared);
    }
    for (const QString& note : series.notes)
        add_line(notes_, QColor(0xb0, 0x00, 0x00), u"notes"_s, note);
}

void ChartWindow::add_line(QCPTextElement*& row, const QColor& color, const QString& name, const QString& text)
{
    if (row != nullptr) {
        row->setText(row->text() + u'\n' + text);
        return;
    }
    row = new QCPTextElement(chart_);
    row->setObjectName(name);
    row->setTextColor(color);
    row->setTextFlags(Qt::AlignLeft | Qt::TextWordWrap);
    row->setMargins(QMargins(15, 0, 15, 6));
    row->setText(text);
    chart_->plotLayout()->addElement(chart_->plotLayout()->rowCount(), 0, row);
}

namespace {

// Tick labels written as the legend writes numbers (tick_text).
class CommaTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar format, int precision) override
    {
        return tick_text(QCPAxisTicker::getTickLabel(tick, locale, format, precision));
    }
};

} // namespace

void ChartWindow::finish(const ChartPlan& plan)
{
    // Axis lines: only the bottom and the left one, each moved onto the other's
    // zero before every drawing (place_axes), with its ticks and tick labels.
    chart_->xAxis2->setVisible(false);
    chart_->yAxis2->setVisible(false);
    connect(chart_, &QCustomPlot::beforeReplot, this, [this] { prepare_layout(chart_->viewport().size()); });
    connect(chart_, &QCustomPlot::afterLayout, this, [this] { place_axes(); });

    // Arrowheads at the right end of the horizontal axis line and the top end of
    // the vertical one: along the line a fraction of the plot area (the vertical
    // fraction counts from the top), across it the data value 0.
    right_arrow_ = new ArrowHead(chart_, ArrowHead::Direction::right, marker_size);
    right_arrow_->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    right_arrow_->position->setTypeY(QCPItemPosition::ptPlotCoords);
    right_arrow_->position->setCoords(1, 0);
    up_arrow_ = new ArrowHead(chart_, ArrowHead::Direction::up, marker_size);
    up_arrow_->position->setTypeX(QCPItemPosition::ptPlotCoords);
    up_arrow_->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    up_arrow_->position->setCoords(0, 0);

    // Axis names just beyond the arrowheads, at the plot-area fraction 1.02.
    x_label_ = new QCPItemText(chart_);
    x_label_->setText(plan.x_name);
    x_label_->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    x_label_->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    x_label_->position->setTypeY(QCPItemPosition::ptPlotCoords);
    x_label_->position->setCoords(1.02, 0);
    y_label_ = new QCPItemText(chart_);
    y_label_->setText(plan.y_name);
    y_label_->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    y_label_->position->setTypeX(QCPItemPosition::ptPlotCoords);
    y_label_->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    y_label_->position->setCoords(0, -0.02);
    for (QCPAbstractItem* item :
        std::initializer_list<QCPAbstractItem*> { right_arrow_, up_arrow_, x_label_, y_label_ }) {
        item->setClipToAxisRect(false);
        item->setSelectable(false);
        item->setLayer(u"axes"_s);
    }

    // Legend: its upper-left corner on the top edge of the plot area, 5 % of its
    // width in from the left, as small as its entries allow.
    QCPLayoutInset* inset = chart_->axisRect()->insetLayout();
    inset->setMargins(QMargins(0, 0, 0, 0));
    inset->setInsetPlacement(0, QCPLayoutInset::ipFree);
    inset->setInsetRect(0, QRectF(0.05, 0, 0, 0));
    chart_->legend->setVisible(chart_->legend->itemCount() > 0);
    if (chart_->legend->itemCount() == 0) {
        qCInfo(graphs_log, "Notice: no curve has a label, so the legend is empty.");
    }

    chart_->xAxis->grid()->setVisible(true);
    chart_->yAxis->grid()->setVisible(true);
    chart_->xAxis->setTicker(QSharedPointer<CommaTicker>::create());
    chart_->yAxis->setTicker(QSharedPointer<CommaTicker>::create());

    home_x_ = plan.x_range;
    home_y_ = plan.y_range;
    chart_->xAxis->setRange(home_x_.low, home_x_.high);
    chart_->yAxis->setRange(home_y_.low, home_y_.high);
}

void ChartWindow::prepare_layout(QSize view)
{
    // The margins around the plot area are those of axes at its edges: the axis
    // lines only move onto zero after the layout (place_axes). The top and the
    // right margin also hold the arrowheads and the axis names, which the
    // automatic margins know nothing of.
    chart_->xAxis->setOffset(0);
    chart_->yAxis->setOffset(0);
    if (x_label_ == nullptr)
        return;
    const QFontMetrics x_metrics(x_label_->font());
    const QFontMetrics y_metrics(y_label_->font());
    const int arrow = static_cast<int>(std::ceil(marker_size / 2));
    const int right
        = arrow + static_cast<int>(std::ceil(0.02 * view.width())) + x_metrics.horizontalAdvance(x_label_->text()) + 10;
    const int top = arrow + static_cast<int>(std::ceil(0.02 * view.height())) + y_metrics.height() + 6;
    // The y name is centred on the vertical axis line: when that line is near the
    // left edge, room for the half of a long name that sticks out to the left.
    const QCPRange x_range = chart_->xAxis->range();
    const double share = std::clamp((0 - x_range.lower) / x_range.size(), 0.0, 1.0);
    const int half_name = y_metrics.horizontalAdvance(y_label_->text()) / 2 + 4;
    const int left = std::max(15, half_name - static_cast<int>(share * (view.width() - right - half_name)));
    chart_->axisRect()->setMinimumMargins(QMargins(left, top, right, 15));
}

void ChartWindow::place_axes()
{
    if (x_label_ == nullptr)
        return;
    // While the origin is out of view, each axis stays at the nearest edge.
    const QCPRange x_range = chart_->xAxis->range();
    const QCPRange y_range = chart_->yAxis->range();
    const double x0 = std::clamp(0.0, x_range.lower, x_range.upper);
    const double y0 = std::clamp(0.0, y_range.lower, y_range.upper);
    const QCPAxisRect* rect = chart_->axisRect();
    chart_->xAxis->setOffset(static_cast<int>(std::lround(chart_->yAxis->coordToPixel(y0))) - rect->bottom());
    chart_->yAxis->setOffset(rect->left() - static_cast<int>(std::lround(chart_->xAxis->coordToPixel(x0))));
    right_arrow_->position->setCoords(1, y0);
    up_arrow_->position->setCoords(x0, 0);
    x_label_->position->setCoords(1.02, y0);
    y_label_->position->setCoords(x0, -0.02);
}

void ChartWindow::reset_view()
{
    chart_->xAxis->setRange(home_x_.low, home_x_.high);
    chart_->yAxis->setRange(home_y_.low, home_y_.high);
    chart_->replot();
}

void ChartWindow::set_zoom_to_rect(bool on)
{
    chart_->setSelectionRectMode(on ? QCP::srmZoom : QCP::srmNone);
    chart_->setInteraction(QCP::iRangeDrag, !on);
}

void ChartWindow::set_wheel_zoom(bool on) { chart_->setInteraction(QCP::iRangeZoom, on); }

void ChartWindow::show_coordinates(const QPointF& pixel)
{
    if (!chart_->axisRect()->rect().contains(pixel.toPoint())) {
        coordinates_->clear();
        return;
    }
    const double x = chart_->xAxis->pixelToCoord(pixel.x());
    const double y = chart_->yAxis->pixelToCoord(pixel.y());
    coordinates_->setText(u"x = %1    y = %2"_s.arg(QString::number(x, 'g', 6), QString::number(y, 'g', 6)));
}

QSize ChartWindow::export_size() const { return QSize(export_width_->value(), export_height_->value()); }

void ChartWindow::set_export_size(QSize size)
{
    export_width_->setValue(size.width());
    export_height_->setValue(size.height());
}

void ChartWindow::save_png() { save_as(Format::png); }
void ChartWindow::save_svg() { save_as(Format::svg); }
void ChartWindow::save_pdf() { save_as(Format::pdf); }

void ChartWindow::save_as(Format format)
{
    static const std::map<Format, std::pair<QString, QString>> kinds {
        { Format::png, { u"Картинки PNG (*.png)"_s, u"png"_s } },
        { Format::svg, { u"Рисунки SVG (*.svg)"_s, u"svg"_s } },
        { Format::pdf, { u"Документы PDF (*.pdf)"_s, u"pdf"_s } },
    };
    const auto& [filter, suffix] = kinds.at(format);
    const auto path = dialogs().save_file(this, u"Сохранить график"_s, filter);
    if (path)
        export_to(QFileInfo(*path).suffix().isEmpty() ? *path + u'.' + suffix : *path, format);
}

PictureSize ChartWindow::chosen_picture() const
{
    // The type of the legend, which holds the equations.
    const QFont font = chart_->legend->font();
    return picture_size(
        export_size(), font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * chart_->logicalDpiY() / 72);
}

void ChartWindow::copy()
{
    const PictureSize size = chosen_picture();
    prepare_layout(size.layout);
    const QImage image = draw_image(size);
    chart_->replot();
    QGuiApplication::clipboard()->setImage(image);
}

void ChartWindow::export_to(const QString& path, Format format)
{
    // An export lays the chart out afresh at its own size without a replot:
    // start it from axes at the edges, as a replot does, and draw the screen
    // again afterwards, whether the file was written or not.
    const PictureSize size = chosen_picture();
    prepare_layout(size.layout);
    // The picture is made in memory and written in one piece, its length
    // checked: the SVG painter does not notice a write that fails, and a file
    // device forgets a failed write at the next one.
    const auto fill = [&](QIODevice& file) {
        QBuffer picture;
        picture.open(QIODevice::WriteOnly);
        if (!draw_picture(picture, format, size) || picture.data().isEmpty())
            return false;
        return file.write(picture.data()) == picture.data().size();
    };
    try {
        write_file_atomically(path, fill, u"Не удалось сохранить график в файл «%1»: %2."_s);
    } catch (...) {
        chart_->replot();
        throw;
    }
    chart_->replot();
}

QImage ChartWindow::draw_image(const PictureSize& picture)
{
    QImage image(picture.pixels, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // Type sizes in points come out as many pixels as the layout measured on
    // the screen.
    const int screen_dots = static_cast<int>(std::lround(chart_->logicalDpiY() / 0.0254));
    image.setDotsPerMeterX(screen_dots);
    image.setDotsPerMeterY(screen_dots);
    // White also where the layout, a whole number of pixels high, ends above
    // the picture's bottom edge.
    image.fill(Qt::white);
    QCPPainter painter;
    if (!painter.begin(&image))
        return QImage();
    // Scaled by a fraction, lines drawn whole pixels wide come out one pixel
    // here and two there: smoothed, they keep an even width.
    const QCP::AntialiasedElements smoothed = chart_->antialiasedElements();
    const QCP::AntialiasedElements rough = chart_->notAntialiasedElements();
    chart_->setNotAntialiasedElements(QCP::aeNone);
    chart_->setAntialiasedElements(QCP::aeAll);
    draw_scaled(painter, picture);
    chart_->setAntialiasedElements(smoothed);
    chart_->setNotAntialiasedElements(rough);
    painter.end();
    image.setDotsPerMeterX(picture.dots_per_meter);
    image.setDotsPerMeterY(picture.dots_per_meter);
    return image;
}

void ChartWindow::draw_scaled(QCPPainter& painter, const PictureSize& picture)
{
    // Hairlines become a layout pixel wide, so that they grow with the rest.
    painter.setMode(QCPPainter::pmNonCosmetic);
    painter.scale(picture.scale, picture.scale);
    chart_->toPainter(&painter, picture.layout.width(), picture.layout.height());
}

bool ChartWindow::draw_picture(QIODevice& into, Format format, const PictureSize& picture)
{
    switch (format) {
    case Format::png: {
        const QImage image = draw_image(picture);
        return !image.isNull() && image.save(&into, "PNG");
    }
    case Format::svg: {
        // At the screen's resolution type sizes come out as many pixels as
        // the layout measured; the declared size is in that resolution's
        // pixels, to the nearest one.
        QSvgGenerator generator;
        generator.setOutputDevice(&into);
        generator.setResolution(chart_->logicalDpiY());
        generator.setSize((picture.millimetres / 25.4 * chart_->logicalDpiY()).toSize());
        generator.setViewBox(QRect(QPoint(0, 0), picture.pixels));
        generator.setTitle(windowTitle());
        QCPPainter painter;
        if (!painter.begin(&generator))
            return false;
        painter.setMode(QCPPainter::pmVectorized);
        draw_scaled(painter, picture);
        return painter.end();
    }
    case Format::pdf: {
        // One page of the picture's placed size with no margins, the layout
        // spread over it; at the screen's resolution type sizes become the
        // pixels the layout measured.
        QPdfWriter writer(&into);
        writer.setResolution(chart_->logicalDpiY());
        QPageLayout page(QPageSize(picture.millimetres, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
        page.setMode(QPageLayout::FullPageMode);
        if (!writer.setPageLayout(page))
            return false;
        QCPPainter painter;
        if (!painter.begin(&writer))
            return false;
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNonCosmetic);
        painter.setWindow(QRect(QPoint(0, 0), picture.layout));
        chart_->toPainter(&painter, picture.layout.width(), picture.layout.height());
        return painter.end();
    }
    }
    return false;
}

std::unique_ptr<ChartWindow> build_chart(
    const std::vector<SeriesTexts>& series, const QString& x_name, const QString& y_name)
{
    return std::make_unique<ChartWindow>(plan_chart(series, x_name, y_name));
}

ChartWindow* show_chart(std::unique_ptr<ChartWindow> chart)
{
    for (ChartWindow* open : registry()) {
        open->show();
        open->raise();
    }
    ChartWindow* window = chart.release();
    // Numbered when shown, so that presses refused before it leave no gap.
    window->setWindowTitle(u"Рисунок %1"_s.arg(next_number()));
    registry().push_back(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
