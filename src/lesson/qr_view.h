#pragma once

#include "lesson/qr_code.h"

#include <QWidget>

// A QR code drawn for a phone's camera: black modules on white with the quiet
// zone of four modules around them, each module a whole number of pixels so
// that no edge is blurred.
class QrView : public QWidget {
    Q_OBJECT

public:
    // `target` is the side in pixels the code is drawn at, or a little less.
    QrView(int target, QWidget* parent);

    // Draws the code of `text`; a text too long for a code leaves the view empty.
    void set_text(const QByteArray& text);

    const QrCode& code() const { return code_; }
    // Pixels per module.
    int scale() const { return scale_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int target_;
    int scale_ = 1;
    QrCode code_;
};
