#pragma once

#include "exchange/format_common.h"

// Moodle XML: <quiz> with one <question type="…"> per question. Imported:
// "multichoice" with <single>true</single> and "truefalse"; the answer with
// fraction 100 is the right one, and every other must have fraction 0 or a
// negative one, its penalty (partial credit is skipped and told). <defaultgrade> gives the points, rounded, at least
// 1. HTML texts are reduced to plain text; the first <file encoding="base64">
// of the question text becomes the picture when it decodes as one. Categories
// are passed over silently; other types are skipped and told.
//
// The reader never loads anything from outside the file: no external DTD or
// entity is fetched, and a DOCTYPE that declares entities is refused.

// The deepest nesting of elements a file may have; Moodle writes six levels.
inline constexpr int MAX_XML_DEPTH = 64;

// Throws AppError (malformed file) for XML that does not parse, with its line
// and column, for a DOCTYPE with declarations, an entity the file does not
// define, nesting deeper than MAX_XML_DEPTH and a root other than <quiz>;
// ImportCancelled when `progress` is cancelled.
ImportResult import_moodle_xml(std::string_view bytes, ImportProgress* progress = nullptr);

// Every question with a right option among its options, as "multichoice" with
// the text in HTML and the picture embedded after it; answers as plain text.
ExportResult export_moodle_xml(const Lab& lab);
