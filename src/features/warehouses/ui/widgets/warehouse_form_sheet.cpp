#include "features/warehouses/ui/widgets/warehouse_form_sheet.h"

#include "core/utils/entered_text.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "features/warehouses/ui/widgets/stock_write.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_glyphs.h"
#include "shared/widgets/scrolled_column.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace velmora {

WarehouseFormSheet *WarehouseFormSheet::open(QWidget *context, std::optional<Warehouse> warehouse,
                                             std::shared_ptr<WarehouseRepository> repository)
{
    auto *sheet = new WarehouseFormSheet(std::move(warehouse), std::move(repository), context);
    VBottomSheet::open(context, sheet, {.maxHeightFactor = 1.0, .dragHandle = true});
    return sheet;
}

WarehouseFormSheet::WarehouseFormSheet(std::optional<Warehouse> warehouse, std::shared_ptr<WarehouseRepository> repository,
                                       QWidget *parent)
    : QWidget(parent), _warehouse(std::move(warehouse)), _repository(std::move(repository))
{
    setObjectName(QStringLiteral("warehouseFormSheet"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();

    const ScrolledColumn form = scrolledColumn(this, QMargins(20, 8, 20, 20), 14);
    QWidget *body = form.body;
    QVBoxLayout *column = form.column;

    _title = new VText(title(), theme->textTheme.titleLarge, body);
    _title->setObjectName(QStringLiteral("warehouseFormTitle"));
    column->addWidget(_title);

    const QString required = ctx.text(QStringLiteral("This field is required"), QStringLiteral("هذا الحقل مطلوب"));
    const VValidator requiredText = [required](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty())
            return required;
        return std::nullopt;
    };
    auto field = [&](const char *name, VTextFieldOptions options) {
        auto *f = new VTextField(options, body);
        f->setObjectName(QLatin1String(name));
        column->addWidget(f);
        return f;
    };
    _name = field("warehouseName", {.label = ctx.text(QStringLiteral("Warehouse name"), QStringLiteral("اسم المستودع")),
                                    .prefixIcon = MaterialIcon::warehouse,
                                    .validator = requiredText,
                                    .autofocus = !_warehouse,
                                    .textInputAction = VTextInputAction::next,
                                    .required = true});
    _nameEn = field("warehouseNameEn", {.label = ctx.text(QStringLiteral("Name (English)"), QStringLiteral("الاسم بالإنجليزية")),
                                        .prefixIcon = MaterialIcon::translate,
                                        .textInputAction = VTextInputAction::next});
    _code = field("warehouseCode", {.label = ctx.text(QStringLiteral("Warehouse code"), QStringLiteral("رمز المستودع")),
                                    .prefixIcon = MaterialGlyphs::localOffer,
                                    .validator = requiredText,
                                    .textInputAction = VTextInputAction::next,
                                    .required = true});
    _address = field("warehouseAddress", {.label = ctx.text(QStringLiteral("Address"), QStringLiteral("العنوان")),
                                          .prefixIcon = MaterialGlyphs::place,
                                          .textInputAction = VTextInputAction::next});
    _phone = field("warehousePhone", {.label = ctx.text(QStringLiteral("Phone"), QStringLiteral("الهاتف")),
                                      .prefixIcon = MaterialIcon::phone,
                                      .keyboardType = VKeyboardType::phone,
                                      .textInputAction = VTextInputAction::done});

    if (_warehouse) {
        const QString arabic = localizedWarehouseName(_warehouse->name, QStringLiteral("ar"));
        const QString english = localizedWarehouseName(_warehouse->name, QStringLiteral("en"));
        _name->setText(arabic);
        // The English name only shows where it differs: saving the field empty keeps it.
        _nameEn->setText(english == arabic ? QString() : english);
        _code->setText(_warehouse->code);
        _address->setText(_warehouse->address.value_or(QString()));
        _phone->setText(_warehouse->phone.value_or(QString()));
    }

    column->addSpacing(6);
    _save = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), [this] { save(); },
                        {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check},
                        body);
    _save->setObjectName(QStringLiteral("warehouseSave"));
    column->addWidget(_save);
    column->addStretch(1);
}

QString WarehouseFormSheet::title() const
{
    const ResponsiveContext ctx(this);
    return _warehouse ? ctx.text(QStringLiteral("Edit warehouse"), QStringLiteral("تعديل المستودع"))
                      : ctx.text(QStringLiteral("Add warehouse"), QStringLiteral("إضافة مستودع"));
}

QCoro::Task<void> WarehouseFormSheet::save()
{
    if (_saving || !_repository || !VTextField::validateAll(this))
        co_return;
    QPointer<WarehouseFormSheet> self(this);
    // The toast goes to the window: the sheet itself is on its way out after a save.
    QPointer<QWidget> where(window());
    const ResponsiveContext ctx(this);
    const QString saved = ctx.text(QStringLiteral("Warehouse saved"), QStringLiteral("تم حفظ المستودع"));
    std::shared_ptr<WarehouseRepository> repository = _repository;
    _saving = true;
    _save->setLoading(true);
    const QString name = _name->text().trimmed();
    const std::optional<QString> nameEn = enteredText(_nameEn->text());
    const QString code = _code->text().trimmed();
    const QString address = _address->text().trimmed();
    const QString phone = _phone->text().trimmed();
    StockWriteFailure outcome;
    if (_warehouse) {
        auto updating = attemptStockWrite(repository->updateWarehouse(_warehouse->id, name, nameEn, code, address, phone));
        outcome = co_await updating;
    } else {
        auto creating = attemptStockWrite(repository->createWarehouse(name, code, nameEn, enteredText(address), enteredText(phone)));
        outcome = co_await creating;
    }
    if (!self)
        co_return;
    _saving = false;
    _save->setLoading(false);
    if (outcome.failed()) {
        stockToast(where, outcome.text(this), VToastKind::danger);
        co_return;
    }
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(true);
    stockToast(where, saved, VToastKind::ok);
}

} // namespace velmora
