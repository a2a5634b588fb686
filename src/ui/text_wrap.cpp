/*
 * Breaks texts into lines by measuring them in the font they are shown in. wrap_anywhere() does
 * the breaking; the list rows and the radio buttons work out the width they have for text and pass
 * it on.
 */
#include "ui/text_wrap.h"

#include <QFont>
#include <QListWidget>
#include <QRadioButton>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

using namespace Qt::Literals::StringLiterals;

QString wrap_anywhere(const QString& text, const QFont& font, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QString out;
    out.reserve(text.size() + text.size() / 32);
    // QTextLayout does not break at '\n', so each paragraph is laid out alone and the breaks are
    // put back between them; "a\n\nb" keeps its empty line.
    const QStringList paragraphs = text.split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            out += u'\n';
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        bool first = true;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how much text the line takes, so it must be set before the line's
            // length is read or the next line is created.
            line.setLineWidth(width);
            if (!first)
                out += u'\n';
            first = false;
            out += QStringView(paragraph).mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return out;
}

void fill_wrapped_rows(QListWidget* list, const QStringList& texts)
{
    // Rows differ in height once a text takes more than one line.
    list->setUniformItemSizes(false);
    list->setWordWrap(false);
    // The room for text in a row: the view less the margins the style keeps around it.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const int width = list->contentsRect().width() - 2 * margin - 2;
    list->clear();
    for (const QString& text : texts) {
        // A text of 1200 characters shows 1000 and the "…"; one of exactly 1000 is shown whole.
        const QString shown = text.size() > ROW_TEXT_LENGTH ? text.left(ROW_TEXT_LENGTH) + u"…"_s : text;
        auto* item = new QListWidgetItem(wrap_anywhere(shown, list->font(), width), list);
        item->setData(Qt::UserRole, text);
    }
}

QString radio_option_text(const QString& text, const QRadioButton* option, int width)
{
    const QStyle* style = option->style();
    const int beside = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, option)
        + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, option);
    // "&" is doubled only after wrapping, so that the lines are measured as they are drawn: "A &&
    // B" appears as "A & B".
    return wrap_anywhere(text, option->font(), width - beside).replace(u'&', u"&&"_s);
}

QString question_option_text(const std::string& text, const QRadioButton* option)
{
    return radio_option_text(QString::fromStdString(text), option, QUESTION_TEXT_WIDTH);
}
