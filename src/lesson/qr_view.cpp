#include "lesson/qr_view.h"

#include <QPainter>

#include <algorithm>

namespace {

// Modules of white around the code, as readers expect.
constexpr int QUIET = 4;

} // namespace

QrView::QrView(int target, QWidget* parent)
    : QWidget(parent)
    , target_(target)
{
    setFixedSize(target_, target_);
}

void QrView::set_text(const QByteArray& text)
{
    code_ = qr_code(text);
    const int modules = code_.size + 2 * QUIET;
    scale_ = std::max(1, target_ / modules);
    // The side is whole modules, so that the code sits exactly in the middle.
    const int side = code_.size == 0 ? target_ : modules * scale_;
    setFixedSize(side, side);
    update();
}

void QrView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    for (int y = 0; y < code_.size; ++y)
        for (int x = 0; x < code_.size; ++x)
            if (code_.at(x, y))
                painter.fillRect((QUIET + x) * scale_, (QUIET + y) * scale_, scale_, scale_, Qt::black);
}
