/*
 * Supplies the building blocks of the pages: a column without margins or spacing of its own, sizes
 * counted in characters, back buttons and focus on raising. Sizes are computed from the widget's
 * font at the moment of the call and then fixed, so the font must be set first. A page adds its
 * widgets from top to bottom and ends with finish(), or with a scrolled part that takes the
 * remaining room.
 */
#include "ui/layout.h"

#include "ui/navigator.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>

using namespace Qt::Literals::StringLiterals;

PageColumn::PageColumn(QWidget* host)
    : layout_(new QVBoxLayout(host))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void PageColumn::add_widget(QWidget* widget, int above, int below, Qt::Alignment align)
{
    if (above > 0)
        layout_->addSpacing(above);
    layout_->addWidget(widget, 0, align);
    if (below > 0)
        layout_->addSpacing(below);
}

// The equal stretches at both ends centre the row. A caller that adds widgets to the returned
// layout must insert them before the last stretch.
QHBoxLayout* PageColumn::add_row(std::initializer_list<QWidget*> widgets, int above, int below)
{
    if (above > 0)
        layout_->addSpacing(above);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    row->addStretch(1);
    layout_->addLayout(row);
    if (below > 0)
        layout_->addSpacing(below);
    return row;
}

void PageColumn::finish() { layout_->addStretch(1); }

// Multiplies before rounding: 100 characters of 7.4 pixels give 740, where rounding the single
// width first would give 700.
int chars_width(const QWidget* widget, int chars)
{
    return qRound(chars * QFontMetricsF(widget->font()).horizontalAdvance(u'0'));
}

void set_width_chars(QLineEdit* entry, int chars)
{
    // What the entry adds around its text: frame and margins. QLineEdit's own size
    // hint is the width of this many 'x' plus that extra, so taking the text back
    // out leaves the extra alone.
    constexpr int hint_chars = 17;
    // For example, a hint of 150 with an 'x' of 8 pixels leaves 150 - 17 * 8 = 14 extra; 20
    // characters of 9 pixels then make the entry 194 wide.
    const int extra = entry->sizeHint().width() - hint_chars * entry->fontMetrics().horizontalAdvance(u'x');
    entry->setFixedWidth(chars_width(entry, chars) + extra);
}

namespace {

// Asks the style how wide a button gets around `content` pixels, so the frame and padding suit
// whatever style is in use.
int button_width(QPushButton* button, int content)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const QSize size = button->style()->sizeFromContents(
        QStyle::CT_PushButton, &option, QSize(content, button->fontMetrics().height()), button);
    return size.width();
}

} // namespace

void set_width_chars(QPushButton* button, int chars)
{
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedWidth(button_width(button, chars_width(button, chars)));
}

// Measures the text the button has now; after a later setText it must be called again.
void fit_to_text(QPushButton* button)
{
    // A little room on either side of the text, as the toolkit's own buttons have.
    const int room = button->fontMetrics().horizontalAdvance(u' ');
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedWidth(button_width(button, button->fontMetrics().horizontalAdvance(button->text()) + 2 * room));
}

void set_list_size(QListWidget* list, int chars, int lines)
{
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->addItem(u"Xg"_s);
    const int row = list->sizeHintForRow(0);
    list->clear();
    const int frame = 2 * list->frameWidth();
    list->setFixedSize(chars_width(list, chars) + frame, lines * row + frame);
}

namespace {

template <class Raise> QPushButton* make_back_button(PageColumn& column, QWidget* page, Raise raise)
{
    auto* back = new QPushButton(u"← Назад"_s, page);
    back->setObjectName(u"back"_s);
    fit_to_text(back);
    QObject::connect(back, &QPushButton::clicked, page, raise);
    return column.add(back, 0, 0, Qt::AlignLeft | Qt::AlignTop);
}

} // namespace

QPushButton* add_back_button(PageColumn& column, QWidget* page, Navigator* root, std::type_index target)
{
    return make_back_button(column, page, [root, target] { root->show(target); });
}

QPushButton* add_back_button(PageColumn& column, QWidget* page, Navigator* root)
{
    return make_back_button(column, page, [root] { root->show_home(); });
}

namespace {

// Watches the show events of a page. It is a child of the page, which deletes it, so the bare
// `new` below needs no owner. `start_` is asked at each raise, before the page's own showEvent
// runs, and may name a different widget each time.
class FocusOnRaise : public QObject {
public:
    FocusOnRaise(QWidget* page, std::function<QWidget*()> start)
        : QObject(page)
        , start_(std::move(start))
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A spontaneous show is the window coming back from being minimised: the
        // person's focus stays where it was.
        if (event->type() == QEvent::Show && !event->spontaneous())
            if (QWidget* widget = start_())
                widget->setFocus(Qt::OtherFocusReason);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<QWidget*()> start_;
};

} // namespace

void focus_on_raise(QWidget* page, std::function<QWidget*()> start) { new FocusOnRaise(page, std::move(start)); }

ScrolledPart add_scrolled_part(PageColumn& column, QWidget* page)
{
    auto* area = new QScrollArea(page);
    area->setObjectName(u"scroll"_s);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // Stretch 1 gives the area all the free room, so the column needs no finish() after it.
    column.layout()->addWidget(area, 1);
    return { area, new QWidget(page) };
}
