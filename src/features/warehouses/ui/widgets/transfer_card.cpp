#include "features/warehouses/ui/widgets/transfer_card.h"

#include "core/utils/while_alive.h"
#include "features/warehouses/ui/widgets/stock_icons.h"
#include "features/warehouses/ui/widgets/transfer_status.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

TransferCard::TransferCard(StockTransfer transfer, const std::optional<std::vector<Warehouse>> &warehouses,
                           std::function<void(const StockTransfer &)> onTap, QWidget *parent)
    : QWidget(parent), _transfer(std::move(transfer))
{
    setObjectName(QStringLiteral("transferCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const QString language = ctx.l10n()->languageCode();
    const TransferStatusLook look = transferStatusLook(_transfer.status, *ctx.l10n());

    auto *body = new QWidget(this);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new VIconTile(look.icon, {.size = 42, .tone = look.tone}, body), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    _number = new VMonoText(_transfer.transferNumber, {.size = VMonoSize::md, .fontWeight = 700, .maxLines = 1,
                                                       .overflow = VTextOverflow::ellipsis},
                            body);
    _number->setObjectName(QStringLiteral("transferNumber"));
    // Laid out from the row's start also in Arabic, where the figures still read left to right.
    _number->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
    first->addWidget(_number, 1);
    _badge = new VStatusBadge(look.label, {.variant = look.badge}, body);
    first->addWidget(_badge);
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    auto nameText = [&](const QString &id) {
        auto *t = new VText(transferWarehouseName(warehouses, id, language), theme->textTheme.bodyMedium, body);
        t->setMaxLines(2);
        t->setElide(true);
        return t;
    };
    _from = nameText(_transfer.fromWarehouseId);
    second->addWidget(_from);
    // The arrow points the way the line reads: left in Arabic.
    second->addWidget(new MaterialIconView(ctx.isRtl() ? MaterialIcon::arrowBack : StockIcons::arrowForward, 16, kit.muted, body));
    _to = nameText(_transfer.toWarehouseId);
    second->addWidget(_to);
    second->addStretch(1);
    column->addLayout(second);

    auto *third = new QHBoxLayout;
    third->setSpacing(6);
    third->addWidget(new MaterialIconView(MaterialIcon::calendarToday, 14, kit.muted, body));
    _date = new VMonoText(_transfer.transferDate.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")),
                          {.size = VMonoSize::sm, .color = kit.muted}, body);
    third->addWidget(_date);
    third->addSpacing(8);
    _sync = new TransferSyncChip(_transfer.synced, body);
    third->addWidget(_sync);
    third->addStretch(1);
    column->addLayout(third);

    if (isPlaceholderTransferNumber(_transfer.transferNumber)) {
        _placeholder = placeholderNumberLine(body);
        column->addWidget(_placeholder);
    }
    row->addLayout(column, 1);

    _card = fillWithCard(this, body, {.padding = QMargins(14, 12, 14, 12), .onTap = whileAlive(this, [this, onTap = std::move(onTap)] {
                                          if (onTap)
                                              onTap(_transfer);
                                      })});
}

QString TransferCard::numberText() const
{
    return _number->text();
}

QString TransferCard::statusText() const
{
    return _badge->label();
}

QString TransferCard::routeText() const
{
    return _from->text() + QStringLiteral(" → ") + _to->text();
}

QString TransferCard::dateText() const
{
    return _date->text();
}

QString TransferCard::syncText() const
{
    return _sync->text();
}

} // namespace velmora
