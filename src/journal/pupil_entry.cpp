#include "journal/pupil_entry.h"

using namespace Qt::Literals::StringLiterals;

PupilEntry trimmed(const PupilEntry& entry) { return { entry.name.trimmed(), entry.class_name.trimmed() }; }

QString pupil_entry_problem(const PupilEntry& entry)
{
    if (entry.name.isEmpty() && entry.class_name.isEmpty())
        return u"Введите фамилию, имя и класс."_s;
    if (entry.name.isEmpty())
        return u"Введите фамилию и имя."_s;
    if (entry.class_name.isEmpty())
        return u"Введите класс."_s;
    return {};
}
