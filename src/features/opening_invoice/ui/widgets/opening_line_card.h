#pragma once

// One line of the opening inventory form: its product, quantity and unit cost, and the warehouse,
// batch and dates of the stock it opens, with the helpers the form shares with it.

#include "core/db/stream_notifier.h"
#include "features/products/data/product_repository.h"
#include "shared/widgets/line_card.h"
#include "shared/widgets/v_dropdown_field.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QProgressBar;

namespace velmora {

class DatePickField;
class VDropdownField;
class VIconButton;
class VText;
class VTextField;

// A line as the form keeps it.
struct OpeningFormLine {
    std::optional<QString> productId;
    QString productName;
    double quantity = 0.0;
    double unitCost = 0.0;
    std::optional<QString> warehouseId;
    std::optional<QString> batchNumber;
    std::optional<QDate> expiryDate;
    std::optional<QDate> manufactureDate;

    bool counts() const { return productId && quantity > 0; }
};

// A rate, currency rate or the like in its shortest form: "1", "0.25", "3750".
QString openingRateText(double rate);

// One line of the form.
class OpeningLineCard : public LineCard {
    Q_OBJECT
public:
    using Choices = std::vector<std::pair<QString, QString>>; // id, name shown

    explicit OpeningLineCard(QWidget *parent = nullptr);

    const OpeningFormLine &line() const { return _line; }
    VDropdownField *productField() const { return _product; }
    VTextField *quantityField() const { return _quantity; }
    VTextField *unitCostField() const { return _unitCost; }
    // Null while the form has no warehouse choice.
    VDropdownField *warehouseField() const { return _warehouseShown ? _warehouse : nullptr; }
    VTextField *batchField() const { return _batch; }
    DatePickField *expiryField() const { return _expiry; }
    DatePickField *manufactureField() const { return _manufacture; }
    VIconButton *deleteButton() const { return _delete; }
    bool showsDelete() const;
    bool showsProductsLoading() const;

    void setProducts(const StreamSnapshot<std::vector<Product>> &products);
    // Chooses as the user does: the id and name go into the line, and the purchase price too while
    // the unit cost is 0.
    void chooseProduct(const QString &productId);
    void setRemovable(bool removable);
    // None: the form offers no warehouse, and the line shows no drop-down.
    void setWarehouses(const std::optional<Choices> &warehouses, const std::optional<QString> &formDefault);

private:
    void _showWarehouseValue();

    OpeningFormLine _line;
    std::vector<Product> _products;
    std::optional<QString> _formDefault;
    bool _warehouseShown = false;
    std::optional<Choices> _warehouses;
    VDropdownField *_product = nullptr;
    QProgressBar *_productsLoading = nullptr;
    VText *_productsError = nullptr;
    VIconButton *_delete = nullptr;
    VTextField *_quantity = nullptr;
    VTextField *_unitCost = nullptr;
    VDropdownField *_warehouse = nullptr;
    VTextField *_batch = nullptr;
    DatePickField *_expiry = nullptr;
    DatePickField *_manufacture = nullptr;
};

// The warehouses as the drop-downs list them, and whether they hold the one with that id.
QList<VDropdownItem> openingWarehouseItems(const OpeningLineCard::Choices &warehouses);
bool openingChoicesHold(const OpeningLineCard::Choices &choices, const QString &id);

} // namespace velmora
