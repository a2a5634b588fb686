/*
 * Shows one widget behind a vertically scrolling view: its anchor is kept in canvas coordinates,
 * and the widget is moved to that place less the scroll offset. Layout requests of the item come
 * through the event filter, which gives it the size it asks for; the resize that follows places it
 * again and emits item_configured. GraphPage answers that signal with a new scroll region, which
 * brings the offset and the scroll bar back into range.
 */
#include "graphs/graph_canvas.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int the_item = 1;

} // namespace

GraphCanvas::GraphCanvas(QWidget* parent)
    : QWidget(parent)
{
}

// The canvas becomes the parent and so the owner of the widget. It is sized before it is placed,
// because bbox takes half its width off the anchor.
int GraphCanvas::create_window(int x, int y, QWidget* widget)
{
    item_ = widget;
    item_->setParent(this);
    item_->installEventFilter(this);
    anchor_ = QPoint(x, y);
    fit_item();
    place_item();
    return the_item;
}

void GraphCanvas::moveto(int item, int x, int y)
{
    if (item != the_item || item_ == nullptr || anchor_ == QPoint(x, y))
        return;
    anchor_ = QPoint(x, y);
    place_item();
    emit item_configured();
}

QPoint GraphCanvas::coords(int item) const { return item == the_item ? anchor_ : QPoint(); }

QRect GraphCanvas::bbox() const
{
    if (item_ == nullptr)
        return {};
    // Anchored at the top centre: the left edge lies half the width to the left.
    return QRect(anchor_.x() - item_->width() / 2, anchor_.y(), item_->width(), item_->height());
}

void GraphCanvas::set_scroll_region(const QRect& region)
{
    region_ = region;
    set_view_top(view_top_);
    update_scrollbar();
}

void GraphCanvas::set_view_top(int top)
{
    // For a region of top 0 and height 900 in a canvas 400 high the lowest top is 500, so a
    // request for 700 gives 500. A region shorter than the canvas stays at its top.
    const int lowest = region_.top() + std::max(0, region_.height() - height());
    top = std::clamp(top, region_.top(), std::max(region_.top(), lowest));
    if (top == view_top_)
        return;
    view_top_ = top;
    place_item();
    update_scrollbar();
}

void GraphCanvas::set_scrollbar(QScrollBar* scrollbar)
{
    scrollbar_ = scrollbar;
    connect(scrollbar_, &QScrollBar::valueChanged, this, &GraphCanvas::set_view_top);
    update_scrollbar();
}

void GraphCanvas::update_scrollbar()
{
    if (scrollbar_ == nullptr)
        return;
    // setRange may clamp the value and emit valueChanged, which would change view_top_ before it
    // is written to the bar below.
    const QSignalBlocker blocker(scrollbar_);
    scrollbar_->setRange(region_.top(), region_.top() + std::max(0, region_.height() - height()));
    scrollbar_->setPageStep(std::max(1, height()));
    scrollbar_->setSingleStep(20);
    scrollbar_->setValue(view_top_);
}

void GraphCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    set_view_top(view_top_);
    update_scrollbar();
    emit resized(event->size().width());
}

void GraphCanvas::wheelEvent(QWheelEvent* event)
{
    if (scrollbar_ != nullptr)
        QCoreApplication::sendEvent(scrollbar_, event);
}

bool GraphCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == item_) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Show:
            // The item always has the size it asks for.
            fit_item();
            break;
        case QEvent::Resize:
            // The left edge depends on the width: growing from 300 to 400 moves it 50 pixels left,
            // which keeps the centre on the anchor.
            place_item();
            emit item_configured();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GraphCanvas::fit_item()
{
    const QSize wanted = item_->sizeHint().expandedTo(QSize(0, 0));
    if (item_->size() != wanted)
        item_->resize(wanted);
}

void GraphCanvas::place_item()
{
    if (item_ == nullptr)
        return;
    const QRect box = bbox();
    item_->move(box.left(), box.top() - view_top_);
}
