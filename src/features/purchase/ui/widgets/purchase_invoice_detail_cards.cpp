/*
 * Builds the cards of an invoice's detail: header, lines, totals and notes. Each function fills a
 * box widget through a column layout and wraps it in a new VCard under the caller's parent. All
 * but the notes card also write what they show to output parameters, so the caller can read the
 * texts without searching the widgets. The cards are built once from the values given and do not
 * follow later changes; showing new data takes new cards.
 */
#include "features/purchase/ui/widgets/purchase_invoice_detail_cards.h"

#include "core/theme/purchase_invoice_colors.h"
#include "core/utils/formatters.h"
#include "features/purchase/data/purchase_references.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The shortest decimal form, always with a decimal point: 2 → "2.0", 2.5 → "2.5".
QString quantityText(double quantity)
{
    // Fifteen significant digits drop the noise of binary fractions: 0.1 + 0.2 reads "0.3", not
    // "0.30000000000000004". QString::number uses the C locale, so the separator is a point in
    // either language.
    QString text = QString::number(quantity, 'g', 15);
    // Very large or small values come out with an exponent, such as "1e+15", and must not get a
    // suffix: "1e+15.0" is not a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// A card's content: a column with no margins, owned by the card it is given to.
QVBoxLayout *cardColumn(QWidget *&box, int spacing = -1)
{
    // Hands back two things: the new box through the reference and its column as the return value.
    // The box has no parent until a card takes it.
    box = new QWidget;
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    // A negative spacing keeps the style's default, while 0 really means no gap.
    if (spacing >= 0)
        rows->setSpacing(spacing);
    return rows;
}

// The detail's own words and colours for an invoice status; an unknown status reads as itself.
InvoiceStatusLook detailStatus(const QString &status, const ResponsiveContext &ctx)
{
    namespace C = PurchaseInvoiceColors;
    // The match is exact, case included: "Approved" would fall through to the last return and show
    // as stored.
    if (status == u"draft")
        return {ctx.text(QStringLiteral("Draft"), QStringLiteral("مسودة")), C::draft};
    if (status == u"approved")
        return {ctx.text(QStringLiteral("Approved"), QStringLiteral("معتمد")), C::approved};
    if (status == u"reversed")
        return {ctx.text(QStringLiteral("Reversed"), QStringLiteral("معكوس")), C::reversed};
    return {status, C::other};
}

} // namespace

// `shown` must not be null. Its status and pendingSync are always written, but `returned` only
// when a return badge shows, so pass a fresh object for each invoice or an earlier text remains.
QWidget *invoiceHeaderCard(const PurchaseInvoice &inv, InvoiceHeaderShown *shown, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    QWidget *box = nullptr;
    QVBoxLayout *rows = cardColumn(box, 8);
    auto *head = rowIn(nullptr, {}, 8);
    auto *number = new VText(inv.invoiceNumber, theme->textTheme.titleLarge.withWeight(700).withColor(kit.text), box);
    number->setObjectName(QStringLiteral("invoiceDetailNumber"));
    leftToRightAtStart(number);
    // The stretch gives the number the free width and pushes the pills to the row's end.
    head->addWidget(number, 1);
    const InvoiceStatusLook status = detailStatus(inv.status, ctx);
    shown->status = status.label;
    head->addWidget(invoiceTonePill(status.label, status.color, false, box));
    // Any other return status gives no badge.
    if (inv.returnStatus == u"full" || inv.returnStatus == u"partial") {
        const bool full = inv.returnStatus == u"full";
        shown->returned = full ? ctx.text(QStringLiteral("Fully returned"), QStringLiteral("مرتجع"))
                                : ctx.text(QStringLiteral("Partially returned"), QStringLiteral("مرتجع جزئي"));
        // Solid, unlike the tinted status pill beside it, so the two stay distinct when both show.
        head->addWidget(invoiceTonePill(shown->returned, full ? PurchaseInvoiceColors::fullyReturned : PurchaseInvoiceColors::partlyReturned,
                                        true, box));
    }
    rows->addLayout(head);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(new VText(ctx.text(QStringLiteral("Date"), QStringLiteral("التاريخ")), theme->textTheme.bodyMedium.withColor(kit.muted), box), 1);
    auto *date = new VText(Formatters::date(inv.invoiceDate), theme->textTheme.bodyMedium.withColor(kit.text), box);
    date->setLayoutDirection(Qt::LeftToRight);
    dateRow->addWidget(date);
    rows->addLayout(dateRow);
    // The stored flag says the opposite of what is shown: synced false adds the warning row below.
    shown->pendingSync = !inv.synced;
    if (shown->pendingSync) {
        auto *sync = rowIn(nullptr, {}, 6);
        sync->addWidget(new MaterialIconView(MaterialIcon::cloudOff, 16, kit.warn, box));
        sync->addWidget(new VText(QStringLiteral("Pending sync"), theme->textTheme.bodySmall.withColor(kit.warn), box), 1);
        rows->addLayout(sync);
    }
    return new VCard(box, {}, parent);
}

// Names are matched to lines by position, each a name with an optional variant. One text per line
// is appended to `texts`, which is not cleared here, so it should arrive empty. `refreshButton` is
// set in both branches: to the button when there are no lines, otherwise to null, so the caller
// can test it.
QWidget *invoiceLinesCard(const std::vector<PurchaseInvoiceItem> &lines, const InvoiceLineNames &lineNames, QStringList *texts,
                          std::function<void()> refresh, VButton **refreshButton, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    QWidget *box = nullptr;
    QVBoxLayout *rows = cardColumn(box, 8);
    // With no lines the card offers a refresh instead; this is the only branch that uses
    // `refresh`.
    if (lines.empty()) {
        rows->addWidget(new MaterialIconView(MaterialIcon::inventory2, 36, kit.muted, box), 0, Qt::AlignHCenter);
        auto *none = new VText(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")),
                               theme->textTheme.bodyMedium.withColor(kit.muted), box);
        none->setAlignment(Qt::AlignHCenter);
        rows->addWidget(none);
        *refreshButton = new VButton(QStringLiteral("Refresh from server"), std::move(refresh),
                                     {.variant = VButtonVariant::ghost, .icon = MaterialIcon::refresh}, box);
        (*refreshButton)->setObjectName(QStringLiteral("refreshFromServer"));
        rows->addWidget(*refreshButton, 0, Qt::AlignHCenter);
    } else {
        *refreshButton = nullptr;
        rows->addWidget(new VText(QStringLiteral("البنود"), theme->textTheme.titleSmall.withWeight(700).withColor(kit.text), box));
        auto *divider = invoiceDivider(box);
        rows->addWidget(divider);
        // Names count only when there is one for each line. With three lines and two names, all
        // three rows read "…" and show no variant, because the position of the gap is unknown.
        const bool named = lineNames.size() == lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            const PurchaseInvoiceItem &line = lines[i];
            const QString name = named ? lineNames[i].first : QStringLiteral("…");
            const std::optional<QString> variant = named ? lineNames[i].second : std::nullopt;
            auto *row = new QHBoxLayout;
            auto *names = columnIn(nullptr, {}, 2);
            names->addWidget(new VText(name, theme->textTheme.bodyMedium.withWeight(600).withColor(kit.text), box));
            // An empty variant is treated like a missing one, so no blank chip appears. The same
            // test guards the brackets in the text below.
            if (variant && !variant->isEmpty()) {
                auto *chip = invoiceTonePill(*variant, kit.primary, false, box);
                // The alignment keeps the chip at its own width, at the start of the row in either
                // direction; without it the chip would be stretched across the column.
                names->addWidget(chip, 0, Qt::AlignLeading);
            }
            const QString figures = quantityText(line.quantity) + QStringLiteral(" × ") + invoiceAmountText(line.unitPrice);
            auto *sub = new VText(figures, theme->textTheme.bodySmall.withColor(kit.muted), box);
            leftToRightAtStart(sub);
            names->addWidget(sub);
            row->addLayout(names, 1);
            // The line's stored total, not quantity times unit price worked out here.
            auto *total = new VText(invoiceAmountText(line.total), theme->textTheme.bodyMedium.withWeight(700).withColor(kit.text), box);
            total->setLayoutDirection(Qt::LeftToRight);
            // Keeps the total level with the name, since the column beside it is two or three
            // items tall.
            row->addWidget(total, 0, Qt::AlignTop);
            rows->addLayout(row);
            QString text = name;
            // For a name "Pen", variant "Blue" and quantity 2 the text starts "Pen (Blue) — 2.0 ×
            // ", followed by the unit price, another dash and the line total.
            if (variant && !variant->isEmpty())
                text += QStringLiteral(" (") + *variant + QLatin1Char(')');
            *texts << QString(text + QStringLiteral(" — ") + figures + QStringLiteral(" — ") + invoiceAmountText(line.total));
        }
    }
    return new VCard(box, {}, parent);
}

// Subtotal, tax, discount, total and paid are shown as stored; only the remaining amount is worked
// out here.
QWidget *invoiceTotalsCard(const PurchaseInvoice &inv, std::vector<InvoiceTotalRow> *shown, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    QWidget *box = nullptr;
    QVBoxLayout *rows = cardColumn(box, 6);
    // Records each row in `shown` as it adds it to the card, so both have the same order. It
    // captures by reference and must not outlive this function.
    auto addRow = [&](const QString &label, const QString &text, bool emphasised) {
        shown->push_back({label, text, emphasised});
        auto *row = new QHBoxLayout;
        row->addWidget(new VText(label, theme->textTheme.bodyMedium.withColor(kit.muted), box), 1);
        auto *figure = new VText(text, emphasised ? theme->textTheme.titleMedium.withWeight(700).withColor(kit.text)
                                                  : theme->textTheme.bodyMedium.withColor(kit.text),
                                 box);
        figure->setLayoutDirection(Qt::LeftToRight);
        row->addWidget(figure);
        rows->addLayout(row);
    };
    addRow(ctx.text(QStringLiteral("Subtotal"), QStringLiteral("المجموع الفرعي")), invoiceAmountText(inv.subtotal), false);
    addRow(ctx.text(QStringLiteral("Tax"), QStringLiteral("الضرائب")), invoiceAmountText(inv.taxAmount), false);
    // A discount of zero or less gets no row. That shifts what follows: in a `shown` that arrived
    // empty, the total is at index 2 without a discount and at 3 with one, so find rows by label,
    // not by position.
    if (inv.discount > 0)
        addRow(ctx.text(QStringLiteral("Discount"), QStringLiteral("الخصم")), invoiceAmountText(inv.discount), false);
    auto *divider = invoiceDivider(box);
    rows->addWidget(divider);
    addRow(ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")), invoiceAmountText(inv.total), true);
    addRow(ctx.text(QStringLiteral("Paid"), QStringLiteral("مدفوع")), invoiceAmountText(inv.paidAmount), false);
    // Exact at the places shown: 0.1 + 0.2 paid of 0.3 leaves nothing owed.
    const Money remaining = purchaseBalance(inv.total, inv.paidAmount, Formatters::amountDecimals());
    // The balance is already a Money, so it is formatted directly instead of going through a
    // double. It is emphasised only while something is owed: 100 with 40 paid shows 60 in bold,
    // and 100 fully paid shows zero in the plain style.
    addRow(ctx.text(QStringLiteral("Remaining Amount"), QStringLiteral("المبلغ المتبقي")), Formatters::amount(remaining), remaining.isPositive());
    return new VCard(box, {}, parent);
}

// Makes a card even for an empty text, with the heading alone, so whether to show one is the
// caller's decision.
QWidget *invoiceNotesCard(const QString &text, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    QWidget *box = nullptr;
    QVBoxLayout *rows = cardColumn(box);
    rows->addWidget(new VText(ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), theme->textTheme.titleSmall.withWeight(700).withColor(kit.text), box));
    auto *notes = new VText(text, theme->textTheme.bodyMedium.withColor(kit.text), box);
    notes->setObjectName(QStringLiteral("invoiceNotes"));
    rows->addWidget(notes);
    return new VCard(box, {}, parent);
}

} // namespace velmora
