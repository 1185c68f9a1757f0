/*
 * Builds the service item form and runs its load, save and delete as coroutines. With an id the
 * page starts on a progress ring, and _loadExisting() fills the fields and then turns to the form;
 * without one the form shows at once. save() validates the fields, has ServiceItemForm turn their
 * texts into values and either updates or creates the item, while remove() asks first. Both write
 * through writeForm, which is given _setSaving to drive the shared _saving flag, and both refresh
 * the list provider before leaving for the list.
 */
#include "features/service_items/ui/screens/add_edit_service_item_screen.h"
#include "core/utils/formatters.h"

#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registrations.h"
#include "core/utils/none_on_failure.h"
#include "core/utils/while_alive.h"
#include "features/service_items/providers/service_item_form.h"
#include "features/service_items/providers/service_item_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kService{0xf100};
constexpr MaterialIcon kPercent{0xeb58};
constexpr MaterialIcon kDiscount{0xe54e};
constexpr MaterialIcon kCode{0xf05b};

// Serves as the app bar's fallback and as the place the form leaves for after a save or a delete.
const QString kListRoute = QStringLiteral("/service-items");

// One screen class serves both routes: the edit route's :id becomes the constructor's optional id,
// and its absence means adding.
const RecordFormScreens<AddEditServiceItemScreen> serviceItemFormScreens{"/service-items/add", "/service-items/edit/:id"};

} // namespace

// The QWidget base is built first, so the parent is already set when the scope is looked up from
// this. The scope may still be null, which is why load, save and remove each test it.
AddEditServiceItemScreen::AddEditServiceItemScreen(std::optional<QString> id, QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(this)), _id(std::move(id))
{
    setObjectName(QStringLiteral("serviceItemForm"));
    const ResponsiveContext ctx(this);
    const bool english = ctx.l10n()->isEnglish();
    auto *layout = columnIn(this);
    _bar = new PageAppBar(_id ? _text("Edit Service Item", "تعديل الخدمة") : _text("Add Service Item", "إضافة خدمة"), this);
    _bar->setFallbackLocation(kListRoute);
    // Only an existing item can be deleted, so the button stays null while adding and later uses
    // must test for that.
    if (_id) {
        _deleteButton = new VIconButton(VIconData::trash, whileAlive(this, [this] { remove(); }),
                                  {.tooltip = _text("Delete", "حذف"), .color = ctx.theme()->palette.error}, _bar);
        _deleteButton->setObjectName(QStringLiteral("serviceItemDelete"));
        _bar->addTrailing(_deleteButton);
    }
    layout->addWidget(_bar);

    _pages = new QStackedWidget(this);
    layout->addWidget(_pages, 1);
    // Added first, so the ring is page 0 and the form page 1; the setCurrentIndex calls rely on
    // this order.
    auto *loading = busyRingPage(32, _pages);
    _pages->addWidget(loading);

    QScrollArea *scroll = pageScroll(_pages);
    auto *form = new QWidget;
    const int inset = int(ctx.contentPadding());
    auto *column = columnIn(form, QMargins(inset, inset, inset, inset), 16);
    auto field = [&](const char *name, VTextFieldOptions options) {
        auto *f = new VTextField(options, form);
        f->setObjectName(QLatin1String(name));
        return f;
    };
    // The validators outlive this constructor, so they hold the language flag by value. Their
    // messages keep the language the form was opened in.
    const auto required = [english](const QString &t) { return ServiceItemForm::requiredError(t, english); };
    const QString nameLabel = _text("Service Name", "اسم الخدمة");
    _name = field("serviceName", {.label = nameLabel, .prefixIcon = kService, .validator = required,
                                  .textInputAction = VTextInputAction::next});
    column->addWidget(_name);
    _nameAr = field("serviceNameAr", {.label = nameLabel + QStringLiteral(" (عربي)"), .prefixIcon = MaterialIcon::translate,
                                      .textInputAction = VTextInputAction::next});
    column->addWidget(_nameAr);
    _code = field("serviceCode", {.label = _text("Service Code", "رمز الخدمة"), .prefixIcon = kCode, .validator = required,
                                  .textInputAction = VTextInputAction::next});
    column->addWidget(_code);
    _price = field("servicePrice", {.label = _text("Selling Price", "سعر البيع"),
                                    .prefixIcon = MaterialIcon::attachMoney,
                                    .validator = [english](const QString &t) { return ServiceItemForm::priceError(t, english); },
                                    .keyboardType = VKeyboardType::decimal,
                                    .textInputAction = VTextInputAction::next,
                                    .number = NumberField::finePrice(Formatters::amountDecimals())});
    column->addWidget(_price);
    auto *halves = new QHBoxLayout;
    halves->setSpacing(12);
    _tax = field("serviceTax", {.label = _text("Tax", "الضرائب"), .prefixIcon = kPercent,
                                .keyboardType = VKeyboardType::decimal, .textInputAction = VTextInputAction::next,
                                .number = NumberField::percent()});
    // A new item starts with no tax and no discount, written out as 0 instead of left blank.
    _tax->setText(QStringLiteral("0"));
    _discount = field("serviceDiscount", {.label = _text("Discount", "الخصم"), .prefixIcon = kDiscount,
                                          .keyboardType = VKeyboardType::decimal, .textInputAction = VTextInputAction::next,
                                          .number = NumberField::finePrice(Formatters::amountDecimals())});
    _discount->setText(QStringLiteral("0"));
    halves->addWidget(_tax, 1);
    halves->addWidget(_discount, 1);
    column->addLayout(halves);
    _description = field("serviceDescription", {.label = _text("Description", "الوصف"), .maxLines = 3});
    column->addWidget(_description);
    column->addSpacing(4);
    _saveButton = new VButton(_id ? _text("Save", "حفظ") : _text("Add Service Item", "إضافة خدمة"),
                        whileAlive(this, [this] { save(); }),
                        {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true,
                         .icon = MaterialIcon::check},
                        form);
    _saveButton->setObjectName(QStringLiteral("serviceSave"));
    column->addWidget(_saveButton);
    // Takes up the spare height, so the fields stay together at the top of a tall window.
    column->addStretch(1);
    scroll->setWidget(form);
    _pages->addWidget(scroll);

    _pages->setCurrentIndex(_id ? 0 : 1);
    // Comes last because a QCoro task starts running at the call, and this one writes to fields
    // and pages that must exist by then. The task is not kept: it runs on by itself.
    if (_id)
        _loadExisting();
}

// Picks the text for the current language at each call. The literals are read as UTF-8 because the
// Arabic ones do not fit Latin-1.
QString AddEditServiceItemScreen::_text(const char *english, const char *arabic) const
{
    return ResponsiveContext(this).text(QString::fromUtf8(english), QString::fromUtf8(arabic));
}

QString AddEditServiceItemScreen::_errorPrefix() const
{
    return _text("Error", "خطأ") + QStringLiteral(": ");
}

// Reads the item by id and copies it into the fields, then shows the form. Nothing is awaited
// after the null check on self, so the form can't vanish between two assignments.
QCoro::Task<void> AddEditServiceItemScreen::_loadExisting()
{
    QPointer<AddEditServiceItemScreen> self(this);
    if (!_scope || !_id)
        co_return;
    std::shared_ptr<ServiceItemRepository> repository = _scope->read(serviceItemRepositoryProvider);
    // A failed read leaves the progress ring: there is nothing to edit.
    auto reading = noneOnFailure(repository->getById(*_id));
    const std::optional<Product> row = co_await reading;
    // The form may have been closed during the read; self is then null and no member may be
    // touched.
    if (!self || !row)
        co_return;
    self->_name->setText(row->name);
    // A missing Arabic name shows as a blank field, and ServiceItemForm::values() turns a blank
    // one back into none.
    self->_nameAr->setText(row->nameAr.value_or(QString()));
    self->_code->setText(row->code.value_or(QString()));
    self->_price->setText(ServiceItemForm::numberText(row->sellingPrice));
    self->_tax->setText(ServiceItemForm::numberText(row->tax));
    self->_discount->setText(ServiceItemForm::numberText(row->discount));
    // save() turns away an edit until this is set.
    self->_loaded = true;
    self->_pages->setCurrentIndex(1);
}

// Keeps the flag and both buttons in step, so a delete can't be pressed during a save. The flag is
// also what makes save() and remove() return early.
void AddEditServiceItemScreen::_setSaving(bool saving)
{
    _saving = saving;
    _saveButton->setLoading(saving);
    if (_deleteButton)
        _deleteButton->setEnabled(!saving);
}

// Returns without a word when a write is already running, when there is no scope, or when the item
// to edit has not been read yet.
QCoro::Task<void> AddEditServiceItemScreen::save()
{
    if (_saving || !_scope || (_id && !_loaded))
        co_return;
    // Name, code and price carry validators. Tax and discount have none, since text there that is
    // no number is saved as 0.
    if (!VTextField::validateAll(this))
        co_return;
    const std::optional<ServiceItemValues> values = ServiceItemForm::values(
        {_name->text(), _nameAr->text(), _code->text(), _price->text(), _tax->text(), _discount->text(), _description->text()});
    // A second gate after the validators: without a readable price there are no values to write.
    if (!values)
        co_return;
    std::shared_ptr<ServiceItemRepository> repository = _scope->read(serviceItemRepositoryProvider);
    const std::optional<QString> id = _id;
    const QString saved = _text("Service item saved", "تم حفظ الخدمة");
    // With an id the first function updates that item, without one the second creates a new one.
    // Both hold the repository and the values themselves, so the write does not read the fields
    // again while it runs.
    auto writing = writeForm(
        this, [this](bool saving) { _setSaving(saving); },
        addOrEdit(
            id, [repository, values = *values](const QString &itemId) { return repository->update(itemId, values); },
            [repository, values = *values] { return repository->create(values); }),
        _errorPrefix());
    // On false the form stays open with its texts, and the list is not refreshed.
    if (!co_await writing)
        co_return;
    // Makes the list provider start over, so the list shows the item as it is now.
    _scope->invalidate(serviceItemListProvider);
    leaveForm(this, kListRoute, saved);
}

// Unlike save(), this does not wait for _loaded: an item whose read failed can still be deleted.
QCoro::Task<void> AddEditServiceItemScreen::remove()
{
    if (_saving || !_scope || !_id)
        co_return;
    QPointer<AddEditServiceItemScreen> self(this);
    // Both texts are made before the first wait, while the form is certain to exist.
    const QString deleted = _text("Service item deleted", "تم حذف الخدمة");
    const QString errorPrefix = _errorPrefix();
    auto asking = VConfirmDialog::show(this,
                                       _text("Are you sure you want to delete this service item?",
                                             "هل أنت متأكد من حذف هذه الخدمة؟"),
                                       _text("Delete", "حذف"), {.destructive = true, .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    // Checked again because the dialog took time: the form may have been closed or a save may have
    // begun meanwhile.
    if (!confirmed || !self || self->_saving)
        co_return;
    std::shared_ptr<ServiceItemRepository> repository = self->_scope->read(serviceItemRepositoryProvider);
    auto removing = writeForm(
        self, [this](bool saving) { _setSaving(saving); },
        [repository, id = *self->_id]() -> QCoro::Task<void> {
            auto hiding = repository->remove(id);
            co_await hiding;
        },
        errorPrefix);
    if (!co_await removing)
        co_return;
    // Written while the form still stands: it is left now.
    QWidget *window = this->window();
    _scope->invalidate(serviceItemListProvider);
    leaveForm(this, kListRoute);
    // Shown on the window fetched beforehand, since the form itself has already been left.
    VToast::show(window, deleted);
}

} // namespace velmora
