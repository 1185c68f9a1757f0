/*
 * Draws the dashboard's order-status donut with its legend and the ranked product bars, and places
 * the two cards beside or below each other depending on whether the screen counts as a tablet.
 * Each chart builds its widgets first and then watches its provider; the callback leaves the last
 * result in place during a reload, or swaps in new rows or a fallback face. The painted rows work
 * out positions from the start side and mirror them for right-to-left. Offsets in a paintEvent
 * have to agree with the widths measured in the matching sizeHint, or text is cut off.
 */
#include "features/dashboard/ui/widgets/status_and_top_products.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/app_metrics.h"
#include "core/theme/dashboard_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/dashboard/providers/dashboard_providers.h"
#include "features/dashboard/providers/dashboard_texts.h"
#include "features/dashboard/ui/widgets/dashboard_charts.h"
#include "features/dashboard/ui/widgets/dashboard_parts.h"
#include "features/dashboard/ui/widgets/figure_watch.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/capsule_paint.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/share_bar.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace velmora {

namespace {

constexpr int kDonutHeight = 210;
// Real rows and placeholder rows share the badge side and the gap, so in both the bar starts 22 +
// 8 = 30 from the start edge.
constexpr qreal kBadge = 22;
constexpr qreal kRowGap = 8;
// Leaves room for the 24-high line of name and revenue and, below it, the sold text, whose box
// ends at 26 + 18 = 44.
constexpr int kRowHeight = 50;

// No colour is given because the font serves only for measuring and as the painter's font; the pen
// is set separately. Both sizeHint and paintEvent take the font from here, so the measured and the
// drawn width agree.
QFont legendFont()
{
    return kit::fontOf(kit::textStyle(AppTypeSize::small, 500, 1.3, QColor()));
}

QFont legendCountFont()
{
    return kit::fontOf(kit::textStyle(AppTypeSize::caption, 500, 1.3, QColor()));
}

// A product's rank on its rounded badge, in `ink` on `fill`.
void paintRankBadge(QPainter &p, const QRectF &badge, const QColor &fill, const QColor &ink, int rank)
{
    kit::fillTextBox(p, badge, AppCorner::tag, fill, kit::fontOf(kit::textStyle(AppTypeSize::caption, 700, 1.2, ink, 0, true)), ink,
                     QString::number(rank));
}

// A faint rank row of the placeholder: the rank in its badge and a bar of `fraction` of the rest.
class RankPlaceholderRow : public QWidget {
public:
    RankPlaceholderRow(int rank, qreal fraction, QWidget *parent) : QWidget(parent), _rank(rank), _fraction(fraction)
    {
        setFixedHeight(34);
    }

protected:
    // The bar takes its fraction of what is left beside the badge. With a width of 230 the rest is
    // 200, so a fraction of 0.8 gives a bar 160 wide, from 30 to 190. In right-to-left the badge
    // sits at 208 and the bar runs from 40 to 200, keeping the same gap of 8.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KitColors k = kit::colors(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal y = (height() - kBadge) / 2;
        const QRectF badge(rtl ? width() - kBadge : 0, y, kBadge, kBadge);
        paintRankBadge(p, badge, k.hover, kit::faded(k.muted, 0.6), _rank);
        const qreal rest = width() - kBadge - kRowGap;
        const qreal w = rest * _fraction;
        const QRectF bar(rtl ? width() - kBadge - kRowGap - w : kBadge + kRowGap, height() / 2.0 - 4, w, 8);
        QPainterPath path;
        path.addRoundedRect(bar, DashboardCorner::loadingBar, DashboardCorner::loadingBar);
        p.fillPath(path, k.hover);
    }

private:
    int _rank;
    qreal _fraction;
};

} // namespace

// ---- LegendItem ----

LegendItem::LegendItem(QColor color, QString label, int count, QWidget *parent)
    : VCountMark(std::move(label), count, std::move(color), parent)
{
    // The item has one right size, that of its text, so a layout should neither stretch nor
    // squeeze it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::followTheme(this);
}

// Adds up the parts in the order paintEvent draws them: square 10, gap 6, label, gap 4, count in
// brackets. A label of 40 and a count of 18 give 78. The sum is rounded up, since cutting off the
// fraction could clip the last glyph. A change to a gap here needs the same change in paintEvent.
QSize LegendItem::sizeHint() const
{
    const QFontMetricsF m(legendFont());
    const QFontMetricsF c(legendCountFont());
    const QString countText = QLatin1Char('(') + QString::number(count()) + QLatin1Char(')');
    return QSize(int(std::ceil(10 + 6 + m.horizontalAdvance(label()) + 4 + c.horizontalAdvance(countText))), int(std::ceil(m.height() + 4)));
}

void LegendItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFontMetricsF m(legendFont());
    const QFontMetricsF c(legendCountFont());
    const QString countText = QLatin1Char('(') + QString::number(count()) + QLatin1Char(')');
    const qreal labelW = m.horizontalAdvance(label());
    const qreal countW = c.horizontalAdvance(countText);
    const qreal h = height();
    // From the start side: square, label, count.
    const auto place = [&](qreal x, qreal w) { return rtl ? QRectF(width() - x - w, 0, w, h) : QRectF(x, 0, w, h); };
    // The box returned is as high as the widget; only its x is used, and the square is centred
    // vertically on its own. In a right-to-left item 78 wide, x becomes 78 - 0 - 10 = 68.
    const QRectF square = place(0, 10);
    QPainterPath sq;
    sq.addRoundedRect(QRectF(square.x(), (h - 10) / 2, 10, 10), AppCorner::grip, AppCorner::grip);
    p.fillPath(sq, color());
    p.setFont(legendFont());
    p.setPen(k.textSoft);
    // The 16 is the square's 10 plus the gap of 6 from sizeHint. One extra pixel of width keeps a
    // fractional text width from being clipped.
    p.drawText(place(16, labelW + 1), Qt::AlignCenter, label());
    p.setFont(legendCountFont());
    p.setPen(k.muted);
    p.drawText(place(16 + labelW + 4, countW + 1), Qt::AlignCenter, countText);
}

// ---- CentredFlow ----

CentredFlow::CentredFlow(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on how many rows the items wrap into, so the parent layout has to ask
    // heightForWidth instead of relying on the hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Takes ownership: the former items are deleted at once, so pointers got earlier from items() are
// no longer valid, and the new list must not contain any of them. An empty list clears the flow.
void CentredFlow::setItems(QList<QWidget *> items)
{
    qDeleteAll(_items);
    _items = std::move(items);
    for (QWidget *w : _items) {
        w->setParent(this);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        w->show();
    }
    // The items are placed right away because new content at an unchanged width brings no resize
    // event. updateGeometry then tells the parent layout that the needed height may differ.
    _arrange(width(), true);
    updateGeometry();
}

// One routine both measures and places, so the height reported always fits the rows laid out. It
// fills rows greedily. Three items of 80 by 20 in a width of 200: two need 80 + 14 + 80 = 174, a
// third would need 268 and wraps. The rows start at x 13 and x 60, at y 0 and 26, and the result
// is 46. With `move` false nothing is touched and only the height is returned.
int CentredFlow::_arrange(int width, bool move) const
{
    const int gapX = 14;
    const int gapY = 6;
    int y = 0;
    int i = 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    while (i < _items.size()) {
        int rowWidth = 0;
        int rowHeight = 0;
        int j = i;
        while (j < _items.size()) {
            const QSize s = _items[j]->sizeHint();
            const int next = rowWidth + (j > i ? gapX : 0) + s.width();
            // The first item of a row is accepted even when it is wider than the row. Without the
            // `j > i` test such an item would leave j equal to i and the outer loop would never
            // advance.
            if (j > i && next > width)
                break;
            rowWidth = next;
            rowHeight = std::max(rowHeight, s.height());
            ++j;
        }
        if (move) {
            // Centres the row; a row wider than the flow starts at 0 instead of at a negative x.
            int x = std::max(0, (width - rowWidth) / 2);
            for (int k = i; k < j; ++k) {
                const QSize s = _items[k]->sizeHint();
                // In right-to-left the first item goes to the right end of the centred row: with x
                // 13, a width of 200 and an item of 80, left is 107.
                const int left = rtl ? width - x - s.width() : x;
                _items[k]->setGeometry(left, y, s.width(), s.height());
                x += s.width() + gapX;
            }
        }
        y += rowHeight + gapY;
        i = j;
    }
    // Each row added a gap below itself, so the last one is taken off again; without items there
    // is no gap to remove.
    return _items.isEmpty() ? 0 : y - gapY;
}

int CentredFlow::heightForWidth(int width) const
{
    return _arrange(width, false);
}

// Measures for at least 200, so a flow that has not been given its real width yet does not ask for
// the height of a very narrow column.
QSize CentredFlow::sizeHint() const
{
    return QSize(200, _arrange(std::max(width(), 200), false));
}

// Only places the items again; the height for the new width is settled by the parent layout
// through heightForWidth.
void CentredFlow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _arrange(width(), true);
}

// ---- OrderStatusChart ----

OrderStatusChart::OrderStatusChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("orderStatusChart"));
    const ResponsiveContext ctx(this);
    const CardColumn card = fillWithCardColumn(
        this, 10,
        {.title = dashboardCardTitle(ctx.text(QStringLiteral("Order Status"), QStringLiteral("حالة الطلبات"))),
         .padding = QMargins(16, 16, 16, 14)});
    _donut = new OrderDonutView(card.body);
    _area = new ChartArea(_donut, kDonutHeight, card.body);
    card.column->addWidget(_area);
    _legend = new CentredFlow(card.body);
    card.column->addWidget(_legend);
    card.column->addStretch(1);
    // Gives the area a face before the provider has reported anything.
    _area->showLoading();
    watchFigure<std::vector<OrderStatusData>>(this, orderStatusProvider, whileAlive(this, [this](const auto &state) {
        if (state.loading()) {
            // `_shown` is true only while the chart holds a good result. A reload then leaves
            // donut and legend as they are, while a first load, or one after a failure, shows the
            // loading face.
            if (!_shown)
                _area->showLoading();
            return;
        }
        if (state.failed()) {
            // Clearing the flag lets the next attempt show loading again, and emptying the legend
            // keeps old counts from standing beside the failure text.
            _shown = false;
            _legend->setItems({});
            _area->showFailure(ResponsiveContext(this).text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")));
            return;
        }
        _shown = true;
        // `last` is dereferenced only here, after the loading and failed states have returned.
        const std::vector<OrderStatusData> &statuses = *state.last;
        _donut->setData(statuses);
        _area->showChart();
        const auto l10n = ResponsiveContext(this).l10n();
        const QColor primary = ChartColors::of(this).primary;
        QList<QWidget *> items;
        for (const OrderStatusData &s : statuses)
            items << new LegendItem(orderStatusColor(s.status, primary), orderStatusLabel(s.status, *l10n), s.count);
        // The flow deletes the previous legend items, so each result brings a completely new set,
        // in the same order as the donut's data.
        _legend->setItems(items);
    }));
}

QList<LegendItem *> OrderStatusChart::legend() const
{
    QList<LegendItem *> out;
    // The cast holds because the provider callback fills the flow with LegendItem objects only.
    // Another kind of widget put into the flow would break it. The pointers last until the next
    // result.
    for (QWidget *w : _legend->items())
        out << static_cast<LegendItem *>(w);
    return out;
}

// ---- ProductBarRow ----

ProductBarRow::ProductBarRow(int rank, TopProductData product, Money referenceRevenue, QString symbol, QWidget *parent)
    : QWidget(parent)
    , _rank(rank)
    , _name(productDisplayName(product.name, product.nameAr, layoutDirection() == Qt::RightToLeft))
    , _revenue(chartFigure(Formatters::amount(product.revenue, symbol)))
    , _quantity(product.quantity)
    , _share(productBarShare(product.revenue.toDouble(), referenceRevenue.toDouble()))
    , _color(productRankColor(rank - 1))
{
    setFixedHeight(kRowHeight);
    // The horizontal hint is ignored, so a long product name cannot widen the card; the row takes
    // the width it is given and elides its texts.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    kit::followTheme(this);
}

QSize ProductBarRow::sizeHint() const
{
    return {240, kRowHeight};
}

QFont ProductBarRow::_nameFont() const
{
    return kit::fontOf(kit::textStyle(AppTypeSize::small + 1, 600, 1.3, QColor()));
}

QFont ProductBarRow::_revenueFont() const
{
    return kit::fontOf(kit::textStyle(AppTypeSize::small + 1, 700, 1.3, QColor(), 0, true));
}

// Gives the revenue without the direction marks that shownRevenue() keeps, since the marks matter
// only for laying the text out.
QString ProductBarRow::revenueText() const
{
    return BidiText::plain(_revenue);
}

QString ProductBarRow::soldText() const
{
    return Formatters::number(_quantity) + ResponsiveContext(this).text(QStringLiteral(" sold"), QStringLiteral(" مباع"));
}

// The space after the badge is halved between name and revenue. In a row 230 wide, 200 are free
// and the name runs from 30 to 130; mirrored, it runs from 100 to 200. QRectF::right() is x plus
// width, so mirroring needs no correction by one.
QRectF ProductBarRow::nameRect() const
{
    const qreal free = width() - kBadge - kRowGap;
    const QRectF r(kBadge + kRowGap, 0, free / 2, 24);
    return layoutDirection() == Qt::RightToLeft ? QRectF(width() - r.right(), r.y(), r.width(), r.height()) : r;
}

// Starts where the name's half ends and is only as wide as the text plus 2, capped at half the
// free space. The same font must be used here and in paintEvent, or the elision would cut text
// that fits.
QRectF ProductBarRow::revenueRect() const
{
    const qreal free = width() - kBadge - kRowGap;
    const qreal w = std::min(free / 2, QFontMetricsF(_revenueFont()).horizontalAdvance(_revenue) + 2);
    const QRectF r(kBadge + kRowGap + free / 2, 0, w, 24);
    return layoutDirection() == Qt::RightToLeft ? QRectF(width() - r.right(), r.y(), r.width(), r.height()) : r;
}

void ProductBarRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto mirror = [&](const QRectF &r) { return rtl ? QRectF(width() - r.right(), r.y(), r.width(), r.height()) : r; };

    const QRectF badge = mirror(QRectF(0, 1, kBadge, kBadge));
    paintRankBadge(p, badge, kit::withOpacity(_color, 0.15), _color, _rank);

    // The side is already chosen from the layout direction; AlignAbsolute stops Qt from swapping
    // left and right a second time.
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const QRectF nameBox = nameRect();
    p.setFont(_nameFont());
    p.setPen(k.text);
    p.drawText(nameBox, start, QFontMetricsF(_nameFont()).elidedText(_name, Qt::ElideRight, nameBox.width()));
    const QRectF revenueBox = revenueRect();
    p.setFont(_revenueFont());
    p.save();
    // With a left-to-right painter the amount is laid out in that order and left and right are
    // taken literally, so this call needs no AlignAbsolute. The restore keeps the setting away
    // from the sold text below.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(revenueBox, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
               QFontMetricsF(_revenueFont()).elidedText(_revenue, Qt::ElideRight, revenueBox.width()));
    p.restore();

    const QFont soldFont = kit::fontOf(kit::textStyle(AppTypeSize::caption, 500, 1.2, k.muted));
    const QString sold = soldText();
    const qreal soldW = QFontMetricsF(soldFont).horizontalAdvance(sold) + 2;
    const qreal trackX = kBadge + kRowGap;
    // The track gets what badge, sold text and gaps leave over, but at least 10. With a width of
    // 240 and a sold box of 52 it is 240 - 30 - 52 - 8 = 150, from 30 to 180, and the sold text
    // starts at 188.
    const qreal trackW = std::max<qreal>(width() - trackX - soldW - kRowGap, 10);
    const qreal y = 32;
    ShareBar::paint(p, mirror(QRectF(trackX, y, trackW, 6)), _share,
                    {.radius = DashboardCorner::productBar, .fill = _color, .track = kit::withOpacity(_color, 0.12)}, rtl);
    p.setFont(soldFont);
    p.setPen(k.muted);
    // The sold box runs from 26 to 44 and the track from 32 to 38, so both are centred on y 35.
    p.drawText(mirror(QRectF(trackX + trackW + kRowGap, y - 6, soldW, 18)), start, sold);
}

// ---- TopProductsChart ----

TopProductsChart::TopProductsChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("topProductsChart"));
    const ResponsiveContext ctx(this);
    // Shimmer, placeholder and list are all created here, ahead of the watchers, because the
    // callbacks switch between them and fill the list.
    _stack = new OneOf(this);
    _shimmer = _buildShimmer();
    _stack->add(_shimmer);
    _placeholder = _buildEmpty();
    _stack->add(_placeholder);
    _list = new QWidget;
    _listLayout = columnIn(_list, {}, 6);
    _stack->add(_list);
    _stack->showOnly(_shimmer);
    // The column keeps the style's spacing.
    const CardColumn card = fillWithCardColumn(this, -1,
                                               {.title = dashboardCardTitle(ctx.text(QStringLiteral("Top Selling Products"),
                                                                                     QStringLiteral("المنتجات الأكثر مبيعاً"))),
                                                .padding = QMargins(16, 16, 16, 14)});
    card.column->addWidget(_stack);
    card.column->addStretch(1);

    // The currency symbol is part of each row's text, so a new symbol rebuilds the rows. Without a
    // provider scope the symbol stays empty.
    if (ProviderScope *scope = ProviderScope::of(this)) {
        scope->watch(this, baseCurrencySymbolProvider, std::function<void(const QString &)>(whileAlive(this, [this](const QString &symbol) {
                         _symbol = symbol;
                         _show();
                     })));
    }
    watchFigure<std::vector<TopProductData>>(this, topProductsProvider, whileAlive(this, [this](const auto &state) {
        if (state.loading()) {
            // Only the time before the first answer shows the shimmer; later reloads keep whatever
            // is on screen, the placeholder included.
            if (!_products)
                _stack->showOnly(_shimmer);
            return;
        }
        // A failure is stored as an empty list. It therefore shows the same placeholder as having
        // no sales, and `_products` counts as answered from then on.
        _products = state.failed() ? std::vector<TopProductData>{} : *state.last;
        _show();
    }));
}

QWidget *TopProductsChart::_buildShimmer()
{
    return new VLoadingShimmer({.type = VShimmerType::list, .count = 5, .itemHeight = 48});
}

// Three faint ranks with shrinking bars hint at the ranking that will appear here.
QWidget *TopProductsChart::_buildEmpty()
{
    auto *box = new QWidget;
    auto *column = columnIn(box, {}, 4);
    const qreal fractions[] = {0.8, 0.55, 0.3};
    for (int i = 0; i < 3; ++i)
        column->addWidget(new RankPlaceholderRow(i + 1, fractions[i], box));
    return box;
}

// Called for a new symbol and for new products, in whichever order they arrive. Until products
// have been answered there is nothing to build, and the symbol just waits in `_symbol`.
void TopProductsChart::_show()
{
    if (!_products)
        return;
    // The bars are measured against the first product, so the list has to arrive with the best
    // seller first. The empty case is split off because front() on an empty vector is undefined.
    const Money reference = _products->empty() ? Money() : _products->front().revenue;
    replaceRows(_rows, _listLayout, _products->size(),
                [&](std::size_t i) { return new ProductBarRow(int(i) + 1, (*_products)[i], reference, _symbol, _list); });
    _stack->showOnly(_products->empty() ? _placeholder : _list);
}

bool TopProductsChart::isLoading() const
{
    return _stack->current() == _shimmer;
}

bool TopProductsChart::showsPlaceholder() const
{
    return _stack->current() == _placeholder;
}

// ---- StatusAndTopProducts ----

StatusAndTopProducts::StatusAndTopProducts(QWidget *parent) : QWidget(parent)
{
    _layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(12);
    _status = new OrderStatusChart(this);
    _top = new TopProductsChart(this);
    _layout->addWidget(_status, 1);
    _layout->addWidget(_top, 1);
    // Sets the first direction before any resize event has come in.
    _arrange();
}

void StatusAndTopProducts::_arrange()
{
    const bool side = ResponsiveContext(this).isTablet();
    // Resize events come often, and setting a direction makes the layout start over, so nothing is
    // done when both the flag and the layout already agree.
    if (side == _sideBySide && _layout->direction() == (side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    _sideBySide = side;
    // Side by side the two cards share the row equally and are as tall as the taller one.
    _layout->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void StatusAndTopProducts::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _arrange();
}

} // namespace velmora
