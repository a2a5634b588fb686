#pragma once

#include <QByteArray>

// A look inside a ZIP archive that a library wrote, such as an XLSX book, to
// tell a whole one from one cut short: libxlsxwriter does not check the writes
// to its own temporary files, so on a full disk it packs parts cut off in the
// middle and still reports success.

// Whether `zip` is a ZIP archive whose every XML part (*.xml, *.rels) inflates
// to its stated size and parses as XML to its end.
bool xml_parts_whole(const QByteArray& zip);
