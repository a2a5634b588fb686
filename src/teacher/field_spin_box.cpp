/*
 * Keeps two ranges apart: the wide one given to QSpinBox, which limits typing, and `lowest_` to
 * `highest_`, which limits only stepping and sets the width. Typed text is judged by
 * read_field_text() both in validate() and in valueFromText(), with the same zero word and unit
 * that textFromValue() writes.
 */
#include "teacher/field_spin_box.h"

#include "teacher/settings_fields.h"

#include <QFontMetrics>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Wide enough for any typed number of read_field_text's nine digits.
constexpr int TYPED_LIMIT = 999'999'999;

} // namespace

FieldSpinBox::FieldSpinBox(QWidget* parent, QString zero_word, QString unit)
    : QSpinBox(parent)
    , zero_word_(std::move(zero_word))
    , unit_(std::move(unit))
{
    setRange(-TYPED_LIMIT, TYPED_LIMIT);
    setValue(0);
}

void FieldSpinBox::offer(int lowest, int highest)
{
    lowest_ = lowest;
    // Never below `lowest`, as std::clamp in stepBy() needs ordered bounds: an offer of 5 to 3
    // becomes 5 to 5.
    highest_ = std::max(lowest, highest);
    updateGeometry();
}

void FieldSpinBox::stepBy(int steps)
{
    const int from = value();
    // Added in 64 bits so that a large step cannot overflow. With 150 typed in a 0 to 100 field,
    // one step down aims at 149 and lands on 100, so the base class is asked for -50.
    const int to = static_cast<int>(std::clamp<qint64>(qint64(from) + steps, lowest_, highest_));
    QSpinBox::stepBy(to - from);
}

QAbstractSpinBox::StepEnabled FieldSpinBox::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    StepEnabled enabled = StepNone;
    // A value above the offered range can only step down, one below it only up.
    if (value() > lowest_)
        enabled |= StepDownEnabled;
    if (value() < highest_)
        enabled |= StepUpEnabled;
    return enabled;
}

QValidator::State FieldSpinBox::validate(QString& input, int&) const
{
    switch (read_field_text(input, zero_word_, unit_).state) {
    case FieldText::Number:
        return QValidator::Acceptable;
    case FieldText::Incomplete:
        return QValidator::Intermediate;
    case FieldText::Invalid:
        break;
    }
    return QValidator::Invalid;
}

int FieldSpinBox::valueFromText(const QString& text) const
{
    const FieldText read = read_field_text(text, zero_word_, unit_);
    // Unfinished text leaves the current value standing instead of turning it into 0.
    return read.state == FieldText::Number ? static_cast<int>(read.value) : value();
}

QString FieldSpinBox::textFromValue(int value) const
{
    if (value == 0 && !zero_word_.isEmpty())
        return zero_word_;
    return unit_.isEmpty() ? QString::number(value) : QString::number(value) + u' ' + unit_;
}

QSize FieldSpinBox::offered_hint(QSize hint) const
{
    const QFontMetrics metrics(fontMetrics());
    const auto widest = [&](int low, int high) {
        return std::max(metrics.horizontalAdvance(textFromValue(low) + u' '),
            metrics.horizontalAdvance(textFromValue(high) + u' '));
    };
    // Only the text's share is swapped; whatever else the base hint holds, such as the frame and
    // arrows, is kept.
    hint.setWidth(hint.width() - widest(minimum(), maximum()) + widest(lowest_, highest_));
    return hint;
}

QSize FieldSpinBox::sizeHint() const { return offered_hint(QSpinBox::sizeHint()); }

QSize FieldSpinBox::minimumSizeHint() const { return offered_hint(QSpinBox::minimumSizeHint()); }
