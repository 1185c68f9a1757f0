#include "features/purchase/ui/screens/supplier_payment_screen.h"

#include "core/utils/shown_name.h"
#include "core/utils/while_alive.h"
#include "features/currency/data/base_currency_scale.h"
#include "features/currency/data/currency_repository.h"
#include "core/utils/number_text.h"
#include "features/vouchers/ui/widgets/amount_input_field.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/theme_provider.h"
#include "core/utils/formatters.h"
#include "features/contacts/data/contact_repository.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/purchase/providers/supplier_payment_providers.h"
#include "features/purchase/ui/widgets/supplier_balance_box.h"
#include "features/purchase/ui/widgets/supplier_payment_parts.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "features/vouchers/providers/quick_voucher_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/widgets/after_first_show.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QCheckBox>
#include <QFrame>
#include <QFuture>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace velmora {

namespace {

// Glyphs of the embedded icon font the kit has no name for yet.
constexpr MaterialIcon kWalletIcon{0xe850};  // account_balance_wallet
constexpr MaterialIcon kSavingsIcon{0xe2eb}; // savings, for the petty cash

const ScreenRegistration supplierPaymentScreens{
    {"/supplier-payment", [](const RouteMatch &) -> QWidget * { return new SupplierPaymentScreen; }},
};

// An empty or unreadable amount counts as nothing, so Save stays off.
// The typed amount as money at the base currency's places, which the field keeps (a place more is
// refused there); 0 for what is no amount. Read at six places first, an amount of a thousand
// million was none at all.
Money amountOf(const QString &text)
{
    const int scale = Formatters::amountDecimals();
    if (!NumberText::read(text, NumberField::amount(scale)).ok())
        return Money::zero(scale);
    return NumberText::money(text, scale).value_or(Money::zero(scale));
}

} // namespace

SupplierPaymentScreen::SupplierPaymentScreen(QWidget *parent)
    : DocumentFrame(QString(), {.spacing = 0, .top = 0, .bottom = 0}, parent)
    , _amount(new VTextController(QString(), this))
    , _narration(new VTextController(QString(), this))
{
    setObjectName(QStringLiteral("supplierPayment"));
    _paymentDate = scope() ? scope()->read(clockProvider)->now().toLocalTime() : QDateTime::currentDateTime();
    // The default accounts are read anew for each form: one made inactive (or a default moved to
    // another account) since an earlier form is neither offered nor preselected.
    if (scope())
        refreshDefaultSourceAccounts(*scope());

    appBar()->setFallbackLocation(QStringLiteral("/supplier-payments"));
    _saveButton = new VButton(QString(), whileAlive(this, [this] { _save(); }), {.variant = VButtonVariant::primary, .size = VButtonSize::sm, .icon = MaterialIcon::save}, appBar());
    _saveButton->setObjectName(QStringLiteral("saveSupplierPayment"));
    appBar()->addTrailing(_saveButton);
    // Save keeps its place before the form in the focus chain: while a save runs the button is
    // disabled, and the focus it gives up must not land in (and select) the amount field.
    QWidget::setTabOrder(_saveButton, scroll());
    // The form lays out its own insets.
    column()->setContentsMargins(0, 0, 0, 0);
    // Outlives the form, which is built again on a change of language or theme.
    _balanceBox = new SupplierBalanceBox(&supplierBalancePanel, QMargins(), this);

    connect(_amount, &VTextController::changed, this, [this] { _refreshSaveButton(); });

    if (scope()) {
        // The first calls come while the form is being made (before it has a body); it is built
        // just below.
        scope()->watch(this, appLocalizationsProvider, whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) {
            if (_form)
                _buildBody();
        }));
        scope()->watch(this, appThemeProvider, whileAlive(this, [this](const std::shared_ptr<const ThemeData> &) {
            if (_form)
                _buildBody();
        }));
    }
    _buildBody();
    for (int slot = 0; slot < 3; ++slot)
        _loadSlot(slot);
    // After the first frame, once.
    afterFirstShow(this, [this] { _loadDefaultPaymentAccount(); });
}

SupplierPaymentScreen::~SupplierPaymentScreen() = default;

void SupplierPaymentScreen::_buildBody()
{
    const auto l10n = ResponsiveContext(this).l10n();
    // The direction goes with the strings: the form may be rebuilt before the window has turned.
    setLayoutDirection(l10n->isEnglish() ? Qt::LeftToRight : Qt::RightToLeft);

    // The fields edit the screen's controllers, so a rebuilt form shows what was typed.
    // The balance box is taken out of the form that goes.
    _balanceBox->setParent(this);
    clearColumn();
    _clearSupplier = nullptr;
    _chips = {};
    _loadingBars = {};
    _accountLine = nullptr;

    auto *form = new SupplierPaymentForm({.amount = _amount,
                                          .narration = _narration,
                                          .approved = _approveImmediately,
                                          .decimals = scope() ? baseCurrencyScale(scope()->read(currencyRepositoryProvider)) : Money::kDefaultScale,
                                          .onSupplier = whileAlive(this, [this] { _showSupplierPicker(); }),
                                          .onDate = whileAlive(this, [this] { _pickDate(); }),
                                          .balance = _balanceBox},
                                         content());
    _form = form;
    _supplierBox = form->supplierBox;
    _supplierText = form->supplierText;
    _amountField = form->amountField;
    _chipsHolder = form->chipsHolder;
    _accountLineHolder = form->accountLineHolder;
    _dateBox = form->dateBox;
    _dateText = form->dateText;
    _narrationField = form->narrationField;
    _approve = form->approve;
    _approveIcon = form->approveIcon;
    connect(_approve, &QCheckBox::toggled, this, [this](bool on) { _approveImmediately = on; });

    column()->addWidget(_form);
    _retranslate();
    _refreshSupplier();
    _balanceBox->rebuild();
    _refreshAccounts();
    _refreshDate();
    _refreshSaveButton();
}

void SupplierPaymentScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    appBar()->setTitle(ctx.text(QStringLiteral("Supplier Payment"), QStringLiteral("دفعة مورد")));
    _saveButton->setLabel(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")));
}

bool SupplierPaymentScreen::_canSave() const
{
    return !_supplierId.isEmpty() && !_accountId.isEmpty() && amountOf(_amount->text()).isPositive();
}

void SupplierPaymentScreen::_refreshSaveButton()
{
    _saveButton->setLoading(_saving);
    _saveButton->setEnabled(_canSave() && !_saving);
}

void SupplierPaymentScreen::_refreshSupplier()
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    QHBoxLayout *row = _supplierBox->row();
    // Everything after the name goes: the arrow or the clear button follows the choice.
    clearHeldItems(row, 1);
    _clearSupplier = nullptr;
    if (_supplierId.isEmpty()) {
        _supplierText->setText(ctx.l10n()->selectSupplier());
        _supplierText->setTextStyle(theme->textTheme.bodyLarge.withColor(theme->kit.hint));
        row->addWidget(new MaterialIconView(MaterialIcon::arrowDropDown, 22, theme->kit.muted, _supplierBox));
    } else {
        _supplierText->setText(_supplierName);
        _supplierText->setTextStyle(theme->textTheme.bodyLarge.withColor(theme->kit.text));
        _clearSupplier = new VIconButton(VIconData::close, whileAlive(this, [this] { clearSupplier(); }), {.size = 28, .iconSize = 16}, _supplierBox);
        _clearSupplier->setObjectName(QStringLiteral("clearSupplier"));
        row->addWidget(_clearSupplier);
    }
}

void SupplierPaymentScreen::chooseSupplier(const QString &id, const QString &name)
{
    const bool changed = id != _supplierId;
    _supplierId = id;
    _supplierName = name;
    _refreshSupplier();
    if (changed)
        _balanceBox->follow(_supplierId);
    _refreshSaveButton();
}

void SupplierPaymentScreen::clearSupplier()
{
    _supplierId.clear();
    _supplierName.clear();
    _refreshSupplier();
    _balanceBox->follow(QString());
    _refreshSaveButton();
}

QWidget *SupplierPaymentScreen::balancePanel() const
{
    return _balanceBox->panel();
}

QString SupplierPaymentScreen::shownAccountName(const Account &account) const
{
    return shownName(account, ResponsiveContext(this).isRtl());
}

QCoro::Task<void> SupplierPaymentScreen::_loadSlot(int slot)
{
    if (!scope()) {
        _slots[size_t(slot)].loading = Loading::failed;
        co_return;
    }
    QPointer<SupplierPaymentScreen> self(this);
    QFuture<std::optional<Account>> reading;
    try {
        reading = slot == cashSlot ? scope()->read(defaultCashAccountProvider)
                  : slot == bankSlot ? scope()->read(defaultBankAccountProvider)
                                     : scope()->read(defaultPettyCashAccountProvider);
    } catch (...) {
        debugLog(QStringLiteral("SupplierPaymentScreen"), exceptionText(std::current_exception()));
        _slots[size_t(slot)].loading = Loading::failed;
        _refreshAccounts();
        co_return;
    }
    SlotState state;
    try {
        state.account = co_await reading;
        state.loading = Loading::ready;
    } catch (...) {
        debugLog(QStringLiteral("SupplierPaymentScreen"), exceptionText(std::current_exception()));
        state.loading = Loading::failed;
    }
    if (!self)
        co_return;
    self->_slots[size_t(slot)] = std::move(state);
    self->_refreshAccounts();
}

void SupplierPaymentScreen::chooseAccount(const Account &account)
{
    _accountId = account.id;
    _accountName = shownAccountName(account);
    _accountCode = account.code;
    _refreshAccounts();
    _refreshSaveButton();
}

void SupplierPaymentScreen::_refreshAccounts()
{
    auto *flow = static_cast<FlowLayout *>(_chipsHolder->layout());
    for (QWidget *w : _chipsHolder->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        flow->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    _chips = {};
    _loadingBars = {};
    static const MaterialIcon icons[3] = {kWalletIcon, MaterialIcon::accountBalance, kSavingsIcon};
    for (int slot = 0; slot < 3; ++slot) {
        const SlotState &state = _slots[size_t(slot)];
        if (state.loading == Loading::loading) {
            QWidget *bar = paymentAccountLoadingBar(_chipsHolder);
            flow->addWidget(bar);
            _loadingBars[size_t(slot)] = bar;
            continue;
        }
        if (state.loading == Loading::failed || !state.account)
            continue;
        const Account account = *state.account;
        // A change of layout direction changes which of its names the chosen account shows.
        if (account.id == _accountId)
            _accountName = shownAccountName(account);
        auto *chip = new VChip(shownAccountName(account),
                               {.selected = !_accountId.isEmpty() && account.id == _accountId,
                                .icon = icons[slot],
                                .onTap = whileAlive(this, [this, account] { chooseAccount(account); })},
                               _chipsHolder);
        chip->setObjectName(QStringLiteral("accountChip"));
        flow->addWidget(chip);
        _chips[size_t(slot)] = chip;
    }
    _chipsHolder->updateGeometry();

    auto *column = static_cast<QVBoxLayout *>(_accountLineHolder->layout());
    clearHeldItems(column);
    _accountLine = nullptr;
    if (_accountId.isEmpty()) {
        _accountLineHolder->hide();
        return;
    }
    const auto theme = ResponsiveContext(this).theme();
    _accountLine = new VText(QString(_accountCode + QStringLiteral(" - ") + _accountName), theme->textTheme.bodySmall.withColor(theme->kit.muted),
                             _accountLineHolder);
    _accountLine->setObjectName(QStringLiteral("accountLine"));
    column->addWidget(_accountLine);
    _accountLineHolder->show();
}

QCoro::Task<void> SupplierPaymentScreen::_loadDefaultPaymentAccount()
{
    if (!scope())
        co_return;
    QPointer<SupplierPaymentScreen> self(this);
    std::optional<Account> account;
    try {
        auto reading = scope()->read(defaultCashAccountProvider);
        account = co_await reading;
    } catch (...) {
        debugLog(QStringLiteral("SupplierPaymentScreen"), exceptionText(std::current_exception()));
        co_return;
    }
    // A chip tapped while the default was read is the user's choice and stays.
    if (self && account && self->_accountId.isEmpty())
        self->chooseAccount(*account);
}

QCoro::Task<void> SupplierPaymentScreen::_showSupplierPicker()
{
    if (!scope())
        co_return;
    QPointer<SupplierPaymentScreen> self(this);
    auto *sheet = new SupplierPickerSheet(scope()->read(contactRepositoryProvider), this);
    auto shown = VBottomSheet::show<Contact>(this, sheet, {.heightFactor = 0.6, .maxHeightFactor = 0.9, .dragHandle = true});
    const std::optional<Contact> chosen = co_await shown;
    if (self && chosen)
        self->chooseSupplier(chosen->id, chosen->name);
}

void SupplierPaymentScreen::_refreshDate()
{
    _dateText->setText(Formatters::date(_paymentDate));
}

void SupplierPaymentScreen::setPaymentDay(const QDate &day)
{
    if (!day.isValid())
        return;
    _paymentDate = QDateTime(day, QTime(0, 0));
    _refreshDate();
}

QCoro::Task<void> SupplierPaymentScreen::_pickDate()
{
    QPointer<SupplierPaymentScreen> self(this);
    const QDate today = scope() ? scope()->read(clockProvider)->now().toLocalTime().date() : QDate::currentDate();
    auto *picker = new PaymentDatePicker(_paymentDate.date(), firstSelectableDay(), lastSelectableDay(today), this);
    auto shown = VDialog::show<QDate>(this, picker, {.maxWidth = 420});
    const std::optional<QDate> day = co_await shown;
    if (self && day)
        self->setPaymentDay(*day);
}

void SupplierPaymentScreen::_toast(const QString &message, bool ok)
{
    VToast::removeAll(this);
    VToast::show(this, message, {.kind = ok ? VToastKind::ok : VToastKind::danger});
}

QCoro::Task<void> SupplierPaymentScreen::_save()
{
    if (_saving || !_canSave() || !scope())
        co_return;
    _saving = true;
    _refreshSaveButton();
    QPointer<SupplierPaymentScreen> self(this);
    const ResponsiveContext ctx(this);
    const QString saved = ctx.text(QStringLiteral("Supplier payment saved successfully"), QStringLiteral("تم حفظ دفعة المورد بنجاح"));
    const QString failedWord = ctx.text(QStringLiteral("Failed to save voucher"), QStringLiteral("فشل حفظ القيد"));
    std::shared_ptr<SupplierPaymentRepository> payments = scope()->read(supplierPaymentRepositoryProvider);
    const QString narration = _narration->text();
    bool recorded = false;
    QString failure;
    try {
        auto creating = payments->createPayment(_supplierId, _accountId, amountOf(_amount->text()), _paymentDate,
                                                narration.isEmpty() ? std::nullopt : std::optional<QString>(narration));
        co_await creating;
        recorded = true;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    self->_saving = false;
    self->_refreshSaveButton();
    if (!recorded) {
        self->_toast(failedWord + QStringLiteral(": ") + failure, false);
        co_return;
    }
    self->_toast(saved, true);
    // The payment's voucher is made by the server and reaches this device with a later pull, so
    // there is no local voucher to open yet: the form goes back to where it was opened from.
    if (std::shared_ptr<AppRouter> router = AppRouter::of(self)) {
        if (router->canPop())
            router->pop();
        else
            router->go(QStringLiteral("/supplier-payments"));
    }
}

} // namespace velmora
