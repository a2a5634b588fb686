/*
 * Checks the conversion between HTML and plain text in both directions. A table fixes what
 * html_to_plain makes of markup, entities, hidden parts and stray signs; then texts full of blanks
 * go through plain_to_html and back.
 */
#include "exchange/plain_text.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(HtmlToPlain, ReadsLikeTheBrowserShowsIt)
{
    // 1049 is 0x419, so both numeric references give Й. Zero, a lone surrogate and a number above
    // 0x10FFFF are no characters, and each becomes U+FFFD.
    const struct {
        QString html;
        QString plain;
    } cases[] = {
        { u"<p>Сколько   будет\n 2&nbsp;+&nbsp;2?</p>"_s, u"Сколько будет 2 + 2?"_s },
        { u"<p>Первая</p><p>Вторая<br/>Третья</p>"_s, u"Первая\nВторая\nТретья"_s },
        { u"a &lt;b&gt; &amp; &quot;c&quot; &#1049; &#x419; &laquo;д&raquo; &unknown; & b"_s,
            u"a <b> & \"c\" Й Й «д» &unknown; & b"_s },
        { u"<script>alert(1)</script><style>p{}</style>Текст<!-- скрыто -->"_s, u"Текст"_s },
        { u"<p>Рисунок: <img src=\"@@PLUGINFILE@@/a.png\" alt=\"x\"></p>"_s, u"Рисунок:"_s },
        { u"<pre>a  b\n  c</pre>"_s, u"a  b\n  c"_s },
        { u"x < y и z > w"_s, u"x < y и z > w"_s },
        { u"&#0; &#xD800; &#99999999;"_s, u"\uFFFD \uFFFD \uFFFD"_s },
        { u"<b>жирный</b> <i>курсив</i>"_s, u"жирный курсив"_s },
    };
    for (const auto& c : cases)
        EXPECT_EQ(html_to_plain(c.html), c.plain) << c.html.toStdString();
}

TEST(PlainToHtml, EveryBlankComesBack)
{
    for (const QString& text : { u"a  b"_s, u"a \nb"_s, u"a\n\n\tb  "_s, u"<p>&amp;</p> \"x\""_s, u"  с отступом"_s,
             u"строка\n  с отступом"_s })
        EXPECT_EQ(html_to_plain(plain_to_html(text)), text.trimmed()) << text.toStdString();
}

} // namespace
