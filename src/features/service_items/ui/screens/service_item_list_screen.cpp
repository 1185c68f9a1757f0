#include "features/service_items/ui/screens/service_item_list_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/service_items/providers/service_item_providers.h"
#include "features/service_items/ui/widgets/service_item_tile.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kService{0xf100};

const ScreenRegistration serviceItemListScreens{
    {"/service-items", [](const RouteMatch &) -> QWidget * { return new ServiceItemListScreen; }},
};

} // namespace

ServiceItemListScreen::ServiceItemListScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("serviceItems"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    layout->addWidget(_bar);
    QPointer<ServiceItemListScreen> self(this);
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 4);
    _search = new VSearchBar(
        whileAlive(this, [this](const QString &text) {
            if (_scope)
                _scope->notifier(serviceItemSearchProvider)->set(text);
        }),
        {.debounceMs = 300}, this);
    _search->setObjectName(QStringLiteral("serviceItemSearch"));
    searchRow->addWidget(_search);
    layout->addLayout(searchRow);

    _grid = new AdaptiveItemGrid<Product>(
        QStringLiteral("service_items"), {},
        [self](const Product &item, QWidget *parent) -> QWidget * {
            return self ? self->_buildTile(item, parent) : new QWidget(parent);
        },
        QMarginsF(16, 8, 16, VFloatingButton::clearance), std::nullopt, this);
    _grid->setObjectName(QStringLiteral("serviceItemList"));
    _empty = new VEmptyState(QString(), {.icon = kService, .actionLabel = QStringLiteral(" "),
                                         .onAction = whileAlive(this, [this] { _openAdd(); })},
                             this);
    auto *failed = new VEmptyState(QString(), {.icon = MaterialIcon::errorOutline}, this);
    failed->setObjectName(QStringLiteral("serviceItemsFailed"));
    _states = new VListStates(_grid, _empty, this, failed);
    layout->addWidget(_states, 1);

    _add = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] { _openAdd(); }), this);
    _add->setObjectName(QStringLiteral("serviceItemAdd"));

    if (_scope) {
        _scope->watch(this, serviceItemListProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<Product>> &) {
            _refresh();
        }));
        _scope->watch(this, baseCurrencySymbolProvider, whileAlive(this, [this](const QString &) {
            _refresh();
        }));
        _scope->watch(this, appLocalizationsProvider, whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) {
            _retranslate();
            _refresh();
        }));
    }
    _retranslate();
    _refresh();
}

std::vector<Product> ServiceItemListScreen::shownItems() const
{
    return static_cast<AdaptiveItemGrid<Product> *>(_grid)->items();
}

void ServiceItemListScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Service Items"), QStringLiteral("عناصر الخدمة")));
    _add->setToolTip(ctx.text(QStringLiteral("Add Service Item"), QStringLiteral("إضافة خدمة")));
    _empty->titleText()->setText(ctx.text(QStringLiteral("No service items found"), QStringLiteral("لا توجد عناصر خدمة")));
    _empty->actionButton()->setLabel(ctx.text(QStringLiteral("Add Service Item"), QStringLiteral("إضافة خدمة")));
}

void ServiceItemListScreen::_refresh()
{
    const auto snapshot = _scope ? _scope->read(serviceItemListProvider) : StreamSnapshot<std::vector<Product>>{};
    if (snapshot.error) {
        _states->showError(*snapshot.error);
        return;
    }
    if (!snapshot.data) {
        _states->showLoading();
        return;
    }
    static_cast<AdaptiveItemGrid<Product> *>(_grid)->setItems(*snapshot.data);
    if (snapshot.data->empty())
        _states->showEmpty();
    else
        _states->showContent();
}

QWidget *ServiceItemListScreen::_buildTile(const Product &item, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const bool hasArabic = item.nameAr && !item.nameAr->isEmpty();
    QPointer<ServiceItemListScreen> self(this);
    const QString id = item.id;
    ServiceItemTileData data{
        .displayName = ctx.isRtl() && hasArabic ? *item.nameAr : item.name,
        .code = item.code.value_or(QString()),
        .sellingPrice = item.sellingPrice,
        .currencySymbol = _scope ? _scope->read(baseCurrencySymbolProvider) : QString(),
        .synced = item.synced,
        .onTap =
            [self, id] {
                if (auto router = self ? AppRouter::of(self) : nullptr) {
                    auto pushed = router->pushNamed(QStringLiteral("service-item-edit"), {{QStringLiteral("id"), id}});
                    Q_UNUSED(pushed);
                }
            },
    };
    return new ServiceItemTile(std::move(data), parent);
}

void ServiceItemListScreen::_openAdd()
{
    if (auto router = AppRouter::of(this)) {
        auto pushed = router->pushNamed(QStringLiteral("service-item-add"));
        Q_UNUSED(pushed);
    }
}

} // namespace velmora
