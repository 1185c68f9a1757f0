/*
 * Asks for the quantity and price of one return line and turns them into a ReturnItemInput. It
 * works in two modes, told apart by whether _left is set: a product with an editable price, or a
 * line of a sale with its price fixed and its quantity capped by what is left. Both constructors
 * lay out the same fields through _build(). add() validates the fields, lets line() compute the
 * result, and either passes it to the enclosing modal layer or shows the reason from _refusal().
 * show() and showSaleLine() wait on that layer for the line.
 */
#include "features/returns/ui/widgets/return_item_quantity_dialog.h"
#include "core/utils/formatters.h"

#include "core/utils/money.h"
#include "core/utils/number_text.h"
#include "features/orders/ui/widgets/give_back_limit_text.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

ReturnItemQuantityDialog::ReturnItemQuantityDialog(Product product, Kind kind, QWidget *parent)
    : QWidget(parent), _product(std::move(product)), _kind(kind)
{
    // Only a starting figure, which the user may change: the selling price for sales, otherwise
    // the purchase price, so 12.5 is offered as "12.50".
    _build(_product.name, QString::number(_kind == Kind::sales ? _product.sellingPrice : _product.purchasePrice, 'f', 2));
}

ReturnItemQuantityDialog::ReturnItemQuantityDialog(ReturnItemInput left, QWidget *parent)
    : QWidget(parent), _kind(Kind::saleLine), _left(std::move(left))
{
    _product.id = _left->productId;
    _product.name = _left->productName;
    // The two places matter only for display. In this mode line() copies the unit price from _left
    // and does not read the field, so a price of 3.3333 shows as "3.33" and is still returned as
    // 3.3333.
    _build(_left->productName, QString::number(_left->unitPrice, 'f', 2));
    // The price is what the sale was paid: a base unit's share, not a figure to type.
    _price->setEnabled(false);
    // _build() has put "1" in the field, which would be more than is left here; with 0.5 left the
    // field starts at "0.5" instead.
    if (_left->quantity < 1)
        _quantity->setText(QString::number(_left->quantity, 'g', 15));
}

void ReturnItemQuantityDialog::_build(const QString &titleText, const QString &price)
{
    setObjectName(QStringLiteral("returnItemDialog"));
    const ResponsiveContext ctx(this);
    const TextTheme texts = ctx.textTheme();
    auto *column = columnIn(this, QMargins(24, 22, 24, 18), 14);
    auto *title = new VText(titleText, texts.titleLarge.withWeight(600).withColor(ctx.theme()->kit.text), this);
    title->setObjectName(QStringLiteral("returnItemDialogTitle"));
    column->addWidget(title);

    const QString quantityText = ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية"));
    _quantity = new VTextField({.label = quantityText, .hint = quantityText, .keyboardType = VKeyboardType::decimal,
                                .autofocus = true, .textInputAction = VTextInputAction::next, .number = NumberField::quantity()},
                               this);
    _quantity->setObjectName(QStringLiteral("returnItemQuantity"));
    _quantity->setText(QStringLiteral("1"));
    column->addWidget(_quantity);
    const QString priceText = ctx.text(QStringLiteral("Price"), QStringLiteral("السعر"));
    // Submitting this field does the same as pressing the Add button, with the same checks.
    _price = new VTextField({.label = priceText, .hint = priceText, .keyboardType = VKeyboardType::decimal,
                             .textInputAction = VTextInputAction::done, .onSubmitted = [this](const QString &) { add(); },
                             .number = NumberField::finePrice(Formatters::amountDecimals())},
                            this);
    _price->setObjectName(QStringLiteral("returnItemPrice"));
    _price->setText(price);
    column->addWidget(_price);
    _limit = new VText(QString(), texts.bodySmall.withColor(ctx.theme()->colorScheme.error), this);
    _limit->setObjectName(QStringLiteral("returnItemLimit"));
    _limit->hide();
    column->addWidget(_limit);

    auto *actions = rowIn(nullptr, {}, 10);
    actions->addStretch(1);
    _cancel = modalCancelButton(this, ctx);
    _cancel->setObjectName(QStringLiteral("returnItemCancel"));
    actions->addWidget(_cancel);
    _add = new VButton(ctx.text(QStringLiteral("Add"), QStringLiteral("إضافة")), [this] { add(); }, {.variant = VButtonVariant::primary},
                       this);
    _add->setObjectName(QStringLiteral("returnItemAdd"));
    actions->addWidget(_add);
    column->addLayout(actions);
}

// isVisibleTo() asks whether the label would show if the dialog did, so the message can be read
// even while the dialog itself is not on screen.
QString ReturnItemQuantityDialog::limitMessage() const
{
    return _limit && _limit->isVisibleTo(this) ? _limit->text() : QString();
}

ReturnItemQuantityDialog *ReturnItemQuantityDialog::open(QWidget *context, Product product, Kind kind)
{
    auto *dialog = new ReturnItemQuantityDialog(std::move(product), kind);
    // The dialog is made without a parent, so its direction is taken from the widget it is opened
    // for.
    dialog->setLayoutDirection(ResponsiveContext(context).isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    VDialog::open(context, dialog, {.maxWidth = 420, .stretch = true});
    return dialog;
}

QCoro::Task<std::optional<ReturnItemInput>> ReturnItemQuantityDialog::showSaleLine(QWidget *context, ReturnItemInput left)
{
    auto *dialog = new ReturnItemQuantityDialog(std::move(left));
    dialog->setLayoutDirection(ResponsiveContext(context).isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    VDialog::open(context, dialog, {.maxWidth = 420, .stretch = true});
    VModalLayer *layer = VModalLayer::of(dialog);
    // Without a layer there is nothing that could deliver a result, so the answer is none at once
    // instead of a wait.
    if (!layer)
        co_return std::nullopt;
    auto waiting = layer->awaitResult<ReturnItemInput>();
    co_return co_await waiting;
}

QCoro::Task<std::optional<ReturnItemInput>> ReturnItemQuantityDialog::show(QWidget *context, Product product, Kind kind)
{
    ReturnItemQuantityDialog *dialog = open(context, std::move(product), kind);
    VModalLayer *layer = VModalLayer::of(dialog);
    if (!layer)
        co_return std::nullopt;
    // The awaited type is the one add() passes to finish(); the two have to be changed together.
    auto waiting = layer->awaitResult<ReturnItemInput>();
    co_return co_await waiting;
}

double ReturnItemQuantityDialog::numberOf(const QString &text)
{
    // Text that does not read as a number becomes 0, which line() refuses like any other quantity
    // or price that is not above 0.
    return NumberText::decimal(text).value_or(0.0);
}

// The rate is in percent of price times quantity: 3 at 12.50 make 37.50, and 15 % of that is
// 5.625. The test is written as a negation so that a NaN rate also gives no tax.
double ReturnItemQuantityDialog::lineTax(double ratePercent, double quantity, double price)
{
    if (!(ratePercent > 0))
        return 0.0;
    // Exact at the finest money scale, like the line's total it enters; a line too large for it
    // (past a thousand million) at the base currency's places.
    for (const int scale : {Money::kMaxScale, Formatters::amountDecimals()}) {
        // A range error only moves on to the next, coarser scale. When neither scale can hold the
        // figures, the loop ends and the tax is worked out in plain doubles; line() then still
        // checks the line's total.
        try {
            return Money::fromDouble(price, scale).times(quantity, scale).times(ratePercent / 100.0, scale).toDouble();
        } catch (const MoneyRangeError &) {
        }
    }
    return price * quantity * ratePercent / 100.0;
}

std::optional<ReturnItemInput> ReturnItemQuantityDialog::line() const
{
    const double quantity = numberOf(_quantity->text());
    if (_left) {
        // Compared to the millionth, as the sale's figures are.
        if (quantity <= 0 || std::llround(quantity * 1e6) > std::llround(_left->quantity * 1e6))
            return std::nullopt;
        // The copy keeps the product, price and other figures of the sale's line, and only
        // quantity and tax are replaced. With 4 units left carrying a tax of 6.00, returning 1
        // takes 6.00 * 1 / 4 = 1.50. Returning all 4 takes the 6.00 unchanged, so no division can
        // shift it.
        ReturnItemInput item = *_left;
        item.quantity = quantity;
        // The tax of what is left, shared out over its units.
        item.tax = std::llround(quantity * 1e6) == std::llround(_left->quantity * 1e6) ? _left->tax
                                                                                    : _left->tax * quantity / _left->quantity;
        return item;
    }
    const double price = numberOf(_price->text());
    if (quantity <= 0 || price <= 0)
        return std::nullopt;
    ReturnItemInput item{_product.id, _product.name, quantity, price, _product.purchasePrice, 0.0, 0.0};
    try {
        // Only a sales return works out a tax from the product's rate; the other kinds skip this
        // step.
        if (_kind == Kind::sales)
            item.tax = lineTax(_product.tax, quantity, price);
        // A line beyond what an amount can hold would fail every total it enters.
        (void)item.total();
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
    return item;
}

// Meant to be called after line() has returned none. It goes through the same conditions in the
// same order, quantity first, and names the first that fails, so a new reason to refuse in line()
// needs its own text here.
QString ReturnItemQuantityDialog::_refusal() const
{
    const ResponsiveContext ctx(this);
    // Why a field's text is no figure above 0: a number past what an amount holds is too large,
    // anything else (nothing, text, 0 or less) is asked for again.
    const auto faultOf = [&ctx](const QString &text, const QString &tooLargeEn, const QString &tooLargeAr, const QString &askEn,
                                const QString &askAr) -> std::optional<QString> {
        const NumberText::Reading reading = NumberText::read(text, NumberText::Kind::quantity);
        if (reading.ok() && reading.value > 0)
            return std::nullopt;
        bool plain = false;
        const double value = NumberText::normalised(text).toDouble(&plain);
        // The sign is checked as well, so a negative number out of range is asked for again and
        // not called too large.
        if (reading.fault == NumberText::Fault::outOfRange && plain && value > 0)
            return ctx.text(tooLargeEn, tooLargeAr);
        return ctx.text(askEn, askAr);
    };
    if (const auto fault = faultOf(_quantity->text(), QStringLiteral("The quantity is too large"), QStringLiteral("الكمية كبيرة جداً"),
                                   QStringLiteral("Enter a quantity above 0"), QStringLiteral("أدخل كمية أكبر من صفر")))
        return *fault;
    // The quantity reads as a figure above 0 by now, so what remains for a sale's line is that it
    // exceeds what is left.
    if (_left)
        return giveBackLimitText(this, _left->productName, _left->quantity);
    if (const auto fault = faultOf(_price->text(), QStringLiteral("The price is too large"), QStringLiteral("السعر كبير جداً"),
                                   QStringLiteral("Enter a price above 0"), QStringLiteral("أدخل سعراً أكبر من صفر")))
        return *fault;
    // Both fields hold usable figures here, which leaves the range error that line() catches while
    // working out tax and total.
    return ctx.text(QStringLiteral("The line's total is too large"), QStringLiteral("إجمالي البند كبير جداً"));
}

void ReturnItemQuantityDialog::add()
{
    // A quantity or price that does not read as one says why at its field; nothing is returned.
    if (!VTextField::validateAll(this))
        return;
    const std::optional<ReturnItemInput> item = line();
    if (!item) {
        // Add that does nothing says why, or the cashier cannot tell a refusal from a dead button.
        _limit->setText(_refusal());
        _limit->show();
        return;
    }
    // Outside a modal layer there is no one to take the line, and the call ends without effect.
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(*item);
}

void ReturnItemQuantityDialog::cancel()
{
    // Closes the layer without handing over a line.
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->dismiss();
}

} // namespace velmora
