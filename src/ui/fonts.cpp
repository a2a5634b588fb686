/*
 * Sets the application's fonts and builds those that pages ask for, all with normal weight and
 * upright style. Widget classes are set by name besides the default, because a platform theme may
 * give them fonts of their own that would win over it.
 */
#include "ui/fonts.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

QFont make_font(const QString& family, int points)
{
    QFont font(family, points);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

} // namespace

void fix_fonts()
{
    const QFont standard = make_font(u"nimbus sans l"_s, 11);
    QApplication::setFont(standard);
    // The text font: entries and lists.
    for (const char* text_class : { "QLineEdit", "QAbstractItemView", "QTextEdit", "QPlainTextEdit" })
        QApplication::setFont(standard, text_class);
    QApplication::setFont(standard, "QMenu");
    QApplication::setFont(standard, "QMenuBar");
}

QFont widget_font() { return make_font(u"Sans"_s, 11); }

QFont heading_font() { return make_font(u"nimbus sans l"_s, 16); }
