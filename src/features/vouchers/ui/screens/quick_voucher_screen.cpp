/*
 * Builds the one-amount voucher form behind four routes, where a kind picks the form that sets
 * labels, section order, voucher type and whether a contact is asked for. The screen keeps the
 * chosen source, counterpart, contact, date and currency in its own members; handlers change a
 * member and then call the matching refresh, which pushes it to the widgets and to the Save
 * button. Default accounts are loaded after the first show and go through the same members. Saving
 * copies them into one voucher, waits for it to be created, reports the result and opens the
 * stored voucher. Code that resumes after a wait checks first that the screen still exists.
 */
#include "features/vouchers/ui/screens/quick_voucher_screen.h"

#include "core/db/ledger_values.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/voucher_colors.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/accounts/ui/widgets/account_search_field.h"
#include "features/contacts/data/contact_repository.h"
#include "features/currency/data/base_currency_scale.h"
#include "features/currency/data/currency_repository.h"
#include "features/currency/providers/currency_providers.h"
#include "features/purchase/ui/widgets/record_supplier_payment_sheet.h"
#include "features/vouchers/providers/quick_voucher_providers.h"
#include "features/vouchers/ui/widgets/amount_input_field.h"
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"
#include "features/vouchers/ui/widgets/expert_warning_dialog.h"
#include "features/vouchers/ui/widgets/quick_voucher_sections.h"
#include "features/vouchers/ui/widgets/voucher_currency_picker.h"
#include "features/vouchers/ui/widgets/voucher_date_field.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/after_first_show.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QCheckBox>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Carries a contact passed along with the route into the form; either value may be absent, and the
// constructor then starts without a contact.
QuickVoucherScreen *quickScreen(QuickVoucherKind kind, const RouteMatch &m)
{
    return new QuickVoucherScreen(kind, m.extraMapText(QStringLiteral("contactId")), m.extraMapText(QStringLiteral("contactName")));
}

// The income and expense routes ignore the match, so a contact sent along with them has no effect.
const ScreenRegistration quickVoucherScreens{
    {"/vouchers/quick-receipt", [](const RouteMatch &m) -> QWidget * { return quickScreen(QuickVoucherKind::receipt, m); }},
    {"/vouchers/quick-payment", [](const RouteMatch &m) -> QWidget * { return quickScreen(QuickVoucherKind::payment, m); }},
    {"/vouchers/quick-income", [](const RouteMatch &) -> QWidget * { return new QuickVoucherScreen(QuickVoucherKind::income); }},
    {"/vouchers/quick-expense", [](const RouteMatch &) -> QWidget * { return new QuickVoucherScreen(QuickVoucherKind::expense); }},
};

// Falls back to the main name when there is no Arabic one, so a right-to-left screen can show a
// mix of both.
QString accountName(const Account &a, bool rtl)
{
    return rtl && a.nameAr ? *a.nameAr : a.name;
}

// The typed amount at the base currency's places; an amount beyond what the ledger holds reads as
// none, which the form refuses as it refuses 0.
Money amountOf(const QString &text, int scale)
{
    // Rejected text and a value that does not fit both end as zero at the same scale, so callers
    // need a single test, isPositive.
    if (!NumberText::read(text, NumberField::amount(scale)).ok())
        return Money::zero(scale);
    return NumberText::money(text, scale).value_or(Money::zero(scale));
}

} // namespace

// Builds the widgets from top to bottom and refreshes them at the end, because the refresh methods
// use the fields, buttons and notice that the sections create. The approve switch starts on for
// kinds without a contact and off for those with one.
QuickVoucherScreen::QuickVoucherScreen(QuickVoucherKind kind, std::optional<QString> contactId, std::optional<QString> contactName,
                                       QWidget *parent)
    : QWidget(parent)
    , _kind(kind)
    , _scope(ProviderScope::of(this))
    , _amountText(new VTextController(QString(), this))
    , _descriptionText(new VTextController(QString(), this))
    , _date(QDateTime::currentDateTime())
    , _approveNow(!quickVoucherForm(kind).contact)
{
    setObjectName(QStringLiteral("quickVoucher"));
    // Comes before the source section is built and before the deferred load, since both read
    // accounts through this same scope.
    if (_scope)
        refreshDefaultSourceAccounts(*_scope);
    // A name without an id is dropped: the id is what the voucher stores, and the name is there
    // only for display.
    if (_hasContact() && contactId) {
        _contactId = contactId;
        _contactName = contactName;
    }
    const ResponsiveContext ctx(this);
    const VoucherFormPage page = voucherFormPage(this, ctx.l10n()->text(_form().name), QStringLiteral("quickVoucherSave"),
                                                 whileAlive(this, [this] { save(); }), 16);
    _bar = page.bar;
    _save = page.save;
    QWidget *content = page.content;
    QVBoxLayout *column = page.column;

    // Records each label as it is added, so sectionLabels() returns them in the order they appear
    // on screen.
    const auto sectionLabel = [&](const QString &text) {
        _sectionLabels << text;
        column->addWidget(quickSectionLabel(text, content));
    };

    column->addWidget(quickVoucherHeader(_form(), _hasContact(), content));

    // Typing clears the error left by a refused save at once, then works out again whether Save is
    // available.
    _amount = new AmountInputField(_amountText, whileAlive(this, [this](const QString &) {
        _amountError.reset();
        _amount->setErrorText(std::nullopt);
        _refreshSave();
    }), true, content);
    // The field and amountOf must use the same scale, or the field would accept decimals that the
    // reading handles differently.
    _amount->setDecimals(_baseScale());
    column->addWidget(_amount);

    const QString sourceLabel = _form().moneyOut ? ctx.text(QStringLiteral("Pay From"), QStringLiteral("الدفع من"))
                                                 : ctx.text(QStringLiteral("Deposit Into"), QStringLiteral("إيداع في"));
    const QString counterpartLabel = ctx.text(_form().counterpartLabel.en, _form().counterpartLabel.ar);
    // Both branches build the same two sections and differ only in order; each label must be added
    // right before its own section.
    if (_form().sourceFirst) {
        sectionLabel(sourceLabel);
        column->addWidget(_buildSourceSection(content));
        sectionLabel(counterpartLabel);
        column->addWidget(_buildCounterpartSection(content));
    } else {
        sectionLabel(counterpartLabel);
        column->addWidget(_buildCounterpartSection(content));
        sectionLabel(sourceLabel);
        column->addWidget(_buildSourceSection(content));
    }

    const QuickCurrencySection currency = quickCurrencySection(content);
    _currencySection = currency.section;
    _currencyPicker = currency.picker;
    // No refresh is needed, as the currency plays no part in canSave; it is read when the voucher
    // is built.
    _currencyPicker->setOnCurrencyChanged(whileAlive(this, [this](std::optional<CurrencyItem> c) { _currency = std::move(c); }));
    // Hidden until the watch below reports currencies: one active currency keeps it hidden, two or
    // more show it. Without a scope it stays hidden.
    _currencySection->hide();
    column->addWidget(_currencySection);

    if (_hasContact()) {
        sectionLabel(ctx.text(_form().contact->label.en, _form().contact->label.ar));
        _contact = quickContactField(whileAlive(this, [this] { showContactPicker(); }),
                                     whileAlive(this, [this] { clearContact(); }), content);
        column->addWidget(_contact.box);
        // Shows a contact that came with the route, or the empty state when there was none.
        _refreshContact();
    }

    sectionLabel(ctx.text(QStringLiteral("Voucher Date"), QStringLiteral("تاريخ القيد")));
    _dateField = new VoucherDateField(QString(), content);
    _dateField->setDate(_date);
    // A picked day is stored as 00:00 of that day, while an untouched form keeps the time at which
    // it was opened.
    _dateField->setOnPicked(whileAlive(this, [this](QDate day) { setVoucherDate(QDateTime(day, QTime(0, 0))); }));
    column->addWidget(_dateField);

    sectionLabel(ctx.text(QStringLiteral("Narration"), QStringLiteral("البيان")));
    _narration = new VTextField({.hint = ctx.text(QStringLiteral("Description"), QStringLiteral("الوصف")),
                                 .controller = _descriptionText,
                                 .maxLines = 3},
                                content);
    _narration->setObjectName(QStringLiteral("quickNarration"));
    column->addWidget(_narration);

    const QuickApproveCard approve = quickApproveCard(_approveNow, content);
    _approveIcon = approve.icon;
    _approve = approve.toggle;
    connect(_approve, &QCheckBox::toggled, this, [this](bool on) {
        _approveNow = on;
        _refreshApprove();
    });
    column->addWidget(approve.card);
    column->addStretch(1);
    // The toggled handler runs only on a change, so the icon needs this call to get its first
    // colour.
    _refreshApprove();

    if (_scope) {
        _scope->watch(this, activeCurrenciesProvider, whileAlive(this, [this](const std::vector<CurrencyItem> &currencies) {
            _currencySection->setVisible(currencies.size() > 1);
        }));
    }
    // Sets the starting state while the accounts are still empty: no chip selected, the
    // counterpart locked where the kind calls for it, and Save disabled.
    _refreshSource();
    _refreshCounterpart();
    _refreshSave();
    // After the first frame; the two loads do not wait for each other. The first load runs until
    // it waits and may close the screen: the second is a call of its own, which then never runs.
    afterFirstShow(this, [this] { _loadDefaultSourceAccount(); });
    // This load reads the form's contact without checking it, so it must run only for kinds that
    // have one.
    if (_lockable())
        afterFirstShow(this, [this] { _loadDefaultCounterpartAccount(); });
}

QuickVoucherScreen::~QuickVoucherScreen() = default;

bool QuickVoucherScreen::_rtl() const
{
    return ResponsiveContext(this).isRtl();
}

// Fills _chips and _sourceLine, which _refreshSource needs; a tapped chip takes the same path as
// the default account, through chooseSource.
QWidget *QuickVoucherScreen::_buildSourceSection(QWidget *parent)
{
    const QuickSourceSection section = quickSourceSection(_form(), _scope, whileAlive(this, [this](const Account &a) { chooseSource(a); }), parent);
    _chips = section.chips;
    _sourceLine = section.line;
    return section.section;
}

// Fills _notice and _counterpartField, so it must run before the first _refreshCounterpart. An
// account picked in the field replaces the whole counterpart, id, name and code together.
QWidget *QuickVoucherScreen::_buildCounterpartSection(QWidget *parent)
{
    const QuickCounterpartSection section = quickCounterpartSection(_form(), parent);
    _notice = section.notice;
    _counterpartField = section.field;
    _counterpartField->setOnAccountSelected(whileAlive(this, [this](QString id, QString name, QString code) {
        _counterpart = QuickFormAccount{id, name, code};
        _refreshCounterpart();
        _refreshSave();
    }));
    return section.section;
}

// Preselects the default cash account. The screen can be destroyed during the lookup, so the
// result is applied through the guarded pointer; a failed or empty lookup leaves the source as it
// is.
QCoro::Task<void> QuickVoucherScreen::_loadDefaultSourceAccount()
{
    QPointer<QuickVoucherScreen> self(this);
    if (!_scope)
        co_return;
    std::optional<Account> cash;
    try {
        QFuture<std::optional<Account>> lookup = _scope->read(defaultCashAccountProvider);
        cash = co_await lookup;
    } catch (...) {
        co_return; // the user taps a chip
    }
    if (self && cash)
        self->chooseSource(*cash);
}

// Preselects the account that the lookup finds for the contact's role. On failure, or when it
// finds none, the counterpart stays unchanged and Save waits for a choice.
QCoro::Task<void> QuickVoucherScreen::_loadDefaultCounterpartAccount()
{
    QPointer<QuickVoucherScreen> self(this);
    if (!_scope)
        co_return;
    std::optional<Account> sole;
    try {
        auto lookup = soleDefaultAccount(_scope->read(appDatabaseProvider), _form().contact->counterpartRole);
        sole = co_await lookup;
    } catch (...) {
        co_return;
    }
    if (!self || !sole)
        co_return;
    self->_counterpart = QuickFormAccount{sole->id, accountName(*sole, self->_rtl()), sole->code};
    self->_refreshCounterpart();
    self->_refreshSave();
}

void QuickVoucherScreen::chooseSource(const Account &account)
{
    // The name is fixed in the language shown at this moment and is the one later written to the
    // voucher as the cash account's name.
    _source = QuickFormAccount{account.id, accountName(account, _rtl()), account.code};
    _refreshSource();
    _refreshSave();
}

void QuickVoucherScreen::_refreshSource()
{
    // Each chip gets the same id, so choosing an account in one also updates the others; no source
    // clears them all.
    for (auto *chip : _chips)
        chip->setSelectedId(_source ? std::optional<QString>(_source->id) : std::nullopt);
    if (_sourceLine) {
        // An account with code 1010 and name Cash reads "1010 - Cash"; without a source the line
        // is emptied and hidden.
        _sourceLine->setText(_source ? QString(_source->code + QStringLiteral(" - ") + _source->name) : QString());
        _sourceLine->setVisible(_source.has_value());
    }
}

bool QuickVoucherScreen::isCounterpartLocked() const
{
    return _lockable() && !_counterpartUnlocked;
}

// Must follow any change to the counterpart or to its lock, since the field's tap handler and the
// notice are both derived from them here.
void QuickVoucherScreen::_refreshCounterpart()
{
    _counterpartField->setSelectedAccount(_counterpart ? std::optional<QString>(_counterpart->id) : std::nullopt,
                                          _counterpart ? std::optional<QString>(_counterpart->name) : std::nullopt);
    if (isCounterpartLocked()) {
        _counterpartField->setLockedTap(whileAlive(this, [this] { _unlockCounterpart(); }));
    } else {
        // An empty handler takes the lock tap away, so the field goes back to its normal account
        // selection.
        _counterpartField->setLockedTap({});
    }
    if (_notice)
        _notice->setVisible(isCounterpartLocked());
}

// The warning's callback changes the lock flag but touches no widget; the refresh after a yes
// makes the field editable and hides the notice.
QCoro::Task<void> QuickVoucherScreen::_unlockCounterpart()
{
    QPointer<QuickVoucherScreen> self(this);
    auto asking = showExpertWarning();
    const bool yes = co_await asking;
    if (self && yes)
        self->_refreshCounterpart();
}

QCoro::Task<bool> QuickVoucherScreen::showExpertWarning()
{
    // Passes the current flag along with a callback that sets it, so an unlock lasts beyond this
    // one question.
    auto asking = ExpertWarningDialog::askOnce(this, ExpertWarningKind::counterpart, _counterpartUnlocked, [this] { _counterpartUnlocked = true; });
    co_return co_await asking;
}

QCoro::Task<void> QuickVoucherScreen::showContactPicker()
{
    if (!_hasContact())
        co_return;
    QPointer<QuickVoucherScreen> self(this);
    const ResponsiveContext ctx(this);
    const QuickVoucherForm::Contact &party = *_form().contact;
    // Copied before the wait, so the choice of path afterwards does not depend on the form.
    const bool supplier = party.type == ContactType::supplier;
    auto picking = ContactPickerSheet::show(this, party.type,
                                            {ctx.l10n()->text(party.pick), ctx.text(party.noneFound.en, party.noneFound.ar)});
    const std::optional<Contact> contact = co_await picking;
    // Leaving the picker without a choice keeps the contact that was already there.
    if (!self || !contact)
        co_return;
    if (!supplier) {
        self->_contactId = contact->id;
        self->_contactName = contact->name;
        self->_refreshContact();
        co_return;
    }
    // A payment to a supplier goes through the supplier payment sheet, which books it against the
    // supplier's dues; the picked supplier never becomes this voucher's contact.
    co_await self->_handOverToSupplierPayment(contact->id);
}

// Shows a notice, pauses, then opens the payment sheet. The id is taken by value so that it
// outlives the waits. This screen closes only if the sheet returns a payment id.
QCoro::Task<void> QuickVoucherScreen::_handOverToSupplierPayment(QString supplierId)
{
    QPointer<QuickVoucherScreen> self(this);
    VToast::removeAll(this);
    VToast::show(this, QStringLiteral("تم تحويلك لشاشة تسديد المورد الموحّدة — تضمن دقة الحسابات"),
                 {.durationMs = 4000, .kind = VToastKind::info});
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    // The notice lasts 4000 ms and the pause 250 ms, so it is still up for about 3750 ms when the
    // sheet opens. The wait goes through the clock provider, which lets another clock control it.
    auto pause = scope->read(clockProvider)->sleep(std::chrono::milliseconds(250));
    co_await pause;
    if (!self)
        co_return;
    auto paying = showRecordSupplierPaymentSheet(self, supplierId);
    const std::optional<QString> paymentId = co_await paying;
    if (!self || !paymentId)
        co_return;
    if (auto router = AppRouter::of(self))
        router->pop();
}

// Id and name are cleared together, so the field never shows a name whose id would not be saved.
void QuickVoucherScreen::clearContact()
{
    _contactId.reset();
    _contactName.reset();
    _refreshContact();
}

QWidget *QuickVoucherScreen::contactField() const
{
    return _contact.box;
}

QString QuickVoucherScreen::contactText() const
{
    return _contact.value ? _contact.value->text() : QString();
}

void QuickVoucherScreen::_refreshContact()
{
    // Kinds without a contact build no such field, so there is nothing to update.
    if (_contact.value)
        showQuickContact(_contact, _form(), _contactId, _contactName);
}

void QuickVoucherScreen::setVoucherDate(QDateTime date)
{
    _date = std::move(date);
    _dateField->setDate(_date);
}

QStringList QuickVoucherScreen::sectionLabels() const
{
    return _sectionLabels;
}

void QuickVoucherScreen::_refreshApprove()
{
    // The cast is not checked at run time, so quickApproveCard must keep returning a
    // MaterialIconView here.
    if (auto *icon = static_cast<MaterialIconView *>(_approveIcon))
        icon->setColor(_approveNow ? VoucherColors::green : kit::withOpacity(kit::colors(this).muted, 0.6));
}

int QuickVoucherScreen::_baseScale() const
{
    return _scope ? baseCurrencyScale(_scope->read(currencyRepositoryProvider)) : Money::kDefaultScale;
}

// Covers the input only: a positive amount and both accounts. A running save is added by
// _refreshSave, which disables the button in that case too.
bool QuickVoucherScreen::canSave() const
{
    return amountOf(_amountText->text(), _baseScale()).isPositive() && _source && _counterpart;
}

void QuickVoucherScreen::_refreshSave()
{
    _save->setEnabled(canSave() && !_saving);
    _save->setLoading(_saving);
}

// Validates, locks the form, builds the voucher, waits for its creation, then either opens the
// stored voucher or gives the form back. The input is checked again here because the method is
// public and can be called without the button.
QCoro::Task<void> QuickVoucherScreen::save()
{
    if (_saving || !_scope)
        co_return;
    QPointer<QuickVoucherScreen> self(this);
    const ResponsiveContext ctx(this);
    const Money amount = amountOf(_amountText->text(), _baseScale());
    if (!amount.isPositive()) {
        _amountError = ctx.text(QStringLiteral("Amount must be greater than 0"), QStringLiteral("المبلغ يجب أن يكون أكبر من صفر"));
        _amount->setErrorText(_amountError);
        co_return;
    }
    if (!_source || !_counterpart)
        co_return;
    // Set before the first wait, so a second call during the save returns at the top instead of
    // creating another voucher.
    _saving = true;
    _refreshSave();

    QuickVoucher voucher;
    voucher.type = _form().type;
    voucher.amount = amount;
    voucher.cashAccount = {_source->id, _source->name};
    voucher.counterAccount = {_counterpart->id, _counterpart->name};
    const QString description = _descriptionText->text();
    // An empty narration is stored as no description rather than as empty text.
    voucher.description = description.isEmpty() ? std::nullopt : std::optional<QString>(description);
    voucher.voucherDate = _date;
    // Id and rate are set together or not at all; without a chosen currency the voucher keeps its
    // own defaults.
    if (_currency) {
        voucher.currencyId = _currency->id;
        voucher.exchangeRate = _currency->exchangeRate;
    }
    voucher.approveNow = _approveNow;
    if (_hasContact())
        voucher.contactId = _contactId;

    // Both texts are fetched before the wait, because the context is tied to this screen, which
    // may be gone afterwards.
    const QString saved = ctx.text(QStringLiteral("Voucher saved successfully"), QStringLiteral("تم حفظ القيد بنجاح"));
    const QString failedWord = ctx.text(QStringLiteral("Failed to save voucher"), QStringLiteral("فشل حفظ القيد"));
    // Three outcomes are told apart by these two: an id alone means saved, both mean a stored
    // draft whose approval failed, and a failure alone means nothing to open.
    std::optional<QString> voucherId;
    std::optional<QString> failure;
    try {
        auto creating = createQuickVoucher(_scope->read(voucherRepositoryProvider), voucher);
        voucherId = co_await creating;
    } catch (const QuickVoucherApprovalError &e) {
        // The draft is stored: its detail takes the form's place, so Save cannot store it again.
        voucherId = e.voucherId();
        failure = voucherFailureText(e.cause(), failedWord);
    } catch (...) {
        failure = voucherFailureText(std::current_exception(), failedWord);
    }
    // The voucher may already be stored at this point; only the message and the navigation are
    // skipped when the screen is gone.
    if (!self)
        co_return;
    VToast::removeAll(self);
    VToast::show(self, failure ? *failure : saved, {.kind = failure ? VToastKind::danger : VToastKind::ok});
    // Also runs after a failed approval, so the error message is shown and the draft's detail
    // still opens.
    if (voucherId) {
        if (openSavedVoucher(self, *voucherId))
            co_return; // the form is gone
    }
    // Reached when the form stays open: its input is kept and Save becomes available again.
    self->_saving = false;
    self->_refreshSave();
}

} // namespace velmora
