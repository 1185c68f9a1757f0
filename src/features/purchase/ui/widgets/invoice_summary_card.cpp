/*
 * Lays out an invoice's totals as rows of label and figure inside a titled card. Everything
 * happens in the constructor: the amounts are formatted and shown as passed, with no sum made or
 * checked here, so the caller must supply figures that agree. The subtotal label and the tax
 * colour are also kept as members, so they can be read back after the rows are built.
 */
#include "features/purchase/ui/widgets/invoice_summary_card.h"

#include "core/theme/purchase_invoice_colors.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

namespace {

// One row of the card: a label at the start, a value at the end.
void summaryRow(QVBoxLayout *rows, QWidget *box, const QString &label, const QString &value, const TextStyle &style, const QColor &valueColor)
{
    auto *row = new QHBoxLayout;
    // The label takes the spare width, which pushes the figure to the end of the row.
    row->addWidget(new VText(label, style, box), 1);
    auto *figure = new VText(value, style.withColor(valueColor), box);
    figure->setObjectName(QStringLiteral("summaryValue"));
    // Keeps an amount's sign and digits in order in a right-to-left layout.
    figure->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(figure);
    rows->addLayout(row);
}

} // namespace

InvoiceSummaryCard::InvoiceSummaryCard(double subtotal, double taxTotal, double grandTotal, int itemCount, QWidget *parent,
                                       double discountTotal)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("invoiceSummaryCard"));
    // Without a parent, the theme and language are looked up from the card itself.
    const ResponsiveContext ctx(parent ? parent : this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    auto *box = new QWidget(this);
    auto *rows = columnIn(box, {}, 8);
    const TextStyle body = theme->textTheme.bodyMedium.withColor(kit.text);
    // Three items read "3 items (Subtotal)" in English.
    _subtotalLabel = QString::number(itemCount) + ctx.text(QStringLiteral(" items"), QStringLiteral(" منتجات")) + QStringLiteral(" (")
                     + ctx.text(QStringLiteral("Subtotal"), QStringLiteral("المجموع الفرعي")) + QLatin1Char(')');
    summaryRow(rows, box, _subtotalLabel, invoiceAmountText(subtotal), body, kit.text);
    // Zero or a negative tax takes the faint hint colour; only an amount above zero is
    // highlighted.
    _taxColor = taxTotal > 0 ? PurchaseInvoiceColors::taxed : kit.hint;
    summaryRow(rows, box, ctx.text(QStringLiteral("Tax Total"), QStringLiteral("إجمالي الضريبة")), invoiceAmountText(taxTotal), body, _taxColor);
    // A zero discount adds no row, so the card then has three figures instead of four.
    if (discountTotal > 0)
        summaryRow(rows, box, ctx.text(QStringLiteral("Discount"), QStringLiteral("الخصم")), invoiceAmountText(discountTotal), body, kit.text);
    auto *divider = invoiceDivider(box);
    rows->addWidget(divider);
    summaryRow(rows, box, ctx.text(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي")), invoiceAmountText(grandTotal),
               theme->textTheme.titleMedium.withWeight(700).withColor(kit.text), kit.primary);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VCard(box, {.title = ctx.text(QStringLiteral("Invoice Summary"), QStringLiteral("ملخص الفاتورة"))}, this));
}

} // namespace velmora
