#pragma once

#include <typeindex>

class App;

// Every page but the mode-choice page, as the window sees them. The window
// builds them through this once it has painted (or sooner, when one is asked
// for), and leaves to them what only they know: what each mode button opens,
// what follows the raising of a page, and whether the window may close. In the
// program they come from a library of their own, loaded after the first paint
// (startup.h), so that neither their code nor the libraries it needs delay the
// window.
class PageSet {
public:
    enum class Mode { Student, Teacher, Graphs };

    virtual ~PageSet() = default;

    // Adds every page to `window` and joins those that call each other.
    virtual void build(App& window) = 0;
    // A mode button of the mode-choice page was pressed. May throw AppError.
    virtual void open(App& window, Mode mode) = 0;
    // The page of that kind has just been raised.
    virtual void raised(App& window, std::type_index kind) = 0;
    // Whether the window may close now; may ask the person at it.
    virtual bool agree_to_close(App& window) = 0;
};
