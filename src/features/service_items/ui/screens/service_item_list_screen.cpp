/*
 * Shows the service items as a searchable list of tiles. Typing goes into
 * serviceItemSearchProvider, on which the list provider depends, so a new search text brings a new
 * result and with it a refresh(). That hands the latest snapshot to _list, which builds its rows
 * through _buildTile(). Tapping a row opens the edit form, and the add action opens the empty one.
 */
#include "features/service_items/ui/screens/service_item_list_screen.h"

#include "core/router/open_named.h"
#include "core/router/ui/screen_registrations.h"
#include "core/utils/shown_name.h"
#include "features/currency/providers/currency_providers.h"
#include "features/service_items/providers/service_item_providers.h"
#include "features/service_items/ui/widgets/service_item_tile.h"
#include "shared/extensions/responsive_context.h"

namespace velmora {

namespace {

constexpr MaterialIcon kService{0xf100};

const ScreenAt<ServiceItemListScreen> serviceItemListScreens{"/service-items"};

// Each pair holds the English text first, then the Arabic.
const OneListWords kWords{.title = {"Service Items", "عناصر الخدمة"},
                          .add = {"Add Service Item", "إضافة خدمة"},
                          .empty = {"No service items found", "لا توجد عناصر خدمة"}};

} // namespace

ServiceItemListScreen::ServiceItemListScreen(QWidget *parent)
    : OneListGridFrame("serviceItems", "serviceItemAdd", kWords, parent)
{
    _list = addList<Product>({.key = "service_items",
                              .name = "serviceItemList",
                              .emptyIcon = kService,
                              .searchName = "serviceItemSearch",
                              .onSearch = searchInto(serviceItemSearchProvider),
                              .failedName = "serviceItemsFailed"},
                             [this](const Product &item, QWidget *parent) { return _buildTile(item, parent); });
    // refresh() draws into _list, so the list is added before any provider is listened to.
    refreshOn(serviceItemListProvider);
    // Tiles carry a copy of the currency symbol, so a changed symbol shows only once they are
    // built again.
    refreshOn(baseCurrencySymbolProvider);
    start();
}

// Without a scope the list gets a default snapshot instead of a read.
void ServiceItemListScreen::refresh()
{
    // The failure face says the failure alone.
    _list.show(scope() ? scope()->read(serviceItemListProvider) : StreamSnapshot<std::vector<Product>>{}, QString());
}

QWidget *ServiceItemListScreen::_buildTile(const Product &item, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    // Copied because the tap comes long after this call, when the item reference may no longer be
    // valid.
    const QString id = item.id;
    ServiceItemTileData data{
        .displayName = shownName(item, ctx.isRtl()),
        .code = item.code.value_or(QString()),
        .sellingPrice = item.sellingPrice,
        .currencySymbol = scope() ? scope()->read(baseCurrencySymbolProvider) : QString(),
        .synced = item.synced,
        .onTap = whileAlive(this,
                            [this, id] {
                                openNamed(this, QStringLiteral("service-item-edit"), {{QStringLiteral("id"), id}});
                            }),
    };
    return new ServiceItemTile(std::move(data), parent);
}

void ServiceItemListScreen::openAddSheet()
{
    openNamed(this, QStringLiteral("service-item-add"));
}

} // namespace velmora
