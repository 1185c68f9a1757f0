/*
 * Shows two warning cards, low stock and near expiry, on one shared frame that switches between
 * loading, failure, all-clear and list faces. Each subclass sets its title and hands _follow a
 * provider and a function that turns the provider's products into plain rows. _follow deals with
 * loading and failure itself and calls that function only for a result, which then goes through
 * _showRows. A result shown once stays up during a reload, whereas a failure gives way to the
 * loading face again.
 */
#include "features/dashboard/ui/widgets/stock_alerts.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/app_metrics.h"
#include "core/theme/dashboard_colors.h"
#include "core/utils/while_alive.h"
#include "features/dashboard/providers/dashboard_providers.h"
#include "features/dashboard/providers/dashboard_texts.h"
#include "features/dashboard/ui/widgets/dashboard_parts.h"
#include "features/dashboard/ui/widgets/figure_watch.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

QString noDataText(const QWidget *w)
{
    return ResponsiveContext(w).text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات"));
}

} // namespace

// ---- StockAlertRow ----

StockAlertRow::StockAlertRow(QString name, QString badge, bool critical, bool mono, QWidget *parent)
    : QWidget(parent), _critical(critical)
{
    auto *row = rowIn(this, QMargins(0, 6, 0, 6), 10);
    _name = elidedLine(new VText(std::move(name), kit::textStyle(AppTypeSize::small + 1, 500, 1.4, kit::colors(this).text), this));
    // Ignoring the hint lets a long name shrink and be elided; otherwise it would push the badge
    // out of the row.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_name, 1, Qt::AlignVCenter);
    _badge = new DashboardPill(std::move(badge), critical ? DashboardColors::critical : DashboardColors::warning, mono, this);
    row->addWidget(_badge, 0, Qt::AlignVCenter);
}

QString StockAlertRow::name() const
{
    return _name->text();
}

// ---- StockAlertCard ----

StockAlertCard::StockAlertCard(VIconData icon, VIconTileTone tone, QColor countTone, QWidget *parent) : QWidget(parent)
{
    const KitColors k = kit::colors(this);
    // The stack shows one face at a time. The query methods compare its current page with these
    // pointers, so no separate state variable has to be kept in step.
    _stack = new OneOf(this);
    _loading = new VLoadingShimmer({.type = VShimmerType::list, .count = 3, .itemHeight = 52});
    _stack->add(_loading);
    _failure = new VText(noDataText(this), kit::textStyle(AppTypeSize::small + 1, 500, 1.4, k.muted));
    _failure->setAlignment(Qt::AlignHCenter);
    _stack->add(_failure);
    _allClear = new QWidget;
    auto *clear = columnIn(_allClear, QMargins(0, 8, 0, 8), 6);
    clear->addWidget(new MaterialIconView(MaterialIcon::checkCircleOutline, 32, DashboardColors::allClear, _allClear), 0,
                     Qt::AlignHCenter);
    auto *clearText = new VText(noDataText(this), kit::textStyle(AppTypeSize::small + 1, 500, 1.4, k.muted), _allClear);
    clearText->setAlignment(Qt::AlignHCenter);
    clear->addWidget(clearText);
    _stack->add(_allClear);
    _list = new QWidget;
    auto *listColumn = columnIn(_list);
    // The alert rows get a layout of their own inside the list, so the overflow line added after
    // it stays below them however often the rows are replaced.
    _listLayout = columnIn(nullptr);
    listColumn->addLayout(_listLayout);
    _overflow = new VText(QString(), kit::textStyle(AppTypeSize::small, 600, 1.4, DashboardColors::allClear), _list);
    _overflow->setVisible(false);
    listColumn->addWidget(_overflow);
    _stack->add(_list);
    _stack->showOnly(_loading);

    _count = new DashboardPill(QString(), countTone);
    // The badge appears only together with a list; each of the other faces hides it, or leaves it
    // hidden.
    _count->setVisible(false);
    _card = fillWithCard(this, _stack,
                         {.leading = new VIconTile(icon, {.size = 32, .tone = tone}), .trailing = _count, .padding = QMargins(16, 16, 16, 14)});
}

void StockAlertCard::_setTitle(const QString &title)
{
    _card->setTitle(title);
}

// Only the loading and failure faces reach the lines below. After a failure, a new attempt
// therefore brings the shimmer back.
void StockAlertCard::_showLoading()
{
    if (_stack->current() == _list || _stack->current() == _allClear)
        return; // a refresh keeps the list shown until the new one arrives
    _count->setVisible(false);
    _stack->showOnly(_loading);
}

void StockAlertCard::_showFailure()
{
    _count->setVisible(false);
    _stack->showOnly(_failure);
}

// Rebuilds the rows and then picks the face from `total`, not from `rows`. `total` may be larger
// than the number of rows, and the difference goes into the overflow line: 11 entries with 8 rows
// give "View All (+3)". A `total` of 0 drops the old rows, hides the badge and shows the all-clear
// face.
void StockAlertCard::_showRows(const std::vector<Row> &rows, int total, const QString &countText, bool mono)
{
    replaceRows(_rows, _listLayout, total == 0 ? 0 : rows.size(), [&](std::size_t i) {
        return new StockAlertRow(rows[i].name, rows[i].badge, rows[i].critical, mono, _list);
    });
    if (total == 0) {
        _count->setVisible(false);
        _stack->showOnly(_allClear);
        return;
    }
    const int hidden = total - int(rows.size());
    // Set on every call, because the previous result may have left the line visible.
    _overflow->setVisible(hidden > 0);
    if (hidden > 0)
        _overflow->setText(ResponsiveContext(this).text(QStringLiteral("View All"), QStringLiteral("عرض الكل")) + QStringLiteral(" (+")
                           + QString::number(hidden) + QLatin1Char(')'));
    _count->setText(countText);
    _count->setVisible(true);
    _stack->showOnly(_list);
}

bool StockAlertCard::isLoading() const
{
    return _stack->current() == _loading;
}

bool StockAlertCard::showsFailure() const
{
    return _stack->current() == _failure;
}

bool StockAlertCard::showsAllClear() const
{
    return _stack->current() == _allClear;
}

QString StockAlertCard::overflowText() const
{
    // Asks isHidden() rather than isVisible(), which would also be false while the card or a
    // parent has not been shown yet. The page test is needed because the line keeps its last text
    // when another face is up.
    return _stack->current() == _list && !_overflow->isHidden() ? _overflow->text() : QString();
}

// The template is defined in this source file, so only code here can instantiate it. T cannot be
// deduced and has to be named by the caller.
template <typename T, typename Source, typename Present>
void StockAlertCard::_follow(const Source &source, Present present)
{
    watchFigure<T>(this, source, whileAlive(this, [this, present = std::move(present)](const FigureState<T> &state) {
        if (state.loading())
            return _showLoading();
        if (state.failed())
            return _showFailure();
        // `last` is read only after the loading and failed states have returned, so `present`
        // never has to handle a missing value.
        present(*state.last);
    }));
}

// ---- LowStockAlert ----

LowStockAlert::LowStockAlert(QWidget *parent)
    : StockAlertCard(VIconData::warn, VIconTileTone::warnSoft, DashboardColors::warning, parent)
{
    // Title and object name are set before the provider is followed, so a result that arrives at
    // once finds the card complete.
    _setTitle(ResponsiveContext(this).text(QStringLiteral("Low Stock Alert"), QStringLiteral("تنبيه مخزون منخفض")));
    setObjectName(QStringLiteral("lowStockAlert"));
    _follow<std::vector<Product>>(lowStockProvider, [this](const std::vector<Product> &products) {
        const ResponsiveContext ctx(this);
        const bool rtl = ctx.isRtl();
        std::vector<Row> rows;
        for (const Product &p : products)
            rows.push_back({productDisplayName(p.name, p.nameAr, rtl), lowStockQuantityText(p.quantity), lowStockCritical(p.quantity)});
        // Every product gets a row, so total and row count are equal and the overflow line never
        // appears on this card. Three products give the badge "3 items low on stock".
        const int n = int(rows.size());
        _showRows(rows, n,
                        QString::number(n) + ctx.text(QStringLiteral(" items low on stock"), QStringLiteral(" منتجات بمخزون منخفض")),
                        true);
    });
}

// ---- ExpiryAlert ----

ExpiryAlert::ExpiryAlert(QWidget *parent)
    : StockAlertCard(VIconData::calendar, VIconTileTone::dangerSoft, DashboardColors::critical, parent)
{
    _setTitle(ResponsiveContext(this).text(QStringLiteral("Expiry Alert"), QStringLiteral("تنبيه الصلاحية")));
    setObjectName(QStringLiteral("expiryAlert"));
    _follow<std::vector<ExpiringProductInfo>>(expiringProductsProvider, [this](const std::vector<ExpiringProductInfo> &all) {
        const ResponsiveContext ctx(this);
        const bool rtl = ctx.isRtl();
        std::vector<Row> rows;
        // At most kShownRows entries become rows, the first ones in the provider's order, so the
        // provider decides which are left out.
        for (size_t i = 0; i < all.size() && i < size_t(kShownRows); ++i) {
            const ExpiringProductInfo &info = all[i];
            rows.push_back({productDisplayName(info.product.name, info.product.nameAr, rtl), expiryBadgeText(info, *ctx.l10n()),
                            expiryCritical(info)});
        }
        // Counts the whole result and not just the rows made, since both the badge and the
        // overflow line depend on it: 11 products show 8 rows, "11 expiring soon" and "(+3)".
        const int n = int(all.size());
        _showRows(rows, n, QString::number(n) + ctx.text(QStringLiteral(" expiring soon"), QStringLiteral(" قارب على الانتهاء")),
                        false);
    });
}

} // namespace velmora
