/*
 * Edits one line of the opening inventory form, each control writing straight into `_line`, which
 * the form reads through line(). Product, quantity, unit cost and date edits also emit changed();
 * warehouse and batch edits are stored without a signal. Products and warehouses arrive from
 * outside through setProducts() and setWarehouses(), in either order and repeatedly, and each call
 * shows the line's stored choice again in the new list. The free functions at the top turn choices
 * and numbers into what the drop-downs and text fields take.
 */
#include "features/opening_invoice/ui/widgets/opening_line_card.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/utils/entered_text.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/currency/data/currency_repository.h"
#include "features/opening_invoice/providers/opening_invoice_providers.h"
#include "features/opening_invoice/ui/widgets/opening_invoice_widgets.h"
#include "features/products/providers/product_providers.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/ui/widgets/stock_icons.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_number_filter.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/watched_choice.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace velmora {

namespace {

QString plainNumber(double value)
{
    // Zero, negatives and NaN give an empty text, so a cost that is not set leaves the field blank
    // instead of showing "0". The 'f' format avoids exponents, and the shortest precision adds no
    // padding: 1250.5 gives "1250.5".
    return value > 0 ? QString::number(value, 'f', QLocale::FloatingPointShortest) : QString();
}

} // namespace

QList<VDropdownItem> openingWarehouseItems(const OpeningLineCard::Choices &warehouses)
{
    QList<VDropdownItem> items;
    // A choice is stored as id then name, while the item takes the shown name first and the id as
    // its value. Swapping them would put names into `warehouseId`.
    for (const auto &[id, name] : warehouses)
        items << VDropdownItem{name, id};
    return items;
}

bool openingChoicesHold(const OpeningLineCard::Choices &choices, const QString &id)
{
    return std::any_of(choices.begin(), choices.end(), [&](const auto &c) { return c.first == id; });
}

QString openingRateText(double rate)
{
    // Whole rates are written through an integer, so 3750.0 gives "3750" and -0.0 gives "0"; 0.25
    // takes the path below. The finite check and the 1e15 limit keep the cast within the range of
    // qint64, outside which it would be undefined.
    if (std::isfinite(rate) && rate == std::floor(rate) && std::abs(rate) < 1e15)
        return QString::number(qint64(rate));
    return QString::number(rate, 'f', QLocale::FloatingPointShortest);
}

// ---- OpeningLineCard ----

OpeningLineCard::OpeningLineCard(QWidget *parent) : LineCard(QMargins(14, 12, 14, 12), 10, parent)
{
    setObjectName(QStringLiteral("openingLine"));
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    QVBoxLayout *column = this->column();

    auto *productRow = rowIn(nullptr, {}, 8);
    auto *productColumn = columnIn(nullptr, {}, 2);
    // An invalid value, meaning no choice, is ignored, so the line keeps its earlier product. A
    // valid one goes through chooseProduct(), the same path other code uses, so the name and cost
    // are filled in either way.
    _product = new VDropdownField({.label = QStringLiteral("المنتج"), .onChanged = whileAlive(this, [this](const QVariant &value) {
                                       if (value.isValid())
                                           chooseProduct(value.toString());
                                   })},
                                  this);
    _product->setObjectName(QStringLiteral("openingLineProduct"));
    productColumn->addWidget(_product);
    _productsLoading = thinBusyBar(this, "productsLoading");
    productColumn->addWidget(_productsLoading);
    _productsError = new VText(QString(), texts.bodySmall.withColor(k.danger), this);
    _productsError->hide();
    productColumn->addWidget(_productsError);
    productRow->addLayout(productColumn, 1);
    _delete = new VIconButton(VIconData::trash, whileAlive(this, [this] {
        Q_EMIT removeRequested();
    }), {.tooltip = QStringLiteral("حذف"), .color = kit::withOpacity(k.danger, 0.7)}, this);
    _delete->setObjectName(QStringLiteral("openingLineDelete"));
    productRow->addWidget(_delete, 0, Qt::AlignBottom);
    column->addLayout(productRow);

    auto *amounts = rowIn(nullptr, {}, 10);
    // A number of the line, written into it as it is typed.
    // A number the field refuses stores 0 in the line, and the form's save refuses the field.
    const auto amountField = [this, amounts](const QString &label, const char *name, double OpeningFormLine::*member,
                                             NumberField number) {
        auto *field = new VTextField({.label = label,
                                      .onChanged = whileAlive(this, [this, member, number](const QString &text) {
                                          // The member pointer tells which number of the line this
                                          // field writes, so one helper serves both quantity and
                                          // unit cost. Text that yields no number stores 0 instead
                                          // of leaving the previous value behind, and a quantity
                                          // of 0 makes counts() false for the line.
                                          _line.*member = NumberText::read(text, number).number().value_or(0.0);
                                          Q_EMIT changed();
                                      }),
                                      .keyboardType = VKeyboardType::number,
                                      .number = number},
                                     this);
        field->setObjectName(QLatin1String(name));
        amounts->addWidget(field, 1);
        return field;
    };
    // The server counts an opening line in whole units: a fraction is refused here rather than
    // sent as another quantity than the device keeps.
    _quantity = amountField(QStringLiteral("الكمية"), "openingLineQuantity", &OpeningFormLine::quantity,
                            NumberField::wholeQuantity());
    _unitCost = amountField(QStringLiteral("تكلفة الوحدة"), "openingLineUnitCost", &OpeningFormLine::unitCost,
                            NumberField::finePrice(Formatters::amountDecimals()));
    column->addLayout(amounts);

    _warehouse = new VDropdownField({.label = ctx.text(QStringLiteral("Select warehouse"), QStringLiteral("اختر المستودع")),
                                     .labelIcon = MaterialIcon::warehouse,
                                     .onChanged = whileAlive(this, [this](const QVariant &value) {
                                         // Only an explicit choice is stored here. Until then
                                         // `warehouseId` stays empty, even while the drop-down
                                         // shows the form's default.
                                         if (value.isValid())
                                             _line.warehouseId = value.toString();
                                     })},
                                    this);
    _warehouse->setObjectName(QStringLiteral("openingLineWarehouse"));
    // Hidden until setWarehouses() brings a list; warehouseField() returns null for the same
    // period.
    _warehouse->hide();
    column->addWidget(_warehouse);

    _batch = new VTextField({.label = ctx.text(QStringLiteral("Batch Number"), QStringLiteral("رقم الدفعة")),
                             .prefixIcon = StockIcons::code,
                             .onChanged = whileAlive(this, [this](const QString &text) { _line.batchNumber = enteredText(text); })},
                            this);
    _batch->setObjectName(QStringLiteral("openingLineBatch"));
    column->addWidget(_batch);

    auto *dates = rowIn(nullptr, {}, 10);
    // A date of the stock, picked between the two ends, written into the line.
    const auto dateField = [this, dates](DatePickFieldOptions options, std::optional<QDate> OpeningFormLine::*day, const char *name) {
        options.icon = Glyphs::event;
        // Set after the caller's options are taken over, so any `onPicked` or icon passed in them
        // is replaced. The day reaches the line only through a pick, as nothing here fills these
        // fields from `_line`.
        options.onPicked = whileAlive(this, [this, day](QDate picked) {
            _line.*day = picked;
            Q_EMIT changed();
        });
        auto *field = new DatePickField(std::move(options), this);
        field->setObjectName(QLatin1String(name));
        dates->addWidget(field, 1);
        return field;
    };
    // Stock that has already expired can still be entered, up to 365 days back, and the far end is
    // 3650 days ahead. With no date yet the calendar starts 30 days on: opened on 1 March, it
    // starts at 31 March. The line itself has no expiry until a day is picked.
    _expiry = dateField({.label = ctx.text(QStringLiteral("Expiry Date"), QStringLiteral("تاريخ الانتهاء")),
                         .emptyText = ctx.text(QStringLiteral("No Expiry"), QStringLiteral("بدون تاريخ انتهاء")),
                         .first = [] { return QDate::currentDate().addDays(-365); },
                         .last = [] { return QDate::currentDate().addDays(3650); },
                         .initialForNone = [] { return QDate::currentDate().addDays(30); }},
                        &OpeningFormLine::expiryDate, "openingLineExpiry");
    // The range runs from 3650 days back to today, so a manufacture date in the future cannot be
    // chosen. It is not compared with the expiry date here.
    _manufacture = dateField({.label = ctx.text(QStringLiteral("Manufacture Date"), QStringLiteral("تاريخ الإنتاج")),
                              .emptyText = QStringLiteral("—"),
                              .first = [] { return QDate::currentDate().addDays(-3650); },
                              .last = [] { return QDate::currentDate(); },
                              .initialForNone = [] { return QDate::currentDate(); }},
                             &OpeningFormLine::manufactureDate, "openingLineManufacture");
    column->addLayout(dates);
}

bool OpeningLineCard::showsDelete() const
{
    // isHidden() reports the button's own state. isVisible() would also be false whenever the card
    // or the form around it is not on screen.
    return !_delete->isHidden();
}

bool OpeningLineCard::showsProductsLoading() const
{
    return !_productsLoading->isHidden();
}

void OpeningLineCard::setProducts(const StreamSnapshot<std::vector<Product>> &products)
{
    _productsLoading->setVisible(products.isLoading());
    _productsError->setVisible(products.error.has_value());
    _productsError->setText(products.error.value_or(QString()));
    // A snapshot without data, such as a first load or an error, changes only the busy bar and the
    // message. The earlier products stay in the drop-down and in `_products`, so a choice can
    // still be made from them.
    if (!products.data)
        return;
    // Kept as a copy because chooseProduct() later looks up the name and purchase price in it; the
    // drop-down items carry only name and id.
    _products = *products.data;
    QList<VDropdownItem> items;
    for (const Product &p : _products)
        items << VDropdownItem{p.name, p.id};
    _product->setItems(items);
    // Shows the line's product again after the items are replaced. This sets the display only: the
    // name and cost in `_line` are not refreshed from the new list.
    _product->setValue(_line.productId ? QVariant(*_line.productId) : QVariant());
}

void OpeningLineCard::chooseProduct(const QString &productId)
{
    const auto found = std::find_if(_products.begin(), _products.end(), [&](const Product &p) { return p.id == productId; });
    // An id outside the current list changes nothing and emits nothing, so products have to be set
    // before one can be chosen.
    if (found == _products.end())
        return;
    _line.productId = found->id;
    _line.productName = found->name;
    // Only a cost of 0 is filled in, so a typed cost survives a change of product. A cost filled
    // in earlier counts as well: after a product priced 12.5, choosing one priced 8 keeps 12.5.
    if (_line.unitCost == 0) {
        _line.unitCost = found->purchasePrice;
        // The field shows the cost the line now carries.
        _unitCost->setText(plainNumber(_line.unitCost));
    }
    // Needed when the choice comes from code instead of the drop-down, which would otherwise go on
    // showing the old product.
    _product->setValue(found->id);
    Q_EMIT changed();
}

void OpeningLineCard::setRemovable(bool removable)
{
    _delete->setVisible(removable);
}

void OpeningLineCard::setWarehouses(const std::optional<Choices> &warehouses, const std::optional<QString> &formDefault)
{
    // Both are stored before the value is shown, because _showWarehouseValue() reads them from the
    // members. Passing none hides the drop-down but leaves any `warehouseId` already in the line.
    _warehouses = warehouses;
    _formDefault = formDefault;
    _warehouseShown = warehouses.has_value();
    _warehouse->setVisible(_warehouseShown);
    if (_warehouseShown) {
        _warehouse->setItems(openingWarehouseItems(*warehouses));
        _showWarehouseValue();
    }
}

void OpeningLineCard::_showWarehouseValue()
{
    // The line's own warehouse comes before the form's default, and whichever is taken must be in
    // the list or the drop-down is cleared. A line set to "w9" with only "w1" listed shows
    // nothing, even if "w1" is the default. Nothing is written to `_line`, so a line without its
    // own warehouse follows the default passed in the next setWarehouses() call.
    const std::optional<QString> shown = _line.warehouseId ? _line.warehouseId : _formDefault;
    _warehouse->setValue(shown && _warehouses && openingChoicesHold(*_warehouses, *shown) ? QVariant(*shown) : QVariant());
}

} // namespace velmora
