#include "teacher/lab_store.h"

#include "storage/error.h"

#include <QString>

#include <string>

using namespace Qt::Literals::StringLiterals;

void store_lab(int index, const Lab& lab)
{
    Bank bank = load_questions();
    if (index < 0 || static_cast<std::size_t>(index) >= bank.size())
        throw AppError("the bank has no test at position " + std::to_string(index) + " any more",
            u"Банк вопросов изменён вне программы: теста «%1» на прежнем месте больше нет. "
            u"Войдите снова, чтобы перечитать список тестов."_s.arg(QString::fromStdString(lab.name)));
    bank[static_cast<std::size_t>(index)] = lab;
    save_questions(bank);
}
