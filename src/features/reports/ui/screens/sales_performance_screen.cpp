/*
 * Shows sold products as a ranked list under three totals, with two chips that choose which end of
 * the ranking comes first. Tapping a chip just writes the sort to a provider; the screen watches
 * that provider and moves the selection when the new value arrives. Each set of figures reaches
 * buildContent, which numbers the items, finds the largest revenue and passes both to a tile
 * builder. The query methods read their answers back from the content on display, by type or
 * object name, so those names are part of how the code works.
 */
#include "features/reports/ui/screens/sales_performance_screen.h"

#include "core/router/ui/screen_registry.h"
#include "core/theme/report_colors.h"
#include "core/utils/while_alive.h"
#include "features/reports/providers/server_first_report_providers.h"
#include "features/reports/ui/widgets/goods_report_widgets.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/share_bar.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_text.h"

#include <QPainter>

#include <algorithm>

namespace velmora {

namespace {

// Carries the place along with the item, because the row builder is handed one row and no index.
struct RankedSales {
    int rank = 0;
    SalesPerformanceItem item;
};

// The circular rank badge.
class RankBadge : public QWidget {
public:
    // The colour paints the number and the fill the disc behind it, so a medal can appear in full
    // strength on a faint ground of its own hue.
    RankBadge(int rank, QColor colour, QColor fill, QWidget *parent) : QWidget(parent), _rank(rank), _colour(colour), _ground(fill)
    {
        // Equal sides make the ellipse drawn in rect() a circle, and the fixed size stops the row
        // layout from stretching it.
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Leaves the disc without an outline; the pen set after it is for the number.
        p.setPen(Qt::NoPen);
        p.setBrush(_ground);
        p.drawEllipse(rect());
        p.setPen(_colour);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, QString::number(_rank));
    }

private:
    int _rank;
    QColor _colour;
    QColor _ground;
};

} // namespace

// A rank below 1 gets no medal either. The constructor takes the empty result as the sign to use
// the theme's muted and hover colours.
std::optional<QColor> _SalesPerformanceTile::medalOf(int rank)
{
    switch (rank) {
    case 1:
        return ReportColors::gold;
    case 2:
        return ReportColors::silver;
    case 3:
        return ReportColors::bronze;
    default:
        return std::nullopt;
    }
}

_SalesPerformanceTile::_SalesPerformanceTile(int rank, const SalesPerformanceItem &item, bool rightToLeft, Money reference, QWidget *parent)
    : QWidget(parent), _rank(rank)
{
    setObjectName(QStringLiteral("salesPerformanceTile"));
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const double ref = reference.toDouble();
    // A revenue of 50 against a reference of 200 fills 0.25. The clamp holds a negative revenue at
    // 0 and one above the reference at 1, and the test before it avoids dividing by zero.
    _fill = ref > 0 ? std::clamp(item.revenue.toDouble() / ref, 0.0, 1.0) : 0.0;
    const std::optional<QColor> medal = medalOf(rank);
    _rankColor = medal.value_or(theme->kit.muted);
    // A medal's ground is the medal colour at 15% opacity, while _rankColor keeps it in full for
    // the number.
    QColor ground = medal ? *medal : theme->kit.hover;
    if (medal)
        ground.setAlphaF(0.15);

    auto *row = rowIn(this, QMargins(16, 10, 16, 10), 12);
    row->addWidget(new RankBadge(rank, _rankColor, ground, this));
    // Made without a host widget and nested in the row further down, where stretch 1 gives it the
    // width that the badge and the revenue leave.
    auto *middle = columnIn(nullptr, {}, 4);
    auto *name = elidedLine(new VText(item.name, theme->textTheme.bodyLarge.withWeight(600), this));
    // The name, the counts and the revenue share this object name, which is how texts() finds
    // them; a new label without it would be missing from that list.
    name->setObjectName(QStringLiteral("tileText"));
    middle->addWidget(name);
    middle->addWidget(new ShareBar(_fill, {.height = 6, .fill = theme->colorScheme.primary, .track = theme->kit.hover}, this));
    // The direction flag picks the language here, with no text lookup: 12 units in 5 transactions
    // read "12 units • 5 orders" from left to right.
    const QString units = rightToLeft ? QString::number(item.quantity) + QStringLiteral(" وحدة • ") + QString::number(item.transactionCount)
                                            + QStringLiteral(" طلب")
                                      : QString::number(item.quantity) + QStringLiteral(" units • ") + QString::number(item.transactionCount)
                                            + QStringLiteral(" orders");
    auto *counts = new VText(units, theme->textTheme.bodySmall.withColor(theme->kit.muted), this);
    counts->setObjectName(QStringLiteral("tileText"));
    middle->addWidget(counts);
    row->addLayout(middle, 1);
    auto *revenue = amountText(item.revenue, theme->textTheme.titleSmall.withWeight(700).withColor(ReportColors::green), this);
    revenue->setObjectName(QStringLiteral("tileText"));
    row->addWidget(revenue);
}

QStringList _SalesPerformanceTile::texts() const
{
    QStringList out;
    // The search goes through children at any depth, so a label wrapped in another widget still
    // counts.
    for (VText *t : findChildren<VText *>(QStringLiteral("tileText")))
        out << t->text();
    return out;
}

SalesPerformanceScreen::SalesPerformanceScreen(QWidget *parent) : ServerFirstReportScreen<SalesPerformanceData>(parent)
{
    setObjectName(QStringLiteral("salesPerformance"));

    // Made before the range, whose first value retranslates the segments' labels.
    auto *segments = new QWidget(_frame);
    segments->setObjectName(QStringLiteral("sortSegments"));
    auto *row = rowIn(segments, QMargins(16, 8, 16, 8), 8);
    // Selected from the start to match the initial "desc" of _sort. The label stays empty until
    // retranslate() fills it.
    _best = new VChip(QString(), {.selected = true, .icon = MaterialIcon::trendingUp, .onTap = whileAlive(this, [this] { _setSort(QStringLiteral("desc")); })},
                      segments);
    _best->setObjectName(QStringLiteral("sortDesc"));
    _least = new VChip(QString(), {.icon = MaterialIcon::trendingDown, .onTap = whileAlive(this, [this] { _setSort(QStringLiteral("asc")); })},
                       segments);
    _least->setObjectName(QStringLiteral("sortAsc"));
    row->addWidget(_best, 1);
    row->addWidget(_least, 1);
    addDateRange(salesPerformanceDateFilterProvider);
    _frame->headerArea()->addWidget(segments);
    // Without a scope the best-selling chip stays selected and _setSort() does nothing.
    if (_scope)
        _scope->watch(this, salesPerformanceSortProvider, whileAlive(this, [this](const QString &sort) {
            _sort = sort;
            filterChanged();
            // Both lines test for "asc" alone, so one chip is lit and the other dark for any
            // value; an unknown one counts as best selling, as in segment().
            _best->setSelected(sort != QLatin1String("asc"));
            _least->setSelected(sort == QLatin1String("asc"));
        }));
    followReport(salesPerformanceProvider);
    followLook();
}

void SalesPerformanceScreen::_setSort(const QString &sort)
{
    if (_scope)
        _scope->notifier(salesPerformanceSortProvider)->set(sort);
}

// Uses both chips without a null check, so they must exist before anything that can call it.
void SalesPerformanceScreen::retranslate()
{
    const ResponsiveContext ctx(this);
    _frame->setTitle(ctx.text(QStringLiteral("Sales Performance"), QStringLiteral("أداء المبيعات")));
    _best->setLabel(ctx.text(QStringLiteral("Best Selling"), QStringLiteral("الأكثر مبيعاً")));
    _least->setLabel(ctx.text(QStringLiteral("Least Selling"), QStringLiteral("الأقل مبيعاً")));
    retranslateShared();
}

QWidget *SalesPerformanceScreen::buildContent(const SalesPerformanceData &data)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    // Leaving here also protects the search below: on an empty list max_element returns the end,
    // which must not be dereferenced.
    if (data.items.empty()) {
        auto *empty = reportEmptyState(MaterialIcon::barChart, ctx.text(QStringLiteral("No sales data found"), QStringLiteral("لا توجد بيانات مبيعات")),
                                       _frame);
        empty->setObjectName(QStringLiteral("salesPerformanceEmpty"));
        return empty;
    }
    // The bars measure against the best seller whichever way the list runs: against the first row
    // of a least-selling list every bar would be full.
    const Money reference = std::ranges::max_element(data.items, {}, &SalesPerformanceItem::revenue)->revenue;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A row's rank is its place in the report.
    std::vector<RankedSales> ranked;
    ranked.reserve(data.items.size());
    // The count before each push gives the rank: the first item finds 0 rows and becomes 1. The
    // first three rows therefore get the medals whichever way the list runs.
    for (const SalesPerformanceItem &item : data.items)
        ranked.push_back({int(ranked.size()) + 1, item});
    // The three totals are the report's own figures, not sums over the rows.
    return reportBandedPage(
        QStringLiteral("salesPerformanceContent"),
        {{ctx.text(QStringLiteral("Total Revenue"), QStringLiteral("إجمالي الإيرادات")), reportAmountText(data.totalRevenue), ReportColors::green},
         {ctx.text(QStringLiteral("Total Units"), QStringLiteral("إجمالي الوحدات")), QString::number(data.totalQuantity),
          theme->colorScheme.primary},
         {ctx.text(QStringLiteral("Orders"), QStringLiteral("الطلبات")), QString::number(data.totalTransactions), ReportColors::blue}},
        [&](QWidget *page) -> QWidget * {
            // The rows move into shared ownership and the tile builder holds copies, so neither
            // depends on this method's locals. The outer lambda does refer to them and empties
            // ranked, so it has to run once, before the method returns.
            return reportRowList<RankedSales>(std::make_shared<const std::vector<RankedSales>>(std::move(ranked)),
                                              [rtl, reference](const RankedSales &row, QWidget *parent) -> QWidget * {
                                                  return new _SalesPerformanceTile(row.rank, row.item, rtl, reference, parent);
                                              },
                                              page);
        },
        _frame);
}

VChip *SalesPerformanceScreen::segment(const QString &sort) const
{
    return sort == QLatin1String("asc") ? _least : _best;
}

QList<_SalesPerformanceTile *> SalesPerformanceScreen::tiles() const
{
    return reportBuiltRows<_SalesPerformanceTile>(_frame->content());
}

QStringList SalesPerformanceScreen::summary() const
{
    return reportStatTexts(_frame->content());
}

bool SalesPerformanceScreen::showsNoSales() const
{
    // Content is tested first, so a frame with nothing in it does not count as an empty report.
    return _frame->content() && _frame->content()->objectName() == QStringLiteral("salesPerformanceEmpty");
}

namespace {
// Built with the program's static objects, so no other code has to name the screen class. Each
// call makes a new screen without a parent, leaving its ownership to the caller.
const ScreenRegistration salesPerformanceRoute{
    {"/reports/sales-performance", [](const RouteMatch &) -> QWidget * { return new SalesPerformanceScreen; }},
};
} // namespace

} // namespace velmora
