/*
 * Shows a product's variants as a scrolling column of tiles and hands the chosen one back to the
 * awaiting caller. A tap on a tile calls choose() with the tile's position in _variants, and
 * choose() finishes the enclosing VModalLayer with that variant; the close button dismisses the
 * layer instead. _variants is filled once by the constructor and not changed afterwards, so the
 * positions the tiles hold stay valid. Stock is tested both when a tile is built and again in
 * choose().
 */
#include "features/pos/ui/widgets/variant_selection_sheet.h"
#include "core/theme/app_metrics.h"

#include "core/utils/while_alive.h"
#include "features/pos/ui/widgets/product_picture.h"
#include "features/pos/ui/widgets/tappable.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

class VariantTile : public Tappable<QWidget> {
public:
    VariantTile(const ProductVariant &v, std::function<void()> onTap, QWidget *parent)
        : Tappable<QWidget>(std::move(onTap), parent)
    {
        const ResponsiveContext ctx(this);
        const KitColors &kit = ctx.theme()->kit;
        // The style sheet below selects by this name, so the border and background stay on the
        // tile and are not taken over by its child widgets.
        setObjectName(QStringLiteral("variantTile"));
        // A plain QWidget subclass does not paint a style sheet background unless this attribute
        // is set.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QString(QStringLiteral("#variantTile { background: %1; border: 1px solid %2; ") + cssRadius(AppCorner::field) + QStringLiteral(" }"))
                          .arg(kit.card.name(), kit.border.name()));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->addWidget(new ProductPicture(v.image, MaterialIcon::layers, 48, this));
        const TextTheme styles = ctx.textTheme();
        auto *texts = new QVBoxLayout;
        texts->addWidget(elidedLine(new VText(v.name, styles.bodyMedium.withWeight(700).withColor(kit.text), this)));
        if (v.nameAr)
            texts->addWidget(elidedLine(new VText(*v.nameAr, styles.bodyMedium.withColor(kit.textSoft), this)));
        // One line at most: the code wins, the barcode stands in when there is no code, and with
        // neither the line is left out.
        if (v.code || v.barcode)
            texts->addWidget(new VMonoText(v.code ? *v.code : *v.barcode, {.size = VMonoSize::sm, .color = kit.muted, .maxLines = 1}, this));
        row->addLayout(texts, 1);
        auto *end = new QVBoxLayout;
        // Two decimals at all times: 12.5 is shown as 12.50.
        end->addWidget(new VMonoText(QString::number(v.sellingPrice, 'f', 2), {.fontWeight = 700, .color = kit.text, .maxLines = 1}, this), 0,
                       Qt::AlignRight);
        // Zero and negative stock both count as out; choose() uses the same test, so the two must
        // change together.
        const bool out = !(v.quantity > 0);
        // The cast cuts off a fraction rather than rounding it: 2.75 is shown as 2.
        end->addWidget(elidedLine(new VText(out ? QStringLiteral("نفذ / Out") : QString::number(qint64(v.quantity)),
                                             styles.bodySmall.withColor(out ? kit.danger : kit.available), this)),
                       0, Qt::AlignRight);
        row->addLayout(end);
        if (out) {
            // The effect fades the tile together with its children, and setGraphicsEffect() makes
            // the tile its owner.
            auto *dim = new QGraphicsOpacityEffect(this);
            dim->setOpacity(0.5);
            setGraphicsEffect(dim);
            // Tappable checks isEnabled() before it runs the action, so a disabled tile ignores
            // taps. The hand cursor set by Tappable's constructor has to be removed separately.
            setEnabled(false);
            unsetCursor();
        }
    }
};

} // namespace

VariantSelectionSheet::VariantSelectionSheet(const Product &product, std::vector<ProductVariant> variants, QWidget *parent)
    : QWidget(parent), _variants(std::move(variants))
{
    setObjectName(QStringLiteral("variantSheet"));
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 8);
    auto *header = new QHBoxLayout;
    header->addWidget(new MaterialIconView(MaterialIcon::layers, 22, kit.primary, this));
    const TextTheme styles = ctx.textTheme();
    auto *titles = new QVBoxLayout;
    titles->addWidget(elidedLine(new VText(product.name, styles.titleMedium.withWeight(700).withColor(kit.text), this)));
    titles->addWidget(elidedLine(new VText(QStringLiteral("اختر متغير / Select Variant"), styles.bodySmall.withColor(kit.muted), this)));
    // The stretch gives the titles the spare width and pushes the close button to the far edge.
    header->addLayout(titles, 1);
    auto *close = new VIconButton(VIconData::close, whileAlive(this, [this] {
        // The layer is looked up at the click, because the sheet is built before it is shown in
        // one.
        if (auto *layer = VModalLayer::of(this))
            layer->dismiss();
    }));
    close->setObjectName(QStringLiteral("variantSheetClose"));
    header->addWidget(close);
    column->addLayout(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    if (_variants.empty()) {
        auto *none = new VText(QStringLiteral("لا توجد متغيرات / No variants"), styles.bodyMedium.withColor(kit.muted), this);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    } else {
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        // Lets the list follow the width of the viewport; otherwise it would keep its own size.
        scroll->setWidgetResizable(true);
        // Made without a parent, since setWidget() below takes ownership of it.
        auto *list = new QWidget;
        auto *listColumn = columnIn(list, {}, 8);
        for (int i = 0; i < int(_variants.size()); ++i) {
            // The tile captures the index, not the variant, so choose() reads the entry from
            // _variants; _tiles is filled in the same order.
            auto *tile = new VariantTile(_variants[size_t(i)], whileAlive(this, [this, i] { choose(i); }), list);
            _tiles << tile;
            listColumn->addWidget(tile);
        }
        // Takes up the spare height, so a few tiles stay together at the top.
        listColumn->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
    column->addSpacing(8);
}

void VariantSelectionSheet::choose(int index)
{
    // This is public and can be called without a tile, so range and stock are checked here too:
    // with three variants only 0 to 2 pass, and only when in stock.
    if (index < 0 || index >= int(_variants.size()) || !(_variants[size_t(index)].quantity > 0))
        return;
    if (auto *layer = VModalLayer::of(this))
        layer->finish(_variants[size_t(index)]);
}

QCoro::Task<std::optional<ProductVariant>> showVariantSelectionDialog(QWidget *context, Product product,
                                                                     std::vector<ProductVariant> variants)
{
    // The coroutine takes the product and the variants by value, so they live in its own frame and
    // do not depend on the caller's objects.
    auto *sheet = new VariantSelectionSheet(product, std::move(variants), context);
    auto shown = VBottomSheet::show<ProductVariant>(context, sheet, {.maxHeightFactor = 0.7, .dragHandle = true});
    co_return co_await shown;
}

} // namespace velmora
