/*
 * Draws one line of a supplier's account as four columns: voucher and date, debit, credit and the
 * balance after it. The constructor does all the work from its copy of the line, and the text
 * getters read back what the labels show. Colour carries the meaning that the figures leave out,
 * such as which way the balance stands.
 */
#include "features/purchase/ui/widgets/supplier_transaction_row.h"

#include "core/theme/app_metrics.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/formatters.h"
#include "features/purchase/data/supplier_dues_filter_state.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/tinted_frame.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

// Every status other than owes takes the settled colour, so a balance of zero or below isn't
// marked as a debt.
QColor supplierBalanceColor(double balance)
{
    return balanceStatusOf(balance) == BalanceStatus::owes ? LedgerAccents::owed : LedgerAccents::settled;
}

SupplierTransactionRow::SupplierTransactionRow(SupplierTransactionWithBalance line, std::function<void(const SupplierTransaction &)> onTap,
                                               QWidget *parent)
    : VTapArea({}, parent), _line(std::move(line))
{
    setObjectName(QStringLiteral("supplierTransactionRow"));
    // The action may close the screen that holds the row: it runs on copies.
    setOnTap([this, onTap = std::move(onTap)] {
        const auto action = onTap;
        const SupplierTransaction t = _line.transaction;
        // A row made without an action can still be clicked; nothing happens then.
        if (action)
            action(t);
    });
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors kit = ctx.theme()->kit;
    const SupplierTransaction &t = _line.transaction;
    // Only the exact type "PV" takes the owed colour; any other type gets the link colour.
    _typeColor = t.type == u"PV" ? LedgerAccents::owed : LedgerAccents::link;
    _balanceColor = supplierBalanceColor(_line.balance);
    auto *row = rowIn(this, QMargins(16, 10, 16, 10), 8);

    auto *first = columnIn(nullptr, {}, 2);
    auto *top = rowIn(nullptr, {}, 6);
    auto *type = tintedFrame(this, QStringLiteral("voucherType"), LedgerAccents::tint(_typeColor, 0.15), std::nullopt, AppCorner::tag);
    auto *typeRow = new QHBoxLayout(type);
    typeRow->setContentsMargins(6, 1, 6, 1);
    typeRow->addWidget(new VText(t.type, kit::textStyle(AppTypeSize::caption - 1, 700, 1.4, _typeColor), type));
    top->addWidget(type, 0, Qt::AlignVCenter);
    auto *number = new VText(t.voucherNumber, kit::textStyle(AppTypeSize::small, 500, 1.3, kit.text, 0, true), this);
    number->setMaxLines(1);
    number->setElide(true);
    top->addWidget(number, 1);
    first->addLayout(top);
    auto *date = new VText(Formatters::date(t.date), kit::textStyle(AppTypeSize::caption, 400, 1.3, kit.muted), this);
    date->setLayoutDirection(Qt::LeftToRight);
    // The label is forced left to right for its digits, so its side is chosen by hand to keep it
    // at the row's start: right in Arabic, left otherwise.
    date->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
    first->addWidget(date);
    row->addLayout(first, 3);

    // Makes one figure column and appends it to the row, so the order of the calls below is the
    // order on screen. Widths share out as 3 for the voucher and 2 for each figure.
    auto figure = [&](const QString &text, const QColor &color, int weight) {
        auto *v = new VText(text, kit::textStyle(AppTypeSize::small + 1, weight, 1.3, color), this);
        v->setLayoutDirection(Qt::LeftToRight);
        v->setAlignment(ctx.isRtl() ? Qt::AlignLeft : Qt::AlignRight);
        row->addWidget(v, 2, Qt::AlignVCenter);
        return v;
    };
    // Zero and negative amounts show a muted dash, and debitText() then returns "-", not a number.
    _debit = t.debit > 0 ? figure(Formatters::amount(t.debit), LedgerAccents::settled, 600) : figure(QStringLiteral("-"), kit.muted, 400);
    _debit->setObjectName(QStringLiteral("lineDebit"));
    _credit = t.credit > 0 ? figure(Formatters::amount(t.credit), LedgerAccents::owed, 600) : figure(QStringLiteral("-"), kit.muted, 400);
    _credit->setObjectName(QStringLiteral("lineCredit"));
    // The sign is dropped: 250 and -250 show the same digits, and the colour tells them apart.
    _balance = figure(Formatters::amount(std::abs(_line.balance)), _balanceColor, 700);
    _balance->setObjectName(QStringLiteral("lineBalance"));
}

QString SupplierTransactionRow::debitText() const
{
    return _debit->text();
}

QString SupplierTransactionRow::creditText() const
{
    return _credit->text();
}

QString SupplierTransactionRow::balanceText() const
{
    return _balance->text();
}

} // namespace velmora
