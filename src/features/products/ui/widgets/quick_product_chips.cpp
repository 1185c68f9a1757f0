/*
 * Draws the chips and the count badge of the quick product screens and builds the button pair for
 * their app bar. One text style helper serves both the measuring and the painting of a chip, so
 * the size it asks for fits the weight it draws. The badge is a sibling of its button, not a
 * child: it watches the button's events and works out its own geometry again when the button moves
 * or the count changes.
 */
#include "features/products/ui/widgets/quick_product_chips.h"

#include "core/router/ui/page_app_bar.h"
#include "core/theme/app_metrics.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {

TextStyle chipStyle(const QColor &color, bool selected)
{
    return kit::textStyle(AppTypeSize::caption, selected ? 700 : 400, 1.2, color);
}

} // namespace

QuickStockChip::QuickStockChip(const QString &label, std::optional<QColor> color, std::function<void()> onTap, QWidget *parent)
    : ToneChip(label, std::move(color), std::move(onTap), parent)
{
}

QSize QuickStockChip::sizeHint() const
{
    // Measured at the weight of the current state, so the bold label of a selected chip has its
    // room. The extra 28 and 14 leave 14 px at each side and 7 above and below: a label 40 wide
    // and 15 high asks for 68 by 29.
    const QFontMetrics fm(kit::fontOf(chipStyle(chipColor(), _selected)));
    return QSize(fm.horizontalAdvance(text()) + 28, fm.height() + 14);
}

void QuickStockChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors kit = kit::colors(this);
    const QColor own = chipColor();
    // Half a pixel in, so that the 1 px border falls inside the widget and is not cut at its edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, AppCorner::panel, AppCorner::panel);
    p.fillPath(shape, _selected ? kit::withOpacity(own, 0.15) : kit.hover);
    p.setPen(QPen(_selected ? kit::withOpacity(own, 0.6) : kit.border, 1));
    p.drawPath(shape);
    const TextStyle style = chipStyle(_selected ? own : kit::withOpacity(kit.text, 0.7), _selected);
    p.setFont(kit::fontOf(style));
    p.setPen(style.color);
    p.drawText(rect(), Qt::AlignCenter, text());
}

QuickCountBadge::QuickCountBadge(QWidget *button) : QWidget(button->parentWidget()), _button(button)
{
    // The badge covers a corner of the button; a press there must still reach what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    button->installEventFilter(this);
    hide();
    kit::followTheme(this);
}

void QuickCountBadge::setCount(int count)
{
    _count = count;
    setVisible(count > 0);
    _place();
    update();
}

void QuickCountBadge::_place()
{
    const QFontMetrics fm(kit::fontOf(kit::textStyle(AppTypeSize::badge, 700, 1.2, kit::colors(this).onAccent)));
    const int h = fm.height() + 4;
    // Never narrower than it is high, so a single digit gives a circle and longer counts stretch
    // it to a pill.
    const int w = std::max(h, fm.horizontalAdvance(QString::number(_count)) + 8);
    const QRect button = _button->geometry();
    const bool rtl = _button->layoutDirection() == Qt::RightToLeft;
    // Half of the badge reaches past the button's end. With a button from 0 to 99 and a badge 20
    // wide, x is 99 + 1 - 10 = 90; right to left it is 0 - 10 = -10, which the clamp below brings
    // to 0.
    const int x = rtl ? button.left() - w / 2 : button.right() + 1 - w / 2;
    const int room = parentWidget() ? parentWidget()->width() - w : x;
    // The inner max keeps the upper bound from dropping below 0 in a parent narrower than the
    // badge, as std::clamp needs its bounds in order.
    setGeometry(std::clamp(x, 0, std::max(0, room)), std::max(0, button.top() - h / 2), w, h);
    raise();
}

bool QuickCountBadge::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _button
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::LayoutDirectionChange))
        _place();
    // The event is only observed here; the button still gets it.
    return QWidget::eventFilter(watched, event);
}

void QuickCountBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors kit = kit::colors(this);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(pill, kit.danger);
    const TextStyle style = kit::textStyle(AppTypeSize::badge, 700, 1.2, kit.onAccent);
    p.setFont(kit::fontOf(style));
    p.setPen(style.color);
    p.drawText(rect(), Qt::AlignCenter, QString::number(_count));
}

QuickGridBarButtons addQuickGridBarButtons(PageAppBar *bar, QWidget *screen, std::function<void()> onColumns,
                                           std::function<void()> onSave, const char *columnsName, const char *saveName,
                                           QMargins groupMargins)
{
    constexpr MaterialIcon kColumnsIcon{0xe8ec};
    QuickGridBarButtons buttons;
    buttons.columns = new VButton(QString(), std::move(onColumns),
                                  {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = kColumnsIcon}, screen);
    buttons.columns->setObjectName(QLatin1String(columnsName));
    buttons.save = new VButton(QString(), std::move(onSave),
                               {.variant = VButtonVariant::primary, .size = VButtonSize::sm, .icon = MaterialIcon::save}, screen);
    buttons.save->setObjectName(QLatin1String(saveName));
    auto *actions = new QWidget(screen);
    auto *actionRow = rowIn(actions, groupMargins, 6);
    actionRow->addWidget(buttons.columns);
    actionRow->addWidget(buttons.save);
    bar->addTrailing(actions);
    return buttons;
}

} // namespace velmora
