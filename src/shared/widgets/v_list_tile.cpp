/*
 * Assembles one row inside a card: an optional icon tile, a column of texts and a trailing layout
 * that starts empty. Taps on the card arrive at the row's tap method through a guarded callback,
 * and that method runs the caller's handler. Trailing widgets can be added at any time after
 * construction.
 */
#include "shared/widgets/v_list_tile.h"

#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

VListTile::VListTile(const VListTileOptions &options, QWidget *parent) : QWidget(parent), _onTap(options.onTap)
{
    setObjectName(QStringLiteral("vListTile"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();

    auto *body = new QWidget;
    auto *row = rowIn(body, {}, 12);
    if (options.icon) {
        _leading = new VIconTile(*options.icon, {.size = 40, .tone = VIconTileTone::accentSoft}, body);
        row->addWidget(_leading, 0, Qt::AlignVCenter);
    }
    // Equal stretches above and below keep the texts centred vertically, whether there are one or
    // two lines.
    auto *texts = columnIn(nullptr, {}, 2);
    texts->addStretch(1);
    _title = new VText(options.title, theme->textTheme.titleSmall, body);
    _title->setObjectName(QStringLiteral("vListTileTitle"));
    _title->setMaxLines(1);
    _title->setElide(true);
    texts->addWidget(_title);
    if (!options.subtitle.isEmpty()) {
        _subtitle = new VText(options.subtitle, theme->textTheme.bodySmall.withColor(kit::colors(this).muted), body);
        _subtitle->setObjectName(QStringLiteral("vListTileSubtitle"));
        _subtitle->setMaxLines(1);
        _subtitle->setElide(true);
        texts->addWidget(_subtitle);
    }
    texts->addStretch(1);
    // The texts alone have a stretch factor, so they take the spare width and push the trailing
    // widgets to the row's end.
    row->addLayout(texts, 1);
    _trailing = rowIn(nullptr, {}, 4);
    row->addLayout(_trailing);

    // The card may outlive a handler that rebuilds the list: the tap is guarded.
    _card = new VCard(body, {.padding = QMargins(14, 10, 8, 10), .onTap = whileAlive(this, [this] { tap(); })}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_card);
}

void VListTile::addTrailing(QWidget *widget, Qt::Alignment alignment)
{
    // The trailing layout belongs to the card's content, and a layout manages widgets that share
    // its parent widget.
    widget->setParent(_card->child());
    _trailing->addWidget(widget, 0, alignment);
}

void VListTile::tap()
{
    // The handler may rebuild the list and take this row with it.
    const auto onTap = _onTap;
    // The local copy keeps the callable alive if the handler deletes this row, so nothing after
    // the call may touch a member. An empty handler makes the tap do nothing.
    if (onTap)
        onTap();
}

} // namespace velmora
