/*
 * Two clickable frames that run a stored action when the left button is released over them. TapBox
 * also paints itself like a form field and rebuilds its style sheet whenever its colours change,
 * while PurchaseTapRow leaves its look to the list around it.
 */
#include "features/purchase/ui/widgets/tap_box.h"

#include "core/theme/app_metrics.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace velmora {

TapBox::TapBox(std::function<void()> onTap, QWidget *parent) : QFrame(parent), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("tapBox"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground);
    _row = rowIn(this, QMargins(12, 10, 12, 10), 10);
    _restyle();
}

void TapBox::tap()
{
    // Qt holds mouse events back from a disabled widget, but tap() can also be called from code,
    // so the state is checked here too.
    if (isEnabled() && _onTap)
        _onTap();
}

void TapBox::setColors(QColor fill, QColor border)
{
    _fill = fill;
    _border = border;
    _restyle();
}

void TapBox::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Releasing outside the box cancels the click, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void TapBox::_restyle()
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    // A colour that was never set is invalid and gives way to the theme's.
    const QColor fill = _fill.isValid() ? _fill : kit.card;
    const QColor border = _border.isValid() ? _border : kit.border;
    // By type, so that a box given a name of its own keeps its look.
    setStyleSheet(QString(QStringLiteral("velmora--TapBox { background: %1; border: 1px solid %2; ") + cssRadius(AppCorner::field)
                          + QStringLiteral(" }"))
                      .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
}

PurchaseTapRow::PurchaseTapRow(std::function<void()> onTap, QWidget *parent) : QFrame(parent), _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void PurchaseTapRow::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

} // namespace velmora
