#pragma once

#include <QRect>
#include <QWidget>

class QScrollBar;

// The canvas of the graph page: it shows one widget as its window item, anchored
// at the item's top centre, scrolls vertically over its scroll region with the
// scroll bar it is given, and reports its own resizes and every change of the
// item's size or position. It moves the item only when told to (`moveto`).
class GraphCanvas : public QWidget {
    Q_OBJECT
public:
    explicit GraphCanvas(QWidget* parent);

    // Shows `widget` as the window item with its top centre at canvas position
    // (x, y); the widget takes the size it asks for. Returns the item's identifier.
    int create_window(int x, int y, QWidget* widget);
    // Moves the item's anchor (its top centre) to canvas position (x, y).
    void moveto(int item, int x, int y);
    QPoint coords(int item) const;
    // The bounding box of all items in canvas coordinates.
    QRect bbox() const;

    // The rectangle the view scrolls over; the scroll bar spans its height.
    void set_scroll_region(const QRect& region);
    QRect scroll_region() const { return region_; }
    // The canvas y shown at the top edge of the canvas.
    int view_top() const { return view_top_; }
    void set_view_top(int top);

    void set_scrollbar(QScrollBar* scrollbar);

signals:
    void resized(int width);
    void item_configured();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit_item();
    void place_item();
    void update_scrollbar();

    QWidget* item_ = nullptr;
    QPoint anchor_;
    QRect region_;
    int view_top_ = 0;
    QScrollBar* scrollbar_ = nullptr;
};
