#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The colour texts of the graph blocks, as plotting programs usually read them:
// - the CSS named colours, in any mix of letter case ("blue" is #0000ff, "Grey"
//   and "gray" alike);
// - "#" with 3, 4, 6 or 8 hexadecimal digits: #rgb, #rgba, #rrggbb, #rrggbbaa
//   (alpha last);
// - "tab:blue" … "tab:cyan", the ten colours of the automatic sequence by name
//   ("tab:grey" and "tab:gray" alike), in any letter case;
// - "C0" … "C9", the same ten colours by their place in the sequence.
// Anything else, the empty text included, is not a colour: the result is empty.
std::optional<QColor> parse_color(const QString& text);

// The automatic colour sequence of a chart's point markers: blue, orange, green,
// red, purple, brown, pink, grey, olive, cyan, then the same again.
QColor cycle_color(int index);
