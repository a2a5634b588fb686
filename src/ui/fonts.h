#pragma once

#include <QFont>

// Sets the toolkit's standard fonts before any page exists: the default, text
// and menu fonts to "nimbus sans l" 11 pt.
void fix_fonts();

// The font every page widget takes unless it is given its own: "Sans" 11 pt.
QFont widget_font();

// The heading of the mode-choice page: "nimbus sans l" 16 pt, normal, upright.
QFont heading_font();
