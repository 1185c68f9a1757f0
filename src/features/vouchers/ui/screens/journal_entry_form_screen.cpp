/*
 * Shows the journal entry form and keeps its widgets in step with the journal entry providers,
 * which hold what the user enters. Actions write to the providers; their watches then run
 * _refresh() for the header, totals and Save button, or _syncCards() for the line cards. Choosing
 * a type empties the lines and starts a lookup of default accounts, whose answer is dropped if
 * another type has been chosen meanwhile. Coroutines that go on using the screen after a wait hold
 * a QPointer to it, because the widget may be destroyed while they are suspended. The flags
 * _saving and _expert live in the screen, not in a provider, so code that changes them must
 * refresh the widgets itself.
 */
#include "features/vouchers/ui/screens/journal_entry_form_screen.h"

#include "core/db/ledger_values.h"
#include "core/l10n/app_localizations.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/accounts/data/account_repository.h"
#include "features/accounts/ui/widgets/account_search_field.h"
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"
#include "features/vouchers/ui/widgets/expert_warning_dialog.h"
#include "features/vouchers/ui/widgets/journal_form_sections.h"
#include "features/vouchers/ui/widgets/journal_line_card.h"
#include "features/vouchers/ui/widgets/voucher_currency_picker.h"
#include "features/vouchers/ui/widgets/voucher_date_field.h"
#include "features/vouchers/ui/widgets/voucher_type_chip.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/after_first_show.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration journalEntryScreens{
    {"/vouchers/new", [](const RouteMatch &) -> QWidget * { return new JournalEntryFormScreen; }},
};

// The Arabic name is used in a right-to-left layout when the account has one; otherwise the plain
// name stands in.
QString displayName(const Account &a, bool rtl)
{
    return rtl && a.nameAr ? *a.nameAr : a.name;
}

} // namespace

std::optional<std::pair<QString, QString>> journalDefaultAccountKeys(const QString &type)
{
    if (type == VoucherType::receipt)
        return std::pair{AccountRole::mainCash, AccountRole::accountsReceivable};
    if (type == VoucherType::payment)
        return std::pair{AccountRole::accountsPayable, AccountRole::mainCash};
    if (type == VoucherType::contra)
        return std::pair{AccountRole::mainCash, AccountRole::bank};
    return std::nullopt;
}

// The scope may be null, and the code that uses it checks for that: the form is still built, but
// canSave() stays false.
JournalEntryFormScreen::JournalEntryFormScreen(QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(this)), _descController(new VTextController(QString(), this))
{
    setObjectName(QStringLiteral("journalEntry"));
    const ResponsiveContext ctx(this);
    const VoucherFormPage page = voucherFormPage(this, ctx.text(QStringLiteral("Journal Entry"), QStringLiteral("قيد يومية")),
                                                 QStringLiteral("journalSave"), whileAlive(this, [this] { save(); }));
    _bar = page.bar;
    _save = page.save;
    QWidget *content = page.content;
    QVBoxLayout *column = page.column;

    const JournalTypeChips chips = journalTypeChips(typeOptions(), whileAlive(this, [this](const QString &code) { chooseType(code); }), content);
    _typeChips = chips.chips;
    column->addWidget(chips.scroll);

    const JournalHeaderRow header = journalHeaderRow(_descController, whileAlive(this, [this](QDate day) {
        // A picked day is stored at midnight local time, while an untouched date keeps the time of
        // day the provider started with.
        if (_scope)
            _scope->notifier(journalEntryDateProvider)->set(QDateTime(day, QTime(0, 0)));
    }), whileAlive(this, [this](const QString &text) {
        if (_scope)
            _scope->notifier(journalEntryDescriptionProvider)->set(text);
    }), content);
    _headerLayout = header.layout;
    _dateField = header.date;
    column->addWidget(header.row);

    _contact = journalContactField(column, whileAlive(this, [this] { showContactPicker(); }), whileAlive(this, [this] { clearContact(); }), content);

    // Header currency (takes no room with one currency).
    _currency = new VoucherCurrencyPicker(ctx.text(QStringLiteral("Currency"), QStringLiteral("العملة")), false, content);
    _currency->setOnCurrencyChanged(whileAlive(this, [this](std::optional<CurrencyItem> c) {
        if (_scope)
            _scope->notifier(journalEntryHeaderCurrencyProvider)->set(std::move(c));
    }));
    column->addWidget(_currency);

    _notice = journalAccountsNotice(content);
    column->addWidget(_notice);

    _cardsColumn = journalLinesSection(column, whileAlive(this, [this] { addLine(); }), content);

    // Gain or loss.
    _gainLoss = journalGainLossBox(content);
    // clicked is emitted for the user's action and not for setChecked(), so updating the switch
    // from code does not come back as a choice.
    connect(_gainLoss.bookSwitch, &QCheckBox::clicked, this, [this](bool on) { setBookDifference(on); });
    _gainLoss.account->setOnAccountSelected(whileAlive(this, [this](QString id, QString name, QString code) {
        // Its id differs from the one filled in automatically, so it counts as the user's choice.
        if (_scope)
            _scope->notifier(journalEntryDiffAccountProvider)->set(JournalDiffAccount{id, name, code});
    }));
    column->addWidget(_gainLoss.box);
    column->addStretch(1);

    // Totals footer, outside the scrolling list.
    _footer = journalTotalsFooter(int(ctx.contentPadding()), this);
    layout()->addWidget(_footer.footer);

    // The watches are set up after all widgets exist, because _refresh() and _syncCards() use the
    // widgets without checking for null.
    if (_scope) {
        // The generic lambda accepts the value type of every provider below and ignores the value,
        // since _refresh() reads all of them anew.
        const auto again = whileAlive(this, [this](const auto &) { _refresh(); });
        _scope->watch(this, journalEntryTypeProvider, std::function<void(const QString &)>(again));
        _scope->watch(this, journalEntryDateProvider, std::function<void(const QDateTime &)>(again));
        _scope->watch(this, journalEntryDescriptionProvider, std::function<void(const QString &)>(again));
        _scope->watch(this, journalEntryContactIdProvider, std::function<void(const std::optional<QString> &)>(again));
        _scope->watch(this, journalEntryContactNameProvider, std::function<void(const std::optional<QString> &)>(again));
        _scope->watch(this, journalEntryHeaderCurrencyProvider, std::function<void(const std::optional<CurrencyItem> &)>(again));
        _scope->watch(this, journalEntryBookDiffProvider, std::function<void(const bool &)>(again));
        _scope->watch(this, journalEntryDiffAccountProvider, std::function<void(const std::optional<JournalDiffAccount> &)>(again));
        // The cards are enough here: the totals are computed from the lines, and their own watch
        // refreshes the footer and the Save button.
        _scope->watch(this, journalEntryLinesProvider, whileAlive(this, [this](const std::vector<JournalEntryLine> &) { _syncCards(); }));
        _scope->watch(this, journalEntryTotalsProvider, std::function<void(const JournalEntryTotals &)>(again));
        // The automatic difference account follows the side the remainder is on.
        _subscriptions.push_back(_scope->listen(journalEntryTotalsProvider, whileAlive(this, [this](const std::optional<JournalEntryTotals> &previous,
                                                                                   const JournalEntryTotals &next) {
            // With the switch off no account is needed yet; setBookDifference() starts the lookup
            // when it is turned on.
            if (!_scope || !_scope->read(journalEntryBookDiffProvider) || next.difference.isZero())
                return;
            // Going from 5.00 to -5.00 turns a gain into a loss and calls for another account.
            // Going from 5.00 to 3.00 stays on the same side and starts no lookup.
            const bool sideChanged = previous && (previous->signedDifference.isPositive() != next.signedDifference.isPositive());
            if (!previous || sideChanged)
                ensureDiffDefault();
        })));
    }
    _syncCards();
    _refresh();
    // The type is read when this runs, not during construction, so a type set in between is the
    // one that counts.
    afterFirstShow(this, [this] {
        if (_scope)
            applyDefaultAccountsForType(_scope->read(journalEntryTypeProvider));
    });
}

JournalEntryFormScreen::~JournalEntryFormScreen() = default;

bool JournalEntryFormScreen::_rtl() const
{
    return ResponsiveContext(this).isRtl();
}

QList<VoucherTypeOption> JournalEntryFormScreen::typeOptions() const
{
    const AppLocalizations &l10n = *ResponsiveContext(this).l10n();
    QList<VoucherTypeOption> options;
    for (const QString &type : {VoucherType::journal, VoucherType::receipt, VoucherType::payment, VoucherType::contra})
        options.append({type, voucherTypeLabel(l10n, type), voucherTypeColor(type)});
    return options;
}

void JournalEntryFormScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _refreshHeaderRow();
}

// Called on every resize and every refresh, so the layout is touched only when the wanted
// direction differs from the current one.
void JournalEntryFormScreen::_refreshHeaderRow()
{
    const QBoxLayout::Direction wanted = ResponsiveContext(this).isTablet()
                                             ? (_rtl() ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight)
                                             : QBoxLayout::TopToBottom;
    if (_headerLayout->direction() != wanted)
        _headerLayout->setDirection(wanted);
}

// Matches the cards to the lines by position. Existing cards are given new contents instead of
// being rebuilt, so editing one line does not destroy the card being edited.
void JournalEntryFormScreen::_syncCards()
{
    if (!_scope)
        return;
    const std::vector<JournalEntryLine> lines = _scope->read(journalEntryLinesProvider);
    const QString type = _scope->read(journalEntryTypeProvider);
    // The same limit as in removeLine(), which ignores a removal when two lines are left.
    const bool removable = lines.size() > 2;
    // Gives a callback that asks before unlocking for a line whose account is filled in, in any
    // type but journal, until _expert is set. In the other cases the function is empty.
    const auto lockFor = [&](const JournalEntryLine &line) -> std::function<void()> {
        if (type == VoucherType::journal || _expert || !line.hasAccount())
            return {};
        return whileAlive(this, [this] { _unlockAccounts(); });
    };
    while (_cards.size() > lines.size()) {
        JournalLineCard *card = _cards.back();
        _cards.pop_back();
        card->hide();
        // Deletion waits for the event loop, so a card whose own button led here is not destroyed
        // while its handler is still running. Hiding it first takes it off the screen at once.
        card->deleteLater();
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i < _cards.size()) {
            _cards[i]->setLine(lines[i], removable, lockFor(lines[i]));
        } else {
            // The index is given once, at construction, and setLine() receives none. It stays
            // right because cards are added and dropped at the end only.
            auto *card = new JournalLineCard(int(i), lines[i], removable, lockFor(lines[i]), _cardsColumn->parentWidget());
            _cards.push_back(card);
            _cardsColumn->addWidget(card);
        }
    }
}

void JournalEntryFormScreen::_refresh()
{
    if (!_scope)
        return;
    const QString type = _scope->read(journalEntryTypeProvider);
    // A chip is recognised by its object name, the prefix followed by the type code, so a change
    // to that naming must be made here too.
    for (auto *chip : _typeChips)
        chip->setSelected(chip->objectName() == QStringLiteral("journalType:") + type);
    _dateField->setDate(_scope->read(journalEntryDateProvider));
    const QString description = _scope->read(journalEntryDescriptionProvider);
    // Typing writes to the provider, which leads back here. Skipping an equal text ends that
    // circle and leaves the field alone while the user types.
    if (_descController->text() != description)
        _descController->setText(description);

    showJournalContact(_contact, _scope->read(journalEntryContactIdProvider), _scope->read(journalEntryContactNameProvider));

    const std::optional<CurrencyItem> header = _scope->read(journalEntryHeaderCurrencyProvider);
    _currency->setSelectedCurrencyId(header ? std::optional<QString>(header->id) : std::nullopt);

    _notice->setVisible(type != VoucherType::journal && !_expert);

    const JournalEntryTotals totals = _scope->read(journalEntryTotalsProvider);
    const bool book = _scope->read(journalEntryBookDiffProvider);
    const std::optional<JournalDiffAccount> diffAccount = _scope->read(journalEntryDiffAccountProvider);
    showJournalGainLoss(_gainLoss, totals, book, diffAccount);
    showJournalTotals(_footer, totals, book, diffAccount);
    _save->setEnabled(canSave());
    _save->setLoading(_saving);
    _refreshHeaderRow();
}

bool JournalEntryFormScreen::canSave() const
{
    // A second save during the first would store the entry twice, so a running save blocks it.
    if (_saving || !_scope)
        return false;
    const JournalEntryTotals totals = _scope->read(journalEntryTotalsProvider);
    // The totals include lines without an account, whereas the save counts valid lines only. A
    // true result therefore does not promise that journalVoucherItems will accept the entry.
    if (totals.isBalanced)
        return true;
    // Any difference, down to one minor unit, is booked or the entry cannot be saved: the store
    // books only what balances exactly.
    return (totals.totalDebit.isPositive() || totals.totalCredit.isPositive()) && _scope->read(journalEntryBookDiffProvider)
           && _scope->read(journalEntryDiffAccountProvider).has_value() && !totals.difference.isZero();
}

QWidget *JournalEntryFormScreen::gainLossControl() const
{
    return _gainLoss.box;
}

QWidget *JournalEntryFormScreen::contactField() const
{
    return _contact.box;
}

QString JournalEntryFormScreen::gainLossBadge() const
{
    return _gainLoss.badge->label();
}

QString JournalEntryFormScreen::gainLossSubtitle() const
{
    return _gainLoss.subtitle->text();
}

QStringList JournalEntryFormScreen::footerTexts() const
{
    return {_footer.debit->text(), _footer.credit->text(), _footer.badge->label()};
}

QString JournalEntryFormScreen::footerDiffLine() const
{
    // isHidden() asks about the row's own state. isVisible() would also be false while the screen
    // itself is not shown.
    return _footer.diffRow->isHidden() ? QString() : _footer.diffText->text();
}

QColor JournalEntryFormScreen::footerBadgeColor() const
{
    return _footer.badge->look().text.color;
}

QString JournalEntryFormScreen::contactText() const
{
    return _contact.value->text();
}

// Starts the entry over for the given type, even if it is the type already selected. Lines, the
// booking choice and its account are lost; date, description, contact and header currency stay.
void JournalEntryFormScreen::chooseType(const QString &code)
{
    if (!_scope)
        return;
    // The type is set before the lines are cleared, so cards updated because of the clearing
    // already read the new type.
    _scope->notifier(journalEntryTypeProvider)->set(code);
    _scope->notifier(journalEntryLinesProvider)->clear();
    _scope->notifier(journalEntryBookDiffProvider)->set(false);
    _scope->notifier(journalEntryDiffAccountProvider)->set(std::nullopt);
    // Forgotten together with the account it describes, so the next account proposed is judged
    // afresh.
    _autoDiffId.reset();
    _expert = false;
    // Clearing the lines may have updated the cards while _expert still had its old value, so they
    // are synced again now that it is false.
    _syncCards();
    _refresh();
    applyDefaultAccountsForType(code);
}

void JournalEntryFormScreen::addLine()
{
    if (_scope)
        _scope->notifier(journalEntryLinesProvider)->addLine();
}

QCoro::Task<void> JournalEntryFormScreen::applyDefaultAccountsForType(QString type)
{
    // The count goes up even for a type without default accounts, which is what cancels an earlier
    // lookup. Choosing receipt makes it 1 and then journal makes it 2; when the receipt's lookup
    // resumes it holds 1, sees 2 and leaves the journal's lines alone.
    const quint64 generation = ++_typeGeneration;
    const std::optional<std::pair<QString, QString>> keys = journalDefaultAccountKeys(type);
    if (!keys || !_scope)
        co_return;
    QPointer<JournalEntryFormScreen> self(this);
    // Read before the first wait, since it needs the widget, which may be gone afterwards.
    const bool rtl = _rtl();
    std::optional<Account> first, second;
    try {
        auto repository = _scope->read(accountRepositoryProvider);
        auto firstLookup = repository->getDefaultAccount(keys->first);
        // Both lookups finish before any line is written, so a failure in the second also leaves
        // the first account unused.
        first = co_await firstLookup;
        auto secondLookup = repository->getDefaultAccount(keys->second);
        second = co_await secondLookup;
    } catch (...) {
        co_return; // the lines stay blank; the user picks the accounts
    }
    // A later choice of type owns the lines now.
    if (!self || !self->_scope || generation != self->_typeGeneration)
        co_return;
    auto lines = self->_scope->notifier(journalEntryLinesProvider);
    // An account that was not found leaves its line untouched, and the other one is still filled
    // in.
    const auto put = [&](int index, const std::optional<Account> &account) {
        if (!account)
            return;
        JournalEntryLine line;
        line.accountId = account->id;
        line.accountName = displayName(*account, rtl);
        line.accountCode = account->code;
        lines->updateLine(index, line);
    };
    put(0, first);
    put(1, second);
}

QCoro::Task<bool> JournalEntryFormScreen::showExpertWarning()
{
    // The callback records the consent in _expert, which is also handed in as the current state.
    // It holds until chooseType() clears it.
    auto asking = ExpertWarningDialog::askOnce(this, ExpertWarningKind::defaultAccounts, _expert, [this] { _expert = true; });
    co_return co_await asking;
}

QCoro::Task<void> JournalEntryFormScreen::_unlockAccounts()
{
    QPointer<JournalEntryFormScreen> self(this);
    auto asking = showExpertWarning();
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    // _expert is no provider, so no watch reacts to it. Without these two calls the cards would
    // keep their locks and the notice would stay visible.
    self->_syncCards();
    self->_refresh();
}

QCoro::Task<void> JournalEntryFormScreen::showContactPicker()
{
    QPointer<JournalEntryFormScreen> self(this);
    const ResponsiveContext ctx(this);
    auto picking = ContactPickerSheet::show(this, std::nullopt,
                                            {ctx.text(QStringLiteral("Select Contact"), QStringLiteral("اختر جهة اتصال")),
                                             ctx.text(QStringLiteral("No contacts found"), QStringLiteral("لا توجد جهات اتصال"))});
    const std::optional<Contact> contact = co_await picking;
    // Closing the picker without a choice keeps the contact that was set before.
    if (!self || !contact || !self->_scope)
        co_return;
    // The id is what a save reads; the name is kept beside it for display, so the two must be
    // changed together.
    self->_scope->notifier(journalEntryContactIdProvider)->set(contact->id);
    self->_scope->notifier(journalEntryContactNameProvider)->set(contact->name);
}

void JournalEntryFormScreen::clearContact()
{
    if (!_scope)
        return;
    _scope->notifier(journalEntryContactIdProvider)->set(std::nullopt);
    _scope->notifier(journalEntryContactNameProvider)->set(std::nullopt);
}

void JournalEntryFormScreen::setBookDifference(bool on)
{
    if (!_scope)
        return;
    // Turning the switch off leaves the account in its provider, so a choice the user made is
    // still there when the switch is turned on again.
    _scope->notifier(journalEntryBookDiffProvider)->set(on);
    if (on)
        ensureDiffDefault();
}

// Proposes an account for the current difference, unless the user has picked one. An account
// counts as proposed while its id equals _autoDiffId, and a proposed one may be replaced when the
// side changes.
QCoro::Task<void> JournalEntryFormScreen::ensureDiffDefault()
{
    if (!_scope)
        co_return;
    const JournalEntryTotals totals = _scope->read(journalEntryTotalsProvider);
    // Without a difference there is no side, and so no way to tell a gain from a loss.
    if (totals.difference.isZero())
        co_return;
    const std::optional<JournalDiffAccount> chosen = _scope->read(journalEntryDiffAccountProvider);
    // With no automatic id recorded the comparison is unequal, so an account that is already set
    // counts as the user's.
    if (chosen && chosen->id != _autoDiffId)
        co_return; // the user's own choice stays
    QPointer<JournalEntryFormScreen> self(this);
    const bool rtl = _rtl();
    std::optional<Account> found;
    try {
        // Larger debits count as a gain: with 100.00 debited and 97.50 credited, the missing 2.50
        // is a credit, and a revenue account is looked for. Larger credits lead to an expense
        // account.
        auto resolving = resolveGainLossDefaultAccount(_scope->read(appDatabaseProvider), totals.signedDifference.isPositive());
        found = co_await resolving;
    } catch (...) {
        co_return;
    }
    if (!self || !self->_scope || !found)
        co_return;
    // The id is recorded before the account is published, so anything that reacts to the new
    // account already sees it as an automatic one.
    self->_autoDiffId = found->id;
    self->_scope->notifier(journalEntryDiffAccountProvider)->set(JournalDiffAccount{found->id, displayName(*found, rtl), found->code});
}

// Runs one save from the button press to the message. Exactly one of id and failure is set once
// the try block is done, which is why failure can be dereferenced when id is empty.
QCoro::Task<void> JournalEntryFormScreen::save()
{
    if (!canSave())
        co_return;
    QPointer<JournalEntryFormScreen> self(this);
    const ResponsiveContext ctx(this);
    // Set and shown before the first wait, so the button is already disabled when control returns
    // to the event loop.
    _saving = true;
    _refresh();
    std::optional<QString> id;
    std::optional<QString> failure;
    try {
        JournalEntrySave saveFn = _scope->read(journalEntrySaveProvider);
        auto saving = saveFn();
        id = co_await saving;
    } catch (const VoucherUnbalancedException &) {
        // This can happen although canSave() agreed. With 100.00 debited, 60.00 credited and
        // another 40.00 credited on a line without an account, the totals balance, but the save
        // compares 100.00 with 60.00 and refuses when no difference is to be booked.
        failure = ctx.text(QStringLiteral("Voucher must be balanced (debit = credit)"), QStringLiteral("القيد يجب أن يكون متوازناً (مدين = دائن)"));
    } catch (...) {
        failure = voucherFailureText(std::current_exception(), ctx.text(QStringLiteral("Failed to save voucher"), QStringLiteral("فشل حفظ القيد")));
    }
    // The voucher may have been stored even though the form is gone; there is just nobody left to
    // tell.
    if (!self)
        co_return;
    VToast::removeAll(self);
    if (id) {
        VToast::show(self, ctx.text(QStringLiteral("Voucher saved successfully"), QStringLiteral("تم حفظ القيد بنجاح")), {.kind = VToastKind::ok});
        // When this returns true the screen must not be touched again, so the reset below is
        // skipped.
        if (openSavedVoucher(self, *id))
            co_return; // the form is gone
    } else {
        VToast::show(self, *failure, {.kind = VToastKind::danger});
    }
    // Reached after a failure, and after a save that did not lead away from the form. Without the
    // reset canSave() would stay false for good.
    self->_saving = false;
    self->_refresh();
}

} // namespace velmora
