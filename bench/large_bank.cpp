/*
 * Builds the bank in nested loops, with one generated picture copied into some of the questions.
 */
#include "large_bank.h"

#include <random>
#include <string>

Bank make_large_bank()
{
    // The fixed seed repeats the same picture on each run.
    std::mt19937 random(7);
    // Base64 length by integer division: 204800 / 3 = 68266, times 4 = 273064 characters.
    std::string picture(200 * 1024 / 3 * 4, 'A');
    for (char& c : picture)
        c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[random() % 64];
    Bank bank;
    for (int t = 0; t < 200; ++t) {
        Lab lab { "Лабораторная работа №" + std::to_string(t + 1) + " «Законы \"Ньютона\"»", {} };
        for (int q = 0; q < 50; ++q) {
            Question question;
            question.question = "Вопрос " + std::to_string(q)
                + ": чему равна сила, если масса\t2 кг, а ускорение C:\\путь\\к\\файлу \"5 м/с²\"?";
            for (int a = 0; a < 4; ++a)
                question.answers.push_back("Ответ \"" + std::to_string(a) + "\" — \\ 10 Н\tили больше");
            question.correct = q % 4;
            question.points = 1 + q % 3;
            // 50 is a multiple of 25, so questions 0 and 25 of each test match: 400 pictures.
            if ((t * 50 + q) % 25 == 0)
                question.image = picture;
            lab.questions.push_back(std::move(question));
        }
        bank.push_back(std::move(lab));
    }
    return bank;
}
