#pragma once

#include "storage/bank.h"

#include <QString>
#include <QTemporaryDir>

// A fresh folder for one test: the bank file lives in it (`bank()`), and the
// process reads its settings from `config/` inside it, never from the user's or
// the system's folders, and keeps its data (the journal's spool) in `data/`.
// The working folder is left alone; the previous environment comes back when
// the sandbox goes.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();

    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

    // The bank file as the program would make it with this folder as its working
    // folder: questions.dat here unless the settings say otherwise, under the
    // key the settings give. Throws AppError when the settings are wrong.
    BankFile bank() const;

    // Writes the user's settings file with `ini_text`.
    void write_settings(const QByteArray& ini_text) const;
    // Writes the system-wide settings file with `ini_text`.
    void write_system_settings(const QByteArray& ini_text) const;

private:
    QTemporaryDir dir_;
    QByteArray old_config_home_;
    QByteArray old_config_dirs_;
    QByteArray old_data_home_;
};
