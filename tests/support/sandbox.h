#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh working folder for one test: the process works in it (so the bank
// file lands there) and reads its settings from `config/` inside it, never from
// the user's or the system's folders. The previous folder and environment come
// back when the sandbox goes.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();

    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

    // Writes the user's settings file with `ini_text`.
    void write_settings(const QByteArray& ini_text) const;

private:
    QTemporaryDir dir_;
    QString old_cwd_;
    QByteArray old_config_home_;
    QByteArray old_config_dirs_;
};
