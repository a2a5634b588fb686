// The floor of bench_startup: a bare Qt window, a QWidget of the program's size
// linked against Qt Widgets alone, shown and painted once. It reports as the
// program's start-up does (first_paint_report.h), at the same moment: once the
// first paint of the window has been delivered and the event loop takes its
// next turn. Built with BARE_WITH_TEXT, the same window shows the mode-choice
// page's heading and three buttons in the program's fonts, set by hand: Qt's
// own cost of a first paint with text (fontconfig, the font database, two
// fonts), with none of the program's code.
#include "first_paint_report.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#ifdef BARE_WITH_TEXT
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#endif

namespace {

class BareWindow : public QWidget {
protected:
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, this, [] {
                report_first_paint();
                QCoreApplication::quit();
            });
        }
        return handled;
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    BareWindow window;
    window.resize(1000, 650);
#ifdef BARE_WITH_TEXT
    QApplication::setFont(QFont(QStringLiteral("nimbus sans l"), 11));
    window.setFont(QFont(QStringLiteral("Sans"), 11));
    auto* column = new QVBoxLayout(&window);
    auto* heading = new QLabel(QStringLiteral("Выберите режим"), &window);
    heading->setFont(QFont(QStringLiteral("nimbus sans l"), 16));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    for (const char* text : { "Студент", "Преподаватель", "Графики" })
        column->addWidget(new QPushButton(QString::fromUtf8(text), &window), 0, Qt::AlignHCenter);
#endif
    window.show();
    return QApplication::exec();
}
