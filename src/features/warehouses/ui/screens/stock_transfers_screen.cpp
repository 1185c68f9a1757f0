/*
 * Lists stock transfers as cards under a strip of status chips, and leads to a transfer's detail
 * or to the form for a new one. The chips are tied to the status filter provider, and the rows
 * come from the filtered transfers stream, so nothing is filtered here. Both that stream and the
 * warehouses stream end in _refresh(), which reads the current snapshot again and hands it to the
 * base list. Cards are made on demand by the grid's builder, which looks up the warehouses at that
 * moment.
 */
#include "features/warehouses/ui/screens/stock_transfers_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/warehouses/providers/stock_transfer_providers.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/ui/widgets/stock_icons.h"
#include "features/warehouses/ui/widgets/transfer_card.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/status_chip_strip.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/built_items.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"


#include <optional>

namespace velmora {

namespace {

// A namespace-scope object, so the path is registered during static initialisation, before anyone
// asks for the screen. The factory ignores the route match because this path carries no
// parameters.
const ScreenRegistration transferListScreens{
    {"/warehouses/transfers", [](const RouteMatch &) -> QWidget * { return new StockTransfersScreen; }},
};

using TransfersSnapshot = StreamSnapshot<std::vector<StockTransfer>>;

} // namespace

StockTransfersScreen::StockTransfersScreen(QWidget *parent)
    : StatusChipList({.screenKey = QStringLiteral("warehouse_transfers"),
                           .component = QStringLiteral("StockTransfers"),
                           .viewModes = QList<ListViewMode>{},
                           .savedFilters = false,
                           .title = {QStringLiteral("Stock transfers"), QStringLiteral("التحويلات بين المستودعات")},
                           .empty = {QStringLiteral("No transfers yet"), QStringLiteral("لا تحويلات بعد")},
                           .emptyHasAction = true,
                           .emptyIcon = StockIcons::arrowsOpposite,
                           .plainError = true,
                           .errorName = QStringLiteral("loadError"),
                           .emptyName = QStringLiteral("transfersEmpty"),
                           .gridName = QStringLiteral("transferList"),
                           // Room under the last card, so the button never covers it.
                           .gridPadding = QMarginsF(16, 4, 16, 88)},
                          parent)
{
    setObjectName(QStringLiteral("stockTransfers"));
    // The order here is the order of the labels in _retranslateChips(), which are matched by
    // position: entry 0, nullopt, is "All" and means no status filter, and entry 2, inTransit,
    // takes the third label. Add or move a status in both places together.
    _buildFilterChips(QStringLiteral("transferStatusFilter"), QMargins(16, 8, 16, 8),
                      {std::nullopt, QString(StockTransferStatus::draft), QString(StockTransferStatus::inTransit),
                       QString(StockTransferStatus::received), QString(StockTransferStatus::cancelled)},
                      transferStatusFilterProvider);
    // The grid's key and padding come from look(), so they are set once, in the constructor call
    // above. The builder runs whenever the grid needs a card, possibly long after this
    // constructor, so it looks up the scope again each time and gives null when there is none.
    auto *grid = new AdaptiveItemGrid<StockTransfer>(
        look().screenKey, {},
        whileAlive(this, [this](const StockTransfer &transfer, QWidget *parent) -> QWidget * {
            if (!_providerScope())
                return nullptr;
            // Read rather than watched: a card keeps the warehouses it was built with, which is
            // why a change in that stream has to go through _refresh() to reach the cards.
            const WarehousesSnapshot warehouses = _providerScope()->read(allWarehousesStreamProvider);
            return new TransferCard(transfer, warehouses.data, whileAlive(this, [this](const StockTransfer &t) {
                if (auto router = AppRouter::of(this))
                    router->pushNamed(QStringLiteral("warehouse-transfer-detail"), {{QStringLiteral("id"), t.id}});
            }), parent);
        }),
        look().gridPadding, std::nullopt, _bodyStack());
    _placeGridAndNewButton(grid, QStringLiteral("transferNew"));

    if (auto *scope = _providerScope()) {
        // Both watches share one callback and drop the snapshot they are handed, since _refresh()
        // reads the filtered transfers itself whichever stream moved.
        const std::function<void()> refresh = whileAlive(this, [this] { _refresh(); });
        scope->watch(this, filteredTransfersStreamProvider,
                     std::function<void(const TransfersSnapshot &)>([refresh](const auto &) { refresh(); }));
        scope->watch(this, allWarehousesStreamProvider,
                     std::function<void(const WarehousesSnapshot &)>([refresh](const auto &) { refresh(); }));
    }
    // Kept last because _retranslate() sets the texts of the chips and the button, which must
    // exist by then.
    _followLanguage();
}

StockTransfersScreen::~StockTransfersScreen() = default;

void StockTransfersScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    const auto l10n = ctx.l10n();
    // Labels in the order of the statuses given to _buildFilterChips() in the constructor, five
    // for five.
    _retranslateChips({ctx.text(QStringLiteral("All"), QStringLiteral("الكل")), l10n->draft(), l10n->inTransit(), l10n->received(), l10n->cancelled()},
                      ctx.text(QStringLiteral("New transfer"), QStringLiteral("تحويل جديد")),
                      ctx.text(QStringLiteral("Move stock between your warehouses safely"), QStringLiteral("حرّك الكميات بين مستودعاتك بأمان")));
    _refresh();
}

void StockTransfersScreen::_refresh()
{
    // Without a scope there is nothing to read, so the rows stay as they are.
    if (!_providerScope())
        return;
    // Built anew also when only the warehouses changed: the cards name them.
    _showSnapshot(_providerScope()->read(filteredTransfersStreamProvider));
}

void StockTransfersScreen::_newTapped()
{
    if (auto router = AppRouter::of(this))
        router->pushNamed(QStringLiteral("warehouse-transfer-new"));
}

QList<TransferCard *> StockTransfersScreen::cards() const
{
    return builtItemsOf<TransferCard>(grid());
}

} // namespace velmora
