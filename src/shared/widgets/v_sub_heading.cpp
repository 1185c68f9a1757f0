/*
 * Shows a heading label in capitals and paints a one pixel line in the bottom margin reserved for
 * it.
 */
#include "shared/widgets/v_sub_heading.h"

#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QBoxLayout>
#include <QPainter>

namespace velmora {

namespace {
constexpr int kTop = 28, kBottom = 12, kLineGap = 6;
} // namespace

VSubHeading::VSubHeading(const QString &text, QWidget *parent) : QWidget(parent), _text(text)
{
    // The hairline is painted in the gap and the pixel under it.
    auto *column = columnIn(this, QMargins(0, kTop, 0, kBottom + kLineGap + 1));
    _label = new VText(shownText(), kit::textStyle(13, 700, 1.5, kit::colors(this).muted, 1.04), this);
    column->addWidget(_label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    kit::followTheme(this);
}

QString VSubHeading::shownText() const
{
    // Capitals are made on demand, so text() still returns what the caller passed.
    return _text.toUpper();
}

void VSubHeading::setText(const QString &text)
{
    _text = text;
    _label->setText(shownText());
}

void VSubHeading::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // QRect::bottom() is the last row inside the label, hence the + 1. A label 20 high starting at
    // 28 has its bottom at 47, so the line is at 54, with 12 pixels left under it.
    const int y = _label->geometry().bottom() + 1 + kLineGap;
    p.fillRect(QRect(0, y, width(), 1), kit::colors(this).border);
}

} // namespace velmora
