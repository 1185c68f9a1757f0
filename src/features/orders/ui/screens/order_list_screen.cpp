#include "features/orders/ui/screens/order_list_screen.h"

#include "core/db/app_database.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/orders/data/orders_filter_query.h"
#include "features/orders/providers/order_providers.h"
#include "features/orders/providers/orders_view_mode.h"
#include "features/orders/ui/widgets/order_card.h"
#include "features/orders/ui/widgets/order_list_parts.h"
#include "features/orders/ui/widgets/orders_active_chips.h"
#include "features/orders/ui/widgets/orders_filter_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/saved_filters_providers.h"
#include "shared/filters/ui/manage_saved_filters_sheet.h"
#include "shared/filters/ui/save_filter_sheet.h"
#include "shared/filters/ui/saved_filters_strip.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QShortcut>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kReturn{0xe31b};

const ScreenRegistration orderListScreens{
    {"/orders", [](const RouteMatch &) -> QWidget * { return new OrderListScreen; }},
};

} // namespace

struct OrderListScreen::Watch {
    WatchSubscription subscription;
};

OrderListScreen::OrderListScreen(QWidget *parent) : QWidget(parent), _watch(std::make_unique<Watch>())
{
    setObjectName(QStringLiteral("orderList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    // The three actions sit together at the bar's end: each trailing widget of the bar brings a
    // spacer of its own.
    auto *actions = new QWidget(_bar);
    actions->setObjectName(QStringLiteral("ordersActions"));
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(2);
    _searchToggle = new QToolButton(actions);
    _searchToggle->setObjectName(QStringLiteral("ordersSearchToggle"));
    _searchToggle->setAutoRaise(true);
    connect(_searchToggle, &QToolButton::clicked, this, whileAlive(this, [this] { _setSearching(!_searching); }));
    actionRow->addWidget(_searchToggle);
    _modeAction = new _ViewModeAppBarAction(actions);
    actionRow->addWidget(_modeAction);
    _filterButton = new _FilterAppBarAction(false, 0, whileAlive(this, [this] { _openFilterSheet(); }), actions);
    actionRow->addWidget(_filterButton);
    _bar->addTrailing(actions);
    layout->addWidget(_bar);

    _search = new VSearchBar(whileAlive(this, [this](const QString &text) {
        if (auto *scope = ProviderScope::of(this))
            scope->notifier(orderSearchProvider)->set(text);
    }), {.debounceMs = 300}, this);
    _search->setObjectName(QStringLiteral("ordersSearch"));
    _search->setContentsMargins(16, 8, 16, 0);
    _search->hide();
    layout->addWidget(_search);

    _top = new QVBoxLayout;
    _top->setContentsMargins(0, 6, 0, 0);
    _top->setSpacing(0);
    layout->addLayout(_top);
    _bodyBox = new QVBoxLayout;
    _bodyBox->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(_bodyBox, 1);

    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, whileAlive(this, [this] { _refresh(); }));

    if (auto *scope = ProviderScope::of(this)) {
        scope->watch(this, orderSearchProvider, whileAlive(this, [this](const QString &) { _resubscribe(); }));
        scope->watch(this, ordersViewModeProvider, whileAlive(this, [this](const OrdersViewMode &) { _showOrders(); }));
        scope->watch(this, appLocalizationsProvider, whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) {
            _retranslate();
            _rebuildTop();
            _showOrders();
        }));
    }
    _retranslate();
    _rebuildTop();
    _resubscribe();
}

OrderListScreen::~OrderListScreen() = default;

void OrderListScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    setLayoutDirection(ctx.l10n()->isEnglish() ? Qt::LeftToRight : Qt::RightToLeft);
    _bar->setTitle(ctx.text(QStringLiteral("Orders"), QStringLiteral("الطلبات")));
    const KitColors k = kit::colors(this);
    _searchToggle->setIcon((_searching ? MaterialIcon::close : MaterialIcon::search).toIcon(k.text, 22));
    _searchToggle->setToolTip(ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")));
}

void OrderListScreen::_setSearching(bool on)
{
    _searching = on;
    _search->setVisible(on);
    _bar->titleLabel()->setVisible(!on);
    if (on) {
        _search->setFocus();
    } else {
        _search->controller()->setText(QString());
        if (auto *scope = ProviderScope::of(this))
            scope->notifier(orderSearchProvider)->set(QString());
    }
    _retranslate();
}

void OrderListScreen::_applyFilter(OrdersFilterState filter)
{
    _filter = std::move(filter);
    _rebuildTop();
    _resubscribe();
}

void OrderListScreen::_rebuildTop()
{
    while (QLayoutItem *item = _top->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _filterButton->setState(!_filter.isEmpty(), _filter.activeCount());
    _strip = new SavedFiltersStrip(
        QStringLiteral("orders"), _filter.toJson(), !_filter.isEmpty(),
        whileAlive(this, [this](SavedFilter preset) { _applyPreset(std::move(preset)); }),
        whileAlive(this, [this] { _openSaveSheet(); }),
        whileAlive(this, [this] { showManageSavedFiltersSheet(this, QStringLiteral("orders")); }),
        this);
    _strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _top->addWidget(_strip);
    _quickDates = new _QuickDateFilterRow(_filter.dateRange, whileAlive(this, [this](DateRange range) {
        _applyFilter(_filter.copyWith({.dateRange = range}));
    }), this);
    _top->addWidget(_quickDates);
    _chips = new OrdersActiveChips(_filter, whileAlive(this, [this](OrdersFilterState f) { _applyFilter(std::move(f)); }), this);
    _top->addWidget(_chips);
}

void OrderListScreen::_resubscribe()
{
    _watch->subscription.close();
    _state = QStringLiteral("loading");
    _hasOrders = false;
    _showOrders();
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const int generation = ++_generation;
    const QString search = scope->read(orderSearchProvider);
    try {
        _watch->subscription = OrdersFilterQuery::watchMatching(
            scope->read(appDatabaseProvider), _filter, search.isEmpty() ? std::nullopt : std::optional<QString>(search),
            whileAlive(this, [this, generation](std::vector<Order> rows) {
                if (_generation != generation)
                    return;
                _orders = std::move(rows);
                _hasOrders = true;
                _state = _orders.empty() ? QStringLiteral("empty") : QStringLiteral("list");
                _showOrders();
            }),
            whileAlive(this, [this, generation](std::exception_ptr error) {
                if (_generation != generation)
                    return;
                _error = exceptionText(error);
                _state = QStringLiteral("error");
                _showOrders();
            }));
    } catch (...) {
        _error = exceptionText(std::current_exception());
        _state = QStringLiteral("error");
        _showOrders();
    }
}

void OrderListScreen::_showOrders()
{
    if (_current) {
        _bodyBox->removeWidget(_current);
        _current->hide();
        _current->deleteLater();
    }
    _current = nullptr;
    _empty = nullptr;
    _body = nullptr;
    const ResponsiveContext ctx(this);
    if (_state == u"list") {
        auto *scope = ProviderScope::of(this);
        const OrdersViewMode mode = scope ? scope->read(ordersViewModeProvider) : OrdersViewMode::list;
        const OrderTap onTap = whileAlive(this, [this](const Order &o) { _openOrder(o); });
        const OrderRowBuilder rows = [this, onTap](int, const Order &order, bool fullyReturned, QWidget *parent) -> QWidget * {
            auto *card = new OrderCard(order, onTap, parent);
            if (fullyReturned)
                return card;
            return new _ReturnSwipe(card, whileAlive(this, [this, order] { _confirmReturn(order); }), parent);
        };
        _body = new _OrdersBodyByViewMode(mode, _orders, onTap, rows, this);
        _current = _body;
    } else {
        auto *box = new QWidget(this);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(16, 10, 16, 16);
        column->setSpacing(12);
        column->addWidget(new _TodayStatsBanner(box));
        if (_state == u"loading") {
            column->addWidget(new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, box), 1);
        } else if (_state == u"error") {
            auto *errorBox = new QWidget(box);
            auto *e = new QVBoxLayout(errorBox);
            e->addStretch(1);
            const KitColors k = kit::colors(this);
            e->addWidget(new MaterialIconView(MaterialIcon::errorOutline, 48, k.danger, errorBox), 0, Qt::AlignHCenter);
            auto *title = new VText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")), ctx.textTheme().titleMedium, errorBox);
            title->setAlignment(Qt::AlignHCenter);
            e->addWidget(title);
            auto *message = new VText(_error, ctx.textTheme().bodySmall.withColor(k.muted), errorBox);
            message->setObjectName(QStringLiteral("ordersError"));
            message->setAlignment(Qt::AlignHCenter);
            e->addWidget(message);
            e->addStretch(1);
            column->addWidget(errorBox, 1);
        } else {
            const bool narrowed = !_filter.isEmpty() || (ProviderScope::of(this) && !ProviderScope::of(this)->read(orderSearchProvider).isEmpty());
            _empty = new VEmptyState(narrowed ? ctx.text(QStringLiteral("No matching results"), QStringLiteral("لا نتائج مطابقة"))
                                              : ctx.text(QStringLiteral("No orders found"), QStringLiteral("لا توجد طلبات")),
                                     {.icon = MaterialIcon::receiptLong, .tone = VEmptyTone::neutral}, box);
            _empty->setObjectName(QStringLiteral("ordersEmpty"));
            column->addWidget(_empty, 1);
        }
        _current = box;
    }
    _bodyBox->addWidget(_current);
}

void OrderListScreen::_refresh()
{
    if (auto *scope = ProviderScope::of(this)) {
        scope->invalidate(orderListProvider);
        scope->invalidate(todayOrderStatsProvider);
    }
    _showOrders();
}

void OrderListScreen::_openOrder(const Order &order)
{
    if (auto router = AppRouter::of(this))
        router->pushNamed(QStringLiteral("order-details"), {{QStringLiteral("id"), order.id}});
}

QCoro::Task<void> OrderListScreen::_openFilterSheet()
{
    QPointer<OrderListScreen> self(this);
    auto showing = showOrdersFilterPage(this, _filter);
    const std::optional<OrdersFilterState> applied = co_await showing;
    if (self && applied)
        self->_applyFilter(*applied);
}

QCoro::Task<void> OrderListScreen::_openSaveSheet()
{
    QPointer<OrderListScreen> self(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto asking = showSaveFilterSheet(this);
    const std::optional<SaveFilterResult> result = co_await asking;
    if (!self || !result)
        co_return;
    auto *scope = ProviderScope::of(self);
    if (!scope)
        co_return;
    try {
        auto controller = scope->read(savedFiltersControllerProvider);
        auto creating = controller->create(QStringLiteral("orders"), result->name, self->_filter.toJson(), result->icon, result->color);
        co_await creating;
    } catch (const std::exception &e) {
        if (self)
            VToast::show(self, QString::fromUtf8(rtl ? "خطأ: " : "Error: ") + QString::fromUtf8(e.what()), {.kind = VToastKind::danger});
        co_return;
    }
    if (self)
        VToast::show(self, rtl ? QStringLiteral("تم حفظ الفلتر") : QStringLiteral("Filter saved"), {.durationMs = 2000, .kind = VToastKind::ok});
}

QCoro::Task<void> OrderListScreen::_applyPreset(SavedFilter preset)
{
    _applyFilter(OrdersFilterState::fromJson(preset.filterJson));
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    try {
        auto controller = scope->read(savedFiltersControllerProvider);
        auto touching = controller->touchLastUsed(preset.id);
        co_await touching;
    } catch (...) {
        // Recording the use is a convenience; the filter is applied either way.
    }
}

QString OrderListScreen::returnQuestion(const Order &order, bool english)
{
    const QString ref = order.serverId && !order.serverId->isEmpty() ? *order.serverId : order.id.left(8);
    return QString::fromUtf8(english ? "Create Sales Return" : "إنشاء مرتجع مبيعات") + QStringLiteral("\n\n")
           + QString::fromUtf8(english ? "Orders" : "الطلبات") + QStringLiteral(" #") + ref + QStringLiteral("\n")
           + Formatters::amount(order.orderAmount);
}

QCoro::Task<bool> OrderListScreen::_confirmReturn(Order order)
{
    QPointer<OrderListScreen> self(this);
    const bool english = ResponsiveContext(this).l10n()->isEnglish();
    auto asking = VConfirmDialog::show(this, returnQuestion(order, english),
                                       QString::fromUtf8(english ? "Sales Returns" : "مرتجعات المبيعات"),
                                       {.cancelLabel = QString::fromUtf8(english ? "Cancel" : "إلغاء"),
                                        .confirmLabel = QString::fromUtf8(english ? "Confirm" : "تأكيد"),
                                        .icon = kReturn});
    const bool yes = co_await asking;
    if (yes && self)
        self->_navigateToReturnWithOrder(order);
    co_return false;
}

void OrderListScreen::_navigateToReturnWithOrder(const Order &order)
{
    if (auto router = AppRouter::of(this))
        router->push(QStringLiteral("/returns/sales/create"), QVariantMap{{QStringLiteral("order_id"), order.id}});
}

} // namespace velmora
