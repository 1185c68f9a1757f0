/*
 * Sums a product's stock rows per warehouse and draws the totals as a card that hides itself when
 * there is nothing worth splitting. Changes in the warehouse list, the product's stock or the
 * language lead to _refresh, which recomputes _lines, throws the old row widgets away and builds
 * new ones. _lines decides visibility both there and in changeEvent, which covers a card that gets
 * its parent after its data. The text and colour getters read the live widgets, so _names and
 * _quantities must be emptied whenever the rows are dropped.
 */
#include "features/warehouses/ui/widgets/product_warehouse_breakdown_card.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/quantity_text.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// The one pixel line drawn between two warehouses. It takes the full width and finds its colour at
// each paint, so it follows the theme in force then.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ResponsiveContext(this).theme()->kit.border);
    }
};

} // namespace

std::vector<WarehouseBreakdownLine> warehouseBreakdown(const std::vector<WarehouseStockRow> &rows)
{
    std::vector<WarehouseBreakdownLine> lines;
    for (const WarehouseStockRow &row : rows) {
        // A linear search keeps the lines in the order in which warehouses first appear. Rows of A
        // 3, B 5 and A -1 give A 2 and then B 5.
        auto it = std::find_if(lines.begin(), lines.end(),
                               [&](const WarehouseBreakdownLine &l) { return l.warehouseId == row.warehouseId; });
        // The first row of a warehouse supplies its name and flags; later rows add only their
        // quantity, so rows of one warehouse are expected to agree on the rest.
        if (it == lines.end())
            lines.push_back({row.warehouseId, row.rawName, row.isDefault, row.isActive, row.quantity});
        else
            it->quantity += row.quantity;
    }
    return lines;
}

ProductWarehouseBreakdownCard::ProductWarehouseBreakdownCard(QString productId, QWidget *parent)
    : QWidget(parent), _productId(std::move(productId))
{
    setObjectName(QStringLiteral("productWarehouseBreakdownCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();

    const CardColumn card = fillWithCardColumn(this, 10, {.padding = QMargins(16, 14, 16, 14)});
    QWidget *body = card.body;
    QVBoxLayout *column = card.column;
    auto *header = rowIn(nullptr, {}, 8);
    header->addWidget(new MaterialIconView(MaterialIcon::warehouse, 18, theme->kit.primary, body));
    // Created empty: the text is set in the callback below, together with the rows, so a language
    // change renews both.
    auto *title = new VText(QString(), theme->textTheme.titleSmall.withWeight(700), body);
    title->setObjectName(QStringLiteral("breakdownTitle"));
    header->addWidget(title, 1);
    column->addLayout(header);
    // The rows live in a holder of their own, so _refresh can clear its layout without touching
    // the header.
    _rows = new QWidget(body);
    _rowsLayout = columnIn(_rows, {}, 8);
    column->addWidget(_rows);

    if (auto *scope = ProviderScope::of(this)) {
        // The title is guarded separately, since it is a child widget and the callback holds its
        // pointer directly.
        QPointer<VText> heading(title);
        auto again = whileAlive(this, [this, heading] {
            if (heading)
                heading->setText(ResponsiveContext(this).text(QStringLiteral("Stock by warehouse"), QStringLiteral("التوزيع على المستودعات")));
            _refresh();
        });
        scope->watch(this, warehousesStreamProvider, std::function<void(const WarehousesSnapshot &)>([again](const auto &) { again(); }));
        scope->watch(this, productStockByWarehouseProvider(_productId),
                     std::function<void(const ProductStockSnapshot &)>([again](const auto &) { again(); }));
        scope->watch(this, appLocalizationsProvider,
                     std::function<void(const std::shared_ptr<const AppLocalizations> &)>([again](const auto &) { again(); }));
    } else {
        // Without a scope there is no data to wait for; this call finds no lines and hides the
        // card.
        _refresh();
    }
}

void ProductWarehouseBreakdownCard::_refresh()
{
    auto *scope = ProviderScope::of(this);
    const WarehousesSnapshot active = scope ? scope->read(warehousesStreamProvider) : WarehousesSnapshot{};
    const ProductStockSnapshot stock = scope ? scope->read(productStockByWarehouseProvider(_productId)) : ProductStockSnapshot{};
    // Counts the active warehouses, not those with stock of this product: with two active
    // warehouses and stock in one, the card shows a single line.
    const bool enoughWarehouses = active.data && active.data->size() >= 2;
    // A failed read hides the card rather than showing stale lines.
    const bool loaded = stock.data && !stock.error && !stock.data->empty();
    _lines = enoughWarehouses && loaded ? warehouseBreakdown(*stock.data) : std::vector<WarehouseBreakdownLine>{};

    // The two lists hold raw pointers into the rows dropped here, so they are cleared in the same
    // step, before the early return; otherwise the getters would read widgets that are no longer
    // part of the card.
    dropLayoutItems(_rowsLayout);
    _names.clear();
    _quantities.clear();
    if (_lines.empty()) {
        hide();
        return;
    }
    // Without a parent, showing would open a window of its own; the card shows once it has one.
    if (parentWidget())
        show();

    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const QString language = ctx.l10n()->languageCode();
    for (size_t i = 0; i < _lines.size(); ++i) {
        const WarehouseBreakdownLine &line = _lines[i];
        auto *row = new QWidget(_rows);
        auto *h = rowIn(row, {}, 6);
        auto *name = elidedLine(new VText(localizedWarehouseName(line.rawName, language), theme->textTheme.bodyMedium, row));
        h->addWidget(name, 1);
        _names << name;
        if (line.isDefault)
            h->addWidget(new MaterialIconView(Glyphs::star, 16, kit.warn, row));
        // Stock can lie in a warehouse that has since been switched off; its line stays, with a
        // tag.
        if (!line.isActive)
            h->addWidget(new VText(ctx.text(QStringLiteral("Inactive"), QStringLiteral("غير نشط")),
                                   theme->textTheme.labelSmall.withColor(kit.danger), row));
        // A negative total is drawn in the danger colour; zero keeps the normal text colour.
        auto *quantity = new VMonoText(fmtQty(line.quantity), {.size = VMonoSize::md, .fontWeight = 700,
                                                               .color = line.quantity < 0 ? kit.danger : kit.text},
                                       row);
        h->addWidget(quantity);
        _quantities << quantity;
        _rowsLayout->addWidget(row);
        // Lines go between rows and not after the last one, so three warehouses get two of them.
        if (i + 1 < _lines.size())
            _rowsLayout->addWidget(new Hairline(_rows));
    }
}

void ProductWarehouseBreakdownCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Completes what _refresh left undone for a card without a parent: once it is placed in one, a
    // card that already has lines is shown. An empty card stays hidden.
    if (event->type() == QEvent::ParentChange && parentWidget() && !_lines.empty())
        show();
}

QStringList ProductWarehouseBreakdownCard::nameTexts() const
{
    return shownTexts(_names);
}

QStringList ProductWarehouseBreakdownCard::quantityTexts() const
{
    return shownTexts(_quantities);
}

QColor ProductWarehouseBreakdownCard::quantityColor(int line) const
{
    // An index outside the current lines gives an invalid QColor instead of reading past the list.
    return line >= 0 && line < _quantities.size() ? _quantities[line]->textStyle().color : QColor();
}

} // namespace velmora
