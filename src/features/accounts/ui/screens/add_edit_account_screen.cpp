/*
 * Adds an account or edits an existing one in a single form. The dropdown choices live in members
 * such as _type, _parentId and _subType, while texts and switches stay in their widgets until
 * _save reads them. _loadAccount, _onTypeChanged and _onParentChanged change the members and then
 * call _fillChoices, which rebuilds the dropdowns from them. A loaded row is kept in _loaded, and
 * its presence makes _save update instead of create. The form can be destroyed during any wait on
 * the repository, so the asynchronous methods check a guarded pointer before they touch it again.
 */
#include "features/accounts/ui/screens/add_edit_account_screen.h"
#include "core/utils/formatters.h"

#include "core/db/ledger_values.h"
#include "core/db/tree_row_read.h"
#include "core/platform/exception_text.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/entered_text.h"
#include "core/utils/while_alive.h"
#include "features/accounts/providers/account_form.h"
#include "features/accounts/providers/account_providers.h"
#include "features/accounts/ui/widgets/account_form_fields.h"
#include "features/accounts/ui/widgets/account_ui_support.h"
#include "features/currency/data/base_currency_scale.h"
#include "features/currency/data/currency_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_error_panel.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "shared/widgets/v_validators.h"

#include <QCheckBox>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Both routes build the same screen; the id from the path is what makes the form load an account.
const ScreenRegistration accountFormScreens{
    {"/accounts/add", [](const RouteMatch &) -> QWidget * { return new AddEditAccountScreen; }},
    {"/accounts/edit/:id",
     [](const RouteMatch &m) -> QWidget * { return new AddEditAccountScreen(m.pathParameter(QStringLiteral("id"))); }},
};

constexpr MaterialIcon kCode{0xe3f4};    // pin

// The failure being handled, told on the form while it is still there.
void toastFailure(QWidget *form, const QString &errorPrefix)
{
    // Works only inside a catch block, where current_exception() still holds the failure. Callers
    // pass their guarded pointer, which is null once the form is gone, and the failure is then not
    // shown.
    if (form)
        VToast::show(form, errorPrefix + exceptionText(std::current_exception()), {.kind = VToastKind::danger});
}

} // namespace

// Builds the complete form with the defaults of a new account, an asset of debit nature. In edit
// mode the stored values replace these later, when _loadAccount has read the row.
AddEditAccountScreen::AddEditAccountScreen(std::optional<QString> id, QWidget *parent)
    : FormPageFrame({.spacing = 14},
                    {.editing = id.has_value(), .add = {"Add Account", "إضافة حساب"}, .edit = {"Edit Account", "تعديل حساب"},
                     .fallback = QStringLiteral("/accounts"), .barSaveName = "accountBarSave", .saveName = "accountSave"},
                    parent)
    , _id(std::move(id)), _type(AccountType::asset), _nature(AccountNature::debit)
{
    setObjectName(QStringLiteral("accountForm"));
    const ResponsiveContext ctx(this);
    const KitColors k = ctx.theme()->kit;
    QWidget *page = content();
    QVBoxLayout *column = this->column();

    // Placed beside _form, not inside it, so that _applyLock can disable the fields without
    // disabling the message that explains why.
    _banner = new VErrorPanel(page);
    _banner->setObjectName(QStringLiteral("accountSystemBanner"));
    column->addWidget(_banner);

    _form = new QWidget(page);
    auto *fields = columnIn(_form, {}, 14);

    _code = new VTextField({.label = _text("Account Code", "رمز الحساب"), .prefixIcon = kCode,
                            .validator = VValidators::required(_text("Account code is required", "رمز الحساب مطلوب")),
                            .textInputAction = VTextInputAction::next},
                           _form);
    _code->setObjectName(QStringLiteral("accountCode"));
    fields->addWidget(_code);
    _name = new VTextField({.label = _text("Account Name", "اسم الحساب"), .prefixIcon = MaterialIcon::label,
                            .validator = VValidators::required(_text("Account name is required", "اسم الحساب مطلوب")),
                            .textInputAction = VTextInputAction::next},
                           _form);
    _name->setObjectName(QStringLiteral("accountName"));
    fields->addWidget(_name);
    // Has no validator, unlike the code and the main name, so it may stay empty.
    _nameAr = new VTextField({.label = _text("Account Name (Arabic)", "اسم الحساب (عربي)"), .prefixIcon = MaterialIcon::translate,
                              .textInputAction = VTextInputAction::next},
                             _form);
    _nameAr->setObjectName(QStringLiteral("accountNameAr"));
    fields->addWidget(_nameAr);

    fields->addWidget(accountFormHeading(_text("Account Type", "نوع الحساب"), _form));
    // The validator treats a missing value, an invalid QVariant and an empty key alike as "nothing
    // chosen". _save runs it through a separate call, because validateAll is the text fields'
    // check.
    _typeField = new VDropdownField({.validator = [message = _text("Account type is required", "نوع الحساب مطلوب")](
                                                      const std::optional<QVariant> &value) -> std::optional<QString> {
                                         if (!value || !value->isValid() || value->toString().isEmpty())
                                             return message;
                                         return std::nullopt;
                                     },
                                     .onChanged =
                                         whileAlive(this, [this](const QVariant &value) {
                                             // An invalid QVariant converts to an empty string,
                                             // which is no usable key, so it is ignored and _type
                                             // keeps its last value.
                                             if (value.isValid())
                                                 _onTypeChanged(value.toString());
                                         })},
                                    _form);
    _typeField->setObjectName(QStringLiteral("accountType"));
    fields->addWidget(_typeField);

    fields->addWidget(accountFormHeading(_text("Account Nature", "طبيعة الحساب"), _form));
    _natureField = new VDropdownField({.onChanged =
                                           whileAlive(this, [this](const QVariant &value) {
                                               // No other dropdown depends on the nature, so
                                               // storing it is enough and no refill follows.
                                               if (value.isValid())
                                                   _nature = value.toString();
                                           })},
                                      _form);
    _natureField->setObjectName(QStringLiteral("accountNature"));
    fields->addWidget(_natureField);

    fields->addWidget(accountFormHeading(_text("Parent Account", "حساب رئيسي"), _form));
    // The callback drops the task of _onParentChanged. The coroutine runs on by itself, which is
    // why it has to handle its own failures.
    _parent = new ParentAccountDropdown(
        whileAlive(this, [this](std::optional<QString> parentId) { _onParentChanged(std::move(parentId)); }),
        _form);
    fields->addWidget(_parent);

    _isParent = new QCheckBox(_text("Parent Account (can have children)", "حساب رئيسي (يمكن أن يحتوي على فرعيات)"));
    _isParent->setObjectName(QStringLiteral("accountIsParent"));
    _parentSwitchIcon = new MaterialIconView(Glyphs::document, 22, k.muted);
    fields->addWidget(accountSwitchRow(_isParent,
                                _text("Parent accounts can have children but cannot receive direct transactions.",
                                      "الحسابات الرئيسية يمكن أن تحتوي على فرعيات لكن لا تستقبل قيوداً مباشرة."),
                                _parentSwitchIcon, _form));
    // The signal also fires when _loadAccount ticks the box, so the icon follows a loaded account
    // too. It is not emitted without a change, which is fine because the icon starts out as the
    // document that belongs to the unticked box.
    connect(_isParent, &QCheckBox::toggled, this, [this](bool on) {
        _parentSwitchIcon->setIcon(on ? Glyphs::folder : Glyphs::document);
        _parentSwitchIcon->setColor(on ? ResponsiveContext(this).theme()->kit.primary : ResponsiveContext(this).theme()->kit.muted);
    });

    // Default role and sub type share one container so that _fillChoices can hide them together
    // once a parent is chosen.
    _rootOnly = new QWidget(_form);
    _rootOnly->setObjectName(QStringLiteral("accountRootOnly"));
    auto *rootColumn = columnIn(_rootOnly, {}, 14);
    rootColumn->addWidget(accountFormHeading(_text("Default For", "الغرض الافتراضي"), _rootOnly));
    // There is no validity check here, in contrast to type and nature: the "None" item carries an
    // invalid QVariant, and choosing it is a legitimate answer.
    _defaultForField = new VDropdownField({.onChanged =
                                               whileAlive(this, [this](const QVariant &value) { _defaultFor = accountFormChoice(value); })},
                                          _rootOnly);
    _defaultForField->setObjectName(QStringLiteral("accountDefaultFor"));
    rootColumn->addWidget(_defaultForField);
    rootColumn->addWidget(accountFormHeading(ctx.isRtl() ? QStringLiteral("النوع الفرعي") : QStringLiteral("Sub Type"), _rootOnly));
    _subTypeField = new VDropdownField({.onChanged =
                                            whileAlive(this, [this](const QVariant &value) { _subType = accountFormChoice(value); })},
                                       _rootOnly);
    _subTypeField->setObjectName(QStringLiteral("accountSubType"));
    rootColumn->addWidget(_subTypeField);
    fields->addWidget(_rootOnly);

    _reconcile = new QCheckBox(ctx.isRtl() ? QStringLiteral("قابل للمطابقة") : QStringLiteral("Reconcilable"));
    _reconcile->setObjectName(QStringLiteral("accountReconcile"));
    fields->addWidget(accountSwitchRow(_reconcile,
                                ctx.isRtl() ? QStringLiteral("السماح بمطابقة القيود مع كشف الحساب البنكي")
                                            : QStringLiteral("Allow reconciling entries with bank statements"),
                                nullptr, _form));
    _deprecated = new QCheckBox(ctx.isRtl() ? QStringLiteral("مهمل") : QStringLiteral("Deprecated"));
    _deprecated->setObjectName(QStringLiteral("accountDeprecated"));
    fields->addWidget(accountSwitchRow(_deprecated,
                                ctx.isRtl() ? QStringLiteral("إخفاء الحساب من القوائم المنسدلة مع الحفاظ على البيانات التاريخية")
                                            : QStringLiteral("Hide from dropdowns while preserving historical data"),
                                nullptr, _form));

    _opening = new VTextField({.label = _text("Opening Balance", "الرصيد الافتتاحي"), .prefixIcon = MaterialIcon::accountBalance,
                               .keyboardType = VKeyboardType::signedDecimal, .textInputAction = VTextInputAction::done,
                               .number = NumberField::signedAmount(Formatters::amountDecimals())},
                              _form);
    _opening->setObjectName(QStringLiteral("accountOpeningBalance"));
    // A new account starts from zero; _loadAccount overwrites this with the stored balance.
    _opening->setText(QStringLiteral("0"));
    fields->addWidget(_opening);
    column->addWidget(_form);
    addSaveButton();

    // Both calls run before any row is read, so the form shows consistent defaults at once.
    // _loadAccount repeats them when the row has arrived, because choices and lock can then
    // differ.
    _fillChoices();
    _applyLock();
    if (_id && !_loadedOnce) {
        _loadedOnce = true;
        // Not awaited, as a constructor cannot wait: it can return while the form still shows the
        // defaults.
        _loadAccount(*_id);
    }
}

QString AddEditAccountScreen::_text(const char *english, const char *arabic) const
{
    return ResponsiveContext(this).text(QString::fromUtf8(english), QString::fromUtf8(arabic));
}

// Writes the members into the dropdowns, not the other way round, so it can be called after any
// change to them. It relies on setValue not reporting back through onChanged: for the type, that
// would run _onTypeChanged, which clears the parent and calls this method again.
void AddEditAccountScreen::_fillChoices()
{
    const ResponsiveContext ctx(this);
    const bool arabic = !ctx.l10n()->isEnglish();
    const bool rtl = ctx.isRtl();

    QList<VDropdownItem> types;
    for (const QString &key : AccountForm::typeKeys())
        types.append({AccountForm::typeLabel(key, arabic), key});
    // A type the form does not offer (pulled from the server) is shown, and saved, as it is.
    if (!AccountForm::typeKeys().contains(_type))
        types.append({AccountForm::typeLabel(_type, arabic), _type});
    // Items go in before the value, since the value may be the entry that was appended just above.
    _typeField->setItems(types);
    _typeField->setValue(_type);

    QList<VDropdownItem> natures{{AccountForm::natureLabel(AccountNature::debit, arabic), AccountNature::debit},
                                 {AccountForm::natureLabel(AccountNature::credit, arabic), AccountNature::credit}};
    // A stored nature other than debit or credit gets its own entry for the same reason as an
    // unknown type: opening and saving the form must not change it.
    if (_nature != AccountNature::debit && _nature != AccountNature::credit)
        natures.append({AccountForm::natureLabel(_nature, arabic), _nature});
    _natureField->setItems(natures);
    _natureField->setValue(_nature);

    const QString none = ctx.text(QStringLiteral("None"), QStringLiteral("بدون"));
    QList<VDropdownItem> roles{{none, QVariant()}};
    for (const QString &key : AccountForm::defaultForKeys())
        roles.append({AccountForm::defaultForLabel(key, arabic), key});
    // A stored key the form does not offer stays chosen and is saved unchanged.
    if (_defaultFor && !AccountForm::defaultForKeys().contains(*_defaultFor))
        roles.append({*_defaultFor, *_defaultFor});
    _defaultForField->setItems(roles);
    _defaultForField->setValue(_defaultFor ? QVariant(*_defaultFor) : QVariant());

    QList<VDropdownItem> subTypes{{none, QVariant()}};
    // The sub types on offer depend on the type, so a type change needs this refill.
    // _onTypeChanged clears _subType beforehand; otherwise the check below would append the old
    // type's sub type as an extra choice.
    const QStringList keys = AccountForm::subTypeKeys(_type);
    for (const QString &key : keys)
        subTypes.append({AccountForm::subTypeLabel(key, rtl), key});
    if (_subType && !keys.contains(*_subType))
        subTypes.append({AccountForm::subTypeLabel(*_subType, rtl), *_subType});
    _subTypeField->setItems(subTypes);
    _subTypeField->setValue(_subType ? QVariant(*_subType) : QVariant());

    _parent->setType(_type);
    _parent->setSelected(_parentId);
    // Hiding the group does not clear its values. A child account that was stored with a default
    // role or sub type keeps both in the members, and _save writes them back unchanged.
    _rootOnly->setVisible(!_parentId);
}

void AddEditAccountScreen::_applyLock()
{
    const bool locked = isLocked();
    _banner->setMessage(locked ? _text("System accounts cannot be edited.", "لا يمكن تعديل حسابات النظام.") : QString());
    // Disables the fields as a group. The two save buttons belong to the page frame, not to _form,
    // so they are switched separately below.
    _form->setEnabled(!locked);
    _parent->setChoosable(!locked);
    barSaveButton()->setEnabled(!locked);
    saveButton()->setEnabled(!locked);
}

QCoro::Task<void> AddEditAccountScreen::_loadAccount(QString id)
{
    QPointer<AddEditAccountScreen> self(this);
    if (!scope())
        co_return;
    auto reading = readTreeRow<Account>(scope()->read(accountRepositoryProvider), std::move(id));
    const std::optional<TreeRowRead<Account>> read = co_await reading;
    // When no row was read, the form silently keeps the defaults it was built with.
    if (!self || !read)
        co_return;
    // Refers into the local read result, which lives in the coroutine until the end, so the row
    // stays valid for all the assignments below.
    const Account &row = read->row;
    // From here on _save treats the form as an edit: it updates this id and compares the entered
    // code with this row's code.
    self->_loaded = row;
    self->_code->setText(row.code);
    self->_name->setText(row.name);
    self->_nameAr->setText(row.nameAr.value_or(QString()));
    self->_opening->setText(AccountForm::openingBalanceText(row.openingBalance));
    self->_type = row.type;
    self->_nature = row.nature;
    self->_parentId = row.parentId;
    self->_isParent->setChecked(row.isParent);
    self->_defaultFor = row.defaultFor;
    self->_subType = row.subType;
    self->_reconcile->setChecked(row.reconcile);
    self->_deprecated->setChecked(row.deprecated);
    self->_parent->setEditing(row.id, read->below);
    // Comes after the last member is set. An earlier refill would mix the row's values with the
    // defaults, for instance by listing the sub types of the wrong type.
    self->_fillChoices();
    self->_applyLock();
}

// Choosing a type starts the dependent choices over: the nature is set to the one that goes with
// the type, even if the user had picked another, and parent and sub type are dropped. The default
// role and the code stay as they are.
void AddEditAccountScreen::_onTypeChanged(const QString &type)
{
    _type = type;
    _nature = AccountForm::natureForType(type);
    _parentId.reset();
    _subType.reset();
    _fillChoices();
}

QCoro::Task<void> AddEditAccountScreen::_onParentChanged(std::optional<QString> parentId)
{
    // Compared before the member is overwritten; afterwards the old parent would be lost and the
    // result would always be false.
    const bool changed = parentId != _parentId;
    _parentId = parentId;
    // A newly chosen parent hides the root-only group, so its values are cleared to keep invisible
    // choices from being saved. Choosing the same parent again leaves them alone.
    if (changed && parentId) {
        _defaultFor.reset();
        _subType.reset();
    }
    _fillChoices();
    // Removing the parent, or choosing the one already set, proposes no code.
    if (!parentId || !changed || !scope())
        co_return;
    // A code the user typed is never replaced; one the form proposed is.
    const QString typed = _code->text().trimmed();
    // Suppose the form proposed 1101: a new parent replaces it, because the field still equals
    // _lastProposed, while a typed 1150 stays. The code of a loaded account was not proposed here
    // either, so moving an account to another parent keeps its code.
    if (!typed.isEmpty() && typed != _lastProposed)
        co_return;

    QPointer<AddEditAccountScreen> self(this);
    const ResponsiveContext ctx(this);
    // The prefix and the text direction are taken before the first wait, while the form certainly
    // exists. The catch block and the message below then need nothing more from it.
    const QString errorPrefix = _text("Error", "خطأ") + QStringLiteral(": ");
    const bool rtl = ctx.isRtl();
    std::shared_ptr<AccountRepository> repository = scope()->read(accountRepositoryProvider);
    std::optional<Account> parent;
    std::optional<QString> proposal;
    try {
        auto reading = repository->getById(*parentId);
        parent = co_await reading;
        // A parent that is no longer found ends the proposal without a message; the code field is
        // left as it is.
        if (!self || !parent)
            co_return;
        // The search works from the parent's code, not its id, which is why the parent is read
        // first.
        auto proposing = repository->nextFreeChildCode(parent->code);
        proposal = co_await proposing;
    } catch (...) {
        toastFailure(self, errorPrefix);
        co_return;
    }
    if (!self)
        co_return;
    // No value means that there is no free code under this parent. That is not an exception, so it
    // gets its own message, and the user enters a code by hand.
    if (!proposal) {
        const QString message = rtl ? QStringLiteral("تعذّر توليد رمز تلقائي تحت ") + parent->code
                                          + QStringLiteral(" — لا يوجد رمز متاح، أدخل الرمز يدوياً")
                                    : QStringLiteral("Could not auto-generate a code under ") + parent->code
                                          + QStringLiteral(" — no free slot, enter one manually");
        VToast::show(self, message, {.kind = VToastKind::danger});
        co_return;
    }
    self->_code->setText(*proposal);
    // Remembered so that the next change of parent can recognise this code as the form's own and
    // replace it.
    self->_lastProposed = proposal;
}

QCoro::Task<void> AddEditAccountScreen::save()
{
    return _save();
}

QCoro::Task<void> AddEditAccountScreen::_save()
{
    if (isSaving() || isLocked() || !scope())
        co_return;
    // Both checks run before either result is looked at, so that a missing type is reported
    // together with missing texts instead of one press later.
    const bool textsValid = VTextField::validateAll(this);
    const bool typeValid = _typeField->validate();
    if (!textsValid || !typeValid)
        co_return;

    QPointer<AddEditAccountScreen> self(this);
    // Taken once, before the lookup waits: the code that was checked is the code that gets
    // written, even if the field is edited in the meantime.
    const QString code = _code->text().trimmed();
    const QString errorPrefix = _text("Error", "خطأ") + QStringLiteral(": ");
    const QString duplicate = _text("An account with this code already exists", "يوجد حساب بنفس الرمز");
    const std::optional<Account> editing = _loaded;
    std::shared_ptr<AccountRepository> repository = scope()->read(accountRepositoryProvider);
    // The check comes before the busy state: a refused code never shows it.
    if (!editing || code != editing->code) {
        // Reached for a new account or a changed code. An edited account that keeps its code skips
        // the lookup, which would find that very account: saving 1100 as 1100 passes, while
        // changing it to 1200 is looked up.
        std::optional<Account> holder;
        try {
            auto looking = repository->getByCode(code);
            holder = co_await looking;
        } catch (...) {
            toastFailure(self, errorPrefix);
            co_return;
        }
        if (!self)
            co_return;
        if (holder) {
            VToast::show(self, duplicate, {.kind = VToastKind::danger});
            co_return;
        }
    }
    // The busy state is not yet set during the lookup, so a second press can start another save.
    // The first one to arrive here sets it, and the other stops at this check instead of writing a
    // second time.
    if (self->isSaving())
        co_return;
    self->setSaving(true);

    // The remaining fields are read after the lookup, so they carry what the form holds now and
    // not what it held when save was pressed.
    const QString name = self->_name->text().trimmed();
    const std::optional<QString> nameAr = enteredText(self->_nameAr->text());
    const Money opening = AccountForm::openingBalance(self->_opening->text(),
                                                      baseCurrencyScale(ProviderScope::of(self)->read(currencyRepositoryProvider)));
    // The messages need the form's language, and the form may be gone once the write returns, so
    // they are prepared now.
    const QString created = _text("Account created successfully", "تم إنشاء الحساب بنجاح");
    const QString updated = _text("Account updated successfully", "تم تحديث الحساب بنجاح");
    const QString cycle = _text("An account cannot be placed under itself or one of its sub-accounts.",
                                "لا يمكن وضع الحساب تحت نفسه أو تحت أحد حساباته الفرعية.");
    // Failures are carried out of the try block as text, so that success and failure share the
    // steps after it: check the form, end the busy state, then show the message.
    std::optional<QString> failure;
    try {
        // A new account and the changes to one hold the same fields.
        const auto fill = [&](auto &account) {
            // The lambda accepts both NewAccount and AccountChanges, so a field assigned here must
            // exist under the same name in both. It reads the form through self without a check,
            // which holds because it is called before the write waits.
            account.code = code;
            account.name = name;
            account.nameAr = nameAr;
            account.type = self->_type;
            account.nature = self->_nature;
            account.parentId = self->_parentId;
            account.isParent = self->_isParent->isChecked();
            account.defaultFor = self->_defaultFor;
            account.subType = self->_subType;
            account.reconcile = self->_reconcile->isChecked();
            account.deprecated = self->_deprecated->isChecked();
            account.openingBalance = opening;
        };
        if (editing) {
            AccountChanges changes;
            fill(changes);
            auto writing = repository->update(editing->id, std::move(changes));
            co_await writing;
        } else {
            NewAccount account;
            fill(account);
            auto writing = repository->create(std::move(account));
            co_await writing;
        }
    } catch (const AccountCycleException &) {
        // Shown without the "Error" prefix, because the sentence already explains the refusal.
        // This handler has to stand before the catch-all, which would otherwise take the
        // exception.
        failure = cycle;
    } catch (...) {
        // The text is taken inside the handler, since current_exception() is empty after it ends.
        failure = errorPrefix + exceptionText(std::current_exception());
    }
    // If the form was closed during the write, its outcome is not shown; a write that succeeded
    // still stands.
    if (!self)
        co_return;
    // Ended before the result is looked at, so after a failure the form is usable again with its
    // input intact.
    self->setSaving(false);
    if (failure) {
        VToast::show(self, *failure, {.kind = VToastKind::danger});
        co_return;
    }
    // Fetched before leave(), because the form may no longer be in the window afterwards. The
    // success message is therefore attached to the window.
    QWidget *window = self->window();
    self->leave();
    VToast::show(window, editing ? updated : created, {.kind = VToastKind::ok});
}

} // namespace velmora
