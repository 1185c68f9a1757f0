/*
 * Builds the tappable card that shows one supplier's purchases, payments and balance. The
 * constructor does nearly all the work: it turns the balance into a status once, and that status
 * picks the one colour shared by the letter badge, the amount and the pill. The figures are set at
 * construction and have no setter, so a changed summary needs a new card. A tap on the card shell
 * runs tap(), which hands a copy of the summary to the callback. The text getters read the labels
 * back and format nothing again.
 */
#include "features/purchase/ui/widgets/supplier_due_card.h"

#include "core/l10n/locale_provider.h"
#include "core/theme/app_metrics.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/purchase/ui/widgets/purchase_picker_parts.h"
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/tinted_frame.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

QColor duesStatusColor(BalanceStatus status)
{
    // Statuses other than these two, so both settled and any, fall to the settled colour.
    switch (status) {
    case BalanceStatus::owes:
        return LedgerAccents::owed;
    case BalanceStatus::overpaid:
        return LedgerAccents::link;
    default:
        return LedgerAccents::settled;
    }
}

QWidget *pill(const QString &text, const QColor &color, const char *name, QWidget *parent)
{
    auto *box = tintedFrame(parent, QLatin1String(name), LedgerAccents::tint(color, 0.15), std::nullopt, AppCorner::chip);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 8, 2);
    auto *label = new VText(text, kit::textStyle(AppTypeSize::caption, 700, 1.4, color), box);
    // The given name goes on the frame and, with Text added, on the label: dueStatus also gives
    // dueStatusText.
    label->setObjectName(QString(QLatin1String(name) + QStringLiteral("Text")));
    label->setMaxLines(1);
    row->addWidget(label);
    return box;
}

QString statusLabel(BalanceStatus status, const ResponsiveContext &ctx)
{
    switch (status) {
    case BalanceStatus::owes:
        return ctx.text(QStringLiteral("Owes"), QStringLiteral("مستحق"));
    case BalanceStatus::overpaid:
        return ctx.text(QStringLiteral("Overpaid"), QStringLiteral("مدفوع بزيادة"));
    default:
        return ctx.text(QStringLiteral("Settled"), QStringLiteral("مسدد"));
    }
}

} // namespace

// ---- a supplier's card ----

SupplierDueCard::SupplierDueCard(SupplierDueSummary due, std::function<void(const SupplierDueSummary &)> onTap, QWidget *parent)
    : QWidget(parent), _due(std::move(due)), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("supplierDueCard"));
    // The card can be made without a parent; its theme and language are then looked up from the
    // card itself.
    const ResponsiveContext ctx(parent ? parent : this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const BalanceStatus status = balanceStatusOf(_due.balance);
    _color = duesStatusColor(status);
    _letter = contactAvatarLetter(_due.name);

    const CardRow shell = fillWithCardRow(this, 12, {.padding = QMargins(14, 12, 14, 12), .onTap = whileAlive(this, [this] { tap(); })});
    QWidget *body = shell.body;
    QHBoxLayout *row = shell.row;
    // The round letter before the supplier's name, tinted with where it stands.
    row->addWidget(new LetterBadge(_letter, LedgerAccents::tint(_color, 0.15), _color,
                                   kit::fontOf(kit::textStyle(AppTypeSize::emphasis, 700, 1.0, _color)), 40, body),
                   0, Qt::AlignVCenter);
    auto *middle = columnIn(nullptr, {}, 6);
    auto *name = new VText(_due.name, theme->textTheme.bodyLarge.withWeight(700).withColor(kit.text), body);
    name->setObjectName(QStringLiteral("dueName"));
    name->setMaxLines(1);
    name->setElide(true);
    middle->addWidget(name);
    auto *stats = rowIn(nullptr, {}, 16);
    // Captures the constructor's locals by reference, which holds because it is called only before
    // the constructor returns.
    auto miniStat = [&](const QString &label, double value, const QColor &color) {
        auto *column = columnIn(nullptr);
        column->addWidget(new VText(label, kit::textStyle(AppTypeSize::caption, 500, 1.3, kit.muted), body));
        auto *figure = new VText(Formatters::amount(value), kit::textStyle(AppTypeSize::small, 600, 1.3, color), body);
        // Keeps the digits and sign in left-to-right order inside an Arabic layout.
        figure->setLayoutDirection(Qt::LeftToRight);
        column->addWidget(figure);
        stats->addLayout(column);
    };
    miniStat(ctx.text(QStringLiteral("Purchases"), QStringLiteral("المشتريات")), _due.totalCredit, kit.text);
    miniStat(ctx.text(QStringLiteral("Payments"), QStringLiteral("الدفعات")), _due.totalDebit, kit.text);
    // Takes up the spare width so that the two figures stay together at the leading edge.
    stats->addStretch(1);
    middle->addLayout(stats);
    row->addLayout(middle, 1);
    auto *end = columnIn(nullptr, {}, 4);
    // The sign is dropped, so 250 and -250 print the same figure; the colour and the pill tell
    // which way the balance goes.
    _amount = new VText(Formatters::amount(std::abs(_due.balance)), theme->textTheme.titleSmall.withWeight(700).withColor(_color), body);
    _amount->setObjectName(QStringLiteral("dueAmount"));
    _amount->setLayoutDirection(Qt::LeftToRight);
    // The label itself is forced left to right, so the side is chosen by hand to keep the figure
    // at the card's trailing edge in both directions.
    _amount->setAlignment(ctx.isRtl() ? Qt::AlignLeft : Qt::AlignRight);
    end->addWidget(_amount);
    QWidget *statusPill = pill(statusLabel(status, ctx), _color, "dueStatus", body);
    // pill() returns only its frame, so its single label is looked up here for statusText().
    _status = statusPill->findChild<VText *>();
    end->addWidget(statusPill, 0, Qt::AlignTrailing);
    row->addLayout(end);
}

QString SupplierDueCard::amountText() const
{
    return _amount->text();
}

QString SupplierDueCard::statusText() const
{
    return _status ? _status->text() : QString();
}

void SupplierDueCard::tap()
{
    // Both are copied to locals first because the callback may delete this card, for instance by
    // rebuilding the list. The reference it receives then still points at a living summary.
    auto onTap = _onTap;
    const SupplierDueSummary due = _due;
    if (onTap)
        onTap(due);
}

int SupplierDueCard::heightForWidth(int width) const
{
    // The height comes from the card's layout, which must be installed before this is asked; a
    // layout that does not trade width for height falls back to the size hint.
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
}

// ---- the screen ----

} // namespace velmora
