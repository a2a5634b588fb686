#pragma once

#include <QSpinBox>
#include <QString>

// A whole-number field of the settings page. Its arrows and keys step only
// within the values it offers, but whatever whole number the teacher types is
// kept as typed, so that a value out of range is refused with a message on
// saving rather than cut while typing ("150" in a 0..100 box would read "15",
// "-5" in a box of minutes "5"). 0 may read as a word («все», «нет»); other
// numbers are followed by their unit.
class FieldSpinBox : public QSpinBox {
public:
    // `zero_word`: the text of 0, or empty for "0"; `unit`: "%", "мин" or empty.
    FieldSpinBox(QWidget* parent, QString zero_word, QString unit);

    // The values the arrows offer; a value typed outside them stays.
    void offer(int lowest, int highest);
    int offered_minimum() const { return lowest_; }
    int offered_maximum() const { return highest_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;

private:
    // The hint of the base class, its text width taken from the offered values
    // instead of the far wider range that lets any number be typed.
    QSize offered_hint(QSize hint) const;

    QString zero_word_;
    QString unit_;
    int lowest_ = 0;
    int highest_ = 0;
};
