/*
 * Draws a card surface and stacks an optional header row above the body widget. The constructor
 * builds the header once and then lays out the body, so later calls only change the title, the tap
 * action and the colours read while painting. A tap takes two events: the press records whether it
 * began inside the rounded shape, and the release checks that flag before it emits the signal and
 * runs the action.
 */
#include "shared/widgets/v_card.h"

#include "core/theme/design_constants.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_tap_area.h"
#include "shared/widgets/v_text.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace velmora {

namespace {
constexpr int kPadding = 20;
constexpr int kHeaderGap = 14;
constexpr int kLeadingGap = 12;
constexpr qreal kRadius = 14;
} // namespace

VCard::VCard(QWidget *child, const VCardOptions &options, QWidget *parent)
    : QWidget(parent), _child(child), _options(options)
{
    auto *column = columnIn(this, padding());
    // A leading or trailing widget is enough to create the header. The title label then exists but
    // stays hidden while its text is empty, so setTitle() can show it later.
    if (!_options.title.isEmpty() || _options.leading || _options.trailing) {
        _header = new QWidget(this);
        auto *row = rowIn(_header);
        if (_options.leading) {
            row->addWidget(_options.leading, 0, Qt::AlignVCenter);
            row->addSpacing(kLeadingGap);
        }
        _title = new VText(_options.title, kit::textStyle(11, 600, 1.5, kit::colors(this).muted, 0.55), _header);
        _title->setVisible(!_options.title.isEmpty());
        row->addWidget(_title, 1, Qt::AlignVCenter);
        if (_options.trailing)
            row->addWidget(_options.trailing, 0, Qt::AlignVCenter);
        column->addWidget(_header);
        column->addSpacing(kHeaderGap);
    }
    if (_child) {
        _child->setParent(this);
        column->addWidget(_child);
    }
    setOnTap(_options.onTap);
    kit::followTheme(this);
}

QMargins VCard::padding() const
{
    // Any given margins replace the default completely, so explicit zero margins give a card
    // without padding.
    return _options.padding.value_or(QMargins(kPadding, kPadding, kPadding, kPadding));
}

QColor VCard::borderColor() const
{
    return _options.borderColor.value_or(kit::colors(this).border);
}

void VCard::setOnTap(std::function<void()> onTap)
{
    _options.onTap = std::move(onTap);
    showTapCursor(this, bool(_options.onTap));
}

void VCard::setTitle(const QString &title)
{
    _options.title = title;
    if (_title) {
        _title->setText(title);
        _title->setVisible(!title.isEmpty());
    }
}

void VCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QColor fill = kit::colors(this).card;
    if (_options.dashed) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, kRadius, kRadius);
        kit::strokeDashedOutline(p, box, kRadius, borderColor());
    } else {
        p.setPen(QPen(borderColor(), 1));
        p.setBrush(fill);
        // The half-pixel inset keeps the 1-pixel pen inside the widget: at width 100 its centre
        // runs from 0.5 to 99.5 and the stroke covers 0 to 100.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    }
}

bool VCard::_inside(const QPointF &pos) const
{
    return AppRadius::cardBorder().toPath(QRectF(rect())).contains(pos);
}

void VCard::mousePressEvent(QMouseEvent *event)
{
    // An unused press goes to the base class, which ignores it, so a parent widget can handle it.
    _pressInside = _options.onTap && event->button() == Qt::LeftButton && _inside(event->position());
    if (_pressInside)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void VCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = _pressInside && event->button() == Qt::LeftButton && _inside(event->position());
    _pressInside = false;
    if (!tap) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // The action may close the screen that holds the card.
    auto onTap = _options.onTap;
    // After the emit only the local copy is read, because a slot may have destroyed the card or
    // replaced its action.
    Q_EMIT tapped();
    if (onTap)
        onTap();
}

} // namespace velmora
