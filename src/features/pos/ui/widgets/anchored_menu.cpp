#include "features/pos/ui/widgets/anchored_menu.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_hover_row.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <functional>

namespace velmora {

namespace {

class MenuRow : public VHoverRow {
public:
    MenuRow(const AnchoredMenuEntry &entry, std::function<void()> onTap, QWidget *parent)
        : VHoverRow(std::move(onTap), {.inset = QMarginsF(4, 1, 4, 1), .radius = AppCorner::tag}, parent)
    {
        setObjectName(QStringLiteral("menuRow"));
        const KitColors &kit = ResponsiveContext(parent).theme()->kit;
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(10, 6, 14, 6);
        line->setSpacing(8);
        // Unchecked rows keep the mark's room, so every entry's text starts at the same place.
        auto *mark = new MaterialIconView(MaterialIcon::check, 18, kit.primary, this);
        QSizePolicy keepRoom = mark->sizePolicy();
        keepRoom.setRetainSizeWhenHidden(true);
        mark->setSizePolicy(keepRoom);
        mark->setVisible(entry.checked);
        line->addWidget(mark);
        auto *text = new VText(entry.text, ResponsiveContext(parent).theme()->textTheme.bodyMedium.withColor(kit.text), this);
        text->setMaxLines(1);
        text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        line->addWidget(text, 1);
    }
};

} // namespace

AnchoredMenu::AnchoredMenu(QWidget *anchor, QWidget *content, QList<AnchoredMenuEntry> entries)
    : VModalLayer(content, Style{Qt::transparent, true, 120, 100}), _anchor(anchor), _entries(std::move(entries))
{
}

AnchoredMenu *AnchoredMenu::open(QWidget *anchor, QList<AnchoredMenuEntry> entries)
{
    auto *content = new QWidget(anchor);
    content->setObjectName(QStringLiteral("anchoredMenu"));
    content->setLayoutDirection(anchor->layoutDirection());
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    // The rows are made while the content still sits under the anchor, so they take its theme.
    for (int i = 0; i < entries.size(); ++i) {
        column->addWidget(new MenuRow(entries[i], whileAlive(content, [content, i] {
            if (auto *menu = qobject_cast<AnchoredMenu *>(VModalLayer::of(content)))
                menu->choose(i);
        }), content));
    }
    auto *menu = new AnchoredMenu(anchor, content, entries);
    menu->openIn(anchor);
    return menu;
}

void AnchoredMenu::choose(int index)
{
    if (index >= 0 && index < _entries.size())
        finish(index);
}

QRect AnchoredMenu::contentGeometry(const QRect &area, qreal t) const
{
    const QSize size = content()->sizeHint().expandedTo(QSize(160, 0));
    QRect below(area.topLeft(), size);
    if (_anchor) {
        const QRect a(_anchor->mapTo(window(), QPoint(0, 0)), _anchor->size());
        // The menu's edge lines up with the anchor's far edge: its end in the reading direction.
        const bool rtl = _anchor->layoutDirection() == Qt::RightToLeft;
        const int x = rtl ? a.left() : a.right() + 1 - size.width();
        below.moveTopLeft(QPoint(std::clamp(x, area.left() + 4, area.right() - size.width() - 4), a.bottom() + 4));
    }
    // It drops a few pixels as it appears.
    return below.translated(0, int((t - 1) * 6));
}

void AnchoredMenu::paintSurface(QPainter &painter, const QRect &contentRect)
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    QPainterPath card;
    card.addRoundedRect(QRectF(contentRect).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::field, AppCorner::field);
    painter.fillPath(card, kit.card);
    painter.setPen(QPen(kit.border, 1));
    painter.drawPath(card);
}

} // namespace velmora
