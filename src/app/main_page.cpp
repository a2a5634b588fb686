/*
 * Lays out a heading and three mode buttons; a click passes its mode to App::open_mode, which
 * first builds the other pages if needed.
 */
#include "app/main_page.h"

#include "app/app.h"
#include "ui/layout.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

MainPage::MainPage(App* root)
    : QWidget(root)
{
    PageColumn column(this);
    auto* heading = new QLabel(u"Выберите режим"_s, this);
    heading->setObjectName(u"heading"_s);
    // App must set title_font before adding this page, since the font is read only here.
    heading->setFont(root->title_font);
    column.add(heading, 150, 20);

    auto add_button = [&](const QString& text, const QString& name, PageSet::Mode mode) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        set_width_chars(button, 20);
        column.add(button, 10, 10);
        // Captured by value: the click comes after the mode parameter is gone.
        connect(button, &QPushButton::clicked, this, [root, mode] { root->open_mode(mode); });
    };
    add_button(u"Студент"_s, u"student"_s, PageSet::Mode::Student);
    add_button(u"Преподаватель"_s, u"teacher"_s, PageSet::Mode::Teacher);
    add_button(u"Графики"_s, u"graphs"_s, PageSet::Mode::Graphs);
    column.finish();
}
