#include "features/pos/ui/widgets/variant_selection_sheet.h"
#include "core/theme/app_metrics.h"

#include "features/pos/ui/widgets/product_picture.h"
#include "features/pos/ui/widgets/tappable.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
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
        setObjectName(QStringLiteral("variantTile"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QString(QStringLiteral("#variantTile { background: %1; border: 1px solid %2; ") + cssRadius(AppCorner::field) + QStringLiteral(" }"))
                          .arg(kit.card.name(), kit.border.name()));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->addWidget(new ProductPicture(v.image, MaterialIcon::layers, 48, this));
        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(v.name, this);
        name->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(kit.text.name()));
        texts->addWidget(name);
        if (v.nameAr) {
            auto *ar = new QLabel(*v.nameAr, this);
            ar->setStyleSheet(QStringLiteral("color: %1;").arg(kit.textSoft.name()));
            texts->addWidget(ar);
        }
        if (v.code || v.barcode) {
            auto *code = new QLabel(v.code ? *v.code : *v.barcode, this);
            code->setStyleSheet(QString(QStringLiteral("font-family: monospace; ") + cssFontSize(AppTypeSize::caption) + QStringLiteral(" color: %1;")).arg(kit.muted.name()));
            texts->addWidget(code);
        }
        row->addLayout(texts, 1);
        auto *end = new QVBoxLayout;
        auto *price = new QLabel(QString::number(v.sellingPrice, 'f', 2), this);
        price->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(kit.text.name()));
        end->addWidget(price, 0, Qt::AlignRight);
        const bool out = !(v.quantity > 0);
        auto *mark = new QLabel(out ? QStringLiteral("نفذ / Out") : QString::number(qint64(v.quantity)), this);
        mark->setStyleSheet(QString(cssFontSize(AppTypeSize::caption) + QStringLiteral(" color: %1;")).arg((out ? kit.danger : kit.available).name()));
        end->addWidget(mark, 0, Qt::AlignRight);
        row->addLayout(end);
        if (out) {
            auto *dim = new QGraphicsOpacityEffect(this);
            dim->setOpacity(0.5);
            setGraphicsEffect(dim);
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
    auto *icon = new QLabel(this);
    icon->setPixmap(MaterialIcon::layers.toIcon(kit.primary, 22).pixmap(22, 22));
    header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    auto *name = new QLabel(product.name, this);
    name->setStyleSheet(QString(QStringLiteral("font-weight: 700; ") + cssFontSize(AppTypeSize::title) + QStringLiteral(" color: %1;")).arg(kit.text.name()));
    titles->addWidget(name);
    auto *sub = new QLabel(QStringLiteral("اختر متغير / Select Variant"), this);
    sub->setStyleSheet(QString(QStringLiteral("color: %1; ") + cssFontSize(AppTypeSize::small)).arg(kit.muted.name()));
    titles->addWidget(sub);
    header->addLayout(titles, 1);
    QPointer<VariantSelectionSheet> self(this);
    auto *close = new VIconButton(VIconData::close, [self] {
        if (self)
            if (auto *layer = VModalLayer::of(self))
                layer->dismiss();
    });
    close->setObjectName(QStringLiteral("variantSheetClose"));
    header->addWidget(close);
    column->addLayout(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    if (_variants.empty()) {
        auto *none = new QLabel(QStringLiteral("لا توجد متغيرات / No variants"), this);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    } else {
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *list = new QWidget;
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(8);
        for (int i = 0; i < int(_variants.size()); ++i) {
            auto *tile = new VariantTile(_variants[size_t(i)], [self, i] {
                if (self)
                    self->choose(i);
            }, list);
            _tiles << tile;
            listColumn->addWidget(tile);
        }
        listColumn->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
    column->addSpacing(8);
}

void VariantSelectionSheet::choose(int index)
{
    if (index < 0 || index >= int(_variants.size()) || !(_variants[size_t(index)].quantity > 0))
        return;
    if (auto *layer = VModalLayer::of(this))
        layer->finish(_variants[size_t(index)]);
}

QCoro::Task<std::optional<ProductVariant>> showVariantSelectionDialog(QWidget *context, Product product,
                                                                     std::vector<ProductVariant> variants)
{
    auto *sheet = new VariantSelectionSheet(product, std::move(variants), context);
    auto shown = VBottomSheet::show<ProductVariant>(context, sheet, {.maxHeightFactor = 0.7, .dragHandle = true});
    co_return co_await shown;
}

} // namespace velmora
