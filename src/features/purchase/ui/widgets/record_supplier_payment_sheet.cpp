/*
 * Records a payment to a supplier, either against a purchase invoice or in advance. The sheet
 * builds its fields once, then two waits can run from it: the supplier's name, which replaces a
 * placeholder, and the account picker, which returns through setAccount. submit() checks the
 * fields, the account and the upper bound in that order, hands one payment to the repository and
 * ends the modal layer with the string it gets back. _saving blocks a second submit meanwhile, and
 * the sheet's coroutines test after their waits that it still exists.
 */
#include "features/purchase/ui/widgets/record_supplier_payment_sheet.h"

#include "core/db/ledger_values.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_repository.h"
#include "features/purchase/ui/widgets/supplier_contact_read.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/tinted_frame.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "shared/widgets/v_page_parts.h"

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace velmora {

namespace {

// The payment's bound is compared at thousandths, which hold every amount a field takes.
constexpr int kScale = 3;

// The amount field's validator and submit() both read the text through this, so they agree on what
// counts as an amount.
std::optional<Money> amountOf(const QString &text)
{
    return NumberText::money(text, kScale);
}

QFrame *tinted(QWidget *parent, const char *name, const QColor &accent)
{
    auto *box = tintedFrame(parent, QLatin1String(name), LedgerAccents::tint(accent, 0.1), LedgerAccents::tint(accent, 0.3), AppCorner::field);
    return box;
}

class AccountRow : public PurchaseTapRow {
public:
    AccountRow(const Account &account, std::function<void()> onTap, QWidget *parent) : PurchaseTapRow(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("accountRow"));
        const auto theme = ResponsiveContext(parent).theme();
        auto *row = rowIn(this, QMargins(16, 10, 16, 10), 12);
        // Decides the icon alone: code 1112 gets the payments icon, 1120 the bank one.
        const bool cash = account.code.startsWith(QStringLiteral("111"));
        row->addWidget(new MaterialIconView(cash ? MaterialIcon::payments : MaterialIcon::accountBalance, 22, theme->kit.primary, this));
        auto *texts = columnIn(nullptr, {}, 2);
        auto *name = new VText(account.name, theme->textTheme.bodyLarge.withWeight(600).withColor(theme->kit.text), this);
        name->setObjectName(QStringLiteral("accountName"));
        texts->addWidget(name);
        auto *code = new VText(account.code, theme->textTheme.bodySmall.withColor(theme->kit.muted), this);
        // Left to right keeps the code's characters in order inside the right-to-left sheet;
        // trailing then means the right edge, under the start of the name.
        code->setLayoutDirection(Qt::LeftToRight);
        code->setAlignment(Qt::AlignTrailing);
        texts->addWidget(code);
        row->addLayout(texts, 1);
    }
};

} // namespace

// ---- the account picker ----

PaymentAccountPickerSheet::PaymentAccountPickerSheet(std::vector<Account> accounts, QWidget *parent)
    : QWidget(parent), _accounts(std::move(accounts))
{
    setObjectName(QStringLiteral("paymentAccountPicker"));
    setLayoutDirection(Qt::RightToLeft);
    const auto theme = ResponsiveContext(parent ? parent : this).theme();
    auto *column = columnIn(this, QMargins(0, 4, 0, 12), 8);
    auto *title = new VText(QStringLiteral("اختر حساب الدفع"), theme->textTheme.titleMedium.withWeight(700).withColor(theme->kit.text), this);
    auto *titleBox = new QWidget(this);
    auto *titleMargins = new QVBoxLayout(titleBox);
    titleMargins->setContentsMargins(16, 0, 16, 0);
    titleMargins->addWidget(title);
    column->addWidget(titleBox);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(theme->kit.border.name()));
    column->addWidget(divider);
    // Also reached when reading the accounts failed, as pickAccount then passes an empty list.
    // Returning here leaves out the scroll area.
    if (_accounts.empty()) {
        _empty = new VText(QStringLiteral("لا توجد حسابات صندوق/بنك"), theme->textTheme.bodyMedium.withColor(theme->kit.muted), this);
        _empty->setAlignment(Qt::AlignHCenter);
        _empty->setContentsMargins(16, 24, 16, 24);
        column->addWidget(_empty);
        column->addStretch(1);
        return;
    }
    auto *scroll = pageScroll(this);
    auto *list = new QWidget(scroll);
    auto *rows = columnIn(list);
    for (int i = 0; i < int(_accounts.size()); ++i) {
        // The row remembers its index and choose looks the account up, so the rows must follow the
        // order of _accounts.
        rows->addWidget(new AccountRow(_accounts[size_t(i)], whileAlive(this, [this, i] {
            choose(i);
        }), list));
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

void PaymentAccountPickerSheet::choose(int index)
{
    // A number outside the list is ignored, and so is a choice made when no modal layer is around
    // the picker.
    if (index < 0 || index >= int(_accounts.size()))
        return;
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(_accounts[size_t(index)]);
}

// ---- the sheet ----

QString RecordSupplierPaymentSheet::initialAmountText(std::optional<double> suggestedAmount, std::optional<double> maxAmount)
{
    // The suggested amount wins over the upper bound, and with neither the start is 0. A
    // suggestion of 40 on a bound of 150 gives "40.0", the bound alone "150.0".
    const double start = suggestedAmount.value_or(maxAmount.value_or(0.0));
    // The negated comparison also catches NaN, along with zero and negative values: the field then
    // starts empty.
    if (!(start > 0))
        return {};
    QString text = QString::number(start, 'g', QLocale::FloatingPointShortest);
    // A whole number gets a decimal part, 150 becoming "150.0"; 12.5 and text with an exponent
    // stay as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

RecordSupplierPaymentSheet::RecordSupplierPaymentSheet(RecordSupplierPaymentArgs args,
                                                       std::shared_ptr<SupplierPaymentRepository> payments,
                                                       std::shared_ptr<ContactRepository> contacts, QWidget *parent)
    : QWidget(parent), _args(std::move(args)), _payments(std::move(payments)), _contacts(std::move(contacts))
{
    setObjectName(QStringLiteral("recordSupplierPaymentSheet"));
    // Arabic whatever the language.
    setLayoutDirection(Qt::RightToLeft);
    const ResponsiveContext ctx(parent ? parent : this);
    // The language is asked for only inside a scope. It chooses the error word in submit(); the
    // labels built here are Arabic either way.
    if (ProviderScope::of(parent ? parent : this))
        _english = ctx.l10n()->isEnglish();
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const TextTheme &text = theme->textTheme;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = pageScroll(this);
    outer->addWidget(scroll);
    auto *form = new QWidget(scroll);
    auto *column = columnIn(form, QMargins(20, 4, 20, 20), 12);
    scroll->setWidget(form);

    auto *heading = rowIn(nullptr, {}, 10);
    heading->addWidget(new MaterialIconView(MaterialIcon::payments, 24, kit.primary, form));
    auto *title = new VText(QStringLiteral("تسديد دفعة للمورد"), text.titleLarge.withWeight(700).withColor(kit.text), form);
    title->setObjectName(QStringLiteral("recordPaymentTitle"));
    heading->addWidget(title, 1);
    column->addLayout(heading);

    // Without an invoice the payment is in advance, and the banner says it will be taken off the
    // supplier's next invoice.
    if (!_args.purchaseInvoiceId) {
        QFrame *banner = tinted(form, "prepaymentBanner", LedgerAccents::pending);
        auto *row = rowIn(banner, QMargins(12, 10, 12, 10), 8);
        row->addWidget(new MaterialIconView(MaterialIcon::info, 20, LedgerAccents::pending, banner), 0, Qt::AlignTop);
        auto *note = new VText(QStringLiteral("دفعة مقدّمة (بدون فاتورة). ستُخصم تلقائياً من أول فاتورة قادمة لهذا المورد."),
                               text.bodyMedium.withColor(kit.text), banner);
        row->addWidget(note, 1);
        _banner = banner;
        column->addWidget(banner);
    }

    auto *supplierRow = new QWidget;
    auto *supplierLine = rowIn(supplierRow, {}, 10);
    supplierLine->addWidget(new MaterialIconView(MaterialIcon::store, 22, kit.muted, supplierRow));
    // Stands until _loadSupplierName finds the contact, and for good when it does not.
    _supplierName = new VText(QStringLiteral("..."), text.titleMedium.withWeight(600).withColor(kit.text), supplierRow);
    _supplierName->setObjectName(QStringLiteral("supplierName"));
    supplierLine->addWidget(_supplierName, 1);
    column->addWidget(new VCard(supplierRow, {.padding = QMargins(16, 12, 16, 12)}, form));

    // Shown only when the caller gave a bound, the same one submit() checks against.
    if (_args.maxAmount) {
        auto *remainingRow = new QWidget;
        auto *line = new QHBoxLayout(remainingRow);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new VText(QStringLiteral("المتبقي على الفاتورة:"), text.bodyMedium.withColor(kit.textSoft), remainingRow));
        line->addStretch(1);
        auto *value = new VText(Formatters::amount(*_args.maxAmount), text.titleMedium.withWeight(700).withColor(kit.primary), remainingRow);
        value->setObjectName(QStringLiteral("remainingAmount"));
        value->setLayoutDirection(Qt::LeftToRight);
        line->addWidget(value);
        auto *card = new VCard(remainingRow, {.padding = QMargins(16, 12, 16, 12)}, form);
        _remaining = card;
        column->addWidget(card);
    }

    // Blank text and text that gives no positive amount get different messages: an empty field is
    // asked for an amount, while 0 is told it must be greater than zero. The maximum is not
    // checked here but in submit().
    _amount = new VTextField({.label = QStringLiteral("المبلغ"),
                              .validator = [](const QString &t) -> std::optional<QString> {
                                  if (t.trimmed().isEmpty())
                                      return QStringLiteral("أدخل المبلغ");
                                  const std::optional<Money> amount = amountOf(t);
                                  if (!amount || !amount->isPositive())
                                      return QStringLiteral("المبلغ يجب أن يكون أكبر من صفر");
                                  return std::nullopt;
                              },
                              .keyboardType = VKeyboardType::decimal,
                              .textInputAction = VTextInputAction::next,
                              .number = NumberField::amount(kScale)},
                             form);
    _amount->setObjectName(QStringLiteral("paymentAmount"));
    _amount->setText(initialAmountText(_args.suggestedAmount, _args.maxAmount));
    column->addWidget(_amount);

    column->addWidget(new VText(QStringLiteral("حساب الدفع (صندوق / بنك)"), text.labelMedium.withColor(kit.muted), form));
    _accountBox = new TapBox(whileAlive(this, [this] {
        pickAccount();
    }), form);
    _accountBox->row()->addWidget(new MaterialIconView(MaterialIcon::accountBalance, 20, kit.muted, _accountBox));
    _accountText = new VText(QString(), text.bodyLarge, _accountBox);
    _accountText->setObjectName(QStringLiteral("paymentAccountName"));
    _accountBox->row()->addWidget(_accountText, 1);
    _accountBox->row()->addWidget(new MaterialIconView(MaterialIcon::arrowDropDown, 22, kit.muted, _accountBox));
    column->addWidget(_accountBox);
    _refreshAccount();

    column->addWidget(new VText(QStringLiteral("طريقة الدفع"), text.labelMedium.withColor(kit.muted), form));
    _method = new QComboBox(form);
    _method->setObjectName(QStringLiteral("paymentMethod"));
    kit::dressComboBox(_method);
    // The text is for the user and the item data is the value saved; _methodChosen reads the data,
    // so a text can be reworded without changing what is stored.
    _method->addItem(QStringLiteral("نقدي"), SupplierPaymentMethod::cash);
    _method->addItem(QStringLiteral("تحويل بنكي"), SupplierPaymentMethod::bank);
    _method->addItem(QStringLiteral("شيك"), SupplierPaymentMethod::check);
    // Connected after the items are in: adding the first one makes it current and would emit the
    // signal, and _methodChosen uses _cheque, which is not made yet.
    connect(_method, &QComboBox::currentIndexChanged, this, &RecordSupplierPaymentSheet::_methodChosen);
    column->addWidget(_method);

    // The number is demanded just while the cheque method is chosen, so the hidden field cannot
    // hold up validateAll for cash or a bank transfer.
    _cheque = new VTextField({.label = QStringLiteral("رقم الشيك"),
                              .validator = whileAlive(this, [this](const QString &t) -> std::optional<QString> {
                                  if (showsChequeField() && t.isEmpty())
                                      return QStringLiteral("أدخل رقم الشيك");
                                  return std::nullopt;
                              }),
                              .textInputAction = VTextInputAction::next},
                             form);
    _cheque->setObjectName(QStringLiteral("chequeNumber"));
    _cheque->setVisible(false);
    column->addWidget(_cheque);

    _notes = new VTextField({.label = QStringLiteral("ملاحظات (اختياري)"), .maxLines = 2}, form);
    _notes->setObjectName(QStringLiteral("paymentNotes"));
    column->addWidget(_notes);

    column->addSpacing(4);
    _confirm = new VButton(QStringLiteral("تأكيد الدفع"), whileAlive(this, [this] {
        submit();
    }), {.size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check}, form);
    _confirm->setObjectName(QStringLiteral("confirmPayment"));
    column->addWidget(_confirm);
    column->addStretch(1);

    // Last, because the task can run straight on and write to _supplierName, which must exist by
    // then.
    _loadSupplierName();
}

bool RecordSupplierPaymentSheet::showsChequeField() const
{
    return _methodValue == SupplierPaymentMethod::check;
}

QCoro::Task<void> RecordSupplierPaymentSheet::_loadSupplierName()
{
    QPointer<RecordSupplierPaymentSheet> self(this);
    auto reading = readSupplierContact(_contacts, _args.supplierId, QStringLiteral("RecordSupplierPaymentSheet"));
    const std::optional<Contact> contact = co_await reading;
    if (self && contact)
        self->_supplierName->setText(contact->name);
}

void RecordSupplierPaymentSheet::_methodChosen(int index)
{
    const QString value = _method->itemData(index).toString();
    // A cleared selection, index -1, has no item data and falls back to cash.
    _methodValue = value.isEmpty() ? QString(SupplierPaymentMethod::cash) : value;
    _cheque->setVisible(showsChequeField());
}

// The id and the name are kept together: the id goes into the payment, the name is what the box
// shows.
void RecordSupplierPaymentSheet::setAccount(const QString &id, const QString &name)
{
    _accountId = id;
    _accountName = name;
    _refreshAccount();
}

void RecordSupplierPaymentSheet::_refreshAccount()
{
    const auto theme = ResponsiveContext(this).theme();
    if (_accountId.isEmpty()) {
        _accountText->setText(QStringLiteral("اختر الحساب"));
        _accountText->setTextStyle(theme->textTheme.bodyLarge.withColor(theme->kit.hint));
    } else {
        _accountText->setText(_accountName);
        _accountText->setTextStyle(theme->textTheme.bodyLarge.withColor(theme->kit.text));
    }
}

QCoro::Task<void> RecordSupplierPaymentSheet::pickAccount()
{
    QPointer<RecordSupplierPaymentSheet> self(this);
    // The coroutine's own share of the repository, so it stays alive through the wait even if the
    // sheet is closed.
    std::shared_ptr<SupplierPaymentRepository> payments = _payments;
    std::vector<Account> accounts;
    try {
        auto reading = payments->paymentAccounts();
        accounts = co_await reading;
    } catch (...) {
        // After a failure accounts is still empty, and the picker opens with its empty text
        // instead of the tap doing nothing.
        debugLog(QStringLiteral("RecordSupplierPaymentSheet"), exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    auto *picker = new PaymentAccountPickerSheet(std::move(accounts), this);
    auto shown = VBottomSheet::show<Account>(this, picker, {.heightFactor = 0.7, .dragHandle = true});
    const std::optional<Account> chosen = co_await shown;
    // No choice keeps the account that was set before.
    if (self && chosen)
        self->setAccount(chosen->id, chosen->name);
}

void RecordSupplierPaymentSheet::_toast(const QString &message, bool ok)
{
    // Clears earlier messages first, so repeated failed attempts do not pile up.
    VToast::removeAll(this);
    VToast::show(this, message, {.kind = ok ? VToastKind::ok : VToastKind::danger});
}

void RecordSupplierPaymentSheet::_setSaving(bool saving)
{
    // The flag is what stops a second submit(); the label and loading state show the user why.
    _saving = saving;
    _confirm->setLabel(saving ? QStringLiteral("جاري الحفظ...") : QStringLiteral("تأكيد الدفع"));
    _confirm->setLoading(saving);
}

QCoro::Task<void> RecordSupplierPaymentSheet::submit()
{
    if (_saving)
        co_return;
    // The text fields are checked first. The account is no text field, so it needs its own check
    // and message below.
    if (!VTextField::validateAll(this))
        co_return;
    if (_accountId.isEmpty()) {
        _toast(QStringLiteral("اختر حساب الدفع"), false);
        co_return;
    }
    // Parsed again to get the value, as the validator gives back only a message.
    const std::optional<Money> amount = amountOf(_amount->text());
    if (!amount || !amount->isPositive()) {
        _toast(QStringLiteral("المبلغ غير صحيح"), false);
        co_return;
    }
    // Allows 0.010 over the bound: with 100 left, 100.010 passes and 100.011 is refused. Without a
    // bound any positive amount passes this step.
    if (_args.maxAmount && *amount > Money::fromDouble(*_args.maxAmount, kScale) + Money::fromMinor(10, kScale)) {
        _toast(QStringLiteral("المبلغ أكبر من المتبقي (") + Formatters::amount(*_args.maxAmount) + QLatin1Char(')'), false);
        co_return;
    }

    _setSaving(true);
    QPointer<RecordSupplierPaymentSheet> self(this);
    std::shared_ptr<SupplierPaymentRepository> payments = _payments;
    // A number typed before the user switched away from the cheque method stays in the hidden
    // field and is left out of the payment.
    const bool cheque = showsChequeField();
    // Put together before the wait, from the fields as they are now; later typing does not reach
    // it. Empty notes are passed as none, and the date is the moment of confirming.
    NewSupplierPayment payment{.supplierId = _args.supplierId,
                               .paymentAccountId = _accountId,
                               .amount = *amount,
                               .paymentDate = QDateTime::currentDateTime(),
                               .paymentMethod = _methodValue,
                               .purchaseInvoiceId = _args.purchaseInvoiceId,
                               .notes = _notes->text().isEmpty() ? std::nullopt : std::optional<QString>(_notes->text()),
                               .checkNumber = cheque ? std::optional<QString>(_cheque->text()) : std::nullopt};
    // Picked before the wait, because the handlers below can run after the sheet is gone and must
    // not touch its members.
    const QString errorWord = _english ? QStringLiteral("Error") : QStringLiteral("خطأ");
    std::optional<QString> recorded;
    QString failure;
    try {
        auto recording = payments->recordPayment(std::move(payment));
        recorded = co_await recording;
    } catch (const SupplierPaymentException &e) {
        // The repository's own message is shown as it is; other failures get the error word in
        // front.
        failure = e.message();
    } catch (...) {
        failure = errorWord + QStringLiteral(": ") + exceptionText(std::current_exception());
    }
    // The payment may have been recorded all the same; there is just no sheet left to report to.
    if (!self)
        co_return;
    if (recorded) {
        self->_toast(QStringLiteral("تم تسجيل الدفعة"), true);
        // The string from the repository becomes the result of showRecordSupplierPaymentSheet.
        if (VModalLayer *layer = VModalLayer::of(self))
            layer->finish(*recorded);
    } else {
        // The sheet stays open with its fields, so the user can try again.
        self->_toast(failure, false);
    }
    self->_setSaving(false);
}

QCoro::Task<std::optional<QString>> showRecordSupplierPaymentSheet(QWidget *context, QString supplierId,
                                                                   std::optional<QString> purchaseInvoiceId,
                                                                   std::optional<double> maxAmount,
                                                                   std::optional<double> suggestedAmount)
{
    // context has to sit inside a scope, which supplies both repositories.
    ProviderScope *scope = ProviderScope::of(context);
    // context is passed as the parent, so the constructor can find the theme and the scope through
    // it.
    auto *sheet = new RecordSupplierPaymentSheet({std::move(supplierId), std::move(purchaseInvoiceId), maxAmount, suggestedAmount},
                                                 scope->read(supplierPaymentRepositoryProvider),
                                                 scope->read(contactRepositoryProvider), context);
    auto shown = VBottomSheet::show<QString>(context, sheet, {.heightFactor = 0.85, .maxHeightFactor = 0.95, .dragHandle = true});
    co_return co_await shown;
}

} // namespace velmora
