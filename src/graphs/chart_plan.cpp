#include "graphs/chart_plan.h"

#include "graphs/color_text.h"
#include "graphs/csv_file.h"
#include "graphs/equation_text.h"
#include "graphs/number_text.h"
#include "graphs/r_squared.h"
#include "storage/error.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The plotting widget takes no range narrower than 1e-280 and none that reaches
// beyond ±1e250; a range it does not take leaves the axis where it was.
constexpr double narrowest_range = 1e-280;
constexpr double widest_range = 1e250;
// Room left around the data: a twentieth of the span on each side.
constexpr double range_margin = 0.05;

// An axis range around [low, high] with the usual margins; a range of a single
// value (only the origin) widens to a small interval around it.
AxisRange with_margins(double low, double high)
{
    double span = high - low;
    if (!(span > narrowest_range * 1e3)) {
        const double middle = (low + high) / 2;
        const double half = middle == 0 ? 0.05 : std::abs(middle) * 0.05;
        low = middle - half;
        high = middle + half;
        span = high - low;
    }
    low -= span * range_margin;
    high += span * range_margin;
    const double limit = widest_range / 4;
    return { std::max(low, -limit), std::min(high, limit) };
}

// Why a series shows only its points: its curve goes beyond the largest numbers
// the computer can hold somewhere between them.
QString curve_too_large(const QString& name)
{
    const QString which = name.trimmed().isEmpty() ? u"Кривая графика без названия"_s : u"Кривая «%1»"_s.arg(name);
    return which + u" не построена: её значения слишком велики для вычислений. Показаны только точки."_s;
}

// Why a curve is one of many: fewer distinct x than its degree needs.
QString underdetermined(const QString& name, int degree, std::size_t distinct)
{
    const QString which = name.trimmed().isEmpty() ? u"У графика без названия"_s : u"У графика «%1»"_s.arg(name);
    return which
        + u" точек с разными x — %1, а для степени %2 нужно не меньше %3: кривая проходит через точки, но она лишь "
          u"одна из многих таких. Выберите степень поменьше."_s.arg(distinct)
              .arg(degree)
              .arg(degree + 1);
}

QString axis_name(const QString& text, const QString& fallback)
{
    const QString name = text.trimmed();
    return name.isEmpty() ? fallback : name;
}

// Smallest and largest of everything drawn, the origin included.
struct Bounds {
    double x_low = 0, x_high = 0, y_low = 0, y_high = 0;

    void include(const std::vector<double>& xs, const std::vector<double>& ys)
    {
        for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
            if (std::isfinite(xs[i])) {
                x_low = std::min(x_low, xs[i]);
                x_high = std::max(x_high, xs[i]);
            }
            if (std::isfinite(ys[i])) {
                y_low = std::min(y_low, ys[i]);
                y_high = std::max(y_high, ys[i]);
            }
        }
    }
};

} // namespace

bool SeriesPlan::in_legend() const { return !name.isEmpty() && !name.startsWith(u'_'); }

QString SeriesPlan::unnamed() const
{
    return number > 0 ? u"Кривая %1 (цвет «%2»)"_s.arg(number).arg(color_text) : u"Кривая цвета «%1»"_s.arg(color_text);
}

void usable_points(
    const std::vector<std::pair<QString, QString>>& rows, std::vector<double>& xs, std::vector<double>& ys)
{
    xs.clear();
    ys.clear();
    for (const auto& [x_text, y_text] : rows) {
        const std::optional<double> x = parse_number(x_text);
        const std::optional<double> y = parse_number(y_text);
        // Infinite and not-a-number values cannot be drawn or fitted.
        if (x && y && std::isfinite(*x) && std::isfinite(*y)) {
            xs.push_back(*x);
            ys.push_back(*y);
        }
    }
}

SeriesPlan plan_series(const SeriesTexts& texts)
{
    SeriesPlan plan;
    plan.name = texts.name;
    plan.color_text = texts.color;
    plan.color = parse_color(texts.color);
    usable_points(texts.rows, plan.xs, plan.ys);
    if (plan.xs.size() < 2)
        return plan;
    Curve curve = fit_curve(plan.xs, plan.ys, texts.degree);
    if (!curve.drawable()) {
        plan.notes.push_back(curve_too_large(texts.name));
        return plan;
    }
    // Rounding leaves terms like 8·10⁻¹⁷·x in a fit of equal y, and a fit of
    // degree 5 solves a system a million times worse conditioned than one of
    // degree 1, so its noise is larger: in scaled units, where |x| and |y| stay
    // below 1, a coefficient adds at most itself to any value, and one below a
    // billionth of the largest is noise and not shown.
    Polynomial shown = curve.model;
    double largest = 0;
    for (const double c : shown.scaled)
        largest = std::max(largest, std::abs(c));
    for (double& c : shown.scaled)
        if (std::abs(c) < std::max(1e-12, 1e-9 * largest))
            c = 0;
    plan.equation = equation_text(shown.coefficients());
    plan.r_squared = r_squared_text(r_squared(plan.xs, plan.ys, curve.model.coefficients()));
    const std::size_t distinct = distinct_count(plan.xs);
    if (distinct < static_cast<std::size_t>(curve.model.degree) + 1)
        plan.notes.push_back(underdetermined(texts.name, curve.model.degree, distinct));
    plan.curve = std::move(curve);
    return plan;
}

ChartPlan plan_chart(const std::vector<SeriesTexts>& series, const QString& x_name, const QString& y_name)
{
    ChartPlan plan;
    Bounds bounds;
    for (std::size_t k = 0; k < series.size(); ++k) {
        const SeriesTexts& texts = series[k];
        SeriesPlan one = plan_series(texts);
        one.number = static_cast<int>(k + 1);
        if (one.xs.size() < 2)
            continue;
        if (!one.color)
            throw AppError(
                "not a colour: \"" + texts.color.toStdString() + "\"", u"Неизвестный цвет: «%1»"_s.arg(texts.color));
        bounds.include(one.xs, one.ys);
        if (one.curve)
            bounds.include(one.curve->xx, one.curve->yy);
        plan.series.push_back(std::move(one));
    }
    plan.x_name = axis_name(x_name, u"X"_s);
    plan.y_name = axis_name(y_name, u"Y"_s);
    plan.x_range = with_margins(bounds.x_low, bounds.x_high);
    plan.y_range = with_margins(bounds.y_low, bounds.y_high);
    return plan;
}

CsvTable csv_table(const SeriesPlan& series, const QString& x_name, const QString& y_name)
{
    CsvTable table;
    table.x_name = x_name;
    table.y_name = y_name;
    table.xs = series.xs;
    table.ys = series.ys;
    if (series.curve) {
        table.curve_xx = series.curve->xx;
        table.curve_yy = series.curve->yy;
    }
    return table;
}
