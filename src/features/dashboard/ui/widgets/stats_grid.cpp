/*
 * Builds the grid of figure cards and rebuilds it whenever its figures or the display currency
 * change. The grid starts with placeholders, then turns the watched state into four card
 * descriptions, and each card lays out its own texts and, where its week has sales or orders, a
 * small painted line. Cards are never updated in place: a change clears the grid and makes new
 * ones from the figures last kept. Each rebuild and each resize ends in the same placing step,
 * which picks the number of columns.
 */
#include "features/dashboard/ui/widgets/stats_grid.h"

#include "core/l10n/app_localizations.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/theme/app_metrics.h"
#include "core/theme/dashboard_colors.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/dashboard/providers/dashboard_providers.h"
#include "features/dashboard/providers/dashboard_texts.h"
#include "features/dashboard/ui/widgets/dashboard_parts.h"
#include "features/dashboard/ui/widgets/figure_watch.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {
constexpr int kGap = 12;
// Shared by the placeholders and the finished cards, so the grid keeps its height when one
// replaces the other.
constexpr int kCardHeight = 132;
} // namespace

// ---- MiniSparkline ----

MiniSparkline::MiniSparkline(std::vector<double> series, QColor color, QWidget *parent)
    : QWidget(parent), _series(std::move(series)), _color(std::move(color))
{
    setFixedSize(64, 26);
    setLayoutDirection(Qt::LeftToRight);
}

// The headroom keeps the peak below the upper edge: a largest value of 50 gives 60. An empty,
// all-zero or below-one series gives 1.0, so the division in paintEvent never meets zero.
double MiniSparkline::top() const
{
    const double largest = _series.empty() ? 0 : *std::max_element(_series.begin(), _series.end());
    return largest >= 1 ? 1.2 * largest : 1.0;
}

void MiniSparkline::paintEvent(QPaintEvent *)
{
    // A line needs two points, and the x step below divides by the count less one.
    if (_series.size() < 2)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the pen's width and round caps at the edges. In the fixed 64 by 26
    // size this box is 62 wide and 23 high.
    const QRectF box = QRectF(rect()).adjusted(1, 2, -1, -1);
    const double t = top();
    // Maps a value's index to x and its share of top() to y, measured up from the bottom. With
    // seven values the points lie 62 / 6, about 10.3, apart; a peak of 50 under a top of 60 rises
    // 50 / 60 of 23, about 19.2. Negative values are clamped to the bottom edge.
    const auto at = [&](size_t i) {
        const double x = box.left() + box.width() * double(i) / double(_series.size() - 1);
        const double y = box.bottom() - std::clamp(_series[i], 0.0, t) / t * box.height();
        return QPointF(x, y);
    };
    QPainterPath line;
    line.moveTo(at(0));
    for (size_t i = 1; i < _series.size(); ++i)
        line.lineTo(at(i));
    // The area is closed on a copy, so the stroke drawn last follows only the values and not the
    // sides and base.
    QPainterPath fill = line;
    fill.lineTo(box.bottomRight());
    fill.lineTo(box.bottomLeft());
    fill.closeSubpath();
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, kit::withOpacity(_color, 0.28));
    gradient.setColorAt(1, kit::withOpacity(_color, 0.0));
    p.fillPath(fill, gradient);
    p.setPen(QPen(_color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
}

// ---- StatCard ----

StatCard::StatCard(StatItem item, QWidget *parent) : QWidget(parent), _item(std::move(item))
{
    // Ignoring the width hint lets the grid column set the card's width, however long its texts
    // are.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const CardColumn card =
        fillWithCardColumn(this, 8, {.padding = QMargins(14, 14, 14, 12), .onTap = whileAlive(this, [this] { tap(); })});
    _card = card.card;
    QWidget *body = card.body;
    QVBoxLayout *column = card.column;
    const KitColors k = kit::colors(body);

    auto *top = rowIn(nullptr, {}, 8);
    top->addWidget(new VIconTile(_item.icon, {.size = 30, .tone = _item.tone}, body), 0, Qt::AlignVCenter);
    _label = elidedLine(new VText(_item.label.toUpper(), kit::textStyle(AppTypeSize::caption - 1, 600, 1.4, k.muted, 0.5), body));
    top->addWidget(_label, 1, Qt::AlignVCenter);
    column->addLayout(top);

    auto *value = rowIn(nullptr, {}, 4);
    _value = new VMonoText(_item.value, {.size = VMonoSize::stat, .maxLines = 1, .overflow = VTextOverflow::ellipsis}, body);
    // A long figure must not widen the card; it takes the width left over and ends in an ellipsis.
    _value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (_item.unit) {
        // The figure and its unit run in reading order; the unit sits on the figure's baseline.
        value->addWidget(_value, 1, Qt::AlignBottom);
        _unit = new VText(*_item.unit, kit::textStyle(AppTypeSize::small, 500, 1.6, k.muted), body);
        _unit->setMaxLines(1);
        value->addWidget(_unit, 0, Qt::AlignBottom);
    } else {
        value->addWidget(_value, 1, Qt::AlignBottom);
    }
    column->addLayout(value);

    auto *bottom = rowIn(nullptr, {}, 4);
    // The row is built only when statChange yields a change, so _delta stays null otherwise and
    // deltaText() and deltaColor() fall back to empty values.
    const std::optional<StatChange> change = statChange(_item.delta);
    if (change) {
        const QColor c = change->up ? DashboardColors::deltaUp : DashboardColors::deltaDown;
        _delta = new VText(QString(change->up ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + change->text,
                           kit::textStyle(AppTypeSize::small, 700, 1.3, c, 0, true), body);
        // Keeps the arrow to the left of the percentage in a right-to-left layout too.
        _delta->setLayoutDirection(Qt::LeftToRight);
        bottom->addWidget(_delta, 0, Qt::AlignVCenter);
    }
    bottom->addStretch(1);
    // A week without a value above zero gets no sparkline, rather than a flat line at the base.
    if (_item.series && std::any_of(_item.series->begin(), _item.series->end(), [](double v) { return v > 0; })) {
        // Only a negative delta turns the line to the falling colour; a missing or zero delta
        // keeps the primary one.
        const bool falling = _item.delta && *_item.delta < 0;
        _sparkline = new MiniSparkline(*_item.series, falling ? DashboardColors::deltaDown : AppColors::primary, body);
        bottom->addWidget(_sparkline, 0, Qt::AlignVCenter);
    }
    column->addLayout(bottom);
    setFixedHeight(kCardHeight);
}

// Goes to the item's route, and does nothing when no router is found for this widget.
void StatCard::tap()
{
    if (auto router = AppRouter::of(this))
        router->go(_item.route);
}

QString StatCard::labelText() const
{
    return _label->text();
}

QString StatCard::valueText() const
{
    return _value->text();
}

QString StatCard::unitText() const
{
    return _unit ? _unit->text() : QString();
}

QString StatCard::deltaText() const
{
    return _delta ? _delta->text() : QString();
}

// Returns an invalid QColor when the card has no delta.
QColor StatCard::deltaColor() const
{
    return _delta ? _delta->textStyle().color : QColor();
}

// ---- StatsGrid ----

StatsGrid::StatsGrid(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("statsGrid"));
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setHorizontalSpacing(kGap);
    _grid->setVerticalSpacing(kGap);
    // The grid must exist by now, since this places widgets in it. Without a scope nothing is
    // watched and the placeholders stay.
    _buildShimmerGrid();
    if (!_scope)
        return;
    watchFigure<DashboardStatsWithTrend>(this, dashboardStatsWithTrendProvider, whileAlive(this, [this](const auto &state) {
        if (state.loading()) {
            // A refresh keeps the cards shown until the new figures arrive.
            if (!_figures)
                _buildShimmerGrid();
            return;
        }
        // A failure shows zeros in place of the cards, and those zeros count as kept figures: a
        // later reload leaves them up instead of bringing back the placeholders.
        _figures = state.failed() ? DashboardStatsWithTrend::zeros() : *state.last;
        _buildGrid(*_figures);
    }));
    // A new currency needs only the kept figures formatted again. Before the first figures there
    // is nothing to redo, as _buildGrid reads the currency itself.
    _scope->watch(this, displayMoneyProvider, std::function<void(const DisplayMoney &)>(whileAlive(this, [this](const DisplayMoney &) {
                      if (_figures)
                          _buildGrid(*_figures);
                  })));
}

void StatsGrid::_clear()
{
    for (QWidget *w : _items) {
        _grid->removeWidget(w);
        // deleteLater frees the widget only once control is back in the event loop, so it is
        // hidden now to keep it from showing among its replacements.
        w->hide();
        w->deleteLater();
    }
    _items.clear();
    // The cards are also in _items, so they are already on their way to deletion and only the
    // pointers are dropped here.
    _cards.clear();
}

void StatsGrid::_buildShimmerGrid()
{
    _clear();
    _loading = true;
    for (int i = 0; i < 4; ++i) {
        auto *shimmer = new VLoadingShimmer({.type = VShimmerType::card, .count = 1, .itemHeight = kCardHeight}, this);
        shimmer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        shimmer->setFixedHeight(kCardHeight);
        _items << shimmer;
    }
    // Zero matches no real column count, so _place cannot return early. With the old count of 2
    // left standing, the new widgets would never enter the grid.
    _columns = 0;
    _place();
}

namespace {

// A sparkline's heights are drawing positions only.
std::vector<double> sparklineOf(const std::vector<Money> &series)
{
    std::vector<double> out;
    out.reserve(series.size());
    for (const Money &amount : series)
        out.push_back(amount.toDouble());
    return out;
}

} // namespace

void StatsGrid::_buildGrid(const DashboardStatsWithTrend &figures)
{
    _clear();
    _loading = false;
    const ResponsiveContext ctx(this);
    const DisplayMoney money = _scope ? _scope->read(displayMoneyProvider) : DisplayMoney{};
    // Fields follow StatItem's order: icon, tone, label, value, unit, delta, series, route. The
    // product and customer cards leave out the middle three, so they show a bare count.
    const QList<StatItem> items{
        {VIconData::cash, VIconTileTone::accentSoft, ctx.text(QStringLiteral("Today's Sales"), QStringLiteral("مبيعات اليوم")),
         money.formatBare(figures.stats.todaySales), money.symbolLabel(), figures.salesChangePercent, sparklineOf(figures.salesSeries),
         QStringLiteral("/orders")},
        {VIconData::invoice, VIconTileTone::infoSoft, ctx.text(QStringLiteral("Today's Orders"), QStringLiteral("طلبات اليوم")),
         QString::number(figures.stats.todayOrders), std::nullopt, figures.ordersChangePercent, figures.ordersSeries,
         QStringLiteral("/orders")},
        {VIconData::product, VIconTileTone::warnSoft, ctx.text(QStringLiteral("Total Products"), QStringLiteral("إجمالي المنتجات")),
         QString::number(figures.stats.totalProducts), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("/products")},
        {VIconData::user, VIconTileTone::paper, ctx.text(QStringLiteral("Total Customers"), QStringLiteral("إجمالي العملاء")),
         QString::number(figures.stats.totalCustomers), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("/contacts")},
    };
    for (const StatItem &item : items) {
        auto *card = new StatCard(item, this);
        _items << card;
        _cards << card;
    }
    _columns = 0;
    _place();
}

// Four columns put the cards in one row, two columns in two. Items are laid out again only when
// the count differs from the last one, so most resize steps cost just the comparison.
void StatsGrid::_place()
{
    const int columns = ResponsiveContext(this).isTablet() ? 4 : 2;
    if (columns == _columns)
        return;
    _columns = columns;
    placeInColumns(_grid, _items, columns);
}

void StatsGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _place();
}

} // namespace velmora
