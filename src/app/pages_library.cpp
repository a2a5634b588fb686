// The entry of the pages library the program loads after its first paint
// (startup.h): everything but the window and its mode-choice page.
#include "app/every_page.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT PageSet* uchebnaya_sistema_pages() { return new ProgramPages; }
