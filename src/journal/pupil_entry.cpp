/*
 * Trims what a pupil typed and gives the first reason to refuse it, testing for empty fields, then
 * length, then characters.
 */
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
    if (entry.name.size() > MAX_PUPIL_ENTRY || entry.class_name.size() > MAX_PUPIL_ENTRY)
        return u"Фамилия, имя и класс — не длиннее %1 знаков."_s.arg(MAX_PUPIL_ENTRY);
    // Refuses a tab inside a name, or an invisible zero-width joiner, which trimming the ends
    // leaves in place. Half of a surrogate pair has a category of its own and passes.
    for (const QString* text : { &entry.name, &entry.class_name })
        for (const QChar c : *text)
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
                return u"В фамилии, имени и классе можно писать только буквы, цифры и знаки."_s;
    return {};
}
