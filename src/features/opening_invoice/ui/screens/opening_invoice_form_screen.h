#pragma once

// A new opening inventory document: its date and description, the warehouse and the currency
// when there is a choice of them, and its lines. Saving stores a draft and closes the form with
// the new document's id.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "features/products/data/product_repository.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class QProgressBar;
class QVBoxLayout;

namespace velmora {

class DatePickField;
class PageAppBar;
class VButton;
class VCard;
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

// A number typed on the form: 0 when the text is empty or does not read as a finite number.
double openingFormNumber(const QString &text);
// A rate, currency rate or the like in its shortest form: "1", "0.25", "3750".
QString openingRateText(double rate);

// One line of the form.
class OpeningLineCard : public QWidget {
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

Q_SIGNALS:
    void changed();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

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

class OpeningInvoiceFormScreen : public QWidget {
    Q_OBJECT
public:
    explicit OpeningInvoiceFormScreen(QWidget *parent = nullptr);
    ~OpeningInvoiceFormScreen() override;

    PageAppBar *appBar() const { return _bar; }
    VButton *saveButton() const { return _save; }
    DatePickField *dateField() const { return _date; }
    VTextField *descriptionField() const { return _description; }
    // Null while there is no choice of it.
    VCard *warehouseCurrencyCard() const;
    VDropdownField *warehouseField() const;
    VDropdownField *currencyField() const;
    VTextField *rateField() const;
    VButton *addLineButton() const { return _addLine; }
    QList<OpeningLineCard *> lines() const { return _lines; }
    QString totalText() const;
    double total() const;
    QDateTime documentDate() const { return _documentDate; }
    const std::optional<QString> &defaultWarehouseId() const { return _defaultWarehouse; }
    const std::optional<QString> &selectedCurrencyId() const { return _currency; }
    bool canSave() const;
    bool isSaving() const { return _saving; }

    OpeningLineCard *addLine();
    void removeLine(OpeningLineCard *line);
    QCoro::Task<void> save();

private:
    void _showWarehouses();
    void _showCurrencies();
    void _layoutChoiceCard();
    void _refresh();

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    VButton *_save = nullptr;
    DatePickField *_date = nullptr;
    VTextField *_description = nullptr;
    VCard *_choiceCard = nullptr;
    QWidget *_currencyRow = nullptr;
    VDropdownField *_warehouse = nullptr;
    VDropdownField *_currencyBox = nullptr;
    VTextField *_rate = nullptr;
    QWidget *_choiceGap = nullptr;
    VButton *_addLine = nullptr;
    QVBoxLayout *_lineLayout = nullptr;
    QWidget *_lineList = nullptr;
    QList<OpeningLineCard *> _lines;
    VText *_total = nullptr;

    QDateTime _documentDate;
    bool _saving = false;
    std::optional<OpeningLineCard::Choices> _warehouses;
    std::optional<QString> _defaultWarehouse;
    bool _warehouseDefaultApplied = false;
    // id, label, rate
    std::optional<std::vector<std::tuple<QString, QString, double>>> _currencies;
    std::optional<QString> _currency;
    bool _currencyDefaultApplied = false;
};

} // namespace velmora
