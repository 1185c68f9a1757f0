/*
 * Shows what a purchase order would become as an invoice, takes the amount paid upfront and asks
 * the service to create it. The summary provider drives the page: each summary that lands is
 * stored in _summary and _build lays out the whole column from it, while a failure empties
 * _summary and shows the error face. Typing in the paid field runs _updatePayment alone, which
 * rewrites the two payment boxes without a rebuild. shownPaid is the one source of the paid
 * amount, for the boxes and for what _create_ sends. _create_ waits twice, for the confirmation
 * and for the service, and checks after each wait that the screen still exists.
 */
#include "features/purchase/ui/screens/purchase_invoice_screen.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/purchase_invoice_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/purchase/data/purchase_references.h"
#include "features/purchase/providers/purchase_invoice_providers.h"
#include "features/purchase/providers/purchase_name_providers.h"
#include "features/purchase/ui/widgets/card_table.h"
#include "features/purchase/ui/widgets/invoice_summary_card.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "features/purchase/ui/widgets/purchase_name_watch.h"
#include "features/vouchers/ui/widgets/confirm_action_dialog.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_read_faces.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

const ScreenRegistration purchaseInvoiceScreens{
    {"/purchase-orders/:id/invoice", [](const RouteMatch &m) -> QWidget * {
         // The id in this path is the purchase order's, not an invoice's; the invoice does not
         // exist yet.
         return new PurchaseInvoiceScreen(m.pathParameter(QStringLiteral("id")));
     }},
};

constexpr int kToastMs = 2600;

// A plain decimal number, a whole one with ".0".
QString plainNumber(double value)
{
    // Fifteen significant digits hide binary noise such as 0.1 + 0.2, which reads 0.3 here.
    QString text = QString::number(value, 'g', 15);
    // An exponent is left alone, since ".0" after it would not be a number. Example: 12 becomes
    // "12.0", 2.5 stays "2.5", and 1e15 stays "1e+15".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QWidget *infoRow(MaterialIcon icon, const QString &label, const QString &value, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *row = new QWidget(parent);
    auto *line = rowIn(row, {}, 8);
    line->addWidget(new MaterialIconView(icon, 16, theme->kit.muted, row));
    // The label takes the spare width, which pushes the value to the far end of the row.
    line->addWidget(new VText(label, theme->textTheme.bodyMedium.withColor(theme->kit.muted), row), 1);
    auto *figure = new VText(value, theme->textTheme.bodyMedium.withWeight(600).withColor(theme->kit.text), row);
    line->addWidget(figure);
    return row;
}

} // namespace

double purchaseInvoicePaidInput(const QString &text)
{
    // Text that does not read as an amount counts as 0 here. That suits the live boxes while
    // someone is typing; _create_ validates the field separately, so such text is not sent as a
    // payment of nothing.
    return NumberText::read(text, NumberField::amount(Formatters::amountDecimals())).number().value_or(0.0);
}

// The paid controller is made here with "0" and belongs to the screen, while _build makes a new
// field around it each time. An amount already typed thus carries over when a new summary rebuilds
// the page.
PurchaseInvoiceScreen::PurchaseInvoiceScreen(QString purchaseOrderId, QWidget *parent)
    : DocumentFrame(QString(), {.plainScroll = true, .top = 12, .bottom = 24}, parent), _orderId(std::move(purchaseOrderId)),
      _paid(new VTextController(QStringLiteral("0"), this))
{
    setObjectName(QStringLiteral("purchaseInvoiceScreen"));
    const ResponsiveContext ctx(this);
    appBar()->setTitle(ctx.text(QStringLiteral("Purchase Invoice"), QStringLiteral("فاتورة مشتريات")));
    column()->setContentsMargins(16, 12, 16, 24);

    auto *loading = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, body());
    // Retry reads the same provider again for this order; the outcome comes back through the
    // followDocument callbacks below.
    const RetryFace failed = documentFailureFace(readAgain(purchaseInvoiceSummaryProvider(_orderId)), body());
    _errorText = failed.text;
    _errorText->setObjectName(QStringLiteral("purchaseInvoiceError"));
    _errorText->setContentsMargins(24, 0, 24, 0);
    _retry = failed.retry;
    setFaces(loading, failed.face, nullptr);

    // The total and Create stand below the invoice, and only while it is shown.
    auto *line = addActionBar(QStringLiteral("purchaseInvoiceBottomBar"), QMargins(16, 10, 16, 10));
    auto *labels = new QVBoxLayout;
    labels->addWidget(new VText(ctx.text(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي")),
                                ctx.theme()->textTheme.bodySmall.withColor(kit::colors(this).muted), actionBar()));
    // Starts empty, as no total is known yet; _build fills it, and the bar is shown only after
    // that.
    _bottomTotal = new VText(QString(), ctx.theme()->textTheme.titleMedium.withWeight(700).withColor(kit::colors(this).primary), actionBar());
    leftToRightAtStart(_bottomTotal);
    labels->addWidget(_bottomTotal);
    line->addLayout(labels, 1);
    _create = new VButton(ctx.text(QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة")), whileAlive(this, [this] {
        _create_();
    }), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::receiptLong}, actionBar());
    _create->setObjectName(QStringLiteral("createInvoiceFromOrder"));
    line->addWidget(_create);

    // A new read hides the total and Create until it lands.
    followDocument(
        purchaseInvoiceSummaryProvider(_orderId),
        [this](PurchaseInvoiceSummary summary) {
            // Stored before _build, which dereferences _summary without a test of its own. The bar
            // is shown last, when its total belongs to the new summary.
            _summary = std::move(summary);
            _build();
            showContent();
            actionBar()->show();
        },
        [this](const QString &failure) {
            // Without a summary _create_ and _updatePayment return at once and shownPaid gives 0,
            // so a failed read leaves no old figures to act on.
            _summary.reset();
            _errorText->setText(failure);
            showError();
        },
        [this] {
            actionBar()->hide();
            return false;
        });
}

PurchaseInvoiceScreen::~PurchaseInvoiceScreen() = default;

bool PurchaseInvoiceScreen::showsLoading() const
{
    return showing(loadingFace());
}

QString PurchaseInvoiceScreen::errorText() const
{
    // The label keeps its last message after the page has moved on, so the text counts only while
    // the error face is showing.
    return showing(errorFace()) ? _errorText->text() : QString();
}

QStringList PurchaseInvoiceScreen::itemNames() const
{
    QStringList out;
    // The pointers turn null when their labels are deleted with the column, so gone labels are
    // skipped.
    for (const QPointer<VText> &name : _itemNames)
        if (name)
            out << name->text();
    return out;
}

// Reads the typed amount and keeps it between 0 and the grand total. With a total of 100, typed
// 150 gives 100 and typed 40 gives 40; without a summary the result is 0.
double PurchaseInvoiceScreen::shownPaid() const
{
    const double grand = _summary ? _summary->grandTotal : 0.0;
    // std::clamp needs its lower bound to be no greater than the upper one, so a negative total is
    // raised to 0 first.
    return std::clamp(purchaseInvoicePaidInput(_paid->text()), 0.0, std::max(0.0, grand));
}

QString PurchaseInvoiceScreen::shownPaidText() const
{
    return _paidBox ? _paidBox->text() : QString();
}

QString PurchaseInvoiceScreen::remainingText() const
{
    return _remainingBox ? _remainingBox->text() : QString();
}

// Lays out the whole page from _summary, which must be set. It runs for each summary that lands,
// so it clears the column first and refills the lists and label pointers that the accessors read.
// It ends by bringing the bottom total and the payment boxes up to date.
void PurchaseInvoiceScreen::_build()
{
    const PurchaseInvoiceSummary &s = *_summary;
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;

    // The earlier cards go before new ones are added; otherwise a second read would stack a second
    // page under the first.
    clearColumn();
    QWidget *content = this->content();
    QVBoxLayout *column = this->column();

    // 1. Header.
    {
        auto *head = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->addWidget(new VText(ctx.text(QStringLiteral("Purchase Invoice"), QStringLiteral("فاتورة مشتريات")),
                                   theme->textTheme.titleLarge.withWeight(700).withColor(kit.text), content));
        texts->addWidget(new VText(ctx.text(QStringLiteral("Convert an approved PO into stock and accounting entries"),
                                            QStringLiteral("تحويل أمر شراء معتمد إلى مخزون وقيود محاسبية")),
                                   theme->textTheme.bodySmall.withColor(kit.muted), content));
        head->addLayout(texts, 1);
        head->addWidget(invoiceTonePill(QStringLiteral("PI"), kit.primary, false, content), 0, Qt::AlignTop);
        column->addLayout(head);
    }

    // 2. Order details.
    {
        auto *box = new QWidget;
        auto *rows = columnIn(box, {}, 8);
        // A missing number and an empty one both read as a dash; the supplier below follows the
        // same rule.
        rows->addWidget(infoRow(MaterialIcon::receipt, ctx.text(QStringLiteral("PO Number"), QStringLiteral("رقم أمر الشراء")),
                                s.poNumber && !s.poNumber->isEmpty() ? *s.poNumber : QStringLiteral("-"), box));
        rows->addWidget(infoRow(MaterialIcon::person, ctx.text(QStringLiteral("Supplier"), QStringLiteral("مورد")),
                                s.supplierName && !s.supplierName->isEmpty() ? *s.supplierName : QStringLiteral("-"), box));
        rows->addWidget(infoRow(MaterialIcon::calendarToday, ctx.text(QStringLiteral("Date"), QStringLiteral("التاريخ")),
                                s.orderDate ? Formatters::date(*s.orderDate) : QStringLiteral("-"), box));
        const int count = int(s.items.size());
        rows->addWidget(infoRow(MaterialIcon::inventory2, QString::number(count) + ctx.text(QStringLiteral(" items"), QStringLiteral(" منتجات")),
                                QString::number(count), box));
        column->addWidget(new VCard(box, {.title = ctx.text(QStringLiteral("Purchase Order Details"), QStringLiteral("تفاصيل أمر الشراء"))}, content));
    }

    // 3. Items.
    {
        CardTable table({{ctx.text(QStringLiteral("Product Name"), QStringLiteral("اسم المنتج")), Qt::AlignLeading, 3},
                         {ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")), Qt::AlignHCenter},
                         {ctx.text(QStringLiteral("Price"), QStringLiteral("السعر")), Qt::AlignTrailing},
                         {ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")), Qt::AlignTrailing}},
                        kit);
        QWidget *box = table.box();
        // Notes and names are collected again from nothing, so that the name at an index belongs
        // to the item at that index in this summary.
        _itemNotes.clear();
        _itemNames.clear();
        // Row 0 is left to the column headings, so the body starts at 1.
        int row = 1;
        const TextStyle body = theme->textTheme.bodyMedium.withColor(kit.text);
        for (const PurchaseInvoiceLineItem &item : s.items) {
            // Each item uses two grid rows, a divider and then its cells. The first item has its
            // divider in row 1 and its cells in row 2; the step at the loop's end moves to 3,
            // where the second item's divider goes.
            table.divide(row++);
            auto *nameBox = new QWidget(box);
            auto *names = new QVBoxLayout(nameBox);
            names->setContentsMargins(0, 0, 0, 0);
            auto *name = new VText(item.productName, body, nameBox);
            name->setMaxLines(2);
            name->setElide(true);
            _itemNames << name;
            names->addWidget(name);
            // Untaxed items get no note, so _itemNotes can be shorter than _itemNames and its
            // indexes do not match the items. With a rate of 15 the note reads "Tax: 15% = "
            // followed by the tax amount.
            if (item.taxRate > 0) {
                const QString note = ctx.text(QStringLiteral("Tax"), QStringLiteral("الضريبة")) + QStringLiteral(": ") + invoiceTaxRateText(item.taxRate)
                                     + QStringLiteral("% = ") + invoiceAmountText(item.taxAmount);
                _itemNotes << note;
                names->addWidget(new VText(note, kit::textStyle(AppTypeSize::caption, 500, 1.3, PurchaseInvoiceColors::taxed), nameBox));
            }
            table.grid()->addWidget(nameBox, row, 0);
            // The quantity is shown as a plain number, so 3 reads "3.0"; the money columns go
            // through invoiceAmountText instead.
            table.cell(plainNumber(item.quantity), body, row, 1);
            table.cell(invoiceAmountText(item.unitPrice), body, row, 2);
            table.cell(invoiceAmountText(item.lineTotal), body.withWeight(600), row, 3);
            ++row;
        }
        column->addWidget(new VCard(box, {.title = ctx.text(QStringLiteral("Items"), QStringLiteral("عناصر الطلب")) + QStringLiteral(" (")
                                                   + QString::number(s.items.size()) + QLatin1Char(')')},
                                    content));
        // The summary names each product as stored; the line shows it in the program's language, read
        // once the names sit in the screen's scope.
        for (size_t i = 0; i < s.items.size(); ++i) {
            // Safe to index because the loop above added exactly one name per item, in the same
            // order.
            VText *name = _itemNames[qsizetype(i)];
            // Copied, because the callback can run after this loop, and after _summary has been
            // replaced.
            const QString stored = s.items[i].productName;
            // The callback is tied to the label, so a name that arrives after the label is gone is
            // dropped. When no name is found the stored one is set again, so the label does not go
            // blank.
            watchPurchaseName(name, poProductNameProvider({s.items[i].productId, ctx.isRtl()}), whileAlive(name, [name, stored](std::optional<QString> n) {
                name->setText(n.value_or(stored));
            }));
        }
    }

    // 4. Summary.
    column->addWidget(new InvoiceSummaryCard(s.subtotal, s.taxTotal, s.grandTotal, int(s.items.size()), content, s.discountTotal));

    // 5. Payment.
    {
        auto *box = new QWidget;
        auto *rows = columnIn(box, {}, 8);
        rows->addWidget(new VText(ctx.text(QStringLiteral("Enter the amount paid upfront. Leave 0 to pay later."),
                                           QStringLiteral("أدخل المبلغ المدفوع مقدماً. اترك 0 للدفع لاحقاً.")),
                                  theme->textTheme.bodySmall.withColor(kit.muted), box));
        // The field uses the same number rule as purchaseInvoicePaidInput, an amount with the set
        // decimals; if the two differed, the field could accept text that is then read as 0.
        _paidField = new VTextField({.label = ctx.text(QStringLiteral("Paid Amount"), QStringLiteral("المبلغ المدفوع")),
                                     .controller = _paid,
                                     .onChanged = whileAlive(this, [this](const QString &) { _updatePayment(); }),
                                     .keyboardType = VKeyboardType::decimal,
                                     .number = NumberField::amount(Formatters::amountDecimals())},
                                    box);
        _paidField->setObjectName(QStringLiteral("paidAmountField"));
        rows->addWidget(_paidField);
        // Made without a widget of its own; the boxes are children of the card's content, and the
        // layout is added to it once both are in.
        auto *boxes = rowIn(nullptr, {}, 8);
        // The value label is handed back through a reference to the member pointer, so
        // _updatePayment can rewrite it later without a rebuild.
        auto makeBox = [&](const QString &label, QPointer<VText> &value, const QColor &color) {
            auto *frame = new QFrame(box);
            frame->setObjectName(QStringLiteral("paymentBox"));
            auto *inner = new QVBoxLayout(frame);
            inner->setContentsMargins(12, 8, 12, 8);
            inner->addWidget(new VText(label, theme->textTheme.bodySmall.withColor(kit.muted), frame));
            value = new VText(QString(), theme->textTheme.titleSmall.withWeight(700).withColor(color), frame);
            // Figures keep their left-to-right order in the Arabic layout too.
            value->setLayoutDirection(Qt::LeftToRight);
            inner->addWidget(value);
            boxes->addWidget(frame, 1);
            return frame;
        };
        // Both boxes start without text; the _updatePayment call at the end of _build fills them.
        makeBox(ctx.text(QStringLiteral("Paid Amount"), QStringLiteral("المبلغ المدفوع")), _paidBox, PurchaseInvoiceColors::success);
        _remainingFrame = makeBox(ctx.text(QStringLiteral("Remaining Amount"), QStringLiteral("المبلغ المتبقي")), _remainingBox, kit.text);
        rows->addLayout(boxes);
        column->addWidget(new VCard(box, {.title = ctx.text(QStringLiteral("Payment"), QStringLiteral("الدفع"))}, content));
    }

    // 6. Accounting preview.
    {
        CardTable table({{ctx.text(QStringLiteral("Account Name"), QStringLiteral("اسم الحساب")), Qt::AlignLeading, 2},
                         {ctx.text(QStringLiteral("Debit"), QStringLiteral("مدين")), Qt::AlignTrailing, 1, true},
                         {ctx.text(QStringLiteral("Credit"), QStringLiteral("دائن")), Qt::AlignTrailing, 1, true}},
                        kit);
        QWidget *box = table.box();
        // Emptied along with the table, or the rows of an earlier summary would stay in front of
        // the new ones.
        _accountingRows.clear();
        int row = 1;
        // Adds one line of the entry to the table and to _accountingRows. It captures the row
        // counter by reference and moves it on itself, so calls must come in the order the lines
        // are to appear.
        auto entry = [&](const QString &label, double debit, double credit, bool total) {
            const TextStyle base = total ? theme->textTheme.bodyMedium.withWeight(700) : theme->textTheme.bodyMedium;
            table.cell(label, base.withColor(kit.text), row, 0);
            // The amounts are doubles, so equality is tested within a hundredth: 115 against
            // 115.004 balances, 115 against 115.02 does not. The result matters for the total line
            // alone.
            const bool balanced = std::abs(debit - credit) < 0.01;
            auto amountCell = [&](double value, const QColor &positive, int col) -> QString {
                // A side that is zero or below is shown as a dash, which is how the callers below
                // leave one side of a line blank by passing 0.
                if (value > 0) {
                    // On the total line both sides take their colour from whether the entry
                    // balances; on the other lines debit and credit have a colour each.
                    const QColor color = total ? (balanced ? PurchaseInvoiceColors::success : PurchaseInvoiceColors::owed) : positive;
                    table.cell(invoiceAmountText(value), base.withColor(color), row, col);
                    return invoiceAmountText(value);
                }
                table.cell(QStringLiteral("-"), base.withColor(kit.hint), row, col);
                return QStringLiteral("-");
            };
            const QString d = amountCell(debit, PurchaseInvoiceColors::success, 1);
            const QString c = amountCell(credit, PurchaseInvoiceColors::owed, 2);
            // Kept as label, debit and credit joined by a bar, with the dash for a blank side,
            // exactly as the cells show them.
            _accountingRows << QString(label + QLatin1Char('|') + d + QLatin1Char('|') + c);
            if (total)
                _balanced = balanced;
            ++row;
        };
        // The goods come in at what they cost after the order's discount.
        entry(ctx.text(QStringLiteral("Inventory"), QStringLiteral("المخزون")), s.subtotal - s.discountTotal, 0, false);
        // An order without tax gets no line for it; the total below adds taxTotal regardless,
        // which is then no gain.
        if (s.taxTotal > 0)
            entry(ctx.text(QStringLiteral("VAT Input"), QStringLiteral("ضريبة المدخلات")), s.taxTotal, 0, false);
        // The supplier is owed the full grand total here, whatever is typed as paid: the preview
        // does not follow the paid field.
        entry(ctx.text(QStringLiteral("Accounts Payable"), QStringLiteral("ذمم الموردين")), 0, s.grandTotal, false);
        table.divide(row++);
        // The debit side is added up from the parts while the credit side is the summary's own
        // grand total, so the line really compares the two. With subtotal 200, discount 20 and tax
        // 27 the debit is 207, which balances against a grand total of 207.
        entry(ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")), s.subtotal - s.discountTotal + s.taxTotal, s.grandTotal, true);
        column->addWidget(new VCard(box, {.title = ctx.text(QStringLiteral("Accounting Entry Preview"), QStringLiteral("معاينة القيد المحاسبي"))}, content));
    }
    // The stretch takes the spare height, so the cards stay at the top of a tall window.
    column->addStretch(1);

    _bottomTotal->setText(invoiceAmountText(s.grandTotal));
    // Comes last, once the new boxes exist, and applies whatever amount the controller already
    // holds to the new total.
    _updatePayment();
}

void PurchaseInvoiceScreen::_updatePayment()
{
    // The field's callback can come while there is no summary or the boxes are gone, so there may
    // be nothing to write to.
    if (!_summary || !_paidBox || !_remainingBox)
        return;
    const double paid = shownPaid();
    // At the places shown: a paid amount that reads as the total leaves nothing owed.
    const Money remaining = purchaseBalance(_summary->grandTotal, paid, Formatters::amountDecimals());
    // Shows the amount after the limits of shownPaid, not the typed text: with a total of 100,
    // typing 150 shows 100 as paid and leaves nothing remaining.
    _paidBox->setText(invoiceAmountText(paid));
    _remainingBox->setText(Formatters::amount(remaining));
    // Kept in a member as well as used for the colour below; a remaining amount of zero is not
    // owed and takes the plain text colour.
    _remainingOwed = remaining.isPositive();
    const ResponsiveContext ctx(this);
    _remainingBox->setTextStyle(ctx.theme()->textTheme.titleSmall.withWeight(700).withColor(_remainingOwed ? PurchaseInvoiceColors::owed
                                                                                                        : ctx.theme()->kit.text));
}

// Validates, asks, then has the service create the invoice from the order. On success it shows a
// toast and closes the screen with the new invoice's value; on a refusal or failure the screen
// stays, the button works again and the typed amount is kept for another try.
QCoro::Task<void> PurchaseInvoiceScreen::_create_()
{
    // _processing is set after the confirmation and before the service is called, so a tap while
    // an invoice is being made ends here instead of asking for a second one.
    if (_processing || !_summary)
        co_return;
    // A paid amount that is not one says why at its field; no invoice is made with it taken as 0.
    if (_paidField && !_paidField->validate())
        co_return;
    // Both waits below can outlast the screen. The weak pointer turns null when it is deleted, and
    // the code after each wait goes through it.
    QPointer<PurchaseInvoiceScreen> self(this);
    const ResponsiveContext ctx(this);
    const QString title = ctx.text(QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة"));
    auto asking = ConfirmActionDialog::show(
        this, title,
        ctx.text(QStringLiteral("Are you sure you want to create this purchase invoice? This will increase stock quantities and create "
                                "accounting entries."),
                 QStringLiteral("هل أنت متأكد من إنشاء فاتورة المشتريات هذه؟ سيتم زيادة كميات المخزون وإنشاء قيود محاسبية.")),
        title, kit::colors(this).primary);
    const bool confirmed = co_await asking;
    // Declining ends here before anything is marked as processing, so there is no button state to
    // restore.
    if (!self || !confirmed)
        co_return;
    self->_processing = true;
    self->_create->setLoading(true);
    self->_create->setLabel(ResponsiveContext(self).text(QStringLiteral("Processing"), QStringLiteral("قيد المعالجة")));
    // What the screen shows as paid is what is sent: a typed amount above the total is kept to it.
    const double paid = self->shownPaid();
    // Outside a provider scope there is no service; the null is turned into an exception inside
    // the try, so that case takes the same path as other failures and the button is restored.
    std::shared_ptr<PurchaseInvoiceService> service = self->scope() ? self->scope()->read(createPurchaseInvoiceProvider) : nullptr;
    std::optional<QString> created;
    std::optional<QString> refusal;
    std::optional<QString> failure;
    try {
        if (!service)
            throw std::runtime_error("no purchase invoice service");
        auto creating = service->createFromPurchaseOrder(self->_orderId, paid);
        created = co_await creating;
    } catch (const PurchaseInvoiceException &e) {
        // A refusal by the service is kept apart from other errors: its message is written to be
        // shown as it is, without the "Error" prefix, and is not logged.
        refusal = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        debugLog(QStringLiteral("PurchaseInvoiceScreen"), QStringLiteral("createFromPurchaseOrder FAILED: ") + *failure);
    } catch (...) {
        // Catches what does not derive from std::exception, so nothing thrown can leave the
        // coroutine with the button still loading.
        failure = exceptionText(std::current_exception());
        debugLog(QStringLiteral("PurchaseInvoiceScreen"), QStringLiteral("createFromPurchaseOrder FAILED: ") + *failure);
    }
    // If the screen was closed meanwhile, the outcome is not shown here, but the service call has
    // already run to its end: closing does not undo a created invoice.
    if (!self)
        co_return;
    // Built again after the wait, so the messages follow the language as it is now rather than as
    // it was when the button was tapped.
    const ResponsiveContext now(self);
    // Reset before the outcome is looked at, so success, refusal and failure alike leave the
    // button usable.
    self->_processing = false;
    self->_create->setLoading(false);
    self->_create->setLabel(now.text(QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة")));
    if (created) {
        self->_snack(now.text(QStringLiteral("Purchase invoice created successfully"), QStringLiteral("تم إنشاء فاتورة المشتريات بنجاح")), true);
        if (auto router = AppRouter::of(self))
            router->pop(QVariant(*created));
        co_return;
    }
    if (refusal)
        self->_snack(*refusal, false);
    else
        self->_snack(now.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + failure.value_or(QString()), false);
}

void PurchaseInvoiceScreen::_snack(const QString &message, bool ok)
{
    // Earlier toasts are removed first, so repeated tries show the latest outcome instead of a
    // queue of old ones.
    VToast::removeAll(this);
    VToast::show(this, message, {.durationMs = kToastMs, .kind = ok ? VToastKind::ok : VToastKind::danger});
}

} // namespace velmora
