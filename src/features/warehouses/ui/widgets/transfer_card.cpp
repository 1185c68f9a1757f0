/*
 * Builds a tappable list row for a stock transfer on top of DocumentRowCard, which takes the
 * status look and number and supplies the column that the rows go into. The constructor adds the
 * route, then the day and sync mark, then a placeholder line if the number calls for one, and
 * hands the tap handler to finishCard. Warehouse names are resolved once from a list that is not
 * kept, so a card does not follow later changes to it.
 */
#include "features/warehouses/ui/widgets/transfer_card.h"

#include "features/warehouses/ui/widgets/transfer_status.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

// The base is initialised before the members, so it reads the status and number while `transfer`
// is still whole; the move comes after, and the body has to use _transfer.
TransferCard::TransferCard(StockTransfer transfer, const std::optional<std::vector<Warehouse>> &warehouses,
                           std::function<void(const StockTransfer &)> onTap, QWidget *parent)
    : DocumentRowCard(transferStatusLook(transfer.status, *ResponsiveContext(parent).l10n()),
                      {.reference = transfer.transferNumber, .referenceName = QStringLiteral("transferNumber"), .lineSpacing = 4},
                      parent)
    , _transfer(std::move(transfer))
{
    setObjectName(QStringLiteral("transferCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const QString language = ctx.l10n()->languageCode();
    QWidget *body = this->body();
    QVBoxLayout *column = lines();

    auto *second = rowIn(nullptr, {}, 6);
    auto nameText = [&](const QString &id) {
        auto *t = new VText(transferWarehouseName(warehouses, id, language), theme->textTheme.bodyMedium, body);
        t->setMaxLines(2);
        t->setElide(true);
        return t;
    };
    _from = nameText(_transfer.fromWarehouseId);
    second->addWidget(_from);
    // The arrow points the way the line reads: left in Arabic.
    second->addWidget(new MaterialIconView(ctx.isRtl() ? MaterialIcon::arrowBack : Glyphs::arrowForward, 16, kit.muted, body));
    _to = nameText(_transfer.toWarehouseId);
    second->addWidget(_to);
    second->addStretch(1);
    column->addLayout(second);

    auto *third = rowIn(nullptr, {}, 6);
    addDay(third, _transfer.transferDate);
    third->addSpacing(8);
    addSyncMark(third, _transfer.synced, QStringLiteral("transferSyncChip"));
    third->addStretch(1);
    column->addLayout(third);

    // For other numbers _placeholder stays null, which is what showsPlaceholderLine tests.
    if (isPlaceholderTransferNumber(_transfer.transferNumber)) {
        _placeholder = placeholderNumberLine(body);
        column->addWidget(_placeholder);
    }

    finishCard([this, onTap = std::move(onTap)] {
        // Calling an empty std::function throws, so a card built without a handler ignores the
        // tap.
        if (onTap)
            onTap(_transfer);
    });
}

QString TransferCard::routeText() const
{
    // This arrow is fixed and does not turn for right-to-left as the icon does.
    return _from->text() + QStringLiteral(" → ") + _to->text();
}

} // namespace velmora
