#pragma once

#include "storage/bank.h"
#include "support/pictures.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Records, pictures and files for tests: one set for every folder of tests.

inline Question make_question(std::string text, std::vector<std::string> answers = {}, std::int64_t correct = 0,
    std::int64_t points = 1, std::optional<SharedText> image = std::nullopt)
{
    return Question { std::move(text), std::move(answers), correct, points, std::move(image) };
}

inline Lab make_lab(std::string name, std::vector<Question> questions = {})
{
    return Lab { std::move(name), std::move(questions) };
}

// The picture text of a PNG of the given size.
inline std::string png_text(int width, int height) { return png_bytes(width, height).toBase64().toStdString(); }

// Valid Base64 of bytes that are no picture.
inline std::string not_a_picture() { return QByteArray("plain text, no image").toBase64().toStdString(); }

inline std::vector<std::string> lab_names(const Bank& bank)
{
    std::vector<std::string> names;
    for (const Lab& lab : bank)
        names.push_back(lab.name);
    return names;
}

inline std::vector<std::string> texts(const std::vector<Question>& questions)
{
    std::vector<std::string> out;
    for (const Question& question : questions)
        out.push_back(question.question);
    return out;
}

inline void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
}

// The bytes of the file at `path`, empty when it cannot be read.
inline QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
