/*
 * Lists the orders that match a filter and a search text, and keeps the list current through a
 * database watch. A new filter or search goes to _resubscribe, which closes the old watch and
 * opens another; each answer lands in _orders and _showRows draws it in the chosen view mode. A
 * change of mode or language only draws the present state again through _showOrders, without a new
 * query. A tapped order opens its details, and a swiped one leads through a question to the return
 * form.
 */
#include "features/orders/ui/screens/order_list_screen.h"

#include "core/db/app_database.h"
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
#include "shared/filters/ui/saved_filters_strip.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text_controller.h"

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

// The order of construction matters: _applyFilter at the end writes to the filter button, the
// filter rows and the rows box, and a retranslation writes to the search toggle, so all of them
// must exist by then.
OrderListScreen::OrderListScreen(QWidget *parent)
    : FilterableListFrame({.screenKey = QStringLiteral("orders"),
                           .component = QStringLiteral("OrderListScreen"),
                           // The list's own five modes sit in the bar, apart from the kit's.
                           .viewModes = QList<ListViewMode>{},
                           .filterAction = false,
                           .saveFailureToast = true,
                           .title = {QStringLiteral("Orders"), QStringLiteral("الطلبات")},
                           .empty = {QStringLiteral("No orders found"), QStringLiteral("لا توجد طلبات")},
                           .emptyIcon = MaterialIcon::receiptLong,
                           .errorName = QStringLiteral("ordersError"),
                           .emptyName = QStringLiteral("ordersEmpty")},
                          parent)
{
    setObjectName(QStringLiteral("orderList"));
    // The three actions sit together at the bar's end: each trailing widget of the bar brings a
    // spacer of its own.
    auto *actions = new QWidget(appBar());
    actions->setObjectName(QStringLiteral("ordersActions"));
    auto *actionRow = rowIn(actions, {}, 2);
    _searchToggle = new QToolButton(actions);
    _searchToggle->setObjectName(QStringLiteral("ordersSearchToggle"));
    _searchToggle->setAutoRaise(true);
    // One button both opens and closes the search, so it passes the opposite of the present state.
    connect(_searchToggle, &QToolButton::clicked, this, whileAlive(this, [this] { _setSearching(!_searching); }));
    actionRow->addWidget(_searchToggle);
    _modeAction = new _ViewModeAppBarAction(actions);
    actionRow->addWidget(_modeAction);
    _filterButton = new _FilterAppBarAction(false, 0, whileAlive(this, [this] { _openFilterSheet(); }), actions);
    actionRow->addWidget(_filterButton);
    appBar()->addTrailing(actions);

    // The typed text goes to the provider and not straight to the query: the watch on
    // orderSearchProvider below reopens the query. The 300 ms debounce keeps fast typing from
    // opening one query per letter.
    _search = new VSearchBar(whileAlive(this, [this](const QString &text) {
        if (auto *scope = _providerScope())
            scope->notifier(orderSearchProvider)->set(text);
    }), {.debounceMs = 300}, this);
    _search->setObjectName(QStringLiteral("ordersSearch"));
    _search->setContentsMargins(16, 8, 16, 0);
    _search->hide();
    _placeUnderBar(_search, 6);
    savedFilters()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *filterRows = new QWidget(this);
    _filterRows = columnIn(filterRows);
    auto *rowsHost = new QWidget(_bodyStack());
    _rowsBox = new QVBoxLayout(rowsHost);
    _rowsBox->setContentsMargins(0, 0, 0, 0);
    _placeChipsAndRows(filterRows, rowsHost);
    // The list and grid modes carry the figures as their first row.
    _setBanner([](QWidget *box) -> QWidget * { return new _TodayStatsBanner(box); }, QMargins(16, 10, 16, 16), 12);

    // The platform's standard refresh key, such as F5 on Windows.
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, whileAlive(this, [this] { _refresh(); }));

    if (auto *scope = _providerScope()) {
        // A new search text needs a new query, while a new mode only lays out the rows already
        // held.
        scope->watch(this, orderSearchProvider, whileAlive(this, [this](const QString &) { _resubscribe(); }));
        scope->watch(this, ordersViewModeProvider, whileAlive(this, [this](const OrdersViewMode &) { _showOrders(); }));
    }
    _followLanguage();
    // Opens the first query. The parameter is taken by value, so passing _filter itself hands over
    // a copy before it is moved back into the member.
    _applyFilter(_filter);
}

OrderListScreen::~OrderListScreen() = default;

QString OrderListScreen::stateName() const
{
    // Error is what remains once rows, loading and empty are ruled out, so a further face added to
    // the frame would be reported as "error" until it gets a test of its own here.
    if (_showsRows())
        return QStringLiteral("list");
    if (showsLoading())
        return QStringLiteral("loading");
    return showsEmptyState() ? QStringLiteral("empty") : QStringLiteral("error");
}

bool OrderListScreen::_filterIsEmpty() const
{
    // The search counts as a criterion too: an empty filter with "12" in the search is not empty.
    // Without a scope there is no search to read, and the filter alone decides.
    return _filter.isEmpty() && (!_providerScope() || _providerScope()->read(orderSearchProvider).isEmpty());
}

void OrderListScreen::_retranslate()
{
    _retranslateBar();
    // The quick dates and chips are made anew, so that their texts are built in the new language.
    _rebuildFilterRows();
    _showOrders();
}

void OrderListScreen::_retranslateBar()
{
    const ResponsiveContext ctx(this);
    setLayoutDirection(ctx.l10n()->isEnglish() ? Qt::LeftToRight : Qt::RightToLeft);
    // The class name is needed here: a plain _retranslate() would reach this class's override,
    // which calls _retranslateBar again without end.
    FilterableListFrame::_retranslate();
    const KitColors k = kit::colors(this);
    // The icon depends on _searching, which is why _setSearching finishes by calling this method.
    _searchToggle->setIcon((_searching ? MaterialIcon::close : MaterialIcon::search).toIcon(k.text, 22));
    _searchToggle->setToolTip(ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")));
}

void OrderListScreen::_setSearching(bool on)
{
    _searching = on;
    _search->setVisible(on);
    // The search field takes the title's place, so exactly one of the two is set visible.
    appBar()->titleLabel()->setVisible(!on);
    if (on) {
        _search->setFocus();
    } else {
        // Closing the search also ends it. The provider is cleared directly, so the full list does
        // not have to wait for the field's debounce.
        _search->controller()->setText(QString());
        if (auto *scope = _providerScope())
            scope->notifier(orderSearchProvider)->set(QString());
    }
    _retranslateBar();
}

void OrderListScreen::_applyFilter(OrdersFilterState filter)
{
    // Quick dates, chips, the filter sheet and filters restored from JSON all arrive here. The
    // member is set first because every step below reads it.
    _filter = std::move(filter);
    _showFilterState(_filter.toJson(), _filter.isEmpty(), _filter.activeCount());
    _filterButton->setState(!_filter.isEmpty(), _filter.activeCount());
    _rebuildFilterRows();
    _resubscribe();
}

void OrderListScreen::_rebuildFilterRows()
{
    dropLayoutItems(_filterRows, 0, true);
    QWidget *box = _filterRows->parentWidget();
    // Only the date range is replaced, so the other criteria in force stay as they are.
    _quickDates = new _QuickDateFilterRow(_filter.dateRange, whileAlive(this, [this](DateRange range) {
        _applyFilter(_filter.copyWith({.dateRange = range}));
    }), box);
    _filterRows->addWidget(_quickDates);
    _chips = new OrdersActiveChips(_filter, whileAlive(this, [this](OrdersFilterState f) { _applyFilter(std::move(f)); }), box);
    _filterRows->addWidget(_chips);
}

// Starts the list over for the present filter and search. _orders keeps the last answer until a
// new one arrives, so orders() may still hold earlier rows while the loading face shows.
void OrderListScreen::_resubscribe()
{
    _subscription.close();
    // The empty face's title follows the search as well as the filter.
    FilterableListFrame::_retranslate();
    _dropBody();
    _showLoading();
    auto *scope = _providerScope();
    if (!scope)
        return;
    // Each watch remembers the number it was opened under. If the filter changes while watch 4 is
    // still answering, the next one gets 5, and a late answer or error carrying 4 is dropped
    // instead of overwriting the newer list.
    const int generation = ++_generation;
    const QString search = scope->read(orderSearchProvider);
    try {
        // An empty search is passed as no search at all, not as an empty text to match.
        _subscription = OrdersFilterQuery::watchMatching(
            scope->read(appDatabaseProvider), _filter, search.isEmpty() ? std::nullopt : std::optional<QString>(search),
            whileAlive(this, [this, generation](std::vector<Order> rows) {
                if (_generation != generation)
                    return;
                _orders = std::move(rows);
                _showRows();
            }),
            whileAlive(this, [this, generation](std::exception_ptr error) {
                if (_generation == generation)
                    _showFailure(exceptionText(error));
            }));
    } catch (...) {
        // Errors thrown while the watch is being opened end here, and those that come later go to
        // the error callback above. Both show the same failure face.
        _showFailure(exceptionText(std::current_exception()));
    }
}

void OrderListScreen::_dropBody()
{
    if (!_body)
        return;
    _rowsBox->removeWidget(_body);
    _body->hide();
    // Deletion waits for the event loop, so a handler of the old body that is still running can
    // finish. Hiding it first keeps the old rows from showing meanwhile, and the null makes a
    // second call do nothing.
    _body->deleteLater();
    _body = nullptr;
}

void OrderListScreen::_showOrders()
{
    // Draws the present face again without changing which one it is. A failure reuses its stored
    // text, and the last branch serves both rows and the empty face, since _showRows decides
    // between them from _orders.
    if (showsLoading()) {
        _showLoading();
    } else if (!_showsRows() && !showsEmptyState()) {
        _showFailure(errorText());
    } else {
        _showRows();
    }
}

void OrderListScreen::_showRows()
{
    _dropBody();
    // An answer without rows is still an answer: the frame shows its empty face and no body is
    // built, so body() stays null.
    if (_orders.empty()) {
        _showAnswer(true);
        return;
    }
    auto *scope = _providerScope();
    // Without a scope there is no stored mode, and the list mode is used.
    const OrdersViewMode mode = scope ? scope->read(ordersViewModeProvider) : OrdersViewMode::list;
    const OrderTap onTap = whileAlive(this, [this](const Order &o) { _openOrder(o); });
    const OrderRowBuilder rows = [this, onTap](int, const Order &order, bool fullyReturned, QWidget *parent) -> QWidget * {
        auto *card = new OrderCard(order, onTap, parent);
        if (fullyReturned)
            return card;
        // A fully returned order was given its plain card above, so it cannot be swiped into
        // another return. The callback keeps its own copy of the order, because _orders may be
        // replaced while the row is in use.
        return new _ReturnSwipe(card, whileAlive(this, [this, order] { _confirmReturn(order); }), parent);
    };
    _body = new _OrdersBodyByViewMode(mode, _orders, onTap, rows, _rowsBox->parentWidget());
    _rowsBox->addWidget(_body);
    _showAnswer(false);
}

void OrderListScreen::_refresh()
{
    if (auto *scope = _providerScope()) {
        // These two providers are read again on demand. This screen's rows do not come from them
        // but from the open watch, so the watch is left running and the page is only drawn again.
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
    // The screen may be destroyed while the sheet is open, so self is checked after the wait. An
    // empty answer leaves the filter and its query untouched.
    QPointer<OrderListScreen> self(this);
    auto showing = showOrdersFilterPage(this, _filter);
    const std::optional<OrdersFilterState> applied = co_await showing;
    if (self && applied)
        self->_applyFilter(*applied);
}

QString OrderListScreen::returnQuestion(const Order &order, bool english)
{
    const QString ref = orderShortReference(order);
    // Three parts: the action, a blank line, then the reference and the amount on lines of their
    // own, as in "Create Sales Return", "Orders #" with the short reference, and the formatted
    // amount.
    return QString::fromUtf8(english ? "Create Sales Return" : "إنشاء مرتجع مبيعات") + QStringLiteral("\n\n")
           + QString::fromUtf8(english ? "Orders" : "الطلبات") + QStringLiteral(" #") + ref + QStringLiteral("\n")
           + Formatters::amount(order.orderAmount);
}

// The order is taken by value, since the coroutine outlives the call and a reference could dangle
// while the question is open. It is needed again after the answer, to open the return form.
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
    // A yes that arrives after the screen is gone opens nothing.
    if (yes && self)
        self->_navigateToReturnWithOrder(order);
    co_return false;
}

void OrderListScreen::_navigateToReturnWithOrder(const Order &order)
{
    // Only the id travels with the route, under the key "order_id".
    if (auto router = AppRouter::of(this))
        router->push(QStringLiteral("/returns/sales/create"), QVariantMap{{QStringLiteral("order_id"), order.id}});
}

} // namespace velmora
