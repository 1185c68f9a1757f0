#include "features/vouchers/ui/widgets/journal_form_sections.h"

#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "features/accounts/ui/widgets/account_search_field.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

JournalGainLossBox journalGainLossBox(QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    JournalGainLossBox out;
    out.box = new OutlinedBox({.fill = k.card, .border = k.border, .radius = AppCorner::card}, parent);
    out.box->setObjectName(QStringLiteral("journalGainLoss"));
    auto *gainColumn = new QVBoxLayout(out.box);
    gainColumn->setContentsMargins(14, 12, 14, 12);
    gainColumn->setSpacing(10);
    auto *switchRow = new QHBoxLayout;
    switchRow->setSpacing(10);
    out.icon = new MaterialIconView(VoucherIcons::trendingUp, 22, VoucherColors::green, out.box);
    switchRow->addWidget(out.icon);
    auto *switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new VText(ctx.text(QStringLiteral("Book difference as"), QStringLiteral("احتساب الفرق كـ")),
                                  texts.bodyMedium.withWeight(600).withColor(k.text), out.box));
    out.badge = new LabelCapsule(QString(), {}, out.box);
    titleRow->addWidget(out.badge);
    titleRow->addStretch(1);
    switchTexts->addLayout(titleRow);
    out.subtitle = new VText(QString(), texts.bodySmall.withColor(k.muted), out.box);
    switchTexts->addWidget(out.subtitle);
    switchRow->addLayout(switchTexts, 1);
    out.bookSwitch = new QCheckBox(out.box);
    out.bookSwitch->setObjectName(QStringLiteral("journalBookDiff"));
    switchRow->addWidget(out.bookSwitch);
    gainColumn->addLayout(switchRow);
    out.account = new AccountSearchField(out.box);
    out.account->setObjectName(QStringLiteral("journalDiffAccount"));
    gainColumn->addWidget(out.account);
    return out;
}

JournalTotalsFooter journalTotalsFooter(int inset, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    JournalTotalsFooter out;
    auto *footer = new OutlinedBox({.fill = ctx.theme()->kit.surface, .border = k.border, .radius = 0}, parent);
    footer->setObjectName(QStringLiteral("journalFooter"));
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(inset, 10, inset, 12);
    footerColumn->setSpacing(8);
    auto *totalsRow = new QHBoxLayout;
    const auto totalColumn = [&](const QString &label, QWidget *value) {
        auto *c = new QVBoxLayout;
        c->setSpacing(2);
        auto *l = new VText(label, texts.labelSmall.withColor(k.muted), footer);
        l->setAlignment(Qt::AlignHCenter);
        c->addWidget(l);
        c->addWidget(value, 0, Qt::AlignHCenter);
        totalsRow->addLayout(c, 1);
    };
    out.debit = new VText(QString(), texts.titleSmall.withWeight(700).withColor(VoucherColors::green), footer);
    out.credit = new VText(QString(), texts.titleSmall.withWeight(700).withColor(VoucherColors::red), footer);
    out.badge = new LabelCapsule(QString(), {}, footer);
    totalColumn(ctx.text(QStringLiteral("Total Debit"), QStringLiteral("إجمالي المدين")), out.debit);
    totalColumn(ctx.text(QStringLiteral("Total Credit"), QStringLiteral("إجمالي الدائن")), out.credit);
    totalColumn(ctx.text(QStringLiteral("Difference"), QStringLiteral("الفرق")), out.badge);
    footerColumn->addLayout(totalsRow);
    out.diffRow = new QWidget(footer);
    auto *diffRow = new QHBoxLayout(out.diffRow);
    diffRow->setContentsMargins(0, 0, 0, 0);
    diffRow->setSpacing(6);
    out.diffIcon = new MaterialIconView(VoucherIcons::trendingUp, 16, VoucherColors::green, out.diffRow);
    diffRow->addWidget(out.diffIcon);
    out.diffText = new VText(QString(), texts.bodySmall.withColor(k.textSoft), out.diffRow);
    out.diffText->setMaxLines(2);
    out.diffText->setElide(true);
    diffRow->addWidget(out.diffText, 1);
    footerColumn->addWidget(out.diffRow);
    out.footer = footer;
    return out;
}

} // namespace velmora
