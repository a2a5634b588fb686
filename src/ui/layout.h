#pragma once

#include <QBoxLayout>

#include <functional>
#include <initializer_list>
#include <typeindex>

class Navigator;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QWidget;

// How every page is laid out: widgets stacked from top to bottom, each centred
// horizontally, spacing added outside a widget (above and below), rows of widgets
// centred as a whole, and the room that is left over at the bottom.
class PageColumn {
public:
    // Lays out `host` (the page itself, or the contents of its scroll area).
    explicit PageColumn(QWidget* host);

    template <class Widget>
    Widget* add(Widget* widget, int above = 0, int below = 0, Qt::Alignment align = Qt::AlignHCenter)
    {
        add_widget(widget, above, below, align);
        return widget;
    }

    // A row placing its widgets from left to right without spacing, the row centred.
    QHBoxLayout* add_row(std::initializer_list<QWidget*> widgets, int above = 0, int below = 0);

    // Call once all widgets are in: the free room goes below them.
    void finish();

    QVBoxLayout* layout() const { return layout_; }

private:
    void add_widget(QWidget* widget, int above, int below, Qt::Alignment align);

    QVBoxLayout* layout_;
};

// The width in pixels of `chars` average characters of the widget's font (Tk's
// measure: the width of the digit zero).
int chars_width(const QWidget* widget, int chars);

// Entries and push buttons `chars` characters wide; a push button sized to its text.
// Every push button of the program is sized by one of these, and they also make it
// take keyboard focus only by Tab, never from a mouse click: a click leaves focus
// where it was, so a following Space cannot press the same button a second time.
void set_width_chars(QLineEdit* entry, int chars);
void set_width_chars(QPushButton* button, int chars);
void fit_to_text(QPushButton* button);

// A single-selection list box `chars` characters wide and `lines` text lines high,
// without a scroll bar.
void set_list_size(QListWidget* list, int chars, int lines);

// The back button "← Назад" at the page's top-left corner, as the column's first
// widget; pressing it only raises `target`, or without one the mode-choice page.
QPushButton* add_back_button(PageColumn& column, QWidget* page, Navigator* root, std::type_index target);
QPushButton* add_back_button(PageColumn& column, QWidget* page, Navigator* root);

// Each time `page` is raised, keyboard focus goes to the widget `start` names (the
// one a person begins with), not to the back button; nullptr leaves it as it is.
void focus_on_raise(QWidget* page, std::function<QWidget*()> start);

// The part of a page below its back button that scrolls vertically when it is
// taller than the window. `contents` is built inside the page, so that it measures
// itself in the page's font; the caller lays it out, then hands it to `area` with
// setWidget().
struct ScrolledPart {
    QScrollArea* area;
    QWidget* contents;
};
ScrolledPart add_scrolled_part(PageColumn& column, QWidget* page);
