/*
 * Turns a transfer's stored values into what the screens display. The status goes through one
 * chain of comparisons that yields label, badge, icon and tile tone together, while the other
 * functions deal with the number and the warehouse names. Nothing here keeps state, so the results
 * follow the arguments, the language and the theme.
 */
#include "features/warehouses/ui/widgets/transfer_status.h"

#include "core/l10n/app_localizations.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "features/warehouses/ui/widgets/stock_icons.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>

namespace velmora {

// The comparison is exact, so a status in another letter case falls through to the last return.
TransferStatusLook transferStatusLook(const QString &status, const AppLocalizations &l10n)
{
    if (status == StockTransferStatus::draft)
        return {l10n.draft(), VBadgeVariant::def, MaterialIcon::editNote, VIconTileTone::paper};
    if (status == StockTransferStatus::inTransit)
        return {l10n.inTransit(), VBadgeVariant::warn, Glyphs::truck, VIconTileTone::warnSoft};
    if (status == StockTransferStatus::received)
        return {l10n.received(), VBadgeVariant::ok, MaterialIcon::checkCircle, VIconTileTone::accentSoft};
    if (status == StockTransferStatus::cancelled)
        return {l10n.cancelled(), VBadgeVariant::danger, MaterialIcon::cancel, VIconTileTone::dangerSoft};
    return {status, VBadgeVariant::def, StockIcons::arrowsOpposite, VIconTileTone::paper};
}

// Takes the label from the full look, so the two cannot disagree.
QString transferStatusLabel(const QString &status, const AppLocalizations &l10n)
{
    return transferStatusLook(status, l10n).label;
}

// Matches anywhere but only in capitals: "TR-DRAFT-7" is a placeholder, "tr-draft-7" is not.
bool isPlaceholderTransferNumber(const QString &number)
{
    return number.contains(QLatin1String("DRAFT"));
}

// The first warehouse with the id wins; an unloaded list and an unknown id end at the same dash.
QString transferWarehouseName(const std::optional<std::vector<Warehouse>> &warehouses, const QString &id,
                              const QString &languageCode)
{
    if (warehouses) {
        for (const Warehouse &w : *warehouses) {
            if (w.id == id)
                return localizedWarehouseName(w.name, languageCode);
        }
    }
    return QStringLiteral("—");
}

// The parent owns the line, but the caller still has to place it in a layout.
QWidget *placeholderNumberLine(QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const QColor orange = ctx.theme()->kit.warn;
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("placeholderNumberLine"));
    auto *row = rowIn(line, {}, 4);
    row->addWidget(new MaterialIconView(Glyphs::clock, 14, orange, line));
    auto *text = new VText(ctx.text(QStringLiteral("Final number assigned after sync"), QStringLiteral("الرقم النهائي بعد المزامنة")),
                           ctx.textTheme().labelMedium.withColor(orange).withWeight(600), line);
    text->setMaxLines(1);
    row->addWidget(text, 1);
    return line;
}

} // namespace velmora
