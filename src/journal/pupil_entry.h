#pragma once

#include <QString>

// Who takes a run, as the journal records it: what a pupil gives before a run,
// whichever front end asks for it, and when that is refused.

// The pupil's name and class.
struct PupilEntry {
    QString name;
    QString class_name;

    bool operator==(const PupilEntry&) const = default;
};

// The entry with both fields trimmed.
PupilEntry trimmed(const PupilEntry& entry);

// The longest name or class, in UTF-16 code units.
inline constexpr int MAX_PUPIL_ENTRY = 100;

// Why a trimmed entry is refused (a field left empty, longer than
// MAX_PUPIL_ENTRY, or holding a control character), in the words the pupil
// reads; empty when the entry is taken.
QString pupil_entry_problem(const PupilEntry& entry);
