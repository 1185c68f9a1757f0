/*
 * Builds the checkout form and keeps its amounts, its tender fields and the shared checkout
 * providers in step. Typed text is checked, stored in a provider as Money and then read back by
 * _refreshAmounts, which redraws the remaining amount and the change. The single-currency fields
 * and the multi-currency section exclude each other, with _mcEnabled deciding which of them
 * _onPlaceOrder goes by. Placing hands a request to the controller, and _showOutcome answers its
 * state changes by closing the modal or by showing the error. The constructor must finish first:
 * _onOpened fills in the total and looks up a default customer from the event loop.
 */
#include "features/pos/ui/widgets/checkout_sheet.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/app_metrics.h"
#include "core/utils/number_text.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/utils/entered_text.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/pos/providers/cart_provider.h"
#include "features/pos/providers/checkout_controller.h"
#include "features/pos/providers/checkout_provider.h"
#include "features/pos/ui/widgets/customer_picker.h"
#include "features/pos/ui/widgets/mc_tender_section.h"
#include "features/pos/ui/widgets/payment_method_selector.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QCheckBox>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// The sheet's type: its body text, and the same in bold for headings and totals.
TextStyle bodyStyle(const QWidget *w, const QColor &color, bool bold = false)
{
    const TextStyle body = ResponsiveContext(w).theme()->textTheme.bodyMedium.withColor(color);
    return bold ? body.withWeight(700) : body;
}

VText *heading(const QString &text, QWidget *parent)
{
    return new VText(text, bodyStyle(parent, ResponsiveContext(parent).theme()->kit.text, true), parent);
}

// The rule between the payment method, the customer and the coupon.
QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(ResponsiveContext(parent).theme()->kit.border.name()));
    return line;
}

QWidget *summaryRow(const QString &label, const QString &value, const QColor &color, bool bold, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 1, 0, 1);
    auto *l = new VText(label, bodyStyle(parent, color, bold), row);
    auto *v = new VText(value, bodyStyle(parent, color, bold), row);
    line->addWidget(l);
    line->addStretch(1);
    line->addWidget(v);
    return row;
}

// The paid field's first text: a whole total without decimals, else every place of the base
// currency (a three-place total keeps its third), never grouped.
QString paidText(Money total)
{
    // A total of 12.00 equals itself rounded to no places and gives 12, while 12.50 does not and
    // keeps its decimals.
    return total.rounded(0) == total ? total.rounded(0).toString() : total.toString();
}

// Gives the contact to start with, or no value when the lookup throws. The exception ends here, so
// _onOpened needs no handling of its own.
QCoro::Task<std::optional<Contact>> defaultCustomer(ProviderScope *scope)
{
    try {
        // The lookup is a named local so that it lives in the coroutine's frame for as long as the
        // await is suspended.
        auto lookup = scope->read(defaultCashCustomerProvider);
        co_return co_await lookup;
    } catch (...) {
        // The sale goes on without a customer.
        co_return std::nullopt;
    }
}

} // namespace

// Cleans the text, checks it against the limits of a signed amount and only then converts it. "1,
// 250.50" becomes 1250.50 at scale 2. Since refused text gives zero as well, a caller can't tell
// it from a typed 0; the error labels hold that difference.
Money CheckoutSheet::readAmount(const QString &text, int scale)
{
    QString cleaned = text;
    cleaned.remove(QLatin1Char(','));
    cleaned.remove(QRegularExpression(QStringLiteral("\\s")));
    // A tender beyond what an amount holds is none, as text that is not a number is; placing the
    // order is refused for the amount still due.
    if (!NumberText::read(cleaned, NumberField::signedAmount(scale)).ok())
        return Money::zero(scale);
    return NumberText::money(cleaned, scale).value_or(Money::zero(scale));
}

// Puts the reason a text is refused into the label, or empties and hides it. With grouping allowed
// the text is cleaned as in readAmount, so the message and the stored amount judge the same
// characters. The label's hidden state is also the record that tenderError goes by.
void CheckoutSheet::_showRefusal(VText *label, const QString &text, bool groupingAllowed)
{
    QString cleaned = text;
    if (groupingAllowed) {
        cleaned.remove(QLatin1Char(','));
        cleaned.remove(QRegularExpression(QStringLiteral("\\s")));
    }
    const std::optional<QString> refusal = NumberText::fieldError(cleaned, NumberField::signedAmount(_scope->read(cartProvider).scale),
                                                                  AppLocalizations::englishAt(this));
    label->setText(refusal.value_or(QString()));
    label->setVisible(refusal.has_value());
}

QString CheckoutSheet::tenderError() const
{
    // isHidden asks for the label's own flag, not whether it is on screen, so the answer holds
    // before the sheet is shown as well. The paid field's refusal is given first when both have
    // one.
    if (!_paidError->isHidden())
        return _paidError->text();
    return _receivedError->isHidden() ? QString() : _receivedError->text();
}

// Builds the whole form once, then connects it. The widgets come before the watches and
// connections because the handlers touch nearly all of them, and the closing _refreshAmounts needs
// every amount label in place.
CheckoutSheet::CheckoutSheet(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(parent ? parent : this))
{
    setObjectName(QStringLiteral("checkoutSheet"));
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    // With no scope above the sheet the root one is used and stored, as the methods below use
    // _scope without a null check.
    auto *scope = _scope ? _scope : ProviderScope::root();
    _scope = scope;
    _controller = scope->read(checkoutControllerProvider);
    // The summary rows are drawn from this one reading of the cart and the display money and are
    // not redrawn later. The amounts in the tender column read the cart again at each refresh.
    const CartState cart = scope->read(cartProvider);
    const DisplayMoney money = scope->read(displayMoneyProvider);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 12);
    auto *header = new QHBoxLayout;
    header->addWidget(new MaterialIconView(MaterialIcon::shoppingCartCheckout, 22, kit.primary, this));
    auto *title = new VText(ctx.text(QStringLiteral("Checkout"), QStringLiteral("الدفع")),
                            ctx.theme()->textTheme.headlineSmall.withWeight(800).withColor(kit.text), this);
    title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    header->addWidget(title, 1);
    VIconButton *close = modalCloseButton(this);
    close->setObjectName(QStringLiteral("checkoutClose"));
    header->addWidget(close);
    outer->addLayout(header);

    auto *scroll = pageScroll(this);
    auto *body = new QWidget;
    // Two columns side by side in a wide sheet (the sale on the start side, its tender on the
    // other), so that the amount received and the change stand above the fold of a desktop window;
    // one above the other in a narrow one.
    _columns = new QBoxLayout(QBoxLayout::TopToBottom, body);
    _columns->setContentsMargins(0, 0, 4, 0);
    _columns->setSpacing(16);
    auto *saleColumn = new QWidget(body);
    auto *column = columnIn(saleColumn, {}, 8);
    auto *tenderColumn = new QWidget(body);
    tenderColumn->setObjectName(QStringLiteral("checkoutTender"));
    auto *tender = columnIn(tenderColumn, {}, 8);
    // Equal stretch shares the width evenly between the columns, and the top alignment lets the
    // shorter one keep its own height beside the longer.
    _columns->addWidget(saleColumn, 1, Qt::AlignTop);
    _columns->addWidget(tenderColumn, 1, Qt::AlignTop);

    column->addWidget(heading(ctx.text(QStringLiteral("Order Summary"), QStringLiteral("ملخص الطلب")), body));
    auto *card = new QWidget(body);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->addWidget(summaryRow(QString::number(qint64(cart.itemCount())) + ctx.text(QStringLiteral(" items"), QStringLiteral(" منتجات")),
                                     money.format(cart.subtotal().toDouble()), kit.textSoft, false, card));
    cardColumn->addWidget(summaryRow(ctx.text(QStringLiteral("Tax"), QStringLiteral("الضريبة")), money.format(cart.totalTax().toDouble()), kit.textSoft, false, card));
    // A discount gets a row only above zero; its minus sign is written in front of the formatted
    // positive amount.
    if (cart.totalDiscount().isPositive())
        cardColumn->addWidget(summaryRow(ctx.text(QStringLiteral("Discount"), QStringLiteral("الخصم")),
                                         QStringLiteral("-") + money.format(cart.totalDiscount().toDouble()), kit.danger, false, card));
    auto *divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    cardColumn->addWidget(divider);
    cardColumn->addWidget(summaryRow(ctx.text(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي")),
                                     money.format(cart.grandTotal().toDouble()), kit.text, true, card));
    auto *summaryCard = new VCard(card, {.padding = QMargins(12, 10, 12, 10)}, body);
    summaryCard->setObjectName(QStringLiteral("orderSummaryCard"));
    column->addWidget(summaryCard);

    _payment = new PaymentMethodSelector(body);
    column->addWidget(_payment);
    column->addWidget(separator(body));
    _customer = new CustomerPicker(body);
    column->addWidget(_customer);
    column->addWidget(separator(body));

    column->addWidget(heading(ctx.text(QStringLiteral("Apply Coupon"), QStringLiteral("تطبيق كوبون")), body));
    auto *couponRow = new QHBoxLayout;
    _couponController = new QLineEdit(body);
    _couponController->setObjectName(QStringLiteral("couponField"));
    _couponController->setPlaceholderText(ctx.text(QStringLiteral("Coupon Code"), QStringLiteral("رمز الكوبون")));
    couponRow->addWidget(_couponController, 1);
    _apply = new VButton(ctx.text(QStringLiteral("Apply"), QStringLiteral("تطبيق")), whileAlive(this, [this] {
        _applyCoupon();
    }), {.variant = VButtonVariant::outlined}, body);
    couponRow->addWidget(_apply);
    column->addLayout(couponRow);

    column->addStretch(1);
    tender->addWidget(heading(ctx.text(QStringLiteral("Payment Details"), QStringLiteral("تفاصيل الدفع")), body));
    _mcSwitchRow = new QWidget(body);
    auto *switchColumn = columnIn(_mcSwitchRow, {}, 2);
    _mcSwitch = new QCheckBox(ctx.text(QStringLiteral("Multi-currency payment"), QStringLiteral("دفع متعدد العملات")), _mcSwitchRow);
    _mcSwitch->setObjectName(QStringLiteral("mcSwitch"));
    switchColumn->addWidget(_mcSwitch);
    auto *switchSubtitle = new VText(ctx.text(QStringLiteral("One line per currency, converted at the last synced rate"),
                                              QStringLiteral("سطر لكل عملة — التحويل بآخر سعر صرف مُزامَن")),
                                     ctx.theme()->textTheme.bodySmall.withColor(kit.muted), _mcSwitchRow);
    switchSubtitle->setObjectName(QStringLiteral("mcSwitchSubtitle"));
    switchColumn->addWidget(switchSubtitle);
    tender->addWidget(_mcSwitchRow);
    _mc = new McTenderSection(scope, body);
    // Starts hidden to match _mcEnabled being false; _setMcEnabled swaps this section with
    // _singleBlock.
    _mc->hide();
    tender->addWidget(_mc);

    _singleBlock = new QWidget(body);
    auto *single = columnIn(_singleBlock, {}, 8);
    tender->addWidget(_singleBlock);
    single->addWidget(new VText(ctx.text(QStringLiteral("Paid Amount"), QStringLiteral("المبلغ المدفوع")), bodyStyle(this, kit.text),
                                _singleBlock));
    _paidController = new QLineEdit(_singleBlock);
    _paidController->setObjectName(QStringLiteral("paidField"));
    _paidController->setLayoutDirection(Qt::LeftToRight);
    // The placeholder shows the total whenever the field is emptied; it is only a hint and is not
    // read as the paid amount.
    _paidController->setPlaceholderText(Formatters::amount(cart.grandTotal()));
    single->addWidget(_paidController);
    _paidError = new VText(QString(), bodyStyle(this, kit.danger), _singleBlock);
    _paidError->setObjectName(QStringLiteral("paidError"));
    _paidError->hide();
    single->addWidget(_paidError);
    _remainingBox = new QWidget(_singleBlock);
    _remainingBox->setObjectName(QStringLiteral("remainingBox"));
    // Lets the background that _refreshAmounts sets through the style sheet be painted behind the
    // row. The sheet selects by object name, so the name set above and the one in the sheet must
    // stay the same.
    _remainingBox->setAttribute(Qt::WA_StyledBackground);
    auto *remainingRow = new QHBoxLayout(_remainingBox);
    remainingRow->addWidget(new VText(ctx.text(QStringLiteral("Remaining Amount"), QStringLiteral("المبلغ المتبقي")),
                                      bodyStyle(this, kit.text), _remainingBox));
    remainingRow->addStretch(1);
    _remaining = new VText(QString(), bodyStyle(this, kit.danger, true), _remainingBox);
    remainingRow->addWidget(_remaining);
    single->addWidget(_remainingBox);

    // Sits inside _singleBlock, so it disappears with the multi-currency switch as well as with a
    // payment method other than cash.
    _receivedBlock = new QWidget(_singleBlock);
    auto *receivedColumn = new QVBoxLayout(_receivedBlock);
    receivedColumn->setContentsMargins(0, 0, 0, 0);
    receivedColumn->addWidget(new VText(ctx.text(QStringLiteral("Received Amount"), QStringLiteral("المبلغ المدفوع")),
                                        bodyStyle(this, kit.text), _receivedBlock));
    _receivedController = new QLineEdit(_receivedBlock);
    _receivedController->setObjectName(QStringLiteral("receivedField"));
    _receivedController->setLayoutDirection(Qt::LeftToRight);
    receivedColumn->addWidget(_receivedController);
    _receivedError = new VText(QString(), bodyStyle(this, kit.danger), _receivedBlock);
    _receivedError->setObjectName(QStringLiteral("receivedError"));
    _receivedError->hide();
    receivedColumn->addWidget(_receivedError);
    _changeBox = new QWidget(_receivedBlock);
    _changeBox->setObjectName(QStringLiteral("changeBox"));
    _changeBox->setAttribute(Qt::WA_StyledBackground);
    _changeBox->setStyleSheet(QString(QStringLiteral("#changeBox { background: %1; ") + cssRadius(AppCorner::field) + QStringLiteral(" }")).arg(kit.primaryTint.name()));
    auto *changeRow = new QHBoxLayout(_changeBox);
    changeRow->addWidget(new VText(ctx.text(QStringLiteral("Change Due"), QStringLiteral("الباقي")), bodyStyle(this, kit.text),
                                   _changeBox));
    changeRow->addStretch(1);
    _change = new VText(QString(), bodyStyle(this, kit.primary, true), _changeBox);
    changeRow->addWidget(_change);
    receivedColumn->addWidget(_changeBox);
    single->addWidget(_receivedBlock);
    tender->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    _placeOrder = new VButton(ctx.text(QStringLiteral("Place Order"), QStringLiteral("تأكيد الطلب")), whileAlive(this, [this] {
        _onPlaceOrder();
    }), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check}, this);
    _placeOrder->setObjectName(QStringLiteral("placeOrderButton"));
    outer->addWidget(_placeOrder);

    // Runs for setText as well as for typing, so the total filled in by _onOpened takes the same
    // path. The provider has to be set before _refreshAmounts, which takes the paid amount from
    // there and not from the field.
    connect(_paidController, &QLineEdit::textChanged, this, [this](const QString &text) {
        _showRefusal(_paidError, text);
        _scope->notifier(paidAmountProvider)->set(readAmount(text, _scope->read(cartProvider).scale));
        _refreshAmounts();
    });
    connect(_receivedController, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Parsed as typed: a grouping comma makes the text no number at all.
        const int scale = _scope->read(cartProvider).scale;
        // Checked without removing commas or blanks, to agree with the reading below: "1,250" is
        // refused here, while the paid field takes it as 1250.
        _showRefusal(_receivedError, text, false);
        Money value = Money::zero(scale);
        if (NumberText::read(text, NumberField::signedAmount(scale)).ok())
            value = NumberText::money(text, scale).value_or(value);
        // Refused text stores zero rather than leaving the previous amount, so the change shown
        // never rests on text that is no longer in the field.
        _scope->notifier(receivedAmountProvider)->set(value);
        _refreshAmounts();
    });
    // The payment method decides whether the received block is shown, and _refreshAmounts sets
    // that along with the amounts.
    _scope->watch(this, selectedPaymentProvider, whileAlive(this, [this](const PaymentMethod &) { _refreshAmounts(); }));
    connect(_mcSwitch, &QCheckBox::toggled, this, [this](bool on) { _setMcEnabled(on); });
    _scope->watch(this, activeCurrenciesProvider, whileAlive(this, [this](const std::vector<CurrencyItem> &) { _showMcSwitch(); }));
    _showMcSwitch();
    _scope->watch(this, isPlacingOrderProvider, whileAlive(this, [this](const bool &busy) { _placeOrder->setLoading(busy); }));
    // The sheet is the connection's context object, so Qt drops the connection when the sheet is
    // destroyed, even if the shared controller lives on.
    connect(_controller.get(), &CheckoutController::stateChanged, this, [this] { _showOutcome(); });
    // A zero timer runs _onOpened once control is back in the event loop, after the constructor
    // has returned.
    QTimer::singleShot(0, this, whileAlive(this, [this] { _onOpened(); }));
    // Fills the labels at once from what the providers hold now; _onOpened brings in the present
    // total shortly after.
    _refreshAmounts();
}

CheckoutSheet::~CheckoutSheet() = default;

bool CheckoutSheet::showsTwoColumns() const
{
    // resizeEvent sets no other directions than top to bottom and left to right, so anything but
    // the first means two columns.
    return _columns->direction() != QBoxLayout::TopToBottom;
}

void CheckoutSheet::resizeEvent(QResizeEvent *event)
{
    // The sheet's own width counts, not the window's: 760 gives two columns, 759 gives one.
    QWidget::resizeEvent(event);
    // Left to right means from the start side: the layout turns it round in Arabic.
    const QBoxLayout::Direction wanted = width() >= kTwoColumnWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The direction is set only when it differs, so the many resize events on one side of the
    // limit don't touch the layout.
    if (_columns->direction() != wanted)
        _columns->setDirection(wanted);
}

// Prefills the paid amount with the cart's total, then picks the default customer if none is
// chosen. It may suspend at the lookup, and the sheet can be destroyed in the meantime.
QCoro::Task<void> CheckoutSheet::_onOpened()
{
    // What is needed after the await is held in locals: the guarded pointer tells whether the
    // sheet still exists, and the scope pointer is reached without going through this.
    QPointer<CheckoutSheet> self(this);
    auto *scope = _scope;
    const Money total = scope->read(cartProvider).grandTotal();
    scope->notifier(paidAmountProvider)->set(total);
    // Setting the text fires textChanged, which stores the amount again, this time as read from
    // the text at the cart's scale.
    _paidController->setText(paidText(total));
    // A customer that is already selected is kept, and no lookup is started.
    if (scope->read(selectedCustomerIdProvider))
        co_return;
    auto looking = defaultCustomer(scope);
    const std::optional<Contact> contact = co_await looking;
    if (contact && self) {
        scope->notifier(selectedCustomerIdProvider)->set(contact->id);
        scope->notifier(selectedCustomerNameProvider)->set(contact->name);
    }
}

void CheckoutSheet::_applyCoupon()
{
    // When enteredText gives no value, the coupon code stored before stays as it is.
    if (const std::optional<QString> code = enteredText(_couponController->text()))
        _scope->notifier(couponCodeProvider)->set(*code);
}

// Shows the switch as soon as one active currency is not the base. With only the base currency, or
// with an empty list, the row is hidden.
void CheckoutSheet::_showMcSwitch()
{
    bool foreign = false;
    for (const CurrencyItem &currency : _scope->read(activeCurrenciesProvider))
        foreign = foreign || !currency.isBase;
    _mcSwitchRow->setVisible(foreign);
}

// Swaps the two ways of entering a tender. The first row is added only when the section has none,
// so switching on, off and on again doesn't pile up rows.
void CheckoutSheet::_setMcEnabled(bool on)
{
    _mcEnabled = on;
    // Switched off, the rows stay for a later switch back.
    if (on && _mc->rowCount() == 0)
        _mc->addRow();
    _mc->setVisible(on);
    _singleBlock->setVisible(!on);
}

bool CheckoutSheet::showsMcSwitch() const
{
    return _mcSwitchRow->isVisibleTo(this);
}

bool CheckoutSheet::showsPaidField() const
{
    // Asks whether the field would be seen if the sheet were shown, so a hidden _singleBlock makes
    // this false although the field itself was never hidden.
    return _paidController->isVisibleTo(this);
}

bool CheckoutSheet::showsReceivedField() const
{
    return _receivedBlock->isVisibleTo(this);
}

QString CheckoutSheet::remainingText() const
{
    return _remaining->text();
}

QString CheckoutSheet::changeText() const
{
    return _change->text();
}

// Recomputes everything that follows from the total, the paid and the received amount. With a
// total of 50.00 and 30.00 paid, 20.00 remains in the danger colour; with 60.00 paid the
// difference is -10.00, so the remaining amount is held at zero and takes the primary colour.
void CheckoutSheet::_refreshAmounts()
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    const Money total = _scope->read(cartProvider).grandTotal();
    // The typed amounts become money here, at the cart's scale, as the sale books them.
    const Money paid = _scope->read(paidAmountProvider).rounded(total.scale());
    const Money received = _scope->read(receivedAmountProvider).rounded(total.scale());
    const Money due = total - paid;
    const Money remaining = due.isNegative() ? Money::zero(total.scale()) : due;
    _remaining->setText(Formatters::amount(remaining));
    const QColor tone = remaining.isPositive() ? kit.danger : kit.primary;
    _remaining->setTextStyle(bodyStyle(this, tone, true));
    _remainingBox->setStyleSheet(QString(QStringLiteral("#remainingBox { background: %1; ") + cssRadius(AppCorner::field) + QStringLiteral(" }"))
                                     .arg(remaining.isPositive() ? kit.dangerTint.name() : kit.primaryTint.name()));
    // The change is worked out from the received and the paid amount, not from the total, so
    // editing either field alters it.
    _change->setText(Formatters::amount(cashChangeDue(received, paid)));
    // An empty received field hints at the paid amount.
    _receivedController->setPlaceholderText(Formatters::amount(paid));
    _receivedBlock->setVisible(_scope->read(selectedPaymentProvider) == PaymentMethod::cash);
}

// Collects the request and passes it to the controller. In single-currency mode no amounts go into
// the request; they stand in the paid and received providers, where the text handlers put them.
void CheckoutSheet::_onPlaceOrder()
{
    // A tender that does not read as an amount is said under its field; no sale is made with it
    // taken as 0.
    if (!_mcEnabled && !tenderError().isEmpty())
        return;
    CheckoutRequest request;
    request.multiCurrency = _mcEnabled;
    request.screenIsRtl = ResponsiveContext(this).isRtl();
    // The lines are taken from the section only while it is switched on, since its rows outlast a
    // switch back to a single currency.
    if (_mcEnabled) {
        request.tenders = _mc->tenderLines();
        request.change = _mc->changeLine();
    }
    // The value returned decides whether _showOutcome reacts at all: while it is false, state
    // changes of the controller pass this sheet by.
    _awaitingOutcome = _controller->placeOrder(std::move(request));
}

// Handles the outcome once for each order placed from this sheet. Changes during placing are let
// through until the controller is done, and then the flag is cleared.
void CheckoutSheet::_showOutcome()
{
    const CheckoutState &state = _controller->state();
    if (!_awaitingOutcome || state.isPlacing())
        return;
    // Cleared before acting on the result, so later changes of the same sale, such as the progress
    // of its print, neither close the modal nor show the error again.
    _awaitingOutcome = false;
    // The confirmation of a stored sale stands over the sale screen (the sheet closes now), see
    // CheckoutNotices; a failure is told here, where the cashier mends it.
    if (state.phase == CheckoutPhase::placed) {
        // Outside a modal layer there is nothing to finish, and the sheet simply stays.
        if (auto *layer = VModalLayer::of(this))
            layer->finish(true);
    } else if (state.phase == CheckoutPhase::failed) {
        const auto l10n = _scope->read(appLocalizationsProvider);
        // Older toasts go first, so a second failed attempt replaces the first one's message
        // instead of adding to it. The sheet stays open with its fields as they were.
        VToast::removeAll(window());
        VToast::show(window(), l10n->choose(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + state.error,
                     {.icon = MaterialIcon::errorOutline, .kind = VToastKind::danger});
    }
}

} // namespace velmora
