/*
 * Draws the head of the dues report: an icon, a label over the total, and a pill with the number
 * of suppliers owed. The constructor lays out the parts without text and then calls setFigures(),
 * so the first state and later updates take the same path. setFigures() derives one
 * owed-or-settled colour from the total and puts it on the frame, the pill's background, the icon
 * and the total.
 */
#include "features/purchase/ui/widgets/supplier_dues_summary_card.h"

#include "core/l10n/locale_provider.h"
#include "core/theme/app_metrics.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/formatters.h"
#include "features/purchase/data/supplier_dues_filter_state.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

constexpr MaterialIcon kDuesIcon{0xe8e5};    // trending_up: dues outstanding
constexpr MaterialIcon kSettledIcon{0xe86c}; // check_circle: nothing owed

} // namespace

SupplierDuesSummaryCard::SupplierDuesSummaryCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("duesSummary"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    // The icon and the total take this colour when they are created below; setFigures() then works
    // it out from real figures.
    _totalColor = LedgerAccents::settled;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 8);
    _card = new QFrame(this);
    _card->setObjectName(QStringLiteral("duesSummaryCard"));
    // Lets the background from the style sheet that setFigures() writes be painted on this widget.
    _card->setAttribute(Qt::WA_StyledBackground);
    auto *row = rowIn(_card, QMargins(16, 14, 16, 14), 14);
    _icon = new MaterialIconView(kDuesIcon, 32, _totalColor, _card);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    auto *texts = columnIn(nullptr, {}, 4);
    _label = new VText(QString(), theme->textTheme.labelMedium.withColor(kit.muted), _card);
    texts->addWidget(_label);
    _total = new VText(QString(), kit::textStyle(AppTypeSize::display + 6, 800, 1.2, _totalColor), _card);
    _total->setObjectName(QStringLiteral("duesTotal"));
    // An amount reads left to right in either language.
    _total->setLayoutDirection(Qt::LeftToRight);
    // With the label forced left to right, its side has to be chosen by hand: right in a
    // right-to-left screen, so the total lines up with the label above it.
    _total->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
    texts->addWidget(_total);
    row->addLayout(texts, 1);
    _countBox = new QFrame(_card);
    _countBox->setObjectName(QStringLiteral("duesCountPill"));
    _countBox->setAttribute(Qt::WA_StyledBackground);
    auto *countRow = new QHBoxLayout(_countBox);
    countRow->setContentsMargins(10, 4, 10, 4);
    _count = new VText(QString(), kit::textStyle(AppTypeSize::small, 700, 1.3, kit.text), _countBox);
    _count->setObjectName(QStringLiteral("duesCount"));
    countRow->addWidget(_count);
    row->addWidget(_countBox, 0, Qt::AlignVCenter);
    outer->addWidget(_card);
    // Must stay last, because setFigures() uses every widget pointer set above. A total of 0
    // starts the card in the settled look.
    setFigures(0, 0);
}

void SupplierDuesSummaryCard::setFigures(double total, int owingCount)
{
    // Built on each call, so the localised words are fetched again together with the figures.
    const ResponsiveContext ctx(this);
    // What reads as 0 at the shop's places is rounding left over from the journal, not a due.
    const bool owed = balanceStatusOf(total) == BalanceStatus::owes;
    // Only owes counts as owed. An overpaid total takes the settled colour and the check icon,
    // just as a balanced one does.
    _totalColor = owed ? LedgerAccents::owed : LedgerAccents::settled;
    // The selector is the object name given in the constructor, which keeps the border off the
    // child widgets; the two names must change together. HexArgb writes the alpha of each colour,
    // which the plain name would drop. The radius text is joined in before arg() runs, so it must
    // hold no numbered placeholder.
    _card->setStyleSheet(QString(QStringLiteral("#duesSummaryCard { background: %1; border: 1px solid %2; ") + cssRadius(AppCorner::tile)
                                 + QStringLiteral(" }"))
                             .arg(LedgerAccents::tint(_totalColor, 0.08).name(QColor::HexArgb), LedgerAccents::tint(_totalColor, 0.3).name(QColor::HexArgb)));
    _countBox->setStyleSheet(QString(QStringLiteral("#duesCountPill { background: %1; ") + cssRadius(AppCorner::pill * 2) + QStringLiteral(" }"))
                                 .arg(LedgerAccents::tint(_totalColor, 0.15).name(QColor::HexArgb)));
    _icon->setIcon(owed ? kDuesIcon : kSettledIcon);
    _icon->setColor(_totalColor);
    _label->setText(ctx.l10n()->totalOutstanding());
    // The sign is dropped, so an overpaid total prints as a plain figure in the settled colour.
    _total->setText(Formatters::amount(std::abs(total)));
    // The style is replaced whole just to change its colour, so the size, weight and line height
    // must match those in the constructor.
    _total->setTextStyle(kit::textStyle(AppTypeSize::display + 6, 800, 1.2, _totalColor));
    // The count is shown as given and not checked against the total; 3 gives the number, a space
    // and the localised words.
    _count->setText(QString::number(owingCount) + QLatin1Char(' ') + ctx.l10n()->suppliersWithDues());
}

QString SupplierDuesSummaryCard::totalText() const
{
    return _total->text();
}

QString SupplierDuesSummaryCard::countText() const
{
    return _count->text();
}

} // namespace velmora
