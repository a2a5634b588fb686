#pragma once

#include "storage/bank.h"

#include <QWidget>

#include <random>

class Navigator;
class QButtonGroup;
class QLabel;
class QScrollArea;

// One question as a pupil will see it in a run: its text, its picture and its
// options as radio buttons, in a random order when the test shuffles them. The
// question editor prepares it (show_question) with the question as typed, saved
// or not, and raises it; nothing is scored or stored. "Закрыть" and the back
// button return to the editor, which keeps its input.
class QuestionPreview : public QWidget {
public:
    explicit QuestionPreview(Navigator* root);

    // Shows `question`; its options in a new random order when `shuffle`. A
    // picture that cannot be decoded is left out and said so below the text.
    void show_question(const Question& question, bool shuffle);

    Navigator* root;
    QLabel* q;
    QLabel* img;
    QWidget* answers_frame;
    QButtonGroup* var;
    QScrollArea* scroll;
    // Draws the order of shuffled options; a test may seed it.
    std::mt19937 engine;
};
