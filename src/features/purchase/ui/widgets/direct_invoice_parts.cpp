/*
 * Builds the widgets that fill the cards of a purchase invoice made without an order. Each part
 * reads theme and language once, in its constructor, and keeps pointers only to the fields that
 * change later. Values come in through constructor arguments, setters or the exposed fields; what
 * the user does goes out through callbacks, so the parts themselves store no invoice data. The
 * line block is a snapshot of one line: it shows what the line held when it was built and reports
 * edits without writing them back.
 */
#include "features/purchase/ui/widgets/direct_invoice_parts.h"
#include "core/utils/formatters.h"

#include "core/utils/while_alive.h"
#include "features/purchase/data/direct_purchase_invoice_form.h"
#include "features/purchase/ui/widgets/po_item_sheet.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

DirectInvoiceDatePicker::DirectInvoiceDatePicker(QDate initial, QDate first, QDate last, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    auto *calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("lineDateCalendar"));
    dressCalendar(calendar, ResponsiveContext(parent ? parent : this), false);
    calendar->setDateRange(first, last);
    // The range must be in order, since clamp needs first to be no later than last. An initial day
    // outside it moves to the nearer end: 2019-05-01 with a first day of 2020-01-01 selects
    // 2020-01-01.
    calendar->setSelectedDate(std::clamp(initial, first, last));
    column->addWidget(calendar);
    // The modal layer is looked up at the click, not in the constructor, so the picker has to be
    // inside one by then. The clicked day becomes the layer's result.
    connect(calendar, &QCalendarWidget::clicked, this, whileAlive(this, [this](QDate day) { VModalLayer::of(this)->finish(day); }));
}

DirectInvoiceSupplierBox::DirectInvoiceSupplierBox(std::function<void()> onPick, QWidget *parent) : QWidget(parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(new VText(ctx.text(QStringLiteral("Supplier"), QStringLiteral("مورد")), theme->textTheme.titleSmall.withWeight(700).withColor(kit.text), this));
    auto *pick = new PurchaseTapRow(std::move(onPick), this);
    pick->setObjectName(QStringLiteral("supplierBox"));
    styleInvoiceBox(pick);
    auto *line = new QHBoxLayout(pick);
    line->addWidget(new MaterialIconView(MaterialIcon::person, 20, kit.muted, pick));
    // The prompt is muted to read as a placeholder; setSupplierName later reuses this same text
    // for the name.
    _name = new VText(ctx.text(QStringLiteral("Select Supplier"), QStringLiteral("اختر مورد")), theme->textTheme.bodyMedium.withColor(kit.muted), pick);
    _name->setObjectName(QStringLiteral("supplierName"));
    line->addWidget(_name, 1);
    line->addWidget(new MaterialIconView(MaterialIcon::chevronRight, 20, kit.muted, pick));
    rows->addWidget(pick);
}

// Overwrites the prompt and moves from the muted colour to the normal one. An empty name leaves
// the row blank and does not bring the prompt back.
void DirectInvoiceSupplierBox::setSupplierName(const QString &name)
{
    const ResponsiveContext ctx(this);
    _name->setText(name);
    _name->setTextStyle(ctx.theme()->textTheme.bodyMedium.withColor(ctx.theme()->kit.text));
}

// Neither dropdown gets its items here: the owner fills them through the accessors. The rate's
// text lives in the controller passed in, so the owner can read and set it without going through
// the field.
DirectInvoiceChoiceBox::DirectInvoiceChoiceBox(VTextController *rate, std::function<void(const QVariant &)> onWarehouse,
                                               std::function<void(const QVariant &)> onCurrency, QWidget *parent)
    : QWidget(parent)
{
    const ResponsiveContext ctx(parent);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    _warehouse = new VDropdownField({.label = ctx.text(QStringLiteral("Select warehouse"), QStringLiteral("اختر المستودع")),
                                     .labelIcon = MaterialIcon::warehouse,
                                     .onChanged = std::move(onWarehouse)},
                                    this);
    _warehouse->setObjectName(QStringLiteral("invoiceWarehouse"));
    rows->addWidget(_warehouse);
    // Currency and rate share one widget so that hiding it removes both together, along with their
    // line in the column.
    _currencyRow = new QWidget(this);
    auto *currencyLine = new QHBoxLayout(_currencyRow);
    currencyLine->setContentsMargins(0, 0, 0, 0);
    _currency = new VDropdownField({.label = ctx.text(QStringLiteral("Currency"), QStringLiteral("العملات")), .onChanged = std::move(onCurrency)}, _currencyRow);
    _currency->setObjectName(QStringLiteral("invoiceCurrency"));
    // Currency and rate share the width 3 to 2, so about 300 and 200 pixels of 500.
    currencyLine->addWidget(_currency, 3);
    _rate = new VTextField({.label = ctx.text(QStringLiteral("Exchange rate"), QStringLiteral("سعر الصرف")),
                            .controller = rate,
                            .validator = whileAlive(this, [this](const QString &text) -> std::optional<QString> {
                                // Text that gives no number is refused with the same message as 0
                                // or a negative one, while 0.5 passes. An empty optional as the
                                // result means there is no error.
                                const std::optional<double> value = directInvoiceNumber(text);
                                if (value && *value > 0)
                                    return std::nullopt;
                                return ResponsiveContext(this).text(QStringLiteral("Rate must be greater than zero"),
                                                                    QStringLiteral("يجب أن يكون سعر الصرف أكبر من صفر"));
                            }),
                            .keyboardType = VKeyboardType::decimal,
                            .number = NumberField::factor()},
                           _currencyRow);
    _rate->setObjectName(QStringLiteral("exchangeRate"));
    currencyLine->addWidget(_rate, 2);
    rows->addWidget(_currencyRow);
}

DirectInvoiceTotalsBox::DirectInvoiceTotalsBox(QWidget *parent) : QWidget(parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    // The order here fixes the order setTotals expects, and the last entry is the one styled as
    // the grand total below.
    const QStringList labels{ctx.text(QStringLiteral("Subtotal"), QStringLiteral("المجموع الفرعي")), ctx.text(QStringLiteral("Tax"), QStringLiteral("الضريبة")),
                             ctx.text(QStringLiteral("Discount"), QStringLiteral("الخصم")),
                             ctx.text(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي"))};
    for (int i = 0; i < labels.size(); ++i) {
        const bool grand = i == 3;
        if (grand)
            rows->addWidget(invoiceDivider(this));
        auto *row = new QHBoxLayout;
        row->addWidget(new VText(labels[i], grand ? theme->textTheme.titleMedium.withWeight(700).withColor(kit.text)
                                                  : theme->textTheme.bodyMedium.withColor(kit.muted),
                                 this),
                       1);
        auto *value = new VText(QString(), grand ? theme->textTheme.titleMedium.withWeight(800).withColor(kit.primary)
                                                 : theme->textTheme.bodyMedium.withColor(kit.text),
                                this);
        // Keeps the sign, digits and separators of an amount in order in a right-to-left layout.
        value->setLayoutDirection(Qt::LeftToRight);
        row->addWidget(value);
        _values << value;
        rows->addLayout(row);
    }
}

// Texts are matched to rows by position. A shorter list leaves the later rows as they were, and
// surplus texts are ignored: two texts change only the subtotal and the tax.
void DirectInvoiceTotalsBox::setTotals(const QStringList &texts)
{
    for (int i = 0; i < _values.size() && i < texts.size(); ++i)
        _values[i]->setText(texts[i]);
}

DirectInvoicePaymentBox::DirectInvoicePaymentBox(VTextController *paid, std::function<void()> onPaidChanged, QWidget *parent) : QWidget(parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    _paid = new VTextField({.label = ctx.text(QStringLiteral("Paid Amount"), QStringLiteral("المبلغ المدفوع")),
                            .controller = paid,
                            .onChanged = [onPaidChanged = std::move(onPaidChanged)](const QString &) {
                                if (onPaidChanged)
                                    onPaidChanged();
                            },
                            .keyboardType = VKeyboardType::decimal,
                            .number = NumberField::amount(Formatters::amountDecimals())},
                           this);
    _paid->setObjectName(QStringLiteral("directPaid"));
    rows->addWidget(_paid);
    // Starts blank; the owner writes the remaining amount through remaining().
    _remaining = new VText(QString(), theme->textTheme.bodySmall.withColor(theme->kit.muted), this);
    _remaining->setObjectName(QStringLiteral("directRemaining"));
    rows->addWidget(_remaining);
    _method = new VDropdownField({.label = ctx.text(QStringLiteral("Payment Method"), QStringLiteral("طريقة الدفع"))}, this);
    _method->setObjectName(QStringLiteral("paymentMethod"));
    // Each item pairs a shown label with a fixed key. The key is the field's value, so it stays
    // the same in either language.
    _method->setItems({{ctx.text(QStringLiteral("Cash"), QStringLiteral("نقدي")), QStringLiteral("cash")},
                       {QStringLiteral("Bank"), QStringLiteral("bank")},
                       {ctx.text(QStringLiteral("Credit"), QStringLiteral("دائن")), QStringLiteral("credit")}});
    _method->setValue(QStringLiteral("cash"));
    rows->addWidget(_method);
}

// The hooks are taken by value, so those used once are moved into their widgets. After that the
// moved members of hooks must not be used again in this constructor.
DirectInvoiceLineBlock::DirectInvoiceLineBlock(const PurchaseOrderItemInput &line, const std::optional<std::vector<Warehouse>> &warehouses,
                                               const std::optional<QString> &invoiceWarehouse, Hooks hooks, QWidget *parent)
    : QWidget(parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *rows = columnIn(this, {}, 6);
    _card = PoItemSheetExports::buildItemCard(line, std::move(hooks.edit), std::move(hooks.remove), this);
    rows->addWidget(_card);
    // An absent list leaves the warehouse field null, whereas a present but empty list still makes
    // a field, just without items.
    if (warehouses) {
        _warehouse = new VDropdownField({.label = ctx.text(QStringLiteral("Select warehouse"), QStringLiteral("اختر المستودع")),
                                         .onChanged = [onChanged = std::move(hooks.warehouse)](const QVariant &value) {
                                             // An invalid value, meaning no choice, is not
                                             // reported, so the hook only hears of a real
                                             // warehouse id. The hook must be set when warehouses
                                             // are given, because it is called without a check.
                                             if (value.isValid())
                                                 onChanged(value.toString());
                                         }},
                                        this);
        const QString language = ctx.l10n()->languageCode();
        QList<VDropdownItem> items;
        for (const Warehouse &w : *warehouses)
            items.push_back({localizedWarehouseName(w.name, language), w.id});
        _warehouse->setItems(items);
        // The line's own warehouse wins over the invoice's: line W2 with invoice W1 shows W2, a
        // line without one shows W1, and with neither the field has no selection. The fallback is
        // only displayed, not stored in the line.
        const std::optional<QString> shown = line.warehouseId ? line.warehouseId : invoiceWarehouse;
        _warehouse->setValue(shown ? QVariant(*shown) : QVariant());
        rows->addWidget(_warehouse);
    }
    _batch = new VTextField({.label = ctx.text(QStringLiteral("Batch Number"), QStringLiteral("رقم الدفعة")), .onChanged = std::move(hooks.batch)},
                            this);
    _batch->setText(line.batchNumber.value_or(QString()));
    rows->addWidget(_batch);
    auto *dates = new QHBoxLayout;
    // Captures by reference because it runs only inside this constructor. The tap handler within
    // outlives it and so holds its own copies; pickDate is copied rather than moved because this
    // runs twice.
    const auto dateBox = [&](bool expiry) {
        auto *box = new PurchaseTapRow([pick = hooks.pickDate, expiry] { pick(expiry); }, this);
        box->setObjectName(expiry ? QStringLiteral("expiryDate") : QStringLiteral("manufactureDate"));
        styleInvoiceBox(box);
        auto *inner = new QVBoxLayout(box);
        inner->addWidget(new VText(expiry ? ctx.text(QStringLiteral("Expiry Date"), QStringLiteral("تاريخ الانتهاء"))
                                          : ctx.text(QStringLiteral("Manufacture Date"), QStringLiteral("تاريخ الإنتاج")),
                                   theme->textTheme.bodySmall.withColor(theme->kit.muted), box));
        const std::optional<QDateTime> &value = expiry ? line.expiryDate : line.manufactureDate;
        // Only the day is shown, the time is dropped. A missing expiry gets words because it says
        // something about the goods, while a missing manufacture date is just a dash.
        const QString shown = value ? value->date().toString(QStringLiteral("yyyy-MM-dd"))
                                    : (expiry ? ctx.text(QStringLiteral("No Expiry"), QStringLiteral("بدون تاريخ انتهاء")) : QStringLiteral("—"));
        auto *text = new VText(shown, theme->textTheme.bodyMedium.withColor(value ? theme->kit.text : theme->kit.muted), box);
        // Only a real date needs the fixed direction; the fallback text follows the layout.
        if (value)
            leftToRightAtStart(text);
        inner->addWidget(text);
        dates->addWidget(box, 1);
    };
    // The order of the calls is the order in the row, and equal stretch gives both boxes the same
    // share of the width.
    dateBox(true);
    dateBox(false);
    rows->addLayout(dates);
}

} // namespace velmora
