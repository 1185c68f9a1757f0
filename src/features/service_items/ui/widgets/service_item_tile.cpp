/*
 * Lays out one row of the service item list: name and code on a list tile, with the price above a
 * small sync icon at its end. The constructor does all the work from the data it is given; there
 * is no update path, so a changed item needs a new tile.
 */
#include "features/service_items/ui/widgets/service_item_tile.h"

#include "core/utils/formatters.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_list_tile.h"
#include "shared/widgets/v_text.h"

#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kService{0xf100};
constexpr MaterialIcon kCloudDone{0xe2bf};

} // namespace

// The data is moved into _data before the body runs, so the body must read _data and not the
// emptied parameter.
ServiceItemTile::ServiceItemTile(ServiceItemTileData data, QWidget *parent) : QWidget(parent), _data(std::move(data))
{
    setObjectName(QStringLiteral("serviceItemTile"));
    const ResponsiveContext ctx(this);
    const KitColors k = kit::colors(this);
    _row = new VListTile({.icon = kService, .title = _data.displayName, .subtitle = _data.code, .onTap = _data.onTap}, this);

    auto *end = new QWidget;
    auto *column = columnIn(end, QMargins(0, 0, 6, 0), 2);
    _price = new VText(Formatters::amount(_data.sellingPrice, {.symbol = _data.currencySymbol}),
                       ctx.textTheme().titleSmall.withWeight(700), end);
    _price->setObjectName(QStringLiteral("serviceItemPrice"));
    // Figures read left to right in both languages.
    _price->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(_price, 0, Qt::AlignTrailing);
    // An unsynced item gets a crossed cloud in the muted colour at half opacity, so it stays less
    // prominent than the price.
    QColor faint = k.muted;
    faint.setAlphaF(0.5);
    _cloud = new MaterialIconView(_data.synced ? kCloudDone : MaterialIcon::cloudOff, 14,
                                  _data.synced ? k.primary : faint, end);
    _cloud->setObjectName(QStringLiteral("serviceItemSync"));
    column->addWidget(_cloud, 0, Qt::AlignTrailing);
    _row->addTrailing(end);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_row);
}

QString ServiceItemTile::priceText() const
{
    return _price->text();
}

// Asks the row whether it made a subtitle, instead of testing the code text again.
bool ServiceItemTile::showsCodeLine() const
{
    return _row->subtitleText() != nullptr;
}

} // namespace velmora
