// A chart window's tools: axes through the origin while the view moves, reset,
// pan, zoom, saving, and the coordinate readout.

#include "graphs_fixture.h"

#include "graphs/arrow_head.h"
#include "support/child_process.h"

#include <qcustomplot.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSpinBox>
#include <QXmlStreamReader>

#include <cmath>
#include <csignal>

Q_DECLARE_METATYPE(QCPRange)

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What an SVG file says of its size, and the size its first text that starts
// with `text` is drawn at, in the units of its view box.
struct SvgFacts {
    QString width;
    QString height;
    QString view_box;
    double text_size = 0;
};

SvgFacts read_svg(const QByteArray& svg, const QString& text)
{
    SvgFacts facts;
    QXmlStreamReader reader(svg);
    // The font size and the scale of each open group, innermost last.
    std::vector<std::pair<double, double>> groups { { 0, 1 } };
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == u"g"_s)
            groups.pop_back();
        if (!reader.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.name() == u"svg"_s) {
            facts.width = attributes.value(u"width"_s).toString();
            facts.height = attributes.value(u"height"_s).toString();
            facts.view_box = attributes.value(u"viewBox"_s).toString();
        } else if (reader.name() == u"g"_s) {
            auto [size, scale] = groups.back();
            if (attributes.hasAttribute(u"font-size"_s))
                size = attributes.value(u"font-size"_s).toDouble();
            const QRegularExpressionMatch matrix
                = QRegularExpression(u"matrix\\(([-0-9.e]+),"_s).match(attributes.value(u"transform"_s));
            if (matrix.hasMatch())
                scale = matrix.captured(1).toDouble();
            groups.emplace_back(size, scale);
        } else if (reader.name() == u"text"_s && facts.text_size == 0
            && reader.readElementText(QXmlStreamReader::IncludeChildElements).startsWith(text)) {
            facts.text_size = groups.back().first * groups.back().second;
        }
    }
    if (reader.hasError())
        qWarning() << reader.errorString();
    return facts;
}

// Pixels darker than mid-grey.
qsizetype ink(const QImage& image)
{
    qsizetype dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

} // namespace

class ChartToolsTest : public QObject, GraphsFixture {
    Q_OBJECT

    ChartWindow* window = nullptr;
    QCustomPlot* chart = nullptr;

    void trigger(const QString& action)
    {
        child<QAction>(window, action)->trigger();
        settle();
    }

    void send_mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, chart->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(chart, &event);
    }

    void drag(QPointF from, QPointF to)
    {
        send_mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send_mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send_mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send_mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        settle();
    }

    QPointF pixel(double x, double y) const { return { chart->xAxis->coordToPixel(x), chart->yAxis->coordToPixel(y) }; }

    // Saves the chart through `action` at `size` into `name`; returns the file's path.
    QString save_at(const QString& action, const QString& name, QSize size)
    {
        window->set_export_size(size);
        const QString path = sandbox->file(name);
        answers->answer_save(path);
        trigger(action);
        if (!answers->of_kind(u"error"_s).empty())
            qWarning() << answers->of_kind(u"error"_s).back().text;
        return path;
    }

private slots:
    void init()
    {
        start();
        add_block(u"Прямая"_s, u"red"_s, { { u"1"_s, u"2"_s }, { u"3"_s, u"6"_s } });
        click(page, u"plot"_s);
        QCOMPARE(ChartWindow::open_charts().size(), 1u);
        window = ChartWindow::open_charts().front();
        chart = window->chart();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        chart->replot();
    }
    void cleanup() { stop(); }

    void axes_stay_on_zero_or_the_nearest_edge_data()
    {
        QTest::addColumn<QCPRange>("x_range");
        QTest::addColumn<QCPRange>("y_range");
        QTest::addColumn<double>("x0");
        QTest::addColumn<double>("y0");
        QTest::newRow("origin in view") << QCPRange(-1, 4) << QCPRange(-2, 7) << 0.0 << 0.0;
        QTest::newRow("origin right and above") << QCPRange(-10, -5) << QCPRange(-9, -3) << -5.0 << -3.0;
        QTest::newRow("origin left and below") << QCPRange(5, 10) << QCPRange(3, 9) << 5.0 << 3.0;
    }

    void axes_stay_on_zero_or_the_nearest_edge()
    {
        QFETCH(QCPRange, x_range);
        QFETCH(QCPRange, y_range);
        QFETCH(double, x0);
        QFETCH(double, y0);
        chart->xAxis->setRange(x_range);
        chart->yAxis->setRange(y_range);
        chart->replot();

        const QCPAxisRect* rect = chart->axisRect();
        QCOMPARE(rect->bottom() + chart->xAxis->offset(), int(std::lround(chart->yAxis->coordToPixel(y0))));
        QCOMPARE(rect->left() - chart->yAxis->offset(), int(std::lround(chart->xAxis->coordToPixel(x0))));
        QVERIFY(chart->xAxis->offset() <= 0 && chart->yAxis->offset() <= 0);
        QCOMPARE(window->right_arrow()->position->coords(), QPointF(1, y0));
        QCOMPARE(window->up_arrow()->position->coords(), QPointF(x0, 0));
        QCOMPARE(window->x_label()->position->coords(), QPointF(1.02, y0));
        QCOMPARE(window->y_label()->position->coords(), QPointF(x0, -0.02));
    }

    void reset_pan_and_zoom()
    {
        const QCPRange home_x = chart->xAxis->range();
        const QCPRange home_y = chart->yAxis->range();

        // Pan: a drag moves both ranges and keeps their sizes.
        drag(pixel(2, 3), pixel(1, 2));
        QVERIFY(qAbs(chart->xAxis->range().lower - (home_x.lower + 1)) < 0.05);
        QVERIFY(qAbs(chart->xAxis->range().size() - home_x.size()) < 1e-9);
        trigger(u"reset_view"_s);
        QCOMPARE(chart->xAxis->range(), home_x);
        QCOMPARE(chart->yAxis->range(), home_y);

        // Zoom to a rectangle: the dragged rectangle fills the plot area.
        trigger(u"zoom"_s);
        QCOMPARE(chart->selectionRectMode(), QCP::srmZoom);
        QVERIFY(!chart->interactions().testFlag(QCP::iRangeDrag));
        drag(pixel(1, 5), pixel(2, 3));
        QVERIFY(qAbs(chart->xAxis->range().lower - 1) < 0.05 && qAbs(chart->xAxis->range().upper - 2) < 0.05);
        QVERIFY(qAbs(chart->yAxis->range().lower - 3) < 0.05 && qAbs(chart->yAxis->range().upper - 5) < 0.05);
        trigger(u"pan"_s);
        QCOMPARE(chart->selectionRectMode(), QCP::srmNone);
        QVERIFY(chart->interactions().testFlag(QCP::iRangeDrag));
        trigger(u"reset_view"_s);

        // The wheel zooms in while its tool is on, and does nothing once it is off.
        auto wheel = [&] {
            const QPointF at = pixel(2, 3);
            QWheelEvent event(at, chart->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QApplication::sendEvent(chart, &event);
            settle();
        };
        wheel();
        QVERIFY(chart->xAxis->range().size() < home_x.size());
        trigger(u"reset_view"_s);
        trigger(u"wheel_zoom"_s);
        wheel();
        QCOMPARE(chart->xAxis->range(), home_x);
    }

    void save_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("png") << u"save_png"_s << u"chart.png"_s << u"chart.png"_s;
        QTest::newRow("png, suffix added") << u"save_png"_s << u"chart"_s << u"chart.png"_s;
        QTest::newRow("pdf") << u"save_pdf"_s << u"chart.pdf"_s << u"chart.pdf"_s;
        QTest::newRow("svg, suffix added") << u"save_svg"_s << u"chart"_s << u"chart.svg"_s;
    }

    void save()
    {
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        // Saved at the size of the window, itself the width a picture is laid
        // out at, so that pixels can be compared.
        const int layout_width = window->chosen_picture().layout.width();
        window->resize(window->width() + layout_width - chart->width(), window->height());
        settle();
        QCOMPARE(chart->width(), layout_width);
        chart->replot();
        const int x_offset = chart->xAxis->offset();
        window->set_export_size(chart->size());
        answers->answer_save(sandbox->file(typed));
        trigger(action);
        QCOMPARE(answers->of_kind(u"save"_s).size(), 1u);
        QVERIFY(answers->of_kind(u"error"_s).empty());
        QFile file(sandbox->file(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (written.endsWith(u".pdf"_s)) {
            QVERIFY(file.read(5) == "%PDF-");
        } else if (written.endsWith(u".svg"_s)) {
            const QByteArray svg = file.readAll();
            QVERIFY(svg.startsWith("<?xml"));
            QVERIFY(svg.contains("Прямая"));
        } else {
            // The export has the horizontal axis line on y = 0 too: black there.
            const QImage image(file.fileName());
            QCOMPARE(image.size(), chart->size());
            const QPointF on_axis = pixel(2, 0);
            QCOMPARE(image.pixelColor(on_axis.toPoint()), QColor(Qt::black));
        }
        // The screen still has its axes on zero.
        QCOMPARE(chart->xAxis->offset(), x_offset);
    }

    // The chosen size, not the window's, for every picture that leaves the window.
    void chosen_size()
    {
        QCOMPARE(window->export_size(), QSize(1600, 1000));
        child<QSpinBox>(window, u"export_width"_s)->setValue(900);
        child<QSpinBox>(window, u"export_height"_s)->setValue(500);
        answers->answer_save(sandbox->file(u"chart.png"_s));
        trigger(u"save_png"_s);
        const QImage image(sandbox->file(u"chart.png"_s));
        QCOMPARE(image.size(), QSize(900, 500));
        // The axis names are inside the picture: its right edge is background.
        for (int y = 0; y < image.height(); ++y)
            QCOMPARE(image.pixelColor(image.width() - 2, y), QColor(Qt::white));

        // The copy is the saved picture.
        trigger(u"copy"_s);
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(image.format()), image);
        QCOMPARE(child<QAction>(window, u"copy"_s)->shortcut(), QKeySequence(QKeySequence::Copy));
    }

    // Whatever its pixels, a picture is made to be placed 16 cm wide: the SVG and
    // the PDF say so, the PNG has the resolution for it, and the chart's text
    // then reads at 10 points (about 3 at 1600 pixels, when the text kept its
    // pixels whatever the picture's size).
    void placed_sixteen_centimetres_wide_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800 × 500") << QSize(800, 500);
        QTest::newRow("1600 × 1000") << QSize(1600, 1000);
        QTest::newRow("1000 × 1000") << QSize(1000, 1000);
    }

    void placed_sixteen_centimetres_wide()
    {
        QFETCH(QSize, size);
        const double height_mm = 160.0 * size.height() / size.width();

        const QImage png(save_at(u"save_png"_s, u"chart.png"_s, size));
        QCOMPARE(png.size(), size);
        QCOMPARE(png.dotsPerMeterX(), int(std::lround(size.width() / 0.16)));
        QCOMPARE(png.dotsPerMeterY(), png.dotsPerMeterX());

        const SvgFacts svg = read_svg(contents(save_at(u"save_svg"_s, u"chart.svg"_s, size)), u"Прямая"_s);
        QVERIFY2(
            svg.width.endsWith(u"mm"_s) && qAbs(svg.width.chopped(2).toDouble() - 160) < 0.2, qPrintable(svg.width));
        QVERIFY2(svg.height.endsWith(u"mm"_s) && qAbs(svg.height.chopped(2).toDouble() - height_mm) < 0.2,
            qPrintable(svg.height));
        QCOMPARE(svg.view_box, u"0 0 %1 %2"_s.arg(size.width()).arg(size.height()));
        const double points = svg.text_size * 160 / size.width() / 25.4 * 72;
        QVERIFY2(qAbs(points - 10) < 0.1, qPrintable(QString::number(points)));

        const QRegularExpressionMatch page
            = QRegularExpression(u"/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"_s)
                  .match(QString::fromLatin1(contents(save_at(u"save_pdf"_s, u"chart.pdf"_s, size))));
        QVERIFY(page.hasMatch());
        const double mm_to_points = 72 / 25.4;
        QVERIFY2(qAbs(page.captured(1).toDouble() - 160 * mm_to_points) < 0.5, qPrintable(page.captured(1)));
        QVERIFY2(qAbs(page.captured(2).toDouble() - height_mm * mm_to_points) < 0.5, qPrintable(page.captured(2)));
    }

    // Text, lines, points and arrowheads grow with the picture: at 1600 × 1000 it
    // is the one of 800 × 500 at twice the resolution, with four times the ink.
    void picture_scales_with_its_size()
    {
        const QImage small(save_at(u"save_png"_s, u"small.png"_s, QSize(800, 500)));
        const QImage large(save_at(u"save_png"_s, u"large.png"_s, QSize(1600, 1000)));
        const double ratio = double(ink(large)) / double(ink(small));
        QVERIFY2(ratio > 3.5 && ratio < 4.5, qPrintable(QString::number(ratio)));
        // Seen from afar, where the smoothing of edges no longer counts, the two
        // are one picture.
        const QSize afar(200, 125);
        const QImage a = small.scaled(afar, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage b = large.scaled(afar, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < afar.height(); ++y)
            for (int x = 0; x < afar.width(); ++x)
                QVERIFY2(qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) < 64, qPrintable(u"%1, %2"_s.arg(x).arg(y)));
    }

    // The legend follows the mouse and stays within the plot area; the drag does
    // not move the view.
    void legend_dragged()
    {
        const QCPRange x_range = chart->xAxis->range();
        const QPointF start = window->legend_position();
        QCOMPARE(start, QPointF(0.05, 0));
        const QRect legend = chart->legend->outerRect();
        const QRect area = chart->axisRect()->rect();
        drag(legend.center(), legend.center() + QPointF(area.width() / 2.0, area.height() / 4.0));
        QVERIFY(qAbs(window->legend_position().x() - 0.55) < 0.01);
        QVERIFY(qAbs(window->legend_position().y() - 0.25) < 0.01);
        QCOMPARE(chart->xAxis->range(), x_range);
        chart->replot();
        QVERIFY(qAbs(chart->legend->outerRect().left() - (legend.left() + area.width() / 2)) <= 2);

        // Far beyond the edge: the legend stops at the bottom right corner.
        drag(chart->legend->outerRect().center(), QPointF(area.right() + 500, area.bottom() + 500));
        chart->replot();
        QVERIFY(area.contains(chart->legend->outerRect()));
        QVERIFY(chart->legend->outerRect().right() >= area.right() - 2);
    }

    void save_cancelled_or_failing()
    {
        answers->answer_save(std::nullopt);
        trigger(u"save_png"_s);
        QVERIFY(answers->of_kind(u"error"_s).empty());

        const QString bad = sandbox->file(u"no such folder/chart.png"_s);
        answers->answer_save(bad);
        trigger(u"save_png"_s);
        QCOMPARE(answers->of_kind(u"error"_s).size(), 1u);
        QCOMPARE(answers->of_kind(u"error"_s)[0].text,
            u"Не удалось сохранить график в файл «%1»: папка не найдена."_s.arg(bad));
        QVERIFY(window->isVisible());
    }

    void interrupted_save_keeps_the_old_file_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << u"save_png"_s << u"chart.png"_s;
        QTest::newRow("svg") << u"save_svg"_s << u"chart.svg"_s;
        QTest::newRow("pdf") << u"save_pdf"_s << u"chart.pdf"_s;
    }

    // A save cut short, as on a full disk (a child process whose files may not
    // grow past 200 bytes), tells the user and leaves the picture that was
    // there whole, with no part of the new one beside it.
    void interrupted_save_keeps_the_old_file()
    {
        QFETCH(QString, action);
        QFETCH(QString, name);
        const QString path = sandbox->file(name);
        answers->answer_save(path);
        trigger(action);
        QVERIFY(answers->of_kind(u"error"_s).empty());
        const QByteArray before = contents(path);
        QVERIFY(before.size() > 200);

        window->set_export_size(QSize(800, 500));
        const int code = in_child(60, [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit small { 200, 200 };
            ::setrlimit(RLIMIT_FSIZE, &small);
            answers->answer_save(path);
            child<QAction>(window, action)->trigger();
            const auto errors = answers->of_kind(u"error"_s);
            return errors.size() == 1
                    && errors[0].text.startsWith(u"Не удалось сохранить график в файл «%1»: "_s.arg(path))
                ? 0
                : 1;
        });
        QCOMPARE(code, 0);
        QCOMPARE(contents(path), before);
        QCOMPARE(
            QDir(sandbox->path()).entryList({ u"."_s + name + u"*"_s }, QDir::Files | QDir::Hidden), QStringList());
    }

    void coordinates_under_the_cursor()
    {
        auto* readout = child<QLabel>(window, u"coordinates"_s);
        send_mouse(QEvent::MouseMove, pixel(2, 3), Qt::NoButton, Qt::NoButton);
        const QRegularExpressionMatch match = QRegularExpression(u"^x = (\\S+) +y = (\\S+)$"_s).match(readout->text());
        QVERIFY2(match.hasMatch(), qPrintable(readout->text()));
        QVERIFY(qAbs(match.captured(1).toDouble() - 2) < 0.05);
        QVERIFY(qAbs(match.captured(2).toDouble() - 3) < 0.05);

        send_mouse(QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton);
        QCOMPARE(readout->text(), QString());
    }

    // Out of the window the pointer sends no more moves: the readout must not
    // keep the last place it was over.
    void readout_clears_when_the_pointer_leaves()
    {
        auto* readout = child<QLabel>(window, u"coordinates"_s);
        send_mouse(QEvent::MouseMove, pixel(2, 3), Qt::NoButton, Qt::NoButton);
        QVERIFY(!readout->text().isEmpty());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(chart, &leave);
        QCOMPARE(readout->text(), QString());
    }
};

QTEST_MAIN(ChartToolsTest)
#include "chart_tools_test.moc"
