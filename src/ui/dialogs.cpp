#include "ui/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

class WidgetDialogs final : public Dialogs {
public:
    void error(QWidget* parent, const QString& title, const QString& text) override
    {
        QMessageBox::critical(parent, title, text);
    }

    void information(QWidget* parent, const QString& title, const QString& text) override
    {
        QMessageBox::information(parent, title, text);
    }

    bool question(QWidget* parent, const QString& title, const QString& text) override
    {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    }

    std::optional<QString> text_prompt(QWidget* parent, const QString& title, const QString& label) override
    {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return std::nullopt;
        return text;
    }

    std::optional<QString> open_file(QWidget* parent) override
    {
        const QString path = QFileDialog::getOpenFileName(parent);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }

    std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& filter) override
    {
        const QString path = QFileDialog::getSaveFileName(parent, title, QString(), filter);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }
};

WidgetDialogs real_dialogs;
Dialogs* current = &real_dialogs;

} // namespace

Dialogs& dialogs() { return *current; }

void set_dialogs(Dialogs* replacement) { current = replacement ? replacement : &real_dialogs; }
