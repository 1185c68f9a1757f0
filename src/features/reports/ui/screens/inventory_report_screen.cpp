/*
 * Shows stock levels as a strip of status chips, four counts and a list of product rows that can
 * fold out their variants. A chip tap writes the status filter provider, and the watch on that
 * provider marks the matching chip, so the selection has one source. Row widgets come and go while
 * scrolling, so the fold state lives in the screen as a set of product ids and is handed to a row
 * when it is built. texts() reads a row back by object name and creation order, so changes to the
 * building code must keep both.
 */
#include "features/reports/ui/screens/inventory_report_screen.h"

#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/report_colors.h"
#include "core/utils/while_alive.h"
#include "features/reports/providers/server_first_report_providers.h"
#include "features/reports/ui/widgets/goods_report_widgets.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_text.h"

#include <QMouseEvent>
#include <QScrollArea>

namespace velmora {

namespace {

struct StatusLook {
    QColor colour;
    const char16_t *en;
    const char16_t *ar;
};

// In the order of InventoryStatus: in stock, low, out.
StatusLook lookOf(InventoryStatus status)
{
    static const StatusLook looks[] = {{ReportColors::green, u"OK", u"متوفر"},
                                       {ReportColors::amber700, u"Low", u"منخفض"},
                                       {ReportColors::red, u"Out", u"نفذ"}};
    // The enum value is the index. A value past the table, such as 3 with three entries, gets the
    // first look instead of reading out of bounds, and the cast to an unsigned type sends a
    // negative value the same way.
    const auto at = std::size_t(status);
    return at < std::size(looks) ? looks[at] : looks[0];
}

} // namespace

QColor InventoryReportScreen::_statusColor(InventoryStatus status)
{
    return lookOf(status).colour;
}

// The quantity is created before the label, and texts() relies on that: findChildren goes through
// children in creation order, so the two "badgeText" entries come out as quantity, then label.
QWidget *InventoryReportScreen::_buildStatusBadge(const QString &quantity, InventoryStatus status, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const QColor colour = _statusColor(status);
    auto *badge = new QWidget(parent);
    badge->setObjectName(QStringLiteral("statusBadge"));
    auto *column = columnIn(badge, {}, 2);
    column->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    auto *qty = figureText(quantity, theme->textTheme.bodyMedium.withWeight(700), badge);
    qty->setObjectName(QStringLiteral("badgeText"));
    column->addWidget(qty, 0, Qt::AlignTrailing);
    // The tint is a copy, so the label below still gets the colour at full strength.
    QColor tint = colour;
    tint.setAlphaF(0.12);
    auto *box = new ReportBox(tint, std::nullopt, AppCorner::chip, badge);
    box->body()->setContentsMargins(8, 2, 8, 2);
    const StatusLook look = lookOf(status);
    auto *label = new VText(ctx.text(QString::fromUtf16(look.en), QString::fromUtf16(look.ar)), theme->textTheme.labelSmall.withWeight(600).withColor(colour), box);
    label->setObjectName(QStringLiteral("badgeText"));
    box->body()->addWidget(label);
    column->addWidget(box, 0, Qt::AlignTrailing);
    return badge;
}

_InventoryListTile::_InventoryListTile(const InventoryItem &item, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inventoryTile"));
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *outer = columnIn(this, QMargins(16, 8, 16, 8), 6);
    auto *row = rowIn(nullptr, {}, 12);
    auto *texts = columnIn(nullptr, {}, 2);
    auto *titleRow = rowIn(nullptr, {}, 6);
    auto *name = elidedLine(new VText(item.name, theme->textTheme.bodyLarge.withWeight(600), this));
    name->setObjectName(QStringLiteral("tileText"));
    titleRow->addWidget(name);
    // Both conditions count: a product flagged as having variants but with an empty list becomes a
    // plain row, with its unit and without a fold.
    const bool expandable = item.hasVariants && !item.variants.empty();
    if (expandable) {
        QColor tint = theme->colorScheme.primary;
        tint.setAlphaF(0.12);
        auto *count = new ReportBox(tint, std::nullopt, AppCorner::chip, this);
        count->body()->setContentsMargins(6, 0, 6, 0);
        count->body()->addWidget(figureText(QString::number(item.variants.size()),
                                            theme->textTheme.labelSmall.withWeight(700).withColor(theme->colorScheme.primary), count));
        titleRow->addWidget(count);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto *code = new VText(item.code, theme->textTheme.bodySmall.withColor(theme->kit.muted), this);
    code->setObjectName(QStringLiteral("tileText"));
    texts->addWidget(code);
    row->addLayout(texts, 1);
    const QString quantity = expandable ? QString::number(item.quantity)
                                        : QString::number(item.quantity) + QLatin1Char(' ') + item.unit.value_or(QString());
    // This badge must be created before _details, since texts() takes the first "statusBadge"
    // found under the tile as the row's own.
    row->addWidget(InventoryReportScreen::_buildStatusBadge(quantity, item.status(), this));
    outer->addLayout(row);
    // A plain row leaves _details null, and isExpandable(), setExpanded() and the mouse handler
    // all take that null as the sign that nothing can fold.
    if (!expandable)
        return;
    setCursor(Qt::PointingHandCursor);
    _details = new QWidget(this);
    auto *lines = columnIn(_details, QMargins(24, 0, 0, 0), 4);
    for (const InventoryVariantItem &v : item.variants) {
        auto *line = rowIn(nullptr, {}, 8);
        // The arrow points the way the row reads.
        const MaterialIcon arrow = ctx.isRtl() ? MaterialIcon::arrowBack : MaterialIcon::arrowForward;
        line->addWidget(new MaterialIconView(arrow, 16, theme->kit.muted, _details));
        auto *variantName = elidedLine(new VText(v.name, theme->textTheme.bodyMedium, _details));
        variantName->setObjectName(QStringLiteral("variantText"));
        line->addWidget(variantName, 1);
        // One name and one badge are made per variant in the same pass, which lets texts() pair
        // them by index.
        line->addWidget(InventoryReportScreen::_buildStatusBadge(QString::number(v.quantity), v.status(), _details));
        lines->addLayout(line);
    }
    outer->addWidget(_details);
    // Matches the initial _expanded of false. Without the explicit hide, the child would appear
    // together with the tile.
    _details->hide();
}

// Changes the state without calling _onToggle, so the screen can restore a fold without being
// notified in return. On a plain row it does nothing, and isExpanded() stays false.
void _InventoryListTile::setExpanded(bool expanded)
{
    if (!_details)
        return;
    _expanded = expanded;
    _details->setVisible(expanded);
}

void _InventoryListTile::setOnToggle(std::function<void(bool expanded)> onToggle)
{
    _onToggle = std::move(onToggle);
}

void _InventoryListTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap counts when the left button is released inside the tile, so pressing and dragging out
    // cancels it.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !_details)
        return;
    setExpanded(!_expanded);
    if (_onToggle)
        _onToggle(_expanded);
}

QStringList _InventoryListTile::texts() const
{
    QStringList head;
    // Variant names carry "variantText" instead, so this recursive search yields the product name
    // and then its code.
    for (VText *t : findChildren<VText *>(QStringLiteral("tileText")))
        head << t->text();
    const auto rowBadge = findChildren<QWidget *>(QStringLiteral("statusBadge"));
    if (!rowBadge.isEmpty())
        for (VText *t : rowBadge.front()->findChildren<VText *>(QStringLiteral("badgeText")))
            head << t->text();
    QStringList out{head.join(u'|')};
    if (_details && _expanded) {
        const auto names = _details->findChildren<VText *>(QStringLiteral("variantText"));
        const auto badges = _details->findChildren<QWidget *>(QStringLiteral("statusBadge"));
        // The double bound keeps the index inside both lists should their lengths differ.
        for (qsizetype i = 0; i < names.size() && i < badges.size(); ++i) {
            QStringList line{QStringLiteral("  ") + names[i]->text()};
            for (VText *t : badges[i]->findChildren<VText *>(QStringLiteral("badgeText")))
                line << t->text();
            out << line.join(u'|');
        }
    }
    return out;
}

InventoryReportScreen::InventoryReportScreen(QWidget *parent) : ServerFirstReportScreen<InventoryReportData>(parent)
{
    setObjectName(QStringLiteral("inventoryReport"));
    auto *strip = new QScrollArea(_frame);
    strip->setObjectName(QStringLiteral("inventoryFilters"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *chips = new QWidget(strip);
    auto *row = rowIn(chips, QMargins(16, 8, 16, 8), 8);
    // The order must match the labels in retranslate(), which are paired with the chips by
    // position.
    for (const QString &value : {QString(), QStringLiteral("ok"), QStringLiteral("low"), QStringLiteral("out")}) {
        // The chip starts without a label, which retranslate() fills in. The tap sets the provider
        // and leaves the selected mark to the watch below; without a scope it does nothing.
        auto *chip = new VChip(QString(), {.onTap = whileAlive(this, [this, value] {
                                   if (_scope)
                                       _scope->notifier(inventoryStatusFilterProvider)->set(value);
                               })},
                               chips);
        chip->setObjectName(QStringLiteral("filter_") + (value.isEmpty() ? QStringLiteral("all") : value));
        row->addWidget(chip);
        _chips.append({value, chip});
    }
    row->addStretch(1);
    strip->setWidget(chips);
    strip->setFixedHeight(chips->sizeHint().height() + 4);
    _frame->headerArea()->addWidget(strip);
    // Set up after the loop, so the callback finds all the chips in _chips. With the filter "low"
    // the third chip is selected and the other three are cleared; a filter value that has no chip
    // leaves none selected.
    if (_scope)
        _scope->watch(this, inventoryStatusFilterProvider, whileAlive(this, [this](const QString &filter) {
            filterChanged();
            for (const auto &[value, chip] : _chips)
                chip->setSelected(value == filter);
        }));
    followReport(inventoryReportProvider);
    followLook();
}

void InventoryReportScreen::retranslate()
{
    const ResponsiveContext ctx(this);
    _frame->setTitle(ctx.text(QStringLiteral("Inventory Report"), QStringLiteral("تقرير المخزون")));
    const QStringList labels{ctx.text(QStringLiteral("All"), QStringLiteral("الكل")), ctx.text(QStringLiteral("In Stock"), QStringLiteral("متوفر")),
                             ctx.text(QStringLiteral("Low Stock"), QStringLiteral("مخزون منخفض")),
                             ctx.text(QStringLiteral("Out of Stock"), QStringLiteral("غير متوفر"))};
    for (qsizetype i = 0; i < _chips.size(); ++i)
        _chips[i].second->setLabel(labels.value(i));
    retranslateShared();
}

QWidget *InventoryReportScreen::buildContent(const InventoryReportData &data)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    // The four counts come from the data's own totals, not from counting data.items. The page
    // lambda captures locals by reference, so it has to run before this method returns; the row
    // builder inside it is kept for later and captures just this.
    return reportBandedPage(
        QStringLiteral("inventoryContent"),
        {{ctx.text(QStringLiteral("Total"), QStringLiteral("إجمالي")), QString::number(data.totalProducts), theme->colorScheme.primary},
         {ctx.text(QStringLiteral("In Stock"), QStringLiteral("متوفر")), QString::number(data.inStock), ReportColors::green},
         {ctx.text(QStringLiteral("Low Stock"), QStringLiteral("مخزون منخفض")), QString::number(data.lowStock), ReportColors::amber},
         {ctx.text(QStringLiteral("Out of Stock"), QStringLiteral("غير متوفر")), QString::number(data.outOfStock), ReportColors::red}},
        [&](QWidget *page) -> QWidget * {
            if (data.items.empty())
                return reportEmptyState(MaterialIcon::inventory2, ctx.text(QStringLiteral("No products found"), QStringLiteral("لا توجد منتجات")),
                                        page);
            // A row that scrolls out of view loses its widget; the products folded out stay so when
            // they come back.
            return reportRowList<InventoryItem>(shared(data.items), whileAlive(this, [this](const InventoryItem &item, QWidget *parent) -> QWidget * {
                auto *tile = new _InventoryListTile(item, parent);
                if (!tile->isExpandable())
                    return tile;
                // The toggle runs long after this builder has returned, so it keeps a copy of the
                // id and not a reference to the item.
                const QString id = item.id;
                tile->setExpanded(_expanded.contains(id));
                // Folding a row in is the one thing that takes its id out of the set, so a product
                // that a filter hides for a while comes back folded out.
                tile->setOnToggle(whileAlive(this, [this, id](bool expanded) {
                    if (expanded)
                        _expanded.insert(id);
                    else
                        _expanded.remove(id);
                }));
                return tile;
            }), page);
        },
        _frame);
}

VChip *InventoryReportScreen::filterChip(const QString &value) const
{
    for (const auto &[v, chip] : _chips)
        if (v == value)
            return chip;
    return nullptr;
}

QList<_InventoryListTile *> InventoryReportScreen::tiles() const
{
    return reportBuiltRows<_InventoryListTile>(_frame->content());
}

QStringList InventoryReportScreen::summary() const
{
    return reportStatTexts(_frame->content());
}

bool InventoryReportScreen::showsNoProducts() const
{
    return contentChild(QStringLiteral("reportEmpty")) != nullptr;
}

namespace {
// A namespace-scope object, so the route is registered during static initialisation. The factory
// passes no parent, which leaves the ownership of the new screen to its caller.
const ScreenRegistration inventoryReportRoute{
    {"/reports/inventory", [](const RouteMatch &) -> QWidget * { return new InventoryReportScreen; }},
};
} // namespace

} // namespace velmora
