#include "features/warehouses/ui/widgets/action_menu.h"

#include "core/theme/app_metrics.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_hover_row.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace velmora {

namespace {

class ActionMenuRow : public VHoverRow {
public:
    ActionMenuRow(const ActionMenuEntry &entry, std::function<void()> onTap, QWidget *parent)
        : VHoverRow(std::move(onTap), {.inset = QMarginsF(4, 1, 4, 1), .radius = AppCorner::tag}, parent)
    {
        setObjectName(QStringLiteral("actionMenuRow"));
        const ResponsiveContext ctx(parent);
        const KitColors &kit = ctx.theme()->kit;
        const QColor ink = entry.danger ? kit.danger : kit.text;
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(12, 7, 16, 7);
        line->setSpacing(10);
        if (entry.icon)
            line->addWidget(new MaterialIconView(*entry.icon, 18, entry.danger ? kit.danger : kit.muted, this));
        auto *text = new VText(entry.text, ctx.textTheme().bodyMedium.withColor(ink), this);
        text->setMaxLines(1);
        text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        line->addWidget(text, 1);
    }
};

} // namespace

ActionMenu::ActionMenu(QWidget *anchor, QWidget *content, QList<ActionMenuEntry> entries)
    : VModalLayer(content, Style{Qt::transparent, true, 120, 100}), _anchor(anchor), _entries(std::move(entries))
{
    setObjectName(QStringLiteral("actionMenu"));
}

ActionMenu *ActionMenu::open(QWidget *anchor, QList<ActionMenuEntry> entries)
{
    auto *content = new QWidget(anchor);
    content->setObjectName(QStringLiteral("actionMenuBody"));
    content->setLayoutDirection(anchor->layoutDirection());
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    // Built while the body still sits under the anchor, so the rows take its theme.
    for (int i = 0; i < entries.size(); ++i) {
        QPointer<QWidget> body(content);
        column->addWidget(new ActionMenuRow(entries[i], [body, i] {
            if (auto *menu = body ? qobject_cast<ActionMenu *>(VModalLayer::of(body)) : nullptr)
                menu->choose(i);
        }, content));
    }
    auto *menu = new ActionMenu(anchor, content, std::move(entries));
    menu->openIn(anchor);
    return menu;
}

QCoro::Task<std::optional<QString>> ActionMenu::show(QWidget *anchor, QList<ActionMenuEntry> entries)
{
    auto waiting = open(anchor, std::move(entries))->awaitResult<QString>();
    co_return co_await waiting;
}

ActionMenu *ActionMenu::current(const QWidget *window)
{
    if (!window)
        return nullptr;
    for (ActionMenu *menu : window->window()->findChildren<ActionMenu *>()) {
        if (!menu->isFinished())
            return menu;
    }
    return nullptr;
}

void ActionMenu::choose(int index)
{
    if (index >= 0 && index < _entries.size())
        finish(_entries[index].value);
}

QRect ActionMenu::contentGeometry(const QRect &area, qreal t) const
{
    const QSize size = content()->sizeHint().expandedTo(QSize(180, 0));
    QRect box(area.topLeft(), size);
    if (_anchor) {
        const QRect a(_anchor->mapTo(window(), QPoint(0, 0)), _anchor->size());
        // The menu's far edge lines up with the anchor's: its end in the reading direction.
        const bool rtl = _anchor->layoutDirection() == Qt::RightToLeft;
        const int x = rtl ? a.left() : a.right() + 1 - size.width();
        // Below the anchor, or above it when the window ends first.
        int y = a.bottom() + 4;
        if (y + size.height() > area.bottom() - 4)
            y = std::max(area.top() + 4, a.top() - 4 - size.height());
        box.moveTopLeft(QPoint(std::clamp(x, area.left() + 4, std::max(area.left() + 4, area.right() - size.width() - 4)), y));
    }
    return box.translated(0, int((t - 1) * 6));
}

void ActionMenu::paintSurface(QPainter &painter, const QRect &contentRect)
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    QPainterPath card;
    card.addRoundedRect(QRectF(contentRect).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::field, AppCorner::field);
    painter.fillPath(card, kit.card);
    painter.setPen(QPen(kit.border, 1));
    painter.drawPath(card);
}

} // namespace velmora
