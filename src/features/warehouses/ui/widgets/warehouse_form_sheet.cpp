/*
 * Builds the form's fields once in the constructor, fills them when there is a record to edit, and
 * sends them to the repository in save(). Whether _record is set decides the title, the autofocus,
 * the prefill and which repository call runs. save() is a coroutine that the sheet may not
 * outlive, so whatever it needs after the write is copied into locals before the wait, and members
 * are touched again only once the sheet is known to exist. A successful write closes the modal
 * layer with true.
 */
#include "features/warehouses/ui/widgets/warehouse_form_sheet.h"

#include "core/utils/entered_text.h"
#include "core/utils/while_alive.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "features/warehouses/ui/widgets/stock_write.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QVBoxLayout>

#include <exception>

namespace velmora {

WarehouseFormSheet *WarehouseFormSheet::open(QWidget *context, std::optional<Warehouse> warehouse,
                                             std::shared_ptr<WarehouseRepository> repository)
{
    return openSheetOver<WarehouseFormSheet>(context, {.maxHeightFactor = 1.0, .dragHandle = true}, std::move(warehouse),
                                             std::move(repository), context);
}

WarehouseFormSheet::WarehouseFormSheet(std::optional<Warehouse> warehouse, std::shared_ptr<WarehouseRepository> repository,
                                       QWidget *parent)
    : RecordFormSheet(std::move(warehouse), std::move(repository), this, "warehouseFormSheet", SheetFormLook::scrolledColumn(),
                      parent)
{
    // ctx.text() throws std::logic_error when the widget has no string table, so the sheet must
    // already belong to a provider scope while it is being constructed.
    const ResponsiveContext ctx(this);
    _title = _form.addTitle(title(), "warehouseFormTitle");
    QWidget *body = _form.body();
    const auto field = [this, body](const char *name, const VTextFieldOptions &options) {
        return _form.add(new VTextField(options, body), name);
    };
    // Only the name and the code carry a validator, so the other three fields may be left empty.
    // The cursor starts here for a new warehouse alone; an edit opens without taking the focus.
    _name = field("warehouseName", {.label = ctx.text(QStringLiteral("Warehouse name"), QStringLiteral("اسم المستودع")),
                                    .prefixIcon = MaterialIcon::warehouse,
                                    .validator = _form.required(),
                                    .autofocus = !_record,
                                    .textInputAction = VTextInputAction::next,
                                    .required = true});
    _nameEn = field("warehouseNameEn", {.label = ctx.text(QStringLiteral("Name (English)"), QStringLiteral("الاسم بالإنجليزية")),
                                        .prefixIcon = MaterialIcon::translate,
                                        .textInputAction = VTextInputAction::next});
    _code = field("warehouseCode", {.label = ctx.text(QStringLiteral("Warehouse code"), QStringLiteral("رمز المستودع")),
                                    .prefixIcon = Glyphs::tag,
                                    .validator = _form.required(),
                                    .textInputAction = VTextInputAction::next,
                                    .required = true});
    _address = field("warehouseAddress", {.label = ctx.text(QStringLiteral("Address"), QStringLiteral("العنوان")),
                                          .prefixIcon = Glyphs::place,
                                          .textInputAction = VTextInputAction::next});
    _phone = field("warehousePhone", {.label = ctx.text(QStringLiteral("Phone"), QStringLiteral("الهاتف")),
                                      .prefixIcon = MaterialIcon::phone,
                                      .keyboardType = VKeyboardType::phone,
                                      .textInputAction = VTextInputAction::done});

    if (_record) {
        // The record keeps its name in one value, which is read once for each language. If both
        // readings give "Main", the Arabic field shows "Main" and the English one stays blank.
        const QString arabic = localizedWarehouseName(_record->name, QStringLiteral("ar"));
        const QString english = localizedWarehouseName(_record->name, QStringLiteral("en"));
        _name->setText(arabic);
        // The English name only shows where it differs: saving the field empty keeps it.
        _nameEn->setText(english == arabic ? QString() : english);
        _code->setText(_record->code);
        _address->setText(_record->address.value_or(QString()));
        _phone->setText(_record->phone.value_or(QString()));
    }

    // The lambda drops the task save() returns. A QCoro task starts running at once and carries on
    // without its handle, so the save still completes. whileAlive ties the callback to the sheet's
    // lifetime.
    _save = _form.addSave("warehouseSave", whileAlive(this, [this] { save(); }));
}

QString WarehouseFormSheet::title() const
{
    const ResponsiveContext ctx(this);
    return _record ? ctx.text(QStringLiteral("Edit warehouse"), QStringLiteral("تعديل المستودع"))
                      : ctx.text(QStringLiteral("Add warehouse"), QStringLiteral("إضافة مستودع"));
}

QCoro::Task<void> WarehouseFormSheet::save()
{
    // The validation comes last, so a press during a running save, or one on a sheet without a
    // repository, ends here before any field is checked.
    if (isSaving() || !_repository || !VTextField::validateAll(this))
        co_return;
    // Turns null if the sheet is destroyed during the write, which `this` could not tell.
    QPointer<WarehouseFormSheet> self(this);
    // The toast goes to the window: the sheet itself is on its way out after a save.
    QPointer<QWidget> where(window());
    const ResponsiveContext ctx(this);
    // Looked up before the write because the string table is found through this widget, which may
    // be gone by the time the toast is shown.
    const QString saved = ctx.text(QStringLiteral("Warehouse saved"), QStringLiteral("تم حفظ المستودع"));
    // This copy keeps the repository alive through the wait even if the sheet, and its own pointer
    // with it, is destroyed.
    std::shared_ptr<WarehouseRepository> repository = _repository;
    // Must come before the first co_await: there control returns to the event loop, and the user
    // can press the button again.
    _form.setSaving(true);
    const QString name = _name->text().trimmed();
    const std::optional<QString> nameEn = enteredText(_nameEn->text());
    const QString code = _code->text().trimmed();
    const QString address = _address->text().trimmed();
    const QString phone = _phone->text().trimmed();
    StockWriteFailure outcome;
    // The two calls differ in more than the id. An update receives the address and phone as
    // trimmed text even when they are empty, while a create receives them through enteredText. The
    // code comes after the English name in the first and before it in the second.
    if (_record) {
        auto updating = attemptStockWrite(repository->updateWarehouse(_record->id, name, nameEn, code, address, phone));
        outcome = co_await updating;
    } else {
        auto creating = attemptStockWrite(repository->createWarehouse(name, code, nameEn, enteredText(address), enteredText(phone)));
        outcome = co_await creating;
    }
    // Without the sheet there is no form to reset and no layer to close, so the coroutine ends
    // without a toast, whatever the outcome was.
    if (!self)
        co_return;
    // Reset before the outcome is looked at, so a refused save can be tried again.
    _form.setSaving(false);
    if (outcome.failed()) {
        stockToast(where, outcome.text(this), VToastKind::danger);
        co_return;
    }
    // From here on only locals are needed: the toast uses the text and the window taken before the
    // write, so it does not depend on the sheet surviving finish().
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(true);
    stockToast(where, saved, VToastKind::ok);
}

} // namespace velmora
