/*
 * Builds the invoice picker as a fixed frame around a stack of three pages: a busy ring, the
 * scrolling rows and the empty state. The watch started at the end of the constructor hands each
 * list of open invoices to _show, which keeps it in _invoices, rebuilds the rows and turns the
 * stack. A tap on a row's footer calls pay with the row's position in _invoices, a tap on the
 * strip calls it with none. pay waits for the record-payment sheet and finishes the surrounding
 * modal layer with the payment id, which showPaymentVoucherPickerSheet returns to its caller.
 */
#include "features/purchase/ui/widgets/payment_voucher_picker_sheet.h"

#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/purchase/data/purchase_references.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "features/purchase/ui/widgets/purchase_picker_parts.h"
#include "features/purchase/ui/widgets/record_supplier_payment_sheet.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/tinted_frame.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_page_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

namespace velmora {

namespace {

// The match is exact and case-sensitive. A status outside the three, an empty one included, takes
// the primary colour the caller passes.
QColor statusColor(const QString &status, const QColor &primary)
{
    if (status == QLatin1String("approved"))
        return LedgerAccents::owed;
    if (status == QLatin1String("partial_paid"))
        return LedgerAccents::pending;
    if (status == QLatin1String("overdue"))
        return LedgerAccents::overdue;
    return primary;
}

// One colour gives the whole pill: a tint at 0.1 for the fill, one at 0.25 for the border, and the
// full colour for the text.
QWidget *pill(const QString &text, const QColor &color, QWidget *parent)
{
    auto *box = tintedFrame(parent, QStringLiteral("invoiceStatus"), LedgerAccents::tint(color, 0.1), LedgerAccents::tint(color, 0.25), AppCorner::chip);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 8, 2);
    const auto theme = ResponsiveContext(parent).theme();
    auto *label = new VText(text, theme->textTheme.labelSmall.withWeight(700).withColor(color), box);
    label->setObjectName(QStringLiteral("invoiceStatusText"));
    row->addWidget(label);
    return box;
}

// The figure's caption above its amount, in the row's colour for that figure.
QWidget *moneyCell(const InvoiceMoneyFigure &figure, const QColor &color, const char *name, QWidget *parent)
{
    // Theme and parent both come from the row, so the cell can be built before the layout that
    // will hold it.
    const auto theme = ResponsiveContext(parent).theme();
    auto *cell = new QWidget(parent);
    auto *column = columnIn(cell, {}, 2);
    column->addWidget(new VText(figure.label, theme->textTheme.labelSmall.withColor(theme->kit.muted), cell));
    // Every place as it stands, not the grouped display form: the figures of the row compare.
    auto *value = new VMonoText(figure.amountText, {.size = VMonoSize::sm, .fontWeight = 700, .color = color}, cell);
    value->setObjectName(QLatin1String(name));
    value->setAlignment(Qt::AlignLeading);
    column->addWidget(value);
    return cell;
}

// Reads what it shows from the invoice while it is built and keeps no reference to it, so a
// changed invoice needs a new row. The pay action belongs to the footer box; the rest of the card
// has no tap handler here.
class InvoiceRow : public QFrame {
public:
    InvoiceRow(const PurchaseInvoice &invoice, std::function<void()> onPay, QWidget *parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("invoiceRow"));
        setAttribute(Qt::WA_StyledBackground);
        const auto theme = ResponsiveContext(parent).theme();
        const KitColors &kit = theme->kit;
        // The id selector keeps the border and radius off the child widgets. HexArgb writes the
        // alpha too, so a translucent theme colour stays translucent. The radius is joined in
        // before arg runs, so its text must hold no percent marker.
        setStyleSheet(QString(QStringLiteral("#invoiceRow { background: %1; border: 1px solid %2; ") + cssRadius(AppCorner::card)
                              + QStringLiteral(" }"))
                          .arg(kit.card.name(QColor::HexArgb), kit.border.name(QColor::HexArgb)));
        auto *column = columnIn(this, QMargins(14, 12, 14, 10), 10);

        auto *head = new QHBoxLayout;
        auto *names = columnIn(nullptr, {}, 2);
        auto *number = new VMonoText(invoice.invoiceNumber, {.size = VMonoSize::md, .fontWeight = 700}, this);
        number->setObjectName(QStringLiteral("invoiceNumber"));
        number->setAlignment(Qt::AlignLeading);
        names->addWidget(number);
        auto *date = new VText(Formatters::date(invoice.invoiceDate), theme->textTheme.bodySmall.withColor(kit.muted), this);
        // Left to right keeps the parts of the date in order. In that direction trailing means the
        // right edge, which is where this right-to-left sheet starts its lines, so the date stands
        // under the number.
        date->setLayoutDirection(Qt::LeftToRight);
        date->setAlignment(Qt::AlignTrailing);
        names->addWidget(date);
        head->addLayout(names, 1);
        // The wording comes from purchaseInvoiceListStatus and the colour from statusColor, both
        // by the raw status: a new status has to be looked at in both places.
        head->addWidget(pill(purchaseInvoiceListStatus(invoice.status, this).label, statusColor(invoice.status, kit.primary), this), 0,
                        Qt::AlignTop);
        column->addLayout(head);

        // The cells rely on the order total, paid, remaining and on at least three entries; the
        // colours and object names are tied to these positions.
        const auto figures = purchaseInvoiceFigures(invoice, this);
        auto *cells = rowIn(nullptr, {}, 12);
        cells->addWidget(moneyCell(figures[0], kit.primary, "invoiceTotal", this), 1);
        cells->addWidget(moneyCell(figures[1], LedgerAccents::settled, "invoicePaid", this), 1);
        cells->addWidget(moneyCell(figures[2], LedgerAccents::owed, "invoiceRemaining", this), 1);
        column->addLayout(cells);

        auto *footer = new TapBox(std::move(onPay), this);
        footer->setColors(LedgerAccents::tint(kit.primary, 0.08), LedgerAccents::tint(kit.primary, 0.2));
        footer->row()->addWidget(new MaterialIconView(MaterialIcon::payments, 18, kit.primary, footer));
        // This amount is for the button's text. The sum handed to the payment sheet is taken from
        // remainingOf in pay.
        const Money remaining = purchaseLeftToPay(invoice.total, invoice.paidAmount, Formatters::amountDecimals());
        auto *pay = new VText(QStringLiteral("ادفع هذه الفاتورة — ") + Formatters::amount(remaining),
                              theme->textTheme.labelLarge.withWeight(700).withColor(kit.primary), footer);
        pay->setObjectName(QStringLiteral("payInvoiceText"));
        footer->row()->addWidget(pay, 1);
        _pay = footer;
        column->addWidget(footer);
    }

    TapBox *payBox() const { return _pay; }

private:
    TapBox *_pay = nullptr;
};

} // namespace

PaymentVoucherPickerSheet::PaymentVoucherPickerSheet(QString supplierId, std::optional<QString> subtitle,
                                                     std::shared_ptr<SupplierPaymentRepository> payments, QWidget *parent)
    : QWidget(parent), _supplierId(std::move(supplierId)), _payments(std::move(payments))
{
    setObjectName(QStringLiteral("paymentVoucherPicker"));
    // Arabic whatever the language.
    setLayoutDirection(Qt::RightToLeft);
    // The theme is looked up from the parent when there is one; without a parent the sheet itself
    // is the starting point.
    const auto theme = ResponsiveContext(parent ? parent : this).theme();
    const KitColors &kit = theme->kit;
    auto *column = columnIn(this, QMargins(0, 4, 0, 12), 8);

    auto *head = rowIn(nullptr, QMargins(16, 0, 16, 0), 10);
    head->addWidget(new MaterialIconView(MaterialIcon::receiptLong, 22, kit.primary, this), 0, Qt::AlignTop);
    auto *titles = columnIn(nullptr, {}, 2);
    titles->addWidget(new VText(QStringLiteral("سند صرف — اختر الفاتورة"), theme->textTheme.titleMedium.withWeight(700).withColor(kit.text), this));
    // An absent subtitle adds no label at all, while one that is present but empty still adds an
    // empty label.
    if (subtitle) {
        auto *sub = new VText(*subtitle, theme->textTheme.bodySmall.withColor(kit.muted), this);
        sub->setObjectName(QStringLiteral("pickerSubtitle"));
        titles->addWidget(sub);
    }
    head->addLayout(titles, 1);
    column->addLayout(head);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(kit.border.name()));
    column->addWidget(divider);

    // The order of adding sets the page numbers _show uses: ring 0, rows 1, empty state 2.
    // QStackedWidget makes the first page current, so the ring shows until a list arrives.
    _body = new QStackedWidget(this);
    _body->addWidget(busyRingPage(28, _body));

    auto *scroll = pageScroll(_body);
    _list = new QWidget(scroll);
    _rows = columnIn(_list, QMargins(16, 4, 16, 4), 8);
    // The stretch takes the spare height, so a few rows stay at the top. It is a layout item
    // without a widget, which invoiceRows has to allow for.
    _rows->addStretch(1);
    scroll->setWidget(_list);
    _body->addWidget(scroll);

    _empty = new VEmptyState(QStringLiteral("لا توجد فواتير مفتوحة"),
                             {.icon = MaterialIcon::checkCircle,
                              .subtitle = QStringLiteral("جميع فواتير هذا المورد مسدّدة. يمكنك تسجيل دفعة مقدّمة من الأسفل."),
                              .tone = VEmptyTone::neutral,
                              .compact = true},
                             _body);
    _body->addWidget(_empty);
    column->addWidget(_body, 1);

    auto *strip = new TapBox(whileAlive(this, [this] {
        // The task is dropped on purpose: a QCoro task starts at once and runs on without its
        // handle.
        pay(std::nullopt);
    }), this);
    strip->setColors(LedgerAccents::tint(LedgerAccents::pending, 0.1), LedgerAccents::tint(LedgerAccents::pending, 0.3));
    strip->row()->addWidget(new MaterialIconView(MaterialIcon::payments, 22, LedgerAccents::pending, strip));
    auto *texts = columnIn(nullptr, {}, 2);
    texts->addWidget(new VText(QStringLiteral("دفعة مقدّمة بدون فاتورة"), theme->textTheme.labelLarge.withWeight(700).withColor(kit.text), strip));
    texts->addWidget(new VText(QStringLiteral("ستُسجَّل كرصيد دائن على المورد تُخصم من أول فاتورة قادمة"),
                               theme->textTheme.bodySmall.withColor(kit.muted), strip));
    strip->row()->addLayout(texts, 1);
    strip->row()->addWidget(new MaterialIconView(MaterialIcon::chevronRight, 22, kit.muted, strip));
    // The outer column has no side margins, so that the divider can run edge to edge; the strip
    // gets its 16 pixels from a box of its own.
    auto *stripBox = new QWidget(this);
    auto *stripMargins = new QVBoxLayout(stripBox);
    stripMargins->setContentsMargins(16, 0, 16, 0);
    stripMargins->addWidget(strip);
    _prepayment = strip;
    column->addWidget(stripBox);

    // Comes last because _show writes to _rows and _body, which must exist by the time a list
    // arrives. The subscription is a member and so is destroyed with the sheet.
    _watch = followLogged<PurchaseInvoice>(
        this, QStringLiteral("PaymentVoucherPickerSheet"),
        [this](auto onRows, auto onError) { return _payments->watchOpenInvoices(_supplierId, std::move(onRows), std::move(onError)); },
        [this](std::vector<PurchaseInvoice> rows) { _show(std::move(rows)); });
}

QList<QWidget *> PaymentVoucherPickerSheet::invoiceRows() const
{
    QList<QWidget *> out;
    for (int i = 0; i < _rows->count(); ++i) {
        // Null for the trailing stretch, hence the test before the name is read.
        QWidget *w = _rows->itemAt(i)->widget();
        if (w && w->objectName() == QLatin1String("invoiceRow"))
            out << w;
    }
    return out;
}

// Takes a complete list, not a change to the last one. _invoices is replaced in the same call as
// the rows, because the position a row captures has a meaning only in the list it was built from.
void PaymentVoucherPickerSheet::_show(std::vector<PurchaseInvoice> invoices)
{
    _loading = false;
    _invoices = std::move(invoices);
    // The old rows go before new ones come in: insertWidget counts from the first layout item, and
    // leftovers would push the new rows out of step with _invoices.
    dropLayoutItems(_rows, 1, true);
    for (int i = 0; i < int(_invoices.size()); ++i) {
        const PurchaseInvoice &invoice = _invoices[size_t(i)];
        // Inserting at i keeps the list order and stays ahead of the stretch: two invoices stand
        // at 0 and 1, the stretch after them. The callback captures i by value, since the loop
        // variable is gone when the tap comes.
        _rows->insertWidget(i, new InvoiceRow(invoice, whileAlive(this, [this, i] {
            pay(i);
        }), _list));
    }
    // Page 0 is not chosen again: once a list has come, an empty one leads to page 2 and a later
    // one with rows back to page 1.
    _body->setCurrentIndex(_invoices.empty() ? 2 : 1);
}

QCoro::Task<void> PaymentVoucherPickerSheet::pay(std::optional<int> index)
{
    // With three invoices 0 to 2 pass and 3 returns without opening anything; no index passes as a
    // prepayment.
    if (index && (*index < 0 || *index >= int(_invoices.size())))
        co_return;
    // The sheet can be destroyed while the payment sheet is open, so members may be used after the
    // await only once this pointer has been checked.
    QPointer<PaymentVoucherPickerSheet> self(this);
    std::optional<QString> invoiceId;
    std::optional<double> remaining;
    // Id and amount are copied out before the await, because the watch may replace _invoices in
    // the meantime and leave the reference dangling.
    if (index) {
        const PurchaseInvoice &invoice = _invoices[size_t(*index)];
        invoiceId = invoice.id;
        remaining = SupplierPaymentRepository::remainingOf(invoice);
    }
    // The remaining amount fills two parameters. For a prepayment both of them and the invoice id
    // stay empty.
    auto paying = showRecordSupplierPaymentSheet(this, _supplierId, invoiceId, remaining, remaining);
    const std::optional<QString> paymentId = co_await paying;
    // No payment id means that nothing was recorded, and the picker stays open for another choice.
    if (!self || !paymentId)
        co_return;
    // Outside a modal layer there is nothing to close, and the id is dropped.
    if (VModalLayer *layer = VModalLayer::of(self))
        layer->finish(*paymentId);
}

QCoro::Task<std::optional<QString>> showPaymentVoucherPickerSheet(QWidget *context, QString supplierId, std::optional<QString> subtitle)
{
    // The scope is used straight away, so `context` must stand inside one. It is also the sheet's
    // parent until the bottom sheet takes over the showing.
    ProviderScope *scope = ProviderScope::of(context);
    auto *sheet = new PaymentVoucherPickerSheet(std::move(supplierId), std::move(subtitle), scope->read(supplierPaymentRepositoryProvider),
                                                context);
    auto shown = VBottomSheet::show<QString>(context, sheet, {.heightFactor = 0.75, .maxHeightFactor = 0.95, .dragHandle = true});
    co_return co_await shown;
}

} // namespace velmora
