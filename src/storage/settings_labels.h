#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The labels the settings page gives the fields of a test's settings (UTF-8),
// in the order of TestSettings' members: a message about a damaged setting in
// the bank names the field the teacher knows, not the file's word for it.
namespace settings_labels {

enum Field : std::size_t { COUNT, GRADES, SHUFFLE, MINUTES, REVIEW };

inline constexpr std::array<std::string_view, 5> LABELS { "Вопросов в попытке", "Границы оценок",
    "Перемешивать варианты", "Ограничение времени", "После теста показать" };

} // namespace settings_labels
