/*
 * Builds two cards with the theme, text styles and language found through the parent, read once
 * while building. Each function fills a plain body widget first and then hands it to a VCard made
 * under the parent. The total card also gives its amount label back to the caller, which is how
 * later totals get into it.
 */
#include "features/purchase/ui/widgets/po_form_sections.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

VCard *poEmptyLinesCard(QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    auto *emptyBody = new QWidget;
    auto *emptyColumn = new QVBoxLayout(emptyBody);
    emptyColumn->setSpacing(8);
    emptyColumn->addWidget(new MaterialIconView(MaterialIcon::inventory2, 44, k.hint, emptyBody), 0, Qt::AlignHCenter);
    auto *emptyText = new VText(ctx.text(QStringLiteral("Add Item"), QStringLiteral("إضافة عنصر")), texts.bodyMedium.withColor(k.muted), emptyBody);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyText);
    auto *card = new VCard(emptyBody, {.padding = QMargins(16, 24, 16, 24)}, parent);
    card->setObjectName(QStringLiteral("poFormNoLines"));
    return card;
}

// total is written without a check, so it must not be null. The label starts empty and sits inside
// the card, so the caller's pointer is good only as long as the card lives.
VCard *poTotalCard(VText **total, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    auto *totalRow = new QWidget;
    auto *totalLayout = new QHBoxLayout(totalRow);
    totalLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the caption the spare width, which pushes the amount to the far end
    // of the row.
    totalLayout->addWidget(new VText(ctx.text(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي")),
                                     texts.titleSmall.withWeight(600).withColor(k.text), totalRow),
                           1);
    *total = new VText(QString(), texts.titleMedium.withWeight(700).withColor(k.primary), totalRow);
    (*total)->setObjectName(QStringLiteral("poFormTotal"));
    totalLayout->addWidget(*total);
    return new VCard(totalRow, {.padding = QMargins(16, 14, 16, 14)}, parent);
}

} // namespace velmora
