#include "graphs/chart_window.h"

#include "graphs/arrow_head.h"
#include "graphs/color_text.h"
#include "graphs/log.h"
#include "graphs/number_text.h"
#include "storage/error.h"
#include "ui/dialogs.h"
#include "ui/guard.h"

#include <qcustomplot.h>

#include <QActionGroup>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Size in pixels of the point markers and the arrowheads.
constexpr double marker_size = 7;
// Room left around the data: a twentieth of the span on each side.
constexpr double range_margin = 0.05;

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

// An axis range around [low, high] with the usual margins; a range of a single
// value (only the origin) widens to a small interval around it.
std::pair<double, double> with_margins(double low, double high)
{
    double span = high - low;
    if (!(span > QCPRange::minRange * 1e3)) {
        const double middle = (low + high) / 2;
        const double half = middle == 0 ? 0.05 : std::abs(middle) * 0.05;
        low = middle - half;
        high = middle + half;
        span = high - low;
    }
    low -= span * range_margin;
    high += span * range_margin;
    const double limit = QCPRange::maxRange / 4;
    return { std::max(low, -limit), std::min(high, limit) };
}

// Why a series shows only its points: its curve goes beyond the largest numbers
// the computer can hold somewhere between them.
QString curve_too_large(const QString& name)
{
    const QString which = name.trimmed().isEmpty() ? u"Кривая графика без названия"_s : u"Кривая «%1»"_s.arg(name);
    return which + u" не построена: её значения слишком велики для вычислений. Показаны только точки."_s;
}

QString axis_name(const QString& text, const QString& fallback)
{
    const QString name = text.trimmed();
    return name.isEmpty() ? fallback : name;
}

} // namespace

ChartWindow::ChartWindow()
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
    tools->addSeparator();
    connect(add_action(u"Сохранить PNG"_s, u"save_png"_s, u"Сохранить график как картинку PNG"_s), &QAction::triggered,
        this, guard(this, [this] { save_png(); }));
    connect(add_action(u"Сохранить PDF"_s, u"save_pdf"_s, u"Сохранить график как документ PDF"_s), &QAction::triggered,
        this, guard(this, [this] { save_pdf(); }));

    coordinates_->setObjectName(u"coordinates"_s);
    statusBar()->addWidget(coordinates_);
    chart_->setMouseTracking(true);
    connect(chart_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) { show_coordinates(event->position()); });
    // The plot emits no signal when the pointer leaves it: the readout would keep
    // the last place it was over.
    chart_->installEventFilter(this);
}

ChartWindow::~ChartWindow() { std::erase(registry(), this); }

std::vector<ChartWindow*> ChartWindow::open_charts() { return registry(); }

bool ChartWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == chart_ && event->type() == QEvent::Leave)
        coordinates_->clear();
    return QMainWindow::eventFilter(watched, event);
}

void ChartWindow::include(double x, double y)
{
    if (std::isfinite(x)) {
        x_low_ = std::min(x_low_, x);
        x_high_ = std::max(x_high_, x);
    }
    if (std::isfinite(y)) {
        y_low_ = std::min(y_low_, y);
        y_high_ = std::max(y_high_, y);
    }
}

void ChartWindow::add_points(const std::vector<double>& xs, const std::vector<double>& ys)
{
    QCPGraph* points = chart_->addGraph();
    points->setLineStyle(QCPGraph::lsNone);
    const QColor color = cycle_color(series_++);
    points->setPen(QPen(color));
    points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, color, marker_size));
    points->setData(to_vector(xs), to_vector(ys));
    for (std::size_t i = 0; i < xs.size(); ++i)
        include(xs[i], ys[i]);
}

void ChartWindow::add_curve(const Curve& curve, const QColor& color, const QString& label)
{
    auto* line = new QCPCurve(chart_->xAxis, chart_->yAxis);
    line->setPen(QPen(color, 2));
    line->setName(label);
    line->setData(to_vector(curve.xx), to_vector(curve.yy));
    if (!label.isEmpty() && !label.startsWith(u'_'))
        line->addToLegend();
    for (std::size_t i = 0; i < curve.xx.size(); ++i)
        include(curve.xx[i], curve.yy[i]);
}

void ChartWindow::add_note(const QString& text)
{
    if (notes_ == nullptr) {
        notes_ = new QCPTextElement(chart_);
        notes_->setObjectName(u"notes"_s);
        notes_->setTextColor(QColor(0xb0, 0x00, 0x00));
        notes_->setTextFlags(Qt::AlignLeft | Qt::TextWordWrap);
        notes_->setMargins(QMargins(15, 0, 15, 6));
        chart_->plotLayout()->addElement(chart_->plotLayout()->rowCount(), 0, notes_);
        notes_->setText(text);
        return;
    }
    notes_->setText(notes_->text() + u'\n' + text);
}

void ChartWindow::finish(const QString& x_name, const QString& y_name)
{
    // Axis lines: only the bottom and the left one, each moved onto the other's
    // zero before every drawing (place_axes), with its ticks and tick labels.
    chart_->xAxis2->setVisible(false);
    chart_->yAxis2->setVisible(false);
    connect(chart_, &QCustomPlot::beforeReplot, this, [this] { prepare_layout(); });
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
    x_label_->setText(x_name);
    x_label_->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    x_label_->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    x_label_->position->setTypeY(QCPItemPosition::ptPlotCoords);
    x_label_->position->setCoords(1.02, 0);
    y_label_ = new QCPItemText(chart_);
    y_label_->setText(y_name);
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

    // The arrowheads count as data at 0, so both ranges hold the origin.
    home_x_ = with_margins(x_low_, x_high_);
    home_y_ = with_margins(y_low_, y_high_);
    chart_->xAxis->setRange(home_x_.first, home_x_.second);
    chart_->yAxis->setRange(home_y_.first, home_y_.second);
}

void ChartWindow::prepare_layout()
{
    // The margins around the plot area are those of axes at its edges: the axis
    // lines only move onto zero after the layout (place_axes). The top and the
    // right margin also hold the arrowheads and the axis names, which the
    // automatic margins know nothing of.
    chart_->xAxis->setOffset(0);
    chart_->yAxis->setOffset(0);
    if (x_label_ == nullptr)
        return;
    const QRect view = chart_->viewport();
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
    chart_->xAxis->setRange(home_x_.first, home_x_.second);
    chart_->yAxis->setRange(home_y_.first, home_y_.second);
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

void ChartWindow::save_png()
{
    const auto path = dialogs().save_file(this, u"Сохранить график"_s, u"Картинки PNG (*.png)"_s);
    if (path)
        export_to(QFileInfo(*path).suffix().isEmpty() ? *path + u".png"_s : *path, false);
}

void ChartWindow::save_pdf()
{
    const auto path = dialogs().save_file(this, u"Сохранить график"_s, u"Документы PDF (*.pdf)"_s);
    if (path)
        export_to(QFileInfo(*path).suffix().isEmpty() ? *path + u".pdf"_s : *path, true);
}

void ChartWindow::export_to(const QString& path, bool pdf)
{
    // An export lays the chart out afresh without a replot: start it from axes
    // at the edges, as a replot does, and draw the screen again afterwards.
    prepare_layout();
    const bool saved = pdf ? chart_->savePdf(path) : chart_->savePng(path);
    chart_->replot();
    if (!saved)
        throw AppError(
            "cannot write the chart to " + path.toStdString(), u"Не удалось сохранить график в файл «%1»"_s.arg(path));
}

std::unique_ptr<ChartWindow> build_chart(
    const std::vector<SeriesTexts>& series, const QString& x_name, const QString& y_name)
{
    auto chart = std::make_unique<ChartWindow>();
    for (const SeriesTexts& one : series) {
        std::vector<double> xs;
        std::vector<double> ys;
        for (const auto& [x_text, y_text] : one.rows) {
            const std::optional<double> x = parse_number(x_text);
            const std::optional<double> y = parse_number(y_text);
            // Infinite and not-a-number values cannot be drawn or fitted.
            if (x && y && std::isfinite(*x) && std::isfinite(*y)) {
                xs.push_back(*x);
                ys.push_back(*y);
            }
        }
        if (xs.size() < 2)
            continue;
        const Curve curve = fit_curve(xs, ys);
        chart->add_points(xs, ys);
        const std::optional<QColor> color = parse_color(one.color);
        if (!color)
            throw AppError(
                "not a colour: \"" + one.color.toStdString() + "\"", u"Неизвестный цвет: «%1»"_s.arg(one.color));
        if (curve.drawable())
            chart->add_curve(curve, *color, one.name);
        else
            chart->add_note(curve_too_large(one.name));
    }
    chart->finish(axis_name(x_name, u"X"_s), axis_name(y_name, u"Y"_s));
    return chart;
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
