#include "features/purchase/ui/screens/supplier_payment_screen.h"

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
#include "core/theme/ledger_accents.h"
#include "core/theme/theme_provider.h"
#include "core/utils/formatters.h"
#include "features/contacts/data/contact_repository.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/purchase/providers/supplier_payment_providers.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "features/vouchers/providers/quick_voucher_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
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
// The typed amount as money at the finest places the field takes; the store takes it to the base
// currency's. 0 for what is no amount.
Money amountOf(const QString &text)
{
    if (!NumberText::read(text, NumberText::Kind::amount).ok())
        return Money::zero();
    return NumberText::money(text, Money::kMaxScale).value_or(Money::zero());
}

QFrame *tintedPanel(QWidget *parent, const char *name, const QColor &accent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QLatin1String(name));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QString(QStringLiteral("#") + QLatin1String(name) + QStringLiteral(" { background: %1; border: 1px solid %2; ")
                               + cssRadius(AppCorner::card) + QStringLiteral(" }"))
                           .arg(LedgerAccents::tint(accent, 0.1).name(QColor::HexArgb),
                                LedgerAccents::tint(accent, 0.3).name(QColor::HexArgb)));
    return box;
}

QWidget *tag(const QString &text, const QColor &accent, const char *name, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QLatin1String(name));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QString(QStringLiteral("#") + QLatin1String(name) + QStringLiteral(" { background: %1; ") + cssRadius(AppCorner::chip)
                               + QStringLiteral(" }"))
                           .arg(LedgerAccents::tint(accent, 0.15).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 8, 2);
    const auto theme = ResponsiveContext(parent).theme();
    auto *label = new VText(text, theme->textTheme.labelSmall.withWeight(700).withColor(accent), box);
    label->setObjectName(QString(QLatin1String(name) + QStringLiteral("Text")));
    row->addWidget(label);
    return box;
}

// The round letter before a supplier's name.
class Avatar : public QWidget {
public:
    Avatar(QString letter, QColor fill, QColor ink, TextStyle style, QWidget *parent)
        : QWidget(parent), _letter(std::move(letter)), _fill(std::move(fill)), _ink(std::move(ink)), _style(std::move(style))
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_fill);
        p.drawEllipse(rect());
        p.setFont(_style.font());
        p.setPen(_ink);
        p.drawText(rect(), Qt::AlignCenter, _letter);
    }

private:
    QString _letter;
    QColor _fill, _ink;
    TextStyle _style;
};

class SupplierRow : public QFrame {
public:
    SupplierRow(const Contact &contact, std::function<void()> onTap, QWidget *parent) : QFrame(parent), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("supplierRow"));
        setCursor(Qt::PointingHandCursor);
        const auto theme = ResponsiveContext(parent).theme();
        const KitColors &kit = theme->kit;
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);
        const QString letter = contact.name.isEmpty() ? QStringLiteral("?") : contact.name.left(1).toUpper();
        row->addWidget(new Avatar(letter, LedgerAccents::tint(kit.primary, 0.15), kit.primary,
                                 theme->textTheme.titleSmall.withWeight(700), this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new VText(contact.name, theme->textTheme.bodyLarge.withWeight(600).withColor(kit.text), this);
        name->setObjectName(QStringLiteral("supplierRowName"));
        texts->addWidget(name);
        if (contact.phone && !contact.phone->isEmpty()) {
            auto *phone = new VText(*contact.phone, theme->textTheme.bodySmall.withColor(kit.muted), this);
            phone->setObjectName(QStringLiteral("supplierRowPhone"));
            phone->setLayoutDirection(Qt::LeftToRight);
            phone->setAlignment(Qt::AlignTrailing);
            texts->addWidget(phone);
        }
        row->addLayout(texts, 1);
        row->setAlignment(texts, Qt::AlignVCenter);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

QFrame *divider(const QColor &color, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return line;
}

} // namespace

// ---- the supplier picker ----

SupplierPickerSheet::SupplierPickerSheet(std::shared_ptr<ContactRepository> contacts, QWidget *parent)
    : QWidget(parent), _contacts(std::move(contacts))
{
    setObjectName(QStringLiteral("supplierPicker"));
    const ResponsiveContext ctx(parent ? parent : this);
    setLayoutDirection(ctx.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(10);
    auto *title = new VText(ctx.text(QStringLiteral("Select Supplier"), QStringLiteral("اختر مورد")),
                            theme->textTheme.titleMedium.withWeight(700).withColor(kit.text), this);
    auto *titleBox = new QWidget(this);
    auto *titleMargins = new QVBoxLayout(titleBox);
    titleMargins->setContentsMargins(16, 0, 16, 0);
    titleMargins->addWidget(title);
    column->addWidget(titleBox);
    QPointer<SupplierPickerSheet> self(this);
    _search = new VSearchBar([self](const QString &text) {
        if (self)
            self->_runSearch(text);
    }, {.hint = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")), .debounceMs = 0}, this);
    _search->setObjectName(QStringLiteral("supplierSearch"));
    auto *searchBox = new QWidget(this);
    auto *searchMargins = new QVBoxLayout(searchBox);
    searchMargins->setContentsMargins(16, 0, 16, 0);
    searchMargins->addWidget(_search);
    column->addWidget(searchBox);

    _body = new QStackedWidget(this);
    auto *waiting = new QWidget(_body);
    auto *waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(new BusyRing(28, waiting), 0, Qt::AlignHCenter);
    waitingColumn->addStretch(1);
    _body->addWidget(waiting);

    auto *scroll = new QScrollArea(_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _list = new QWidget(scroll);
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _rows->addStretch(1);
    scroll->setWidget(_list);
    _body->addWidget(scroll);

    auto *emptyPage = new QWidget(_body);
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->addStretch(1);
    _empty = new VText(ctx.text(QStringLiteral("No suppliers found"), QStringLiteral("لا يوجد موردون")),
                       theme->textTheme.bodyMedium.withColor(kit.muted), emptyPage);
    _empty->setObjectName(QStringLiteral("noSuppliers"));
    _empty->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(_empty);
    emptyColumn->addStretch(1);
    _body->addWidget(emptyPage);
    column->addWidget(_body, 1);

    _runSearch(QString());
    // The search takes the keys as soon as the sheet is up.
    QTimer::singleShot(0, this, [self] {
        if (self && self->_search->editor())
            self->_search->editor()->setFocus(Qt::OtherFocusReason);
    });
}

void SupplierPickerSheet::_runSearch(const QString &text)
{
    // A late list of an earlier search never replaces the current one.
    const int generation = ++_generation;
    _loading = true;
    _body->setCurrentIndex(0);
    _watch.close();
    if (!_contacts) {
        _show({});
        return;
    }
    QPointer<SupplierPickerSheet> self(this);
    try {
        _watch = _contacts->watchAll(
            text.isEmpty() ? std::nullopt : std::optional<QString>(text), ContactType::supplier,
            [self, generation](std::vector<Contact> rows) {
                if (self && self->_generation == generation)
                    self->_show(std::move(rows));
            },
            [self, generation](std::exception_ptr error) {
                debugLog(QStringLiteral("SupplierPickerSheet"), exceptionText(error));
                if (self && self->_generation == generation)
                    self->_show({});
            });
    } catch (...) {
        debugLog(QStringLiteral("SupplierPickerSheet"), exceptionText(std::current_exception()));
        _show({});
    }
}

QList<QWidget *> SupplierPickerSheet::rows() const
{
    QList<QWidget *> out;
    for (int i = 0; i < _rows->count(); ++i) {
        QWidget *w = _rows->itemAt(i)->widget();
        if (w && w->objectName() == QLatin1String("supplierRow"))
            out << w;
    }
    return out;
}

void SupplierPickerSheet::_show(std::vector<Contact> suppliers)
{
    _loading = false;
    _suppliers = std::move(suppliers);
    while (_rows->count() > 1) {
        QLayoutItem *item = _rows->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QColor line = ResponsiveContext(this).theme()->kit.border;
    QPointer<SupplierPickerSheet> self(this);
    int at = 0;
    for (int i = 0; i < int(_suppliers.size()); ++i) {
        if (i > 0)
            _rows->insertWidget(at++, divider(line, _list));
        _rows->insertWidget(at++, new SupplierRow(_suppliers[size_t(i)], [self, i] {
            if (self)
                self->choose(i);
        }, _list));
    }
    _body->setCurrentIndex(_suppliers.empty() ? 2 : 1);
}

void SupplierPickerSheet::choose(int index)
{
    if (index < 0 || index >= int(_suppliers.size()))
        return;
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(_suppliers[size_t(index)]);
}

// ---- the date picker ----

PaymentDatePicker::PaymentDatePicker(QDate selected, QDate first, QDate last, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("paymentDatePicker"));
    const ResponsiveContext ctx(parent ? parent : this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(12);
    _calendar = new QCalendarWidget(this);
    _calendar->setObjectName(QStringLiteral("paymentCalendar"));
    _calendar->setGridVisible(false);
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    _calendar->setMinimumSize(300, 250);
    _calendar->setDateRange(first, last);
    _calendar->setSelectedDate(selected);
    column->addWidget(_calendar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPointer<PaymentDatePicker> self(this);
    buttons->addWidget(new VButton(ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), [self] {
        if (self)
            if (VModalLayer *layer = VModalLayer::of(self))
                layer->dismiss();
    }, {.variant = VButtonVariant::ghost}, this));
    auto *ok = new VButton(ctx.text(QStringLiteral("OK"), QStringLiteral("موافق")), [self] {
        if (self)
            self->confirm();
    }, {}, this);
    ok->setObjectName(QStringLiteral("paymentDateConfirm"));
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(_calendar, &QCalendarWidget::activated, this, [this](QDate) { confirm(); });
}

void PaymentDatePicker::confirm()
{
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(_calendar->selectedDate());
}

// ---- the form ----

SupplierPaymentScreen::SupplierPaymentScreen(QWidget *parent)
    : QWidget(parent)
    , _scope(ProviderScope::of(this))
    , _amount(new VTextController(QString(), this))
    , _narration(new VTextController(QString(), this))
{
    setObjectName(QStringLiteral("supplierPayment"));
    _paymentDate = _scope ? _scope->read(clockProvider)->now().toLocalTime() : QDateTime::currentDateTime();
    // The default accounts are read anew for each form: one made inactive (or a default moved to
    // another account) since an earlier form is neither offered nor preselected.
    if (_scope)
        refreshDefaultSourceAccounts(*_scope);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    _bar->setFallbackLocation(QStringLiteral("/supplier-payments"));
    QPointer<SupplierPaymentScreen> self(this);
    _saveButton = new VButton(QString(), [self] {
        if (self)
            self->_save();
    }, {.variant = VButtonVariant::primary, .size = VButtonSize::sm, .icon = MaterialIcon::save}, _bar);
    _saveButton->setObjectName(QStringLiteral("saveSupplierPayment"));
    _bar->addTrailing(_saveButton);
    layout->addWidget(_bar);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    layout->addWidget(_scroll, 1);

    connect(_amount, &VTextController::changed, this, [this] { _refreshSaveButton(); });

    if (_scope) {
        // The first calls come while the form is being made (before it has a body); it is built
        // just below.
        _scope->watch(this, appLocalizationsProvider, [self](const std::shared_ptr<const AppLocalizations> &) {
            if (self && self->_form)
                self->_buildBody();
        });
        _scope->watch(this, appThemeProvider, [self](const std::shared_ptr<const ThemeData> &) {
            if (self && self->_form)
                self->_buildBody();
        });
    }
    _buildBody();
    for (int slot = 0; slot < 3; ++slot)
        _loadSlot(slot);
}

SupplierPaymentScreen::~SupplierPaymentScreen() = default;

void SupplierPaymentScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    // After the first frame, once.
    QPointer<SupplierPaymentScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_loadDefaultPaymentAccount();
    });
}

QWidget *SupplierPaymentScreen::_sectionLabel(MaterialIcon icon, const QString &text, QWidget *parent) const
{
    const auto theme = ResponsiveContext(this).theme();
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(6);
    row->addWidget(new MaterialIconView(icon, 18, theme->kit.muted, box));
    row->addWidget(new VText(text, theme->textTheme.labelLarge.withWeight(600).withColor(theme->kit.textSoft), box), 1);
    return box;
}

void SupplierPaymentScreen::_buildBody()
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const TextTheme &text = theme->textTheme;
    const auto l10n = ctx.l10n();
    // The direction goes with the strings: the form may be rebuilt before the window has turned.
    setLayoutDirection(l10n->isEnglish() ? Qt::LeftToRight : Qt::RightToLeft);

    // The fields edit the screen's controllers, so a rebuilt form shows what was typed.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _clearSupplier = nullptr;
    _balancePanel = nullptr;
    _chips = {};
    _loadingBars = {};
    _accountLine = nullptr;

    _form = new QWidget(_scroll);
    auto *column = new QVBoxLayout(_form);
    const int side = int(ctx.contentPadding());
    column->setContentsMargins(side, 16, side, 16);
    column->setSpacing(12);

    QFrame *header = tintedPanel(_form, "paymentHeader", LedgerAccents::owed);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 16, 14);
    headerRow->setSpacing(12);
    headerRow->addWidget(new MaterialIconView(MaterialIcon::payments, 28, LedgerAccents::owed, header));
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(2);
    headerTexts->addWidget(new VText(l10n->supplierPayment(), text.titleMedium.withWeight(700).withColor(kit.text), header));
    auto *desc = new VText(l10n->supplierPaymentDesc(), text.bodySmall.withColor(kit.muted), header);
    headerTexts->addWidget(desc);
    headerRow->addLayout(headerTexts, 1);
    headerRow->addWidget(tag(QStringLiteral("PV"), LedgerAccents::owed, "voucherTypeTag", header), 0, Qt::AlignVCenter);
    column->addWidget(header);

    column->addWidget(_sectionLabel(MaterialIcon::store, ctx.text(QStringLiteral("Supplier"), QStringLiteral("مورد")), _form));
    QPointer<SupplierPaymentScreen> self(this);
    _supplierBox = new TapBox([self] {
        if (self)
            self->_showSupplierPicker();
    }, _form);
    _supplierBox->setObjectName(QStringLiteral("supplierSelector"));
    _supplierText = new VText(QString(), text.bodyLarge, _supplierBox);
    _supplierText->setObjectName(QStringLiteral("supplierSelectorText"));
    _supplierText->setMaxLines(1);
    _supplierText->setElide(true);
    _supplierBox->row()->addWidget(_supplierText, 1);
    column->addWidget(_supplierBox);

    _balanceHolder = new QWidget(_form);
    auto *balanceColumn = new QVBoxLayout(_balanceHolder);
    balanceColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_balanceHolder);

    _amountField = new AmountInputField(_amount, {}, false, _form);
    _amountField->setDecimals(_scope ? baseCurrencyScale(_scope->read(currencyRepositoryProvider)) : Money::kDefaultScale);
    _amountField->setObjectName(QStringLiteral("paymentAmount"));
    column->addWidget(_amountField);

    column->addWidget(_sectionLabel(MaterialIcon::accountBalance, ctx.text(QStringLiteral("Payment Account"), QStringLiteral("حساب الدفع")), _form));
    _chipsHolder = new QWidget(_form);
    _chipsHolder->setObjectName(QStringLiteral("accountChips"));
    new FlowLayout(_chipsHolder, 8);
    column->addWidget(_chipsHolder);
    _accountLineHolder = new QWidget(_form);
    auto *lineColumn = new QVBoxLayout(_accountLineHolder);
    lineColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_accountLineHolder);

    column->addWidget(_sectionLabel(MaterialIcon::calendarToday, ctx.text(QStringLiteral("Voucher Date"), QStringLiteral("تاريخ القيد")), _form));
    _dateBox = new TapBox([self] {
        if (self)
            self->_pickDate();
    }, _form);
    _dateBox->setObjectName(QStringLiteral("paymentDateBox"));
    _dateBox->row()->addWidget(new MaterialIconView(MaterialIcon::calendarToday, 20, kit.muted, _dateBox));
    _dateText = new VText(QString(), text.bodyLarge.withColor(kit.text), _dateBox);
    _dateText->setObjectName(QStringLiteral("paymentDateText"));
    _dateBox->row()->addWidget(_dateText, 1);
    column->addWidget(_dateBox);

    column->addWidget(_sectionLabel(MaterialIcon::editNote, ctx.text(QStringLiteral("Narration"), QStringLiteral("البيان")), _form));
    _narrationField = new VTextField({.hint = ctx.text(QStringLiteral("Description"), QStringLiteral("الوصف")), .controller = _narration,
                                      .maxLines = 3},
                                     _form);
    _narrationField->setObjectName(QStringLiteral("paymentNarration"));
    column->addWidget(_narrationField);

    auto *approveRow = new QWidget;
    auto *approveLine = new QHBoxLayout(approveRow);
    approveLine->setContentsMargins(0, 0, 0, 0);
    approveLine->setSpacing(12);
    auto *approveIcon = new MaterialIconView(MaterialIcon::checkCircle, 24, _approveImmediately ? LedgerAccents::settled : kit.muted, approveRow);
    approveIcon->setObjectName(QStringLiteral("approveIcon"));
    _approveIcon = approveIcon;
    approveLine->addWidget(approveIcon);
    auto *approveTexts = new QVBoxLayout;
    approveTexts->setSpacing(2);
    approveTexts->addWidget(new VText(l10n->approveImmediately(), text.bodyLarge.withWeight(600).withColor(kit.text), approveRow));
    auto *approveDesc = new VText(l10n->approveImmediatelyDesc(), text.bodySmall.withColor(kit.muted), approveRow);
    approveTexts->addWidget(approveDesc);
    approveLine->addLayout(approveTexts, 1);
    _approve = new QCheckBox(approveRow);
    _approve->setObjectName(QStringLiteral("approveImmediately"));
    _approve->setChecked(_approveImmediately);
    connect(_approve, &QCheckBox::toggled, this, [this, approveIcon](bool on) {
        _approveImmediately = on;
        approveIcon->setColor(on ? LedgerAccents::settled : ResponsiveContext(this).theme()->kit.muted);
    });
    approveLine->addWidget(_approve);
    column->addWidget(new VCard(approveRow, {.padding = QMargins(16, 12, 16, 12)}, _form));
    column->addStretch(1);

    _scroll->setWidget(_form);
    _retranslate();
    _refreshSupplier();
    _refreshBalance();
    _refreshAccounts();
    _refreshDate();
    _refreshSaveButton();
}

void SupplierPaymentScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Supplier Payment"), QStringLiteral("دفعة مورد")));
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
    while (row->count() > 1) {
        QLayoutItem *item = row->takeAt(1);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _clearSupplier = nullptr;
    if (_supplierId.isEmpty()) {
        _supplierText->setText(ctx.l10n()->selectSupplier());
        _supplierText->setTextStyle(theme->textTheme.bodyLarge.withColor(theme->kit.hint));
        row->addWidget(new MaterialIconView(MaterialIcon::arrowDropDown, 22, theme->kit.muted, _supplierBox));
    } else {
        _supplierText->setText(_supplierName);
        _supplierText->setTextStyle(theme->textTheme.bodyLarge.withColor(theme->kit.text));
        QPointer<SupplierPaymentScreen> self(this);
        _clearSupplier = new VIconButton(VIconData::close, [self] {
            if (self)
                self->clearSupplier();
        }, {.size = 28, .iconSize = 16}, _supplierBox);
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
        _watchBalance();
    _refreshSaveButton();
}

void SupplierPaymentScreen::clearSupplier()
{
    _supplierId.clear();
    _supplierName.clear();
    _refreshSupplier();
    _watchBalance();
    _refreshSaveButton();
}

void SupplierPaymentScreen::_watchBalance()
{
    ++_balanceGeneration;
    _balanceWatch.close();
    _balance = {};
    if (!_supplierId.isEmpty() && _scope) {
        QPointer<SupplierPaymentScreen> self(this);
        const int generation = _balanceGeneration;
        // A live balance change invalidates the value; each new reading is awaited afresh.
        _balanceWatch = _scope->listen(
            supplierBalanceProvider(_supplierId),
            [self, generation](const std::optional<QFuture<double>> &, const QFuture<double> &reading) {
                if (self && self->_balanceGeneration == generation)
                    self->_awaitBalance(reading, generation);
            },
            true);
    }
    _refreshBalance();
}

QCoro::Task<void> SupplierPaymentScreen::_awaitBalance(QFuture<double> reading, int generation)
{
    QPointer<SupplierPaymentScreen> self(this);
    _balance = {};
    _refreshBalance();
    BalanceState state;
    try {
        state.balance = co_await reading;
        state.loading = Loading::ready;
    } catch (...) {
        debugLog(QStringLiteral("SupplierPaymentScreen"), exceptionText(std::current_exception()));
        state.loading = Loading::failed;
    }
    if (!self || self->_balanceGeneration != generation)
        co_return;
    self->_balance = state;
    self->_refreshBalance();
}

void SupplierPaymentScreen::_refreshBalance()
{
    auto *column = static_cast<QVBoxLayout *>(_balanceHolder->layout());
    while (column->count() > 0) {
        QLayoutItem *item = column->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _balancePanel = nullptr;
    if (_supplierId.isEmpty() || _balance.loading == Loading::failed) {
        _balanceHolder->hide();
        return;
    }
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const TextTheme &text = theme->textTheme;
    QFrame *panel = nullptr;
    if (_balance.loading == Loading::loading) {
        panel = new QFrame(_balanceHolder);
        panel->setObjectName(QStringLiteral("balancePanel"));
        panel->setAttribute(Qt::WA_StyledBackground);
        panel->setStyleSheet(QString(QStringLiteral("#balancePanel { background: %1; border: 1px solid %2; ") + cssRadius(AppCorner::card)
                                     + QStringLiteral(" }"))
                                 .arg(kit.card.name(QColor::HexArgb), kit.border.name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(panel);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(10);
        row->addWidget(new BusyRing(16, panel));
        auto *loading = new VText(ctx.l10n()->loading(), text.bodyMedium.withColor(kit.muted), panel);
        loading->setObjectName(QStringLiteral("balanceLoading"));
        row->addWidget(loading, 1);
    } else {
        const bool owes = _balance.balance > 0;
        const QColor accent = owes ? LedgerAccents::owed : LedgerAccents::settled;
        panel = tintedPanel(_balanceHolder, "balancePanel", accent);
        panel->setProperty("accent", accent);
        auto *row = new QHBoxLayout(panel);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        row->addWidget(new MaterialIconView(MaterialIcon::accountBalance, 24, accent, panel));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new VText(ctx.l10n()->outstandingBalance(), text.labelMedium.withColor(kit.muted), panel));
        auto *amount = new VText(Formatters::amount(std::abs(_balance.balance)), text.titleLarge.withWeight(700).withColor(accent), panel);
        amount->setObjectName(QStringLiteral("balanceAmount"));
        amount->setLayoutDirection(Qt::LeftToRight);
        // Figures run left to right; the line still starts on the layout's side.
        amount->setAlignment(ctx.isRtl() ? Qt::AlignTrailing : Qt::AlignLeading);
        texts->addWidget(amount);
        row->addLayout(texts, 1);
        row->addWidget(tag(owes ? ctx.l10n()->owes() : ctx.l10n()->paid(), accent, "balanceTag", panel), 0, Qt::AlignVCenter);
    }
    column->addWidget(panel);
    _balancePanel = panel;
    _balanceHolder->show();
}

QString SupplierPaymentScreen::shownAccountName(const Account &account) const
{
    if (ResponsiveContext(this).isRtl() && account.nameAr && !account.nameAr->isEmpty())
        return *account.nameAr;
    return account.name;
}

QCoro::Task<void> SupplierPaymentScreen::_loadSlot(int slot)
{
    if (!_scope) {
        _slots[size_t(slot)].loading = Loading::failed;
        co_return;
    }
    QPointer<SupplierPaymentScreen> self(this);
    QFuture<std::optional<Account>> reading;
    try {
        reading = slot == cashSlot ? _scope->read(defaultCashAccountProvider)
                  : slot == bankSlot ? _scope->read(defaultBankAccountProvider)
                                     : _scope->read(defaultPettyCashAccountProvider);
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
    QPointer<SupplierPaymentScreen> self(this);
    for (int slot = 0; slot < 3; ++slot) {
        const SlotState &state = _slots[size_t(slot)];
        if (state.loading == Loading::loading) {
            auto *bar = new QProgressBar(_chipsHolder);
            bar->setObjectName(QStringLiteral("accountLoading"));
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setFixedSize(80, 4);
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
                                .onTap = [self, account] {
                                    if (self)
                                        self->chooseAccount(account);
                                }},
                               _chipsHolder);
        chip->setObjectName(QStringLiteral("accountChip"));
        flow->addWidget(chip);
        _chips[size_t(slot)] = chip;
    }
    _chipsHolder->updateGeometry();

    auto *column = static_cast<QVBoxLayout *>(_accountLineHolder->layout());
    while (column->count() > 0) {
        QLayoutItem *item = column->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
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
    if (!_scope)
        co_return;
    QPointer<SupplierPaymentScreen> self(this);
    std::optional<Account> account;
    try {
        auto reading = _scope->read(defaultCashAccountProvider);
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
    if (!_scope)
        co_return;
    QPointer<SupplierPaymentScreen> self(this);
    auto *sheet = new SupplierPickerSheet(_scope->read(contactRepositoryProvider), this);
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
    const QDate today = _scope ? _scope->read(clockProvider)->now().toLocalTime().date() : QDate::currentDate();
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
    if (_saving || !_canSave() || !_scope)
        co_return;
    _saving = true;
    _refreshSaveButton();
    QPointer<SupplierPaymentScreen> self(this);
    const ResponsiveContext ctx(this);
    const QString saved = ctx.text(QStringLiteral("Supplier payment saved successfully"), QStringLiteral("تم حفظ دفعة المورد بنجاح"));
    const QString failedWord = ctx.text(QStringLiteral("Failed to save voucher"), QStringLiteral("فشل حفظ القيد"));
    std::shared_ptr<SupplierPaymentRepository> payments = _scope->read(supplierPaymentRepositoryProvider);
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
