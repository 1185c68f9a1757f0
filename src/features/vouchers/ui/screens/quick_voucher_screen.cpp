#include "features/vouchers/ui/screens/quick_voucher_screen.h"

#include "core/utils/while_alive.h"
#include "features/currency/data/base_currency_scale.h"
#include "features/currency/data/currency_repository.h"

#include "core/db/ledger_values.h"
#include "core/l10n/app_localizations.h"
#include "core/platform/clock.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "core/utils/number_text.h"
#include "features/accounts/ui/widgets/account_search_field.h"
#include "features/contacts/data/contact_repository.h"
#include "features/currency/providers/currency_providers.h"
#include "features/purchase/ui/widgets/record_supplier_payment_sheet.h"
#include "features/vouchers/providers/quick_voucher_providers.h"
#include "features/vouchers/ui/widgets/amount_input_field.h"
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"
#include "features/vouchers/ui/widgets/expert_warning_dialog.h"
#include "features/vouchers/ui/widgets/voucher_currency_picker.h"
#include "features/vouchers/ui/widgets/voucher_date_field.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QCheckBox>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {

QuickVoucherScreen *quickScreen(QuickVoucherKind kind, const RouteMatch &m)
{
    return new QuickVoucherScreen(kind, m.extraMapText(QStringLiteral("contactId")), m.extraMapText(QStringLiteral("contactName")));
}

const ScreenRegistration quickVoucherScreens{
    {"/vouchers/quick-receipt", [](const RouteMatch &m) -> QWidget * { return quickScreen(QuickVoucherKind::receipt, m); }},
    {"/vouchers/quick-payment", [](const RouteMatch &m) -> QWidget * { return quickScreen(QuickVoucherKind::payment, m); }},
    {"/vouchers/quick-income", [](const RouteMatch &) -> QWidget * { return new QuickVoucherScreen(QuickVoucherKind::income); }},
    {"/vouchers/quick-expense", [](const RouteMatch &) -> QWidget * { return new QuickVoucherScreen(QuickVoucherKind::expense); }},
};

QColor accentOf(QuickVoucherKind kind)
{
    switch (kind) {
    case QuickVoucherKind::payment:
        return VoucherColors::red;
    case QuickVoucherKind::expense:
        return VoucherColors::amber;
    default:
        return VoucherColors::green;
    }
}

QString typeOf(QuickVoucherKind kind)
{
    return kind == QuickVoucherKind::receipt || kind == QuickVoucherKind::income ? VoucherType::receipt : VoucherType::payment;
}

QString accountName(const Account &a, bool rtl)
{
    return rtl && a.nameAr ? *a.nameAr : a.name;
}

// The typed amount at the base currency's places; an amount beyond what the ledger holds reads as
// none, which the form refuses as it refuses 0.
Money amountOf(const QString &text, int scale)
{
    if (!NumberText::read(text, NumberText::Kind::amount).ok())
        return Money::zero(scale);
    return NumberText::money(text, scale).value_or(Money::zero(scale));
}

} // namespace

QuickVoucherScreen::QuickVoucherScreen(QuickVoucherKind kind, std::optional<QString> contactId, std::optional<QString> contactName,
                                       QWidget *parent)
    : QWidget(parent)
    , _kind(kind)
    , _scope(ProviderScope::of(this))
    , _amountText(new VTextController(QString(), this))
    , _descriptionText(new VTextController(QString(), this))
    , _date(QDateTime::currentDateTime())
    , _approveNow(kind == QuickVoucherKind::income || kind == QuickVoucherKind::expense)
{
    setObjectName(QStringLiteral("quickVoucher"));
    if (_scope)
        refreshDefaultSourceAccounts(*_scope);
    if (_hasContact() && contactId) {
        _contactId = contactId;
        _contactName = contactName;
    }
    const ResponsiveContext ctx(this);
    const AppLocalizations &l10n = *ctx.l10n();
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QString title;
    switch (_kind) {
    case QuickVoucherKind::receipt:
        title = ctx.text(QStringLiteral("Quick Receipt"), QStringLiteral("سند قبض سريع"));
        break;
    case QuickVoucherKind::payment:
        title = ctx.text(QStringLiteral("Quick Payment"), QStringLiteral("سند صرف سريع"));
        break;
    case QuickVoucherKind::income:
        title = ctx.text(QStringLiteral("Quick Income"), QStringLiteral("دخل سريع"));
        break;
    case QuickVoucherKind::expense:
        title = ctx.text(QStringLiteral("Quick Expense"), QStringLiteral("مصروف سريع"));
        break;
    }
    _bar = new PageAppBar(title, this);
    _save = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), whileAlive(this, [this] {
        save();
    }), {.variant = VButtonVariant::primary, .icon = MaterialIcon::save}, _bar);
    _save->setObjectName(QStringLiteral("quickVoucherSave"));
    _bar->addTrailing(_save);
    layout->addWidget(_bar);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    const int inset = int(ctx.contentPadding());
    column->setContentsMargins(inset, inset, inset, inset + 16);
    column->setSpacing(14);
    layout->addWidget(voucherScrollArea(content, this), 1);

    const auto sectionLabel = [&](const QString &text) {
        _sectionLabels << text;
        column->addWidget(new VText(text, texts.titleSmall.withWeight(600).withColor(k.text), content));
    };

    _buildHeader(column);

    _amount = new AmountInputField(_amountText, whileAlive(this, [this](const QString &) {
        _amountError.reset();
        _amount->setErrorText(std::nullopt);
        _refreshSave();
    }), true, content);
    _amount->setDecimals(_baseScale());
    column->addWidget(_amount);

    const QString sourceLabel = _kind == QuickVoucherKind::payment || _kind == QuickVoucherKind::expense
                                    ? ctx.text(QStringLiteral("Pay From"), QStringLiteral("الدفع من"))
                                    : ctx.text(QStringLiteral("Deposit Into"), QStringLiteral("إيداع في"));
    QString counterpartLabel;
    switch (_kind) {
    case QuickVoucherKind::receipt:
        counterpartLabel = ctx.text(QStringLiteral("Received From"), QStringLiteral("مستلم من"));
        break;
    case QuickVoucherKind::payment:
        counterpartLabel = ctx.text(QStringLiteral("Pay To / For"), QStringLiteral("الدفع إلى / لأجل"));
        break;
    case QuickVoucherKind::income:
        counterpartLabel = ctx.text(QStringLiteral("Income Account"), QStringLiteral("حساب الدخل"));
        break;
    case QuickVoucherKind::expense:
        counterpartLabel = ctx.text(QStringLiteral("Expense Account"), QStringLiteral("حساب المصروف"));
        break;
    }
    if (_kind == QuickVoucherKind::payment) {
        sectionLabel(sourceLabel);
        column->addWidget(_buildSourceSection());
        sectionLabel(counterpartLabel);
        column->addWidget(_buildCounterpartSection());
    } else {
        sectionLabel(counterpartLabel);
        column->addWidget(_buildCounterpartSection());
        sectionLabel(sourceLabel);
        column->addWidget(_buildSourceSection());
    }

    _currencySection = new QWidget(content);
    auto *currencyColumn = new QVBoxLayout(_currencySection);
    currencyColumn->setContentsMargins(0, 0, 0, 0);
    currencyColumn->setSpacing(8);
    const QString currencyLabel = ctx.text(QStringLiteral("Currency"), QStringLiteral("العملة"));
    currencyColumn->addWidget(new VText(currencyLabel, texts.titleSmall.withWeight(600).withColor(k.text), _currencySection));
    _currencyPicker = new VoucherCurrencyPicker(QString(), false, _currencySection);
    _currencyPicker->setOnCurrencyChanged(whileAlive(this, [this](std::optional<CurrencyItem> c) { _currency = std::move(c); }));
    currencyColumn->addWidget(_currencyPicker);
    _currencySection->hide();
    column->addWidget(_currencySection);

    if (_hasContact()) {
        const bool receipt = _kind == QuickVoucherKind::receipt;
        sectionLabel(receipt ? ctx.text(QStringLiteral("Customer (None)"), QStringLiteral("عميل (بدون)"))
                             : ctx.text(QStringLiteral("Supplier (None)"), QStringLiteral("مورد (بدون)")));
        auto *box = new OutlinedBox({.fill = k.card, .border = k.border, .radius = AppCorner::card}, content);
        box->setObjectName(QStringLiteral("quickContactField"));
        box->setFixedHeight(48);
        box->setOnTap(whileAlive(this, [this] { showContactPicker(); }));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(14, 0, 8, 0);
        _contactValue = oneLine(new VText(QString(), {}, box));
        _contactValue->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(_contactValue, 1, Qt::AlignVCenter);
        auto *clear = new VIconButton(VIconData::close, whileAlive(this, [this] {
            clearContact();
        }), {.tooltip = ctx.text(QStringLiteral("Clear"), QStringLiteral("مسح")), .size = 30, .iconSize = 14}, box);
        clear->setObjectName(QStringLiteral("quickContactClear"));
        _contactClear = clear;
        row->addWidget(clear);
        auto *arrow = new MaterialIconView(MaterialIcon::arrowDropDown, 22, k.muted, box);
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        _contactArrow = arrow;
        row->addWidget(arrow);
        _contactBox = box;
        column->addWidget(box);
        _refreshContact();
    }

    const QString dateLabel = ctx.text(QStringLiteral("Voucher Date"), QStringLiteral("تاريخ القيد"));
    sectionLabel(dateLabel);
    _dateField = new VoucherDateField(QString(), content);
    _dateField->setDate(_date);
    _dateField->setOnPicked(whileAlive(this, [this](QDate day) { setVoucherDate(QDateTime(day, QTime(0, 0))); }));
    column->addWidget(_dateField);

    sectionLabel(ctx.text(QStringLiteral("Narration"), QStringLiteral("البيان")));
    _narration = new VTextField({.hint = ctx.text(QStringLiteral("Description"), QStringLiteral("الوصف")),
                                 .controller = _descriptionText,
                                 .maxLines = 3},
                                content);
    _narration->setObjectName(QStringLiteral("quickNarration"));
    column->addWidget(_narration);

    auto *approveCard = new OutlinedBox({.fill = k.card, .border = k.border, .radius = AppCorner::card}, content);
    auto *approveRow = new QHBoxLayout(approveCard);
    approveRow->setContentsMargins(14, 12, 14, 12);
    approveRow->setSpacing(12);
    auto *approveIcon = new MaterialIconView(VoucherIcons::approve, 24, {}, approveCard);
    _approveIcon = approveIcon;
    approveRow->addWidget(approveIcon);
    auto *approveTexts = new QVBoxLayout;
    approveTexts->setSpacing(2);
    approveTexts->addWidget(new VText(ctx.text(QStringLiteral("Approve Immediately"), QStringLiteral("اعتماد فوري")),
                                      texts.bodyLarge.withWeight(600).withColor(k.text), approveCard));
    approveTexts->addWidget(new VText(ctx.text(QStringLiteral("Approve and update account balances now"),
                                               QStringLiteral("اعتماد القيد وتحديث أرصدة الحسابات الآن")),
                                      texts.bodySmall.withColor(k.muted), approveCard));
    approveRow->addLayout(approveTexts, 1);
    _approve = new QCheckBox(approveCard);
    _approve->setObjectName(QStringLiteral("quickApprove"));
    _approve->setChecked(_approveNow);
    connect(_approve, &QCheckBox::toggled, this, [this](bool on) {
        _approveNow = on;
        _refreshApprove();
    });
    approveRow->addWidget(_approve);
    column->addWidget(approveCard);
    column->addStretch(1);
    _refreshApprove();
    Q_UNUSED(l10n);

    if (_scope) {
        _scope->watch(this, activeCurrenciesProvider, whileAlive(this, [this](const std::vector<CurrencyItem> &currencies) {
            _currencySection->setVisible(currencies.size() > 1);
        }));
    }
    _refreshSource();
    _refreshCounterpart();
    _refreshSave();
}

QuickVoucherScreen::~QuickVoucherScreen() = default;

bool QuickVoucherScreen::_rtl() const
{
    return ResponsiveContext(this).isRtl();
}

void QuickVoucherScreen::_buildHeader(QVBoxLayout *column)
{
    const ResponsiveContext ctx(this);
    const AppLocalizations &l10n = *ctx.l10n();
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    const QColor accent = accentOf(_kind);
    auto *card = new OutlinedBox({.fill = kit::withOpacity(accent, 0.08), .border = kit::withOpacity(accent, 0.3), .radius = AppCorner::tile},
                                 column->parentWidget());
    card->setObjectName(QStringLiteral("quickHeader"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto *tile = new OutlinedBox({.fill = kit::withOpacity(accent, 0.15), .radius = AppCorner::card}, card);
    tile->setFixedSize(44, 44);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    MaterialIcon icon = VoucherIcons::arrowIn;
    QString title, subtitle;
    switch (_kind) {
    case QuickVoucherKind::receipt:
        title = l10n.quickReceipt();
        subtitle = l10n.quickReceiptDesc();
        break;
    case QuickVoucherKind::payment:
        icon = VoucherIcons::arrowOut;
        title = l10n.quickPayment();
        subtitle = l10n.quickPaymentDesc();
        break;
    case QuickVoucherKind::income:
        icon = VoucherIcons::trendingUp;
        title = l10n.quickIncome();
        subtitle = l10n.quickIncomeDesc();
        break;
    case QuickVoucherKind::expense:
        icon = VoucherIcons::trendingDown;
        title = l10n.quickExpense();
        subtitle = l10n.quickExpenseDesc();
        break;
    }
    tileLayout->addWidget(new MaterialIconView(icon, 22, accent, tile), 0, Qt::AlignCenter);
    row->addWidget(tile);
    auto *textColumn = new QVBoxLayout;
    textColumn->setSpacing(2);
    textColumn->addWidget(new VText(title, texts.titleMedium.withWeight(700).withColor(k.text), card));
    textColumn->addWidget(new VText(subtitle, texts.bodySmall.withColor(k.muted), card));
    row->addLayout(textColumn, 1);
    if (_hasContact()) {
        auto *badge = new LabelCapsule(typeOf(_kind), {.fill = kit::withOpacity(accent, 0.18),
                                                        .text = texts.labelMedium.withWeight(700).withColor(accent)},
                                       card);
        badge->setObjectName(QStringLiteral("quickTypeBadge"));
        row->addWidget(badge);
    }
    column->addWidget(card);
}

QWidget *QuickVoucherScreen::_buildSourceSection()
{
    const ResponsiveContext ctx(this);
    const KitColors k = ctx.theme()->kit;
    auto *section = new QWidget;
    auto *sectionColumn = new QVBoxLayout(section);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(8);
    // On a narrow screen the chips scroll sideways.
    auto *chipsBox = new QWidget;
    auto *chipsRow = new QHBoxLayout(chipsBox);
    chipsRow->setContentsMargins(0, 0, 0, 0);
    chipsRow->setSpacing(8);
    const auto choose = whileAlive(this, [this](const Account &a) { chooseSource(a); });
    if (_scope) {
        _chips << new VoucherSourceChip(AccountRole::mainCash, _scope->read(defaultCashAccountProvider), VoucherIcons::wallet,
                                        accentOf(_kind), choose, section);
        _chips << new VoucherSourceChip(AccountRole::bank, _scope->read(defaultBankAccountProvider), MaterialIcon::accountBalance,
                                        VoucherColors::blue, choose, section);
        if (_kind == QuickVoucherKind::payment || _kind == QuickVoucherKind::expense)
            _chips << new VoucherSourceChip(AccountRole::pettyCash, _scope->read(defaultPettyCashAccountProvider),
                                            VoucherIcons::smallWallet, VoucherColors::amber, choose, section);
    }
    for (auto *chip : _chips)
        chipsRow->addWidget(chip);
    chipsRow->addStretch(1);
    auto *strip = new QScrollArea(section);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFixedHeight(44);
    strip->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    strip->setWidget(chipsBox);
    sectionColumn->addWidget(strip);
    _sourceLine = oneLine(new VText(QString(), ctx.theme()->textTheme.bodySmall.withColor(k.muted), section));
    _sourceLine->setObjectName(QStringLiteral("quickSourceLine"));
    sectionColumn->addWidget(_sourceLine);
    return section;
}

QWidget *QuickVoucherScreen::_buildCounterpartSection()
{
    const ResponsiveContext ctx(this);
    auto *section = new QWidget;
    auto *sectionColumn = new QVBoxLayout(section);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(8);
    if (_lockable()) {
        const ToneColors &tone = VoucherColors::notice.of(ctx.theme()->brightness);
        auto *notice = new OutlinedBox({.fill = tone.fill, .border = kit::withOpacity(VoucherColors::amber, 0.4), .radius = AppCorner::field},
                                       section);
        notice->setObjectName(QStringLiteral("quickCounterpartNotice"));
        auto *noticeRow = new QHBoxLayout(notice);
        noticeRow->setContentsMargins(12, 8, 12, 8);
        noticeRow->setSpacing(8);
        noticeRow->addWidget(new MaterialIconView(VoucherIcons::infoOutline, 18, tone.foreground, notice));
        noticeRow->addWidget(new VText(ctx.text(QStringLiteral("Auto-filled — only modify if you are a qualified accountant"),
                                                QStringLiteral("حقل تلقائي — لا يُعدّل إلا من قبل محاسب مختص")),
                                       ctx.theme()->textTheme.bodySmall.withWeight(500).withColor(tone.foreground), notice),
                             1);
        _notice = notice;
        sectionColumn->addWidget(notice);
    }
    _counterpartField = new AccountSearchField(section);
    _counterpartField->setObjectName(QStringLiteral("quickCounterpart"));
    if (_kind == QuickVoucherKind::income)
        _counterpartField->setAccountType(AccountType::revenue);
    else if (_kind == QuickVoucherKind::expense)
        _counterpartField->setAccountType(AccountType::expense);
    _counterpartField->setOnAccountSelected(whileAlive(this, [this](QString id, QString name, QString code) {
        _counterpart = QuickFormAccount{id, name, code};
        _refreshCounterpart();
        _refreshSave();
    }));
    sectionColumn->addWidget(_counterpartField);
    return section;
}

void QuickVoucherScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    // After the first frame; the two loads do not wait for each other.
    // The first load runs until it waits and may close the screen: it is asked again before the
    // second.
    QPointer<QuickVoucherScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_loadDefaultSourceAccount();
        if (self && self->_lockable())
            self->_loadDefaultCounterpartAccount();
    });
}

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

QCoro::Task<void> QuickVoucherScreen::_loadDefaultCounterpartAccount()
{
    QPointer<QuickVoucherScreen> self(this);
    if (!_scope)
        co_return;
    const QString key = _kind == QuickVoucherKind::receipt ? AccountRole::accountsReceivable : AccountRole::accountsPayable;
    std::optional<Account> sole;
    try {
        auto lookup = soleDefaultAccount(_scope->read(appDatabaseProvider), key);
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
    _source = QuickFormAccount{account.id, accountName(account, _rtl()), account.code};
    _refreshSource();
    _refreshSave();
}

void QuickVoucherScreen::_refreshSource()
{
    for (auto *chip : _chips)
        chip->setSelectedId(_source ? std::optional<QString>(_source->id) : std::nullopt);
    if (_sourceLine) {
        _sourceLine->setText(_source ? QString(_source->code + QStringLiteral(" - ") + _source->name) : QString());
        _sourceLine->setVisible(_source.has_value());
    }
}

bool QuickVoucherScreen::isCounterpartLocked() const
{
    return _lockable() && !_counterpartUnlocked;
}

void QuickVoucherScreen::_refreshCounterpart()
{
    _counterpartField->setSelectedAccount(_counterpart ? std::optional<QString>(_counterpart->id) : std::nullopt,
                                          _counterpart ? std::optional<QString>(_counterpart->name) : std::nullopt);
    if (isCounterpartLocked()) {
        _counterpartField->setLockedTap(whileAlive(this, [this] { _unlockCounterpart(); }));
    } else {
        _counterpartField->setLockedTap({});
    }
    if (_notice)
        _notice->setVisible(isCounterpartLocked());
}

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
    if (_counterpartUnlocked)
        co_return true;
    QPointer<QuickVoucherScreen> self(this);
    auto asking = ExpertWarningDialog::show(this, ExpertWarningKind::counterpart);
    const bool yes = co_await asking;
    if (!self)
        co_return false;
    if (yes)
        self->_counterpartUnlocked = true;
    co_return yes;
}

QCoro::Task<void> QuickVoucherScreen::showContactPicker()
{
    if (!_hasContact())
        co_return;
    QPointer<QuickVoucherScreen> self(this);
    const ResponsiveContext ctx(this);
    const bool receipt = _kind == QuickVoucherKind::receipt;
    ContactPickerSheet::Texts texts =
        receipt ? ContactPickerSheet::Texts{ctx.text(QStringLiteral("Select Customer"), QStringLiteral("اختر عميل")),
                                            ctx.text(QStringLiteral("No customers found"), QStringLiteral("لا يوجد عملاء"))}
                : ContactPickerSheet::Texts{ctx.text(QStringLiteral("Select Supplier"), QStringLiteral("اختر مورد")),
                                            ctx.text(QStringLiteral("No suppliers found"), QStringLiteral("لا يوجد موردون"))};
    auto picking = ContactPickerSheet::show(this, receipt ? ContactType::customer : ContactType::supplier, std::move(texts));
    const std::optional<Contact> contact = co_await picking;
    if (!self || !contact)
        co_return;
    if (receipt) {
        self->_contactId = contact->id;
        self->_contactName = contact->name;
        self->_refreshContact();
        co_return;
    }
    // A payment to a supplier goes through the supplier payment sheet, which books it against the
    // supplier's dues; the picked supplier never becomes this voucher's contact.
    co_await self->_handOverToSupplierPayment(contact->id);
}

QCoro::Task<void> QuickVoucherScreen::_handOverToSupplierPayment(QString supplierId)
{
    QPointer<QuickVoucherScreen> self(this);
    VToast::removeAll(this);
    VToast::show(this, QStringLiteral("تم تحويلك لشاشة تسديد المورد الموحّدة — تضمن دقة الحسابات"),
                 {.durationMs = 4000, .kind = VToastKind::info});
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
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

void QuickVoucherScreen::clearContact()
{
    _contactId.reset();
    _contactName.reset();
    _refreshContact();
}

QString QuickVoucherScreen::contactText() const
{
    return _contactValue ? _contactValue->text() : QString();
}

void QuickVoucherScreen::_refreshContact()
{
    if (!_contactValue)
        return;
    const ResponsiveContext ctx(this);
    const KitColors k = ctx.theme()->kit;
    const TextStyle body = ctx.theme()->textTheme.bodyMedium;
    if (_contactId) {
        _contactValue->setText(_contactName.value_or(QString()));
        _contactValue->setTextStyle(body.withColor(k.text));
    } else {
        const AppLocalizations &l10n = *ctx.l10n();
        _contactValue->setText(_kind == QuickVoucherKind::receipt ? l10n.selectCustomer() : l10n.selectSupplier());
        _contactValue->setTextStyle(body.withColor(kit::withOpacity(k.text, 0.45)));
    }
    _contactClear->setVisible(_contactId.has_value());
    _contactArrow->setVisible(!_contactId.has_value());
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
    if (auto *icon = static_cast<MaterialIconView *>(_approveIcon))
        icon->setColor(_approveNow ? VoucherColors::green : kit::withOpacity(kit::colors(this).muted, 0.6));
}

int QuickVoucherScreen::_baseScale() const
{
    return _scope ? baseCurrencyScale(_scope->read(currencyRepositoryProvider)) : Money::kDefaultScale;
}

bool QuickVoucherScreen::canSave() const
{
    return amountOf(_amountText->text(), _baseScale()).isPositive() && _source && _counterpart;
}

void QuickVoucherScreen::_refreshSave()
{
    _save->setEnabled(canSave() && !_saving);
    _save->setLoading(_saving);
}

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
    _saving = true;
    _refreshSave();

    QuickVoucher voucher;
    voucher.type = typeOf(_kind);
    voucher.amount = amount;
    voucher.cashAccount = {_source->id, _source->name};
    voucher.counterAccount = {_counterpart->id, _counterpart->name};
    const QString description = _descriptionText->text();
    voucher.description = description.isEmpty() ? std::nullopt : std::optional<QString>(description);
    voucher.voucherDate = _date;
    if (_currency) {
        voucher.currencyId = _currency->id;
        voucher.exchangeRate = _currency->exchangeRate;
    }
    voucher.approveNow = _approveNow;
    if (_hasContact())
        voucher.contactId = _contactId;

    const QString saved = ctx.text(QStringLiteral("Voucher saved successfully"), QStringLiteral("تم حفظ القيد بنجاح"));
    const QString failedWord = ctx.text(QStringLiteral("Failed to save voucher"), QStringLiteral("فشل حفظ القيد"));
    std::optional<QString> voucherId;
    std::optional<QString> failure;
    try {
        auto creating = createQuickVoucher(_scope->read(voucherRepositoryProvider), voucher);
        voucherId = co_await creating;
    } catch (const QuickVoucherApprovalError &e) {
        // The draft is stored: its detail takes the form's place, so Save cannot store it again.
        voucherId = e.voucherId();
        try {
            std::rethrow_exception(e.cause());
        } catch (const VoucherValidationException &refusal) {
            failure = refusal.message();
        } catch (...) {
            failure = failedWord + QStringLiteral(": ") + exceptionText(std::current_exception());
        }
    } catch (const VoucherValidationException &e) {
        failure = e.message();
    } catch (...) {
        failure = failedWord + QStringLiteral(": ") + exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    VToast::removeAll(self);
    VToast::show(self, failure ? *failure : saved, {.kind = failure ? VToastKind::danger : VToastKind::ok});
    if (voucherId) {
        if (auto router = AppRouter::of(self)) {
            router->goNamed(QStringLiteral("voucher-detail"), {{QStringLiteral("id"), *voucherId}});
            co_return; // the form is gone
        }
    }
    self->_saving = false;
    self->_refreshSave();
}

} // namespace velmora
