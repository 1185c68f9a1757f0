/*
 * Builds the head of a transfer page in one pass from top to bottom: number with badge,
 * placeholder line if needed, route, then date with sync icon. The transfer and the warehouse list
 * are read during construction and not kept, so showing changed data takes a new card. The text
 * accessors read back from the child widgets filled here.
 */
#include "features/warehouses/ui/widgets/transfer_header_card.h"

#include "features/warehouses/ui/widgets/transfer_status.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

TransferHeaderCard::TransferHeaderCard(const StockTransfer &transfer, const std::optional<std::vector<Warehouse>> &warehouses,
                                       QWidget *parent)
    : QWidget(parent)
{
    // Without a parent the context comes from the card itself, so it is not given a null widget.
    const ResponsiveContext ctx(parent ? parent : this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const QString language = ctx.l10n()->languageCode();
    const TransferStatusLook look = transferStatusLook(transfer.status, *ctx.l10n());
    auto *h = columnIn(this, {}, 10);
    auto *numberRow = new QHBoxLayout;
    _number = new VMonoText(transfer.transferNumber, {.size = VMonoSize::lg, .fontWeight = 700, .maxLines = 1,
                                                      .overflow = VTextOverflow::ellipsis},
                            this);
    _number->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
    numberRow->addWidget(_number, 1);
    _badge = new VStatusBadge(look.label, {.variant = look.badge}, this);
    numberRow->addWidget(_badge);
    h->addLayout(numberRow);
    if (isPlaceholderTransferNumber(transfer.transferNumber)) {
        _placeholder = true;
        h->addWidget(placeholderNumberLine(this));
    }
    auto *route = rowIn(nullptr, {}, 10);
    // Builds one end of the route, caption over name, and hands the name label back through
    // `name`; the two calls below set _from and _to this way, and fromText and toText dereference
    // them.
    auto side = [&](const QString &caption, const QString &warehouseId, Qt::Alignment align, VText **name) {
        auto *box = columnIn(nullptr, {}, 2);
        auto *label = new VText(caption, theme->textTheme.labelMedium, this);
        label->setAlignment(align);
        box->addWidget(label);
        *name = new VText(transferWarehouseName(warehouses, warehouseId, language), theme->textTheme.titleSmall, this);
        (*name)->setAlignment(align);
        (*name)->setMaxLines(2);
        (*name)->setElide(true);
        box->addWidget(*name);
        return box;
    };
    // Both ends have stretch 1, so they share the width beside the arrow on equal terms.
    route->addLayout(side(ctx.text(QStringLiteral("From warehouse"), QStringLiteral("من مستودع")), transfer.fromWarehouseId, Qt::AlignLeading, &_from), 1);
    route->addWidget(new MaterialIconView(ctx.isRtl() ? MaterialIcon::arrowBack : Glyphs::arrowForward, 20, kit.muted, this));
    route->addLayout(side(ctx.text(QStringLiteral("To warehouse"), QStringLiteral("إلى مستودع")), transfer.toWarehouseId, Qt::AlignTrailing, &_to), 1);
    h->addLayout(route);
    auto *dateRow = rowIn(nullptr, {}, 6);
    dateRow->addWidget(new MaterialIconView(MaterialIcon::calendarToday, 14, kit.muted, this));
    // The day is that of the local zone: a transfer at 22:30 UTC on 1 May shows 2 May at UTC+3.
    dateRow->addWidget(new VMonoText(transfer.transferDate.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")),
                                     {.size = VMonoSize::sm, .color = kit.muted}, this));
    dateRow->addStretch(1);
    auto *cloud = new MaterialIconView(transfer.synced ? Glyphs::cloudDone : MaterialIcon::cloudOff, 18,
                                       transfer.synced ? kit.available : kit.warn, this);
    // The object name carries the sync state, so a lookup by name can tell it without comparing
    // icons.
    cloud->setObjectName(transfer.synced ? QStringLiteral("transferSynced") : QStringLiteral("transferNotSynced"));
    dateRow->addWidget(cloud);
    h->addLayout(dateRow);
}

} // namespace velmora
