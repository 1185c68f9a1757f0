#include "features/purchase/ui/screens/purchase_order_list_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "features/purchase/data/purchase_orders_filter_query.h"
#include "features/purchase/providers/purchase_name_providers.h"
#include "features/purchase/ui/widgets/po_card.h"
#include "features/purchase/ui/widgets/purchase_name_watch.h"
#include "features/purchase/ui/widgets/purchase_orders_active_chips.h"
#include "features/purchase/ui/widgets/purchase_orders_filter_sheet.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/saved_filters_providers.h"
#include "shared/filters/ui/manage_saved_filters_sheet.h"
#include "shared/filters/ui/save_filter_sheet.h"
#include "shared/filters/ui/saved_filters_strip.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration purchaseOrderListScreens{
    {"/purchase-orders", [](const RouteMatch &) -> QWidget * { return new PurchaseOrderListScreen; }},
};

constexpr int kSavedToastMs = 2000;

} // namespace

PurchaseOrderListScreen::PurchaseOrderListScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("purchaseOrderList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    _viewMode = new ListViewModeAction(screenKey, ListViewModeAction::defaultModes(), _bar);
    QPointer<PurchaseOrderListScreen> self(this);
    _filterAction = new FilterAppBarAction([self] {
        if (self)
            self->_openFilterSheet();
    }, _bar);
    _bar->addTrailing(appBarActionRow({_viewMode, _filterAction}, _bar));
    layout->addWidget(_bar);

    _strip = new SavedFiltersStrip(
        screenKey, _filter.toJson(), !_filter.isEmpty(),
        [self](SavedFilter preset) {
            if (self)
                self->_applyPreset(std::move(preset));
        },
        [self] {
            if (self)
                self->_openSaveSheet();
        },
        [self] {
            if (self)
                showManageSavedFiltersSheet(self, screenKey);
        },
        this);
    layout->addWidget(_strip);
    _chips = new PurchaseOrdersActiveChips(_filter, [self](PurchaseOrdersFilterState next) {
        if (self)
            self->_applyFilter(std::move(next));
    }, this);
    layout->addWidget(_chips);

    _body = new QStackedWidget(this);
    _shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, _body);
    _body->addWidget(_shimmer);
    _error = new QWidget(_body);
    {
        auto *column = new QVBoxLayout(_error);
        column->addStretch(1);
        column->addWidget(new MaterialIconView(MaterialIcon::errorOutline, 48, kit::colors(this).danger, _error), 0, Qt::AlignHCenter);
        _errorTitle = new VText(QString(), ResponsiveContext(this).theme()->textTheme.titleMedium.withWeight(700), _error);
        _errorTitle->setAlignment(Qt::AlignHCenter);
        column->addWidget(_errorTitle);
        _errorText = new VText(QString(), ResponsiveContext(this).theme()->textTheme.bodyMedium.withColor(kit::colors(this).muted), _error);
        _errorText->setObjectName(QStringLiteral("poListError"));
        _errorText->setAlignment(Qt::AlignHCenter);
        column->addWidget(_errorText);
        column->addStretch(1);
    }
    _body->addWidget(_error);
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::receiptLong, .tone = VEmptyTone::neutral}, _body);
    _empty->setObjectName(QStringLiteral("poListEmpty"));
    _body->addWidget(_empty);
    auto *grid = new AdaptiveItemGrid<PurchaseOrder>(
        screenKey, {},
        [self](const PurchaseOrder &order, QWidget *parent) -> QWidget * { return self ? self->_buildItem(order, parent) : nullptr; },
        // Room under the last card, so the button never covers it.
        QMarginsF(16, 4, 16, VFloatingButton::clearance + 8), std::nullopt, _body);
    _grid = grid;
    _grid->setObjectName(QStringLiteral("poGrid"));
    _body->addWidget(_grid);
    layout->addWidget(_body, 1);

    _new = new VFloatingButton(MaterialIcon::add, [self] {
        if (!self)
            return;
        if (auto router = AppRouter::of(self))
            router->pushNamed(QStringLiteral("purchase-order-new"));
    }, this);
    _new->setObjectName(QStringLiteral("newPurchaseOrder"));

    if (_scope) {
        _scope->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>([self](const auto &) {
                          if (self)
                              self->_retranslate();
                      }));
    }
    _retranslate();
    _applyFilter(_filter);
}

PurchaseOrderListScreen::~PurchaseOrderListScreen() = default;

void PurchaseOrderListScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Purchase Orders"), QStringLiteral("أوامر الشراء")));
    _errorTitle->setText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")));
    _empty->titleText()->setText(_filter.isEmpty()
                                     ? ctx.text(QStringLiteral("No purchase orders found"), QStringLiteral("لا توجد أوامر شراء"))
                                     : ctx.text(QStringLiteral("No matching results"), QStringLiteral("لا نتائج مطابقة")));
    _new->setToolTip(ctx.text(QStringLiteral("New Purchase Order"), QStringLiteral("أمر شراء جديد")));
    static_cast<AdaptiveItemGrid<PurchaseOrder> *>(_grid)->setItems(_orders);
}

QString PurchaseOrderListScreen::_suggestPresetName(const PurchaseOrdersFilterState &filter, bool arabic)
{
    QStringList parts;
    if (filter.status)
        parts << *filter.status;
    if (filter.invoiceStatus)
        parts << *filter.invoiceStatus;
    if (filter.dateRange.isActive())
        parts << (arabic ? QStringLiteral("فترة") : QStringLiteral("period"));
    if (filter.supplierIsActive())
        parts << (arabic ? QStringLiteral("مورّد") : QStringLiteral("supplier"));
    if (!filter.productIds.isEmpty() || filter.productName.isActive())
        parts << (arabic ? QStringLiteral("مادة") : QStringLiteral("product"));
    if (filter.amountRange.isActive())
        parts << (arabic ? QStringLiteral("مبلغ") : QStringLiteral("amount"));
    return parts.join(QStringLiteral(" · "));
}

void PurchaseOrderListScreen::_applyFilter(PurchaseOrdersFilterState filter)
{
    _filter = std::move(filter);
    _strip->setCurrentJson(_filter.toJson());
    _strip->setCanSave(!_filter.isEmpty());
    _chips->setFilter(_filter);
    _filterAction->setActiveCount(_filter.isEmpty() ? 0 : _filter.activeCount());
    _retranslate();
    _watch();
}

void PurchaseOrderListScreen::_watch()
{
    _subscription.close();
    const int generation = ++_generation;
    // The list already shown stays until the new filter's first list arrives.
    if (_orders.empty() && _body->currentWidget() != _grid)
        _body->setCurrentWidget(_shimmer);
    std::shared_ptr<AppDatabase> db = _scope ? _scope->read(appDatabaseProvider) : nullptr;
    if (!db) {
        _showError(QStringLiteral("The database is closed"));
        return;
    }
    QPointer<PurchaseOrderListScreen> self(this);
    try {
        _subscription = PurchaseOrdersFilterQuery::watchMatching(
            db, _filter,
            [self, generation](std::vector<PurchaseOrder> rows) {
                if (self && self->_generation == generation)
                    self->_show(std::move(rows));
            },
            [self, generation](std::exception_ptr error) {
                const QString text = exceptionText(error);
                debugLog(QStringLiteral("PurchaseOrderListScreen"), text);
                if (self && self->_generation == generation)
                    self->_showError(text);
            });
    } catch (...) {
        _showError(exceptionText(std::current_exception()));
    }
}

void PurchaseOrderListScreen::_showError(const QString &message)
{
    _errorText->setText(message);
    _body->setCurrentWidget(_error);
}

void PurchaseOrderListScreen::_show(std::vector<PurchaseOrder> rows)
{
    _orders = std::move(rows);
    static_cast<AdaptiveItemGrid<PurchaseOrder> *>(_grid)->setItems(_orders);
    _body->setCurrentWidget(_orders.empty() ? static_cast<QWidget *>(_empty) : _grid);
}

QWidget *PurchaseOrderListScreen::_buildItem(const PurchaseOrder &order, QWidget *parent)
{
    QPointer<PurchaseOrderListScreen> self(this);
    const QString id = order.id;
    auto *card = new PoCard(order, std::nullopt, [self, id] {
        if (!self)
            return;
        if (auto router = AppRouter::of(self))
            router->pushNamed(QStringLiteral("purchase-order-detail"), {{QStringLiteral("id"), id}});
    }, parent);
    QPointer<PoCard> guard(card);
    watchPurchaseName(card, poSupplierNameProvider(order.supplierId), [guard](std::optional<QString> name) {
        if (guard)
            guard->setSupplierName(std::move(name));
    });
    return card;
}

void PurchaseOrderListScreen::_applyPreset(SavedFilter preset)
{
    _applyFilter(PurchaseOrdersFilterState::fromJson(preset.filterJson));
    if (!_scope)
        return;
    auto controller = _scope->read(savedFiltersControllerProvider);
    [](std::shared_ptr<SavedFiltersController> c, QString id) -> QCoro::Task<void> {
        try {
            auto touching = c->touchLastUsed(id);
            co_await touching;
        } catch (...) {
            debugLog(QStringLiteral("PurchaseOrderListScreen"), exceptionText(std::current_exception()));
        }
    }(controller, preset.id);
}

QCoro::Task<void> PurchaseOrderListScreen::_openSaveSheet()
{
    QPointer<PurchaseOrderListScreen> self(this);
    const bool arabic = ResponsiveContext(this).isRtl();
    auto asking = showSaveFilterSheet(this, std::nullopt, _suggestPresetName(_filter, arabic));
    const std::optional<SaveFilterResult> chosen = co_await asking;
    if (!self || !chosen || !self->_scope)
        co_return;
    auto controller = self->_scope->read(savedFiltersControllerProvider);
    try {
        auto creating = controller->create(screenKey, chosen->name, self->_filter.toJson(), chosen->icon, chosen->color);
        co_await creating;
    } catch (...) {
        debugLog(QStringLiteral("PurchaseOrderListScreen"), exceptionText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    VToast::removeAll(self);
    VToast::show(self, ResponsiveContext(self).text(QStringLiteral("Filter saved"), QStringLiteral("تم حفظ الفلتر")),
                 {.durationMs = kSavedToastMs, .kind = VToastKind::ok});
}

QCoro::Task<void> PurchaseOrderListScreen::_openFilterSheet()
{
    QPointer<PurchaseOrderListScreen> self(this);
    auto asking = showPurchaseOrdersFilterPage(this, _filter);
    const std::optional<PurchaseOrdersFilterState> chosen = co_await asking;
    if (self && chosen)
        self->_applyFilter(*chosen);
}

bool PurchaseOrderListScreen::showsLoading() const
{
    return _body->currentWidget() == _shimmer;
}

bool PurchaseOrderListScreen::showsEmptyState() const
{
    return _body->currentWidget() == _empty;
}

QString PurchaseOrderListScreen::errorText() const
{
    return _body->currentWidget() == _error ? _errorText->text() : QString();
}

QList<PoCard *> PurchaseOrderListScreen::cards() const
{
    QList<PoCard *> out;
    for (int index : _grid->builtIndexes())
        if (auto *card = qobject_cast<PoCard *>(_grid->itemWidget(index)))
            out << card;
    return out;
}

} // namespace velmora
