/*
 * Shows the form that adds a contact or edits an existing one, and writes it through the contact
 * repository. The constructor builds the fields; with an id, _load fills them after the first show
 * and keeps the row in _loaded. save() then checks the fields, collects their values and updates
 * the row in _loaded, or creates a contact when there is none. Both coroutines hold the screen
 * through a QPointer, because it can be closed while they wait.
 */
#include "features/contacts/ui/screens/add_edit_contact_screen.h"
#include "core/utils/formatters.h"

#include "core/platform/provider_scope.h"
#include "core/router/ui/screen_registry.h"
#include "features/contacts/data/contact_view_values.h"
#include "features/contacts/providers/contact_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/after_first_show.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "shared/widgets/v_validators.h"

#include <QCheckBox>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kContactPlaceIcon{0xe55f};   // place

// The path /contacts/edit/42 opens the form with the id 42, while /contacts/add passes no id and
// so opens it for adding.
const ScreenRegistration contactFormScreens{
    {"/contacts/add", [](const RouteMatch &) -> QWidget * { return new AddEditContactScreen; }},
    {"/contacts/edit/:id", [](const RouteMatch &m) -> QWidget * {
         return new AddEditContactScreen(m.pathParameter(QStringLiteral("id")));
     }},
};

} // namespace

// The base is initialised before the members, so .editing still sees the id before _contactId
// takes it by move. In the body the parameter is already moved from; use _contactId there.
AddEditContactScreen::AddEditContactScreen(std::optional<QString> contactId, QWidget *parent)
    : FormPageFrame({.spacing = 14},
                    {.editing = contactId.has_value(),
                     .add = {"Add Contact", "إضافة جهة اتصال"},
                     .edit = {"Edit Contact", "تعديل جهة اتصال"},
                     .fallback = QStringLiteral("/contacts"),
                     .barSaveName = "contactFormBarSave",
                     .saveName = "contactFormSave",
                     .barSaveSize = VButtonSize::sm},
                    parent)
    , _contactId(std::move(contactId))
{
    setObjectName(QStringLiteral("contactForm"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    QWidget *form = content();
    QVBoxLayout *column = this->column();
    // Appends to the column as it creates, so the order of the calls below is the order on the
    // screen.
    auto field = [&](const QString &name, const QString &label, MaterialIcon icon, VKeyboardType keyboard, int lines,
                     VTextInputAction action) {
        auto *f = new VTextField({.label = label, .prefixIcon = icon, .keyboardType = keyboard, .maxLines = lines,
                                  .textInputAction = action},
                                 form);
        f->setObjectName(name);
        column->addWidget(f);
        return f;
    };
    _name = field(QStringLiteral("contactName"), ctx.text(QStringLiteral("Contact Name"), QStringLiteral("اسم جهة الاتصال")),
                  MaterialIcon::person, VKeyboardType::text, 1, VTextInputAction::next);
    _name->setRequired(true);
    // The name is the one field given a validator here; save() goes no further while validation
    // fails.
    _name->setValidator(VValidators::required(ctx.text(QStringLiteral("This field is required"), QStringLiteral("هذا الحقل مطلوب"))));
    _phone = field(QStringLiteral("contactPhone"), ctx.text(QStringLiteral("Phone"), QStringLiteral("الهاتف")), MaterialIcon::phone,
                   VKeyboardType::phone, 1, VTextInputAction::next);
    _email = field(QStringLiteral("contactEmail"), ctx.text(QStringLiteral("Email"), QStringLiteral("البريد الإلكتروني")),
                   MaterialIcon::email, VKeyboardType::email, 1, VTextInputAction::next);
    _address = field(QStringLiteral("contactAddress"), ctx.text(QStringLiteral("Address"), QStringLiteral("العنوان")),
                     kContactPlaceIcon, VKeyboardType::text, 3, VTextInputAction::next);
    _taxNumber = field(QStringLiteral("contactTaxNumber"), ctx.text(QStringLiteral("Tax Number"), QStringLiteral("الرقم الضريبي")),
                       MaterialIcon::receipt, VKeyboardType::text, 1, VTextInputAction::next);

    column->addWidget(new VText(ctx.text(QStringLiteral("Contact Type"), QStringLiteral("نوع جهة الاتصال")),
                                theme->textTheme.titleSmall.withWeight(600).withColor(theme->kit.text), form));
    // Three separate boxes rather than one choice, so a contact can be customer and supplier at
    // the same time.
    auto box = [&](const QString &name, const QString &label) {
        auto *b = new QCheckBox(label, form);
        b->setObjectName(name);
        column->addWidget(b);
        return b;
    };
    _customer = box(QStringLiteral("contactIsCustomer"), ctx.text(QStringLiteral("Customer"), QStringLiteral("عميل")));
    _supplier = box(QStringLiteral("contactIsSupplier"), ctx.text(QStringLiteral("Supplier"), QStringLiteral("مورد")));
    _employee = box(QStringLiteral("contactIsEmployee"), ctx.text(QStringLiteral("Employee"), QStringLiteral("موظف")));

    _balance = field(QStringLiteral("contactBalance"), ctx.text(QStringLiteral("Opening Balance"), QStringLiteral("الرصيد الافتتاحي")),
                     MaterialIcon::wallet, VKeyboardType::signedDecimal, 1, VTextInputAction::done);
    // An amount of the ledger at the base currency's places.
    _balance->setNumberField(NumberField::signedAmount(Formatters::amountDecimals()));
    // A new contact starts from zero; for an existing one _load replaces this with the stored
    // balance.
    _balance->setText(QStringLiteral("0"));
    addSaveButton();
    // Put off until the first show because _load needs the scope and gives up without one.
    if (_contactId)
        onFirstShow(this, [this] { _load(*_contactId); });
}

// Takes the id by value, so the coroutine has its own copy even if the screen and its _contactId
// go away during the read.
QCoro::Task<void> AddEditContactScreen::_load(QString id)
{
    QPointer<AddEditContactScreen> self(this);
    if (!scope())
        co_return;
    std::optional<Contact> row;
    try {
        // Asks the repository itself, not contactDetailProvider, which keeps an earlier answer
        // until it is invalidated.
        auto reading = scope()->read(contactRepositoryProvider)->getById(id);
        row = co_await reading;
    } catch (...) {
        // A contact that cannot be read leaves the form as it is, as one that does not exist does.
        co_return;
    }
    // The screen may have been closed during the read, so self is tested before a member is
    // touched.
    if (!self || !row)
        co_return;
    // From here on save() updates this row instead of creating one.
    self->_loaded = row;
    self->_name->setText(row->name);
    // The optional columns may hold nothing, which the form shows as an empty field.
    self->_phone->setText(row->phone.value_or(QString()));
    self->_email->setText(row->email.value_or(QString()));
    self->_address->setText(row->address.value_or(QString()));
    self->_taxNumber->setText(row->taxNumber.value_or(QString()));
    self->_balance->setText(ContactFormValues::decimalText(row->balance));
    self->_customer->setChecked(row->isCustomer);
    self->_supplier->setChecked(row->isSupplier);
    self->_employee->setChecked(row->isEmployee);
}

// Everything needed from the widgets is taken before the wait; afterwards only self tells whether
// they still exist.
QCoro::Task<void> AddEditContactScreen::save()
{
    // A second call while a save is running is dropped, so one form does not start two writes at
    // once.
    if (isSaving() || !scope())
        co_return;
    if (!VTextField::validateAll(content()))
        co_return;
    QPointer<AddEditContactScreen> self(this);
    const ResponsiveContext ctx(this);
    // The text is fetched now because ctx is built on this screen, which may be gone once the
    // write ends.
    const QString saved = ctx.text(QStringLiteral("Contact saved successfully"), QStringLiteral("تم حفظ جهة الاتصال بنجاح"));
    // A snapshot of the form: typing during the write does not change what is stored.
    const ContactFields fields = ContactFormValues::collect({.name = _name->text(),
                                                            .phone = _phone->text(),
                                                            .email = _email->text(),
                                                            .address = _address->text(),
                                                            .taxNumber = _taxNumber->text(),
                                                            .balance = _balance->text(),
                                                            .isCustomer = _customer->isChecked(),
                                                            .isSupplier = _supplier->isChecked(),
                                                            .isEmployee = _employee->isChecked()});
    std::shared_ptr<ContactRepository> repository = scope()->read(contactRepositoryProvider);
    // The id comes from the loaded row, not from the route: with row 42 loaded the write is
    // update(42, fields), with none it is create(fields).
    const std::optional<QString> updating = _loaded ? std::optional<QString>(_loaded->id) : std::nullopt;
    // Both lambdas copy the repository pointer and the fields, so the write does not depend on the
    // screen staying open.
    auto writing = writeRecord(addOrEdit(
        updating, [repository, fields](const QString &id) { return repository->update(id, fields); },
        [repository, fields] { return repository->create(fields); }));
    const bool written = co_await writing;
    if (!self)
        co_return;
    // contactDetailProvider keeps a contact once read, so its entry is dropped for the next reader
    // to see the new values. This comes before the check of written and so happens after a failed
    // write too. A created contact has no id here to invalidate.
    if (updating && self->scope())
        self->scope()->invalidate(contactDetailProvider(*updating));
    // After a failed write the form stays open with what was entered, and no success message is
    // shown.
    if (!written)
        co_return;
    // Shown before leave(), while the screen it is given is still the current one.
    VToast::show(self, saved, {.kind = VToastKind::ok});
    self->leave();
}

} // namespace velmora
