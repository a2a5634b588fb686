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

// Why a trimmed entry is refused (a field left empty), in the words the pupil
// reads; empty when the entry is taken.
QString pupil_entry_problem(const PupilEntry& entry);
