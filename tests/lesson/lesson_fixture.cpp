#include "lesson_fixture.h"

#include "support/records.h"

std::vector<Lab> lesson_tests(std::int64_t minutes)
{
    Lab physics = make_lab("Физика",
        { make_question("Единица силы?", { "ньютон", "джоуль", "ватт" }, 0, 2),
            make_question("Что на рисунке?", { "квадрат", "круг" }, 0, 1, SharedText(png_text(40, 30))),
            make_question("Скорость света, км/с?", { "300", "300 000", "3 000 000" }, 1, 3) });
    physics.settings.count = TestSettings::ALL_QUESTIONS;
    physics.settings.shuffle = true;
    physics.settings.review = TestSettings::Review::Answers;
    physics.settings.minutes = minutes;
    Lab chemistry = make_lab("Химия <b>8</b>",
        { make_question("<script>alert(1)</script> Формула воды?", { "<b>H2O</b>", "CO2" }, 0, 1),
            make_question("Символ золота & серебра?", { "Au & Ag", "Ag & Au" }, 0, 1) });
    chemistry.settings.count = TestSettings::ALL_QUESTIONS;
    chemistry.settings.review = TestSettings::Review::Mistakes;
    return { physics, chemistry };
}
