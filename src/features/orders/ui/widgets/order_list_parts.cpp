/*
 * Builds the body of the orders list in its view modes and the controls around it: date chips,
 * range dialog, view mode menu, filter button and the swipe to a return. Orders come in by value
 * and are regrouped into rows or status columns, while taps and date choices leave through the
 * callbacks given at construction. The view mode goes round through ordersViewModeProvider
 * instead: the menu writes it there and redraws when told of the change. Work that waits, for
 * today's figures or for a picked range, checks after the wait that its widget still exists before
 * using it.
 */
#include "features/orders/ui/widgets/order_list_parts.h"

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/theme/order_palette.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/orders/providers/order_providers.h"
#include "features/orders/ui/widgets/order_card.h"
#include "features/orders/ui/widgets/order_status_words.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/chip_strip.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/fill_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"

#include <QContextMenuEvent>
#include <QCoroFuture>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr MaterialIcon kReturnIcon{0xe31b};
constexpr MaterialIcon kTrendingUp{0xe8e5};
constexpr MaterialIcon kDateRange{0xe916};
constexpr MaterialIcon kToday{0xe8df};
constexpr MaterialIcon kWeek{0xe8f6};
constexpr MaterialIcon kMonth{0xebcc};
constexpr MaterialIcon kAll{0xe5c3};
constexpr MaterialIcon kSyncProblem{0xe629};

// A row of the list and compact modes: today's figures first, then the orders.
struct BodyRow {
    bool banner = false;
    Order order;
    int index = 0; // the row's place in the list, the banner being row 0
};

// One row of a grid mode: up to `columns` order cards side by side, 10 apart, each as wide as the
// row allows and as tall as the cell's width-to-height ratio gives. The grid modes lay these out as
// a list, so that today's figures scroll away above the first row.
struct GridRowItem {
    bool banner = false;
    std::vector<Order> orders;
};

class GridCardRow : public QWidget {
public:
    // There may be fewer orders than columns, as in the last row. The column count still sets the
    // cell width, so a lone card keeps the size of its neighbours above.
    GridCardRow(const std::vector<Order> &orders, int columns, qreal ratio, const OrderTap &onTap, QWidget *parent)
        : QWidget(parent), _columns(columns), _ratio(ratio)
    {
        setObjectName(QStringLiteral("ordersGridRow"));
        for (const Order &o : orders)
            _cards << new OrderCard(o, onTap, this);
        // The height is fixed because it follows from the width through heightForWidth; a layout
        // must not stretch the cards out of their ratio.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    bool hasHeightForWidth() const override { return true; }
    // At width 400 with two columns and a gap of 10 a cell is 195 wide, and a ratio of 1.1 makes
    // the row 177 tall. The floor of 1 keeps a very narrow row from having no height.
    int heightForWidth(int width) const override { return std::max(1, int(std::lround(_cellWidth(width) / _ratio))); }
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const qreal cell = _cellWidth(width());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < _cards.size(); ++i) {
            // Geometry set by hand does not follow the layout direction, so columns are mirrored
            // here: of three, the first card stands in place 2, at the right. A short row leaves
            // its empty places at the far end.
            const int visual = rtl ? _columns - 1 - i : i;
            // Both edges are rounded from exact positions, so rounding errors do not add up along
            // the row. Three columns in 400 with gaps of 10 start at 0, 137 and 273, and the last
            // one ends exactly at 400.
            const int x0 = int(std::lround(visual * (cell + AdaptiveItemGridBase::gap)));
            const int x1 = int(std::lround(visual * (cell + AdaptiveItemGridBase::gap) + cell));
            _cards[i]->setGeometry(x0, 0, x1 - x0, height());
        }
    }

private:
    qreal _cellWidth(int width) const
    {
        // Stops at zero when the width is less than the gaps alone take.
        return std::max<qreal>(0, (width - (_columns - 1) * AdaptiveItemGridBase::gap) / qreal(_columns));
    }
    int _columns;
    qreal _ratio;
    QList<OrderCard *> _cards;
};

// The kit grid of one layout: each layout keeps its own screen key, whose mode is set once.
template <typename T>
AdaptiveItemGrid<T> *layoutGrid(QWidget *parent, ListViewMode layout, std::vector<T> items,
                                typename AdaptiveItemGrid<T>::ItemBuilder builder, QMarginsF padding,
                                std::optional<qreal> ratio, std::optional<QString> screenKey = std::nullopt)
{
    // Without a key of its own a grid is filed under its layout, so two grids of the same layout
    // share one key.
    const QString key = screenKey ? *screenKey : QStringLiteral("orders.") + listViewModeStorageKey(layout);
    if (auto *scope = ProviderScope::of(parent)) {
        // The mode is stored under the key before the grid with that key is built, and only if it
        // differs, so building the same layout again writes nothing.
        auto controller = scope->notifier(listViewModeProvider(key));
        if (controller->state() != layout)
            controller->setMode(layout);
    }
    auto *grid = new AdaptiveItemGrid<T>(key, std::move(items), std::move(builder), padding, ratio, parent);
    // An order card is costly to build: the page below is built while the list is idle, so a page
    // down only places it.
    grid->setPrefetchPages(1);
    return grid;
}

// One dense line of the compact mode: the reference, the time and the total.
class CompactOrderRow : public QWidget {
public:
    CompactOrderRow(Order order, OrderTap onTap, QWidget *parent) : QWidget(parent), _order(std::move(order)), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("compactOrderRow"));
        setCursor(Qt::PointingHandCursor);
        const ResponsiveContext ctx(parent);
        const KitColors k = kit::colors(parent);
        const TextTheme tt = ctx.textTheme();
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(4, 10, 4, 10);
        // Either sign is enough for the warning: an order marked as synced but without a server id
        // shows it too.
        if (!_order.synced || !_order.serverId) {
            auto *warn = new MaterialIconView(kSyncProblem, 16, order_palette::syncWarning, this);
            warn->setObjectName(QStringLiteral("syncWarning"));
            h->addWidget(warn, 0, Qt::AlignVCenter);
        }
        auto *ref = new VText(QLatin1Char('#') + orderShortReference(_order), tt.bodyMedium.withWeight(700).withColor(k.text), this);
        ref->setObjectName(QStringLiteral("compactReference"));
        ref->setMaxLines(1);
        ref->setElide(true);
        // The reference, the time and the amount share the width 2 to 3 to 2, which lines the
        // columns up from row to row; the first two are elided when they do not fit.
        h->addWidget(ref, 2, Qt::AlignVCenter);
        auto *when = new VText(Formatters::dateTime(_order.createdAt), tt.bodySmall.withColor(k.muted), this);
        when->setMaxLines(1);
        when->setElide(true);
        h->addWidget(when, 3, Qt::AlignVCenter);
        auto *amount = new VText(Formatters::amount(_order.orderAmount), tt.bodyMedium.withWeight(700).withColor(k.text), this);
        amount->setAlignment(Qt::AlignTrailing);
        h->addWidget(amount, 2, Qt::AlignVCenter);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap counts on release and only inside the row, so a press can be called off by
        // moving away before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap(_order);
    }

private:
    Order _order;
    OrderTap _onTap;
};

} // namespace

QCoro::Task<void> pickCustomDayRange(QWidget *context, DateRange current, QDate today, std::function<void(DateRange)> onPicked)
{
    // The picker's owner may be rebuilt by the change it hands on: the handler is held apart from it.
    QPointer<QWidget> alive(context);
    // Only a range with both ends is preselected. With one end missing the form falls back to
    // today in both calendars.
    std::optional<std::pair<QDate, QDate>> initial;
    if (current.from && current.to)
        initial = std::pair(current.from->date(), current.to->date());
    auto picking = pickDayRange(context, initial, today);
    const auto picked = co_await picking;
    // Nothing is handed on if the context was deleted during the wait, if no range was chosen or
    // if there is no handler.
    if (alive && picked && onPicked)
        onPicked(dayRange(picked->first, picked->second));
}

DateRange dayRange(QDate first, QDate last)
{
    // Both days are included whole, in local time: 3 May to 5 May runs from 00:00:00 on the 3rd to
    // 23:59:59 on the 5th, and the same day given twice covers that one day.
    return {QDateTime(first, QTime(0, 0), Qt::LocalTime), QDateTime(last, QTime(23, 59, 59), Qt::LocalTime)};
}

// ---- _TodayStatsBanner ----

_TodayStatsBanner::_TodayStatsBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("todayStatsBanner"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Holds the banner's place until _show swaps it for the figures.
    layout->addWidget(new VLoadingShimmer({.type = VShimmerType::card, .count = 1, .itemHeight = 84}, this));
    // The layout must exist by now, since _show works on it. A QCoro task starts at once and runs
    // on after its Task object is dropped, so nothing has to keep the result.
    _read();
}

QCoro::Task<void> _TodayStatsBanner::_read()
{
    // The banner can be deleted while the figures are on their way. Both ways out of the wait test
    // this pointer before they touch a member.
    QPointer<_TodayStatsBanner> self(this);
    TodayOrderStats stats;
    try {
        auto *scope = ProviderScope::of(this);
        // A missing scope is thrown into the same handler as a failed read, so both end in a
        // banner of zeros instead of an endless shimmer.
        if (!scope)
            throw std::runtime_error("no scope");
        QFuture<TodayOrderStats> future = scope->read(todayOrderStatsProvider);
        stats = co_await future;
    } catch (...) {
        if (!self)
            co_return;
        self->_failed = true;
        stats = TodayOrderStats{};
    }
    if (!self)
        co_return;
    // Set before _show, which reads the figures through _stats without testing it.
    _stats = stats;
    _show();
}

void _TodayStatsBanner::_show()
{
    QLayoutItem *old;
    // takeAt hands over the layout item, and deleting the item does not delete its widget, so both
    // are deleted here.
    while ((old = layout()->takeAt(0))) {
        delete old->widget();
        delete old;
    }
    // These pointers may belong to the card just deleted, so they are dropped before new ones are
    // collected.
    _values.clear();
    const ResponsiveContext ctx(this);
    const KitColors k = kit::colors(this);
    const TextTheme tt = ctx.textTheme();
    auto *body = new QWidget;
    auto *row = rowIn(body);
    struct Figure {
        MaterialIcon icon;
        QString value, label;
        QColor accent;
    };
    // After a failure each figure is a bare 0 that skips the formatter.
    const Figure figures[] = {
        {MaterialIcon::receiptLong, _failed ? QStringLiteral("0") : QString::number(_stats->orderCount),
         ctx.text(QStringLiteral("Order Count"), QStringLiteral("عدد الطلبات")), k.primary},
        {MaterialIcon::payments, _failed ? QStringLiteral("0") : Formatters::amount(_stats->totalRevenue),
         ctx.text(QStringLiteral("Total Revenue"), QStringLiteral("إجمالي الإيرادات")), order_palette::revenue},
        {kTrendingUp, _failed ? QStringLiteral("0") : Formatters::amount(_stats->averageOrder),
         ctx.text(QStringLiteral("Average Order"), QStringLiteral("متوسط الطلب")), order_palette::average},
    };
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            row->addWidget(fillLine(body, k.border, Qt::Vertical));
        // The cell's layout has no widget of its own yet, so its icon and texts are given body as
        // their parent explicitly; addLayout below puts the cell into the row.
        auto *cell = columnIn(nullptr, {}, 4);
        cell->addWidget(new MaterialIconView(figures[i].icon, 20, figures[i].accent, body), 0, Qt::AlignHCenter);
        auto *value = new VText(figures[i].value, tt.titleMedium.withWeight(700).withColor(k.text), body);
        value->setMaxLines(1);
        value->setAlignment(Qt::AlignHCenter);
        _values << value;
        cell->addWidget(value);
        auto *label = new VText(figures[i].label, tt.labelSmall.withColor(k.muted), body);
        label->setAlignment(Qt::AlignHCenter);
        cell->addWidget(label);
        // Equal stretch gives the three figures the same width, whatever their length.
        row->addLayout(cell, 1);
    }
    layout()->addWidget(new VCard(body, {.padding = QMargins(12, 12, 12, 12)}, this));
}

QStringList _TodayStatsBanner::values() const
{
    return shownTexts(_values);
}

// ---- _KanbanColumn ----

QColor _KanbanColumn::colorOf(const QString &status)
{
    // Statuses are compared as exact, case-sensitive text. One that is not listed gets the colour
    // at the end, so an unknown status still has a column to show.
    if (status == u"completed")
        return order_palette::kanbanCompleted;
    if (status == u"partial")
        return order_palette::kanbanPartial;
    if (status == u"draft")
        return order_palette::kanbanDraft;
    if (status == u"cancelled")
        return order_palette::kanbanCancelled;
    return order_palette::kanbanOther;
}

_KanbanColumn::_KanbanColumn(QString status, std::vector<Order> orders, OrderTap onTap, QWidget *parent)
    : QWidget(parent), _status(std::move(status)), _orders(std::move(orders))
{
    setObjectName(QStringLiteral("kanbanColumn"));
    // The width is fixed so that the board grows sideways with the number of statuses and scrolls,
    // rather than squeezing its columns.
    setFixedWidth(300);
    // A column reads as the status badge on its cards does.
    _label = orderStatusWord(_status, !ResponsiveContext(parent).isRtl());
    const QColor color = colorOf(_status);
    const TextTheme tt = ResponsiveContext(parent).textTheme();
    auto *column = columnIn(this);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("kanbanHeader"));
    fillWith(header, kit::withOpacity(color, 0.12));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(new MaterialIconView(MaterialIcon(0xe061), 10, color, header));
    row->addWidget(new VText(_label, tt.titleSmall.withWeight(800).withColor(color), header));
    row->addStretch(1);
    row->addWidget(new _OrderPill(QString::number(_orders.size()), color, order_palette::onSolid, std::nullopt, false, header));
    column->addWidget(header);
    // Each column lists its orders in a grid of its own, under the list layout's key. The builder
    // captures the tap handler by value because cards may be built after this constructor has
    // returned.
    auto *grid = layoutGrid<Order>(
        this, ListViewMode::list, _orders,
        [onTap](const Order &o, QWidget *p) -> QWidget * { return new OrderCard(o, onTap, p); }, QMarginsF(8, 8, 8, 8),
        std::nullopt);
    column->addWidget(grid, 1);
}

void _KanbanColumn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The radius comes from the theme at paint time, so the column's corners follow the theme's
    // cards. This surface lies beneath the child widgets, the tinted header among them.
    const qreal radius = ResponsiveContext(this).theme()->cardTheme.radius;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(path, kit::colors(this).surface);
}

// ---- _OrdersBodyByViewMode ----

QStringList _OrdersBodyByViewMode::kanbanOrder(const std::vector<Order> &orders)
{
    // Collects each status once, in the order it first appears. Orders with draft, held, completed
    // and held again give draft, held, completed, which the steps below turn into completed,
    // draft, held.
    QStringList seen;
    for (const Order &o : orders) {
        if (!seen.contains(o.orderStatus))
            seen << o.orderStatus;
    }
    QStringList order;
    // The fixed statuses come first in this order, but only those that occur, so a status without
    // orders gets no column.
    for (const char *first : {"completed", "partial", "draft", "cancelled"}) {
        if (seen.contains(QLatin1String(first)))
            order << QString::fromLatin1(first);
    }
    // The remaining statuses follow in the order they were first seen.
    for (const QString &s : seen) {
        if (!order.contains(s))
            order << s;
    }
    return order;
}

_OrdersBodyByViewMode::_OrdersBodyByViewMode(OrdersViewMode mode, std::vector<Order> orders, OrderTap onTap,
                                             OrderRowBuilder rowBuilder, QWidget *parent)
    : QWidget(parent), _mode(mode)
{
    setObjectName(QStringLiteral("ordersBody"));
    auto *layout = columnIn(this);
    const QMarginsF padding(16, 10, 16, 24);
    switch (mode) {
    case OrdersViewMode::list:
    case OrdersViewMode::compact: {
        std::vector<BodyRow> rows;
        rows.reserve(orders.size() + 1);
        // The banner is added unconditionally, so today's figures appear even when there are no
        // orders.
        rows.push_back({true, {}, 0});
        int index = 0;
        // The orders are moved out of the parameter, which must not be read after this loop.
        // Counting up before use gives the first order index 1, as the banner holds 0.
        for (Order &o : orders)
            rows.push_back({false, std::move(o), ++index});
        const bool list = mode == OrdersViewMode::list;
        // The builder outlives this constructor inside the grid, so it captures copies and no
        // references to the parameters.
        auto *grid = layoutGrid<BodyRow>(
            this, mode, std::move(rows),
            [list, onTap, rowBuilder](const BodyRow &row, QWidget *p) -> QWidget * {
                if (row.banner)
                    return new _TodayStatsBanner(p);
                // List mode leaves the row to the caller's builder and tells it whether the order
                // was returned in full. That builder is called without a test, so this mode needs
                // one that is set.
                if (list)
                    return rowBuilder(row.index, row.order, row.order.returnStatus == u"full", p);
                return new CompactOrderRow(row.order, onTap, p);
            },
            padding, std::nullopt);
        _grid = grid;
        layout->addWidget(grid);
        break;
    }
    case OrdersViewMode::grid2:
    case OrdersViewMode::grid3: {
        const int columns = mode == OrdersViewMode::grid2 ? 2 : 3;
        // Width over height: with two columns a card is a little wider than tall, while the
        // narrower cards of three columns are taller than wide.
        const qreal ratio = mode == OrdersViewMode::grid2 ? 1.1 : 0.78;
        std::vector<GridRowItem> rows;
        // The two extra places are for the banner and a last row that is not full: seven orders in
        // two columns reserve five, the banner and four rows.
        rows.reserve(orders.size() / size_t(columns) + 2);
        rows.push_back({true, {}});
        for (size_t i = 0; i < orders.size(); i += size_t(columns)) {
            GridRowItem row;
            // Ends at the last order, so seven orders in rows of three make groups of 3, 3 and 1.
            for (size_t j = i; j < std::min(orders.size(), i + size_t(columns)); ++j)
                row.orders.push_back(std::move(orders[j]));
            rows.push_back(std::move(row));
        }
        // The rows are a list of their own: its key is apart from the list mode's.
        auto *grid = layoutGrid<GridRowItem>(
            this, ListViewMode::list, std::move(rows),
            [columns, ratio, onTap](const GridRowItem &row, QWidget *p) -> QWidget * {
                if (row.banner)
                    return new _TodayStatsBanner(p);
                return new GridCardRow(row.orders, columns, ratio, onTap, p);
            },
            padding, std::nullopt, QStringLiteral("orders.grid_rows"));
        _grid = grid;
        layout->addWidget(grid, 1);
        break;
    }
    case OrdersViewMode::kanban: {
        auto *wrap = new QVBoxLayout;
        wrap->setContentsMargins(16, 10, 16, 10);
        // On the board the banner stands above the scroll area and stays in view while the columns
        // move.
        wrap->addWidget(new _TodayStatsBanner(this));
        layout->addLayout(wrap);
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("kanbanScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The board takes the height of the view, so the columns reach the bottom and scroll their
        // own cards. That is why the vertical bar is switched off below.
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *board = new QWidget(scroll);
        auto *row = rowIn(board, QMargins(16, 0, 16, 16), 12);
        for (const QString &status : kanbanOrder(orders)) {
            std::vector<Order> group;
            // The orders are copied and not moved, because the list is walked again for each
            // status. Within a column they keep their incoming order.
            for (const Order &o : orders)
                if (o.orderStatus == status)
                    group.push_back(o);
            row->addWidget(new _KanbanColumn(status, std::move(group), onTap, board));
        }
        // Takes the leftover width, so a few columns gather at the start of the board.
        row->addStretch(1);
        scroll->setWidget(board);
        layout->addWidget(scroll, 1);
        break;
    }
    }
}

QList<_KanbanColumn *> _OrdersBodyByViewMode::kanbanColumns() const
{
    // The search goes through nested children, since the columns sit on the board inside the
    // scroll area. Outside the kanban mode the result is empty.
    return findChildren<_KanbanColumn *>();
}

// ---- _ReturnSwipe ----

_ReturnSwipe::_ReturnSwipe(QWidget *card, std::function<void()> onReturn, QWidget *parent)
    : CardSwipeFrame(QString(), card, {.triggerShare = 0.35, .sidewaysOnly = false, .watchChildren = true}, parent)
    , _onReturn(std::move(onReturn))
{
    setObjectName(QStringLiteral("returnSwipe"));
}

void _ReturnSwipe::_released(bool far)
{
    // The card is put back before the handler runs, so it is already at rest when the handler
    // opens something or replaces the list. A short pull only puts it back.
    _setPull(0);
    if (far)
        triggerReturn();
}

// The one way to the handler, shared by the swipe and the context menu entry.
void _ReturnSwipe::triggerReturn()
{
    if (_onReturn)
        _onReturn();
}

void _ReturnSwipe::paintEvent(QPaintEvent *)
{
    // With the card at rest nothing is painted behind it.
    if (pull() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const qreal radius = ResponsiveContext(this).theme()->cardTheme.radius;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(path, order_palette::swipeReturn);
    // The painter does not mirror by itself, so the two directions are laid out separately below,
    // with the label at the row's trailing end.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const TextStyle style = ResponsiveContext(this).textTheme().labelLarge;
    const QString text = ResponsiveContext(this).text(QStringLiteral("Sales Returns"), QStringLiteral("مرتجعات المبيعات"));
    const qreal iconSize = 22;
    const QFontMetricsF fm(style.font());
    const qreal textW = fm.horizontalAdvance(text);
    const qreal pad = 20;
    const qreal y = height() / 2.0;
    p.setPen(order_palette::onSolid);
    p.setFont(style.font());
    if (!rtl) {
        // Placed from the right edge inwards: in a width of 400 with a text 100 wide, the text
        // runs from 280 to 380 and the icon from 250 to 272, 8 before it.
        const qreal right = width() - pad;
        p.drawText(QRectF(right - textW, 0, textW, height()), Qt::AlignVCenter | Qt::AlignRight, text);
        MaterialIcon::paint(p, QRectF(right - textW - 8 - iconSize, y - iconSize / 2, iconSize, iconSize), kReturnIcon, order_palette::onSolid);
    } else {
        // The mirror image: a text 100 wide runs from 20 to 120 and the icon from 128 to 150.
        p.drawText(QRectF(pad, 0, textW, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        MaterialIcon::paint(p, QRectF(pad + textW + 8, y - iconSize / 2, iconSize, iconSize), kReturnIcon, order_palette::onSolid);
    }
}

bool _ReturnSwipe::_contextMenu(QContextMenuEvent *event)
{
    // Shown with popup, not exec: no nested event loop.
    auto *menu = new QMenu(this);
    // popup returns while the menu is still open, so the menu has to delete itself when it closes;
    // otherwise each opening would leave one behind under this widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *action = menu->addAction(MaterialIcon(0xe31b).toIcon(order_palette::swipeReturn),
                                      ResponsiveContext(this).text(QStringLiteral("Sales Returns"), QStringLiteral("مرتجعات المبيعات")));
    connect(action, &QAction::triggered, this, whileAlive(this, [this] { triggerReturn(); }));
    menu->popup(event->globalPos());
    return true;
}

// ---- pickDayRange ----

QDateTime deviceNow(const QWidget *context)
{
    // The scope's clock comes first, so that dates here agree with the rest of the app. A null
    // context, no scope, a null clock or a read that throws each lead to the system time in the
    // last line.
    try {
        if (auto *scope = context ? ProviderScope::of(context) : nullptr)
            if (std::shared_ptr<Clock> clock = scope->read(clockProvider))
                return clock->now().toLocalTime();
    } catch (...) {
        // No clock in this scope: the system's.
    }
    return QDateTime::currentDateTime();
}

_DayRangeForm::_DayRangeForm(std::optional<std::pair<QDate, QDate>> initial, QDate today, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dayRangeForm"));
    const ResponsiveContext ctx(parent);
    const TextTheme tt = ctx.textTheme();
    const KitColors k = kit::colors(parent);
    auto *column = columnIn(this, QMargins(20, 20, 20, 16), 12);
    auto *calendars = rowIn(nullptr, {}, 16);
    // The calendars run from 1 January five years back to 1 January of next year: for a day in
    // 2024, from 1 January 2019 to 1 January 2025.
    const QDate earliest(today.year() - 5, 1, 1);
    const QDate latest(today.year() + 1, 1, 1);
    // Makes one titled calendar, adds it to the shared row and returns it, so that the caller can
    // keep it in its field.
    const auto side = [&](const QString &title, QDate day) {
        auto *box = columnIn(nullptr, {}, 6);
        box->addWidget(new VText(title, tt.labelLarge.withWeight(700).withColor(k.textSoft), this));
        auto *calendar = new QCalendarWidget(this);
        dressCalendar(calendar, ResponsiveContext(this), false);
        calendar->setDateRange(earliest, latest);
        // A day outside the range is moved to the nearest end: with the range above, a day in 2015
        // selects 1 January 2019.
        calendar->setSelectedDate(std::clamp(day, earliest, latest));
        box->addWidget(calendar);
        calendars->addLayout(box, 1);
        return calendar;
    };
    _from = side(ctx.text(QStringLiteral("From"), QStringLiteral("من")), initial ? initial->first : today);
    _from->setObjectName(QStringLiteral("fromCalendar"));
    _to = side(ctx.text(QStringLiteral("To"), QStringLiteral("إلى")), initial ? initial->second : today);
    _to->setObjectName(QStringLiteral("toCalendar"));
    column->addLayout(calendars);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(modalCancelButton(this, ctx));
    auto *ok = new VButton(ctx.text(QStringLiteral("OK"), QStringLiteral("موافق")),
                           whileAlive(this, [this] {
                               accept();
                           }),
                           {}, this);
    ok->setObjectName(QStringLiteral("dayRangeOk"));
    buttons->addWidget(ok);
    column->addLayout(buttons);
}

void _DayRangeForm::accept()
{
    // The calendars do not limit each other, so the days may come in either order. From 9 May to 3
    // May is swapped and handed on as 3 May to 9 May.
    QDate a = _from->selectedDate(), b = _to->selectedDate();
    if (b < a)
        std::swap(a, b);
    // Ends the dialog with the pair. Outside a modal layer there is nothing to end and the call
    // does nothing.
    if (auto *layer = VModalLayer::of(this))
        layer->finish(std::pair<QDate, QDate>(a, b));
}

void _DayRangeForm::cancel()
{
    // Closes the layer without handing it a pair.
    if (auto *layer = VModalLayer::of(this))
        layer->dismiss();
}

QCoro::Task<std::optional<std::pair<QDate, QDate>>> pickDayRange(QWidget *context, std::optional<std::pair<QDate, QDate>> initial,
                                                                  QDate today)
{
    // The pair type named here has to be the one accept gives to finish.
    auto showing = VDialog::show<std::pair<QDate, QDate>>(context, new _DayRangeForm(initial, today, context), {.maxWidth = 720});
    co_return co_await showing;
}

// ---- _QuickDateChip ----

namespace {

OrderChipLook quickDateLook(const QWidget *context, bool selected)
{
    const KitColors k = kit::colors(context);
    // The label's width limit is the same in both states; only the colours depend on the
    // selection.
    OrderChipLook look{.maxLabelWidth = _QuickDateChip::maxLabelWidth};
    if (selected) {
        look.fill = k.primary;
        look.border = k.primary;
        look.foreground = k.onAccent;
    } else {
        look.fill = k.hover;
        look.border = kit::withOpacity(k.border, 0.6);
        look.foreground = k.textSoft;
    }
    return look;
}

} // namespace

// The look is worked out from the parent because the base class needs it before the chip itself
// exists.
_QuickDateChip::_QuickDateChip(const QString &label, MaterialIcon icon, bool selected, QWidget *parent)
    : _OrderChip(label, {.selected = selected, .icon = icon}, quickDateLook(parent, selected), parent)
{
}

// ---- _QuickDateFilterRow ----

QList<QuickDatePreset> _QuickDateFilterRow::presets(const QDateTime &now, bool rtl)
{
    const QDateTime t(now.date(), QTime(0, 0), Qt::LocalTime);
    // Qt counts Monday as 1 and Sunday as 7, so the week's start lies weekday - 1 days back: from
    // Wednesday the 15th, two days to Monday the 13th.
    const int weekday = now.date().dayOfWeek();
    const QDateTime w = t.addSecs(-qint64(weekday - 1) * 86'400);
    const QDate first(now.date().year(), now.date().month(), 1);
    const QDateTime monthStart(first, QTime(0, 0), Qt::LocalTime);
    // The month's end is taken from the first of the next month less one second, so its length
    // never has to be known: April ends on the 30th at 23:59:59.
    const QDateTime nextMonth(first.addMonths(1), QTime(0, 0), Qt::LocalTime);
    const auto label = [rtl](const char *en, const char *ar) { return QString::fromUtf8(rtl ? ar : en); };
    return {
        {label("All", "الكل"), DateRange{}, kAll},
        {label("Today", "اليوم"), DateRange{t, t.addSecs(86'400 - 1)}, kToday},
        {label("Week", "الأسبوع"), DateRange{w, w.addSecs(604'800 - 1)}, kWeek},
        {label("Month", "الشهر"), DateRange{monthStart, nextMonth.addSecs(-1)}, kMonth},
    };
}

bool _QuickDateFilterRow::_rangesMatch(const DateRange &a, const DateRange &b)
{
    // Two open ranges are equal. This has to be tested first, as the next test turns away a range
    // with a missing end.
    if (!a.from && !a.to && !b.from && !b.to)
        return true;
    // A range with just one end matches nothing, not even one identical to it.
    if (!a.from || !a.to || !b.from || !b.to)
        return false;
    // Only the days count, not the times, so a range picked by hand as today to today lights the
    // Today chip.
    return a.from->date() == b.from->date() && a.to->date() == b.to->date();
}

bool _QuickDateFilterRow::_isCustomActive(const DateRange &range, const QDateTime &now)
{
    // A range lacking either end does not count as custom, so the custom chip stays unlit for it.
    if (!range.from || !range.to)
        return false;
    // The language passed here does not matter, because only the ranges are compared.
    for (const QuickDatePreset &p : presets(now, false))
        if (_rangesMatch(range, p.range))
            return false;
    return true;
}

QString _QuickDateFilterRow::customLabel(const DateRange &range, const QDateTime &now, bool rtl)
{
    if (!_isCustomActive(range, now))
        return QString::fromUtf8(rtl ? "تاريخ محدد" : "Specific date");
    // Both ends are set here, as the test above returns when one is missing. 3 May to 9 May reads
    // 03/05 → 09/05.
    return range.from->toString(QStringLiteral("dd/MM")) + QStringLiteral(" → ") + range.to->toString(QStringLiteral("dd/MM"));
}

_QuickDateFilterRow::_QuickDateFilterRow(DateRange range, std::function<void(DateRange)> onChange, QWidget *parent,
                                         std::optional<QDateTime> now)
    : QWidget(parent), _range(std::move(range)), _now(now ? *now : deviceNow(parent)), _onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("quickDateRow"));
    const bool rtl = ResponsiveContext(parent).isRtl();
    const auto [scroll, strip, row] = chipStrip(this, QMargins(16, 6, 16, 8));
    // The presets, the custom test and the label below use the same stored _now, so they agree
    // even if midnight passes while the row is being built.
    const QList<QuickDatePreset> all = presets(_now, rtl);
    const bool custom = _isCustomActive(_range, _now);
    for (const QuickDatePreset &p : all) {
        const bool matches = _rangesMatch(_range, p.range);
        // Copied out of the loop's preset so that the handler, which outlives the loop, has its
        // own range.
        const DateRange presetRange = p.range;
        const bool isAll = !p.range.from && !p.range.to;
        auto *chip = new _QuickDateChip(p.label, p.icon, !custom && matches, strip);
        // A preset tapped again while it holds switches the dates off; All always does.
        chip->setOnTap(whileAlive(this, [this, presetRange, matches, isAll] {
            if (_onChange)
                _onChange(matches && !isAll ? DateRange{} : presetRange);
        }));
        _chips << chip;
        row->addWidget(chip);
    }
    // This chip names the picked days while a custom range holds and otherwise shows a general
    // label. Tapping it opens the picker in either case.
    _custom = new _QuickDateChip(customLabel(_range, _now, rtl), MaterialIcon::calendarToday, custom, strip);
    _custom->setObjectName(QStringLiteral("customDateChip"));
    _custom->setOnTap(whileAlive(this, [this] {
        _pickCustom();
    }));
    row->addWidget(_custom);
    row->addStretch(1);
    scroll->setWidget(strip);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // Taken from the finished strip, so it must come after the chips are added; an earlier size
    // hint would be too small.
    setFixedHeight(strip->sizeHint().height() + 2);
}

void _QuickDateFilterRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(kit::colors(this).border, 1));
    // Half a pixel up from the bottom centres the one-pixel pen on the last row of pixels.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

QCoro::Task<void> _QuickDateFilterRow::_pickCustom()
{
    // Passes copies of the range and the handler, so a choice reaches _onChange by the same route
    // as a preset does. Today is the day kept in _now.
    return pickCustomDayRange(this, _range, _now.date(), _onChange);
}

// ---- _ViewModeAppBarAction ----

_ViewModeAppBarAction::_ViewModeAppBarAction(QWidget *parent) : QToolButton(parent), _menu(new QMenu(this))
{
    setObjectName(QStringLiteral("ordersViewMode"));
    // A click opens the menu directly; the button has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setMenu(_menu);
    if (auto *scope = ProviderScope::of(parent)) {
        // The current mode is kept in step with the provider from here, so a change made elsewhere
        // also moves the mark in the menu.
        scope->watch(this, ordersViewModeProvider, whileAlive(this, [this](const OrdersViewMode &mode) {
            _current = mode;
            _refresh();
        }));
    }
    // Fills the button and the menu from _current, which is also what they show when there is no
    // scope to watch.
    _refresh();
}

void _ViewModeAppBarAction::choose(OrdersViewMode mode)
{
    // Only writes the mode. _current is left alone, and the watcher set up in the constructor
    // brings the new value back.
    if (auto *scope = ProviderScope::of(this))
        scope->notifier(ordersViewModeProvider)->setMode(mode);
}

void _ViewModeAppBarAction::_refresh()
{
    const ResponsiveContext ctx(this);
    const bool rtl = ctx.isRtl();
    const KitColors k = kit::colors(this);
    setToolTip(rtl ? QStringLiteral("طريقة العرض") : QStringLiteral("View mode"));
    setIcon(MaterialIcon(listViewModeGlyph(_current).unicode()).toIcon(k.text, 22));
    // The entries are rebuilt from nothing because the mark, the colours and the words may have
    // changed. QMenu::clear deletes the actions the menu owns, and their connections go with them.
    _menu->clear();
    for (OrdersViewMode mode : allOrdersViewModes()) {
        const bool current = mode == _current;
        QAction *a = _menu->addAction(MaterialIcon(listViewModeGlyph(mode).unicode()).toIcon(current ? k.primary : k.textSoft),
                                      rtl ? listViewModeLabelAr(mode) : listViewModeLabelEn(mode));
        // The storage key identifies the entry independently of its translated text.
        a->setData(ordersViewModeStorageKey(mode));
        if (current) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
        connect(a, &QAction::triggered, this, whileAlive(this, [this, mode] {
            choose(mode);
        }));
    }
}

// ---- _FilterAppBarAction ----

_FilterAppBarAction::_FilterAppBarAction(bool active, int count, std::function<void()> onPressed, QWidget *parent)
    : QToolButton(parent), _active(active), _count(count)
{
    setObjectName(QStringLiteral("ordersFilterButton"));
    setAutoRaise(true);
    setIconSize(QSize(22, 22));
    // The handler is captured by value, since the parameter is gone when a click arrives; an empty
    // one makes the click do nothing.
    connect(this, &QToolButton::clicked, this, [onPressed] {
        if (onPressed)
            onPressed();
    });
    // Goes through setState so that the icon and the tooltip are set in one place, for the first
    // state and for later ones.
    setState(active, count);
}

void _FilterAppBarAction::setState(bool active, int count)
{
    _active = active;
    _count = count;
    const KitColors k = kit::colors(this);
    setIcon(MaterialIcon::filterList.toIcon(active ? k.primary : k.text, 22));
    setToolTip(ResponsiveContext(this).text(QStringLiteral("Filter"), QStringLiteral("تصفية")));
    // The count is painted by hand in paintEvent, so a change of count needs a repaint of its own.
    update();
}

void _FilterAppBarAction::paintEvent(QPaintEvent *event)
{
    // The button is painted first, so that the badge lies over its icon.
    QToolButton::paintEvent(event);
    // The badge needs both an active filter and a count above zero; being active alone only
    // colours the icon.
    if (!_active || _count <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    const TextStyle style = ResponsiveContext(this).textTheme().labelSmall;
    // The dot grows with the label font: size 12 gives a diameter of 18. It sits one pixel in from
    // the top and right edges in both layout directions.
    const qreal d = style.fontSize * 1.5;
    const QRectF dot(width() - d - 1, 1, d, d);
    p.setBrush(k.primary);
    p.setPen(Qt::NoPen);
    p.drawEllipse(dot);
    p.setPen(k.onAccent);
    p.setFont(style.font());
    p.drawText(dot, Qt::AlignCenter, QString::number(_count));
}

} // namespace velmora
