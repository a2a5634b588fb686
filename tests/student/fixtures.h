#pragma once

#include "storage/bank.h"
#include "support/pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

// Small banks and pictures for the student page tests.

inline Question make_question(std::string text, std::vector<std::string> answers, std::int64_t correct,
    std::int64_t points, std::optional<std::string> image = std::nullopt)
{
    return Question { std::move(text), std::move(answers), correct, points, std::move(image) };
}

inline Lab make_lab(std::string name, std::vector<Question> questions)
{
    return Lab { std::move(name), std::move(questions) };
}

// The picture text of a PNG of the given size.
inline std::string png_text(int width, int height) { return png_bytes(width, height).toBase64().toStdString(); }

// Valid Base64 of bytes that are no picture.
inline std::string not_a_picture() { return QByteArray("plain text, no image").toBase64().toStdString(); }
