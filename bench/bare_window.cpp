// The floor of bench_startup: a bare Qt window, a QWidget of the program's size
// linked against Qt Widgets alone, shown and painted once. It reports as the
// program's start-up does (first_paint_report.h), at the same moment: once the
// first paint of the window has been delivered and the event loop takes its
// next turn.
#include "first_paint_report.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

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
    window.show();
    return QApplication::exec();
}
