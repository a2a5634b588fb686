#pragma once

#include <QString>
#include <QStringList>

// The bank keeps plain texts; other systems keep HTML. These two functions carry
// a text across: plain_to_html writes every space, tab and line break so that
// html_to_plain gives the same text back.

// The text of an HTML fragment as a reader sees it: tags dropped (line breaks for
// <br> and block elements, nothing for pictures, scripts and styles), entities
// decoded (a no-break space reads as a space), runs of white space in the source
// read as one space between two words and as nothing at a line break, and no
// blanks at the ends of the whole text. A text
// that is not well-formed HTML still gives its readable letters.
QString html_to_plain(const QString& html);

// `text` as HTML: the special characters escaped, line breaks as <br>, and
// every blank other than one space between two letters as an entity.
QString plain_to_html(const QString& text);

// The pictures an HTML fragment shows: the src of each <img>, in order, as
// written (an @@PLUGINFILE@@/ path, an address or a data: text).
QStringList picture_sources(const QString& html);

// How a report names the picture of `source`: its file name, decoded, or
// «встроенная картинка» for a data: text.
QString picture_name(const QString& source);
