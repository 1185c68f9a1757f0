#pragma once

// A purchase invoice without an order: a supplier, the invoice's warehouse and currency (shown
// only when there is a choice), product lines each with its own warehouse, batch and dates, the
// amount paid now, the payment method and notes. The lines are the ones the purchase order form
// also uses (poItemsProvider); a successful create empties them and goes back.

#include "core/db/query_executor.h"
#include "core/db/tables/contacts_table.h"
#include "core/db/tables/warehouses_table.h"
#include "features/currency/data/currency_repository.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/ui/widgets/direct_invoice_parts.h"
#include "shared/widgets/document_frame.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>
#include <vector>


namespace velmora {

class PurchaseLineEditor;
class VButton;
class VDropdownField;
class VSearchBar;
class VText;
class VTextController;
class VTextField;

class DirectPurchaseInvoiceScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit DirectPurchaseInvoiceScreen(QWidget *parent = nullptr);
    ~DirectPurchaseInvoiceScreen() override;

    bool isSaving() const { return _saving; }
    const std::optional<QString> &supplierId() const { return _supplierId; }
    const std::optional<QString> &warehouseId() const { return _warehouseId; }
    const std::optional<QString> &currencyId() const { return _currencyId; }
    // None while there is no choice to make.
    const std::optional<std::vector<Warehouse>> &activeWarehouses() const { return _warehouses; }
    const std::optional<std::vector<CurrencyItem>> &activeCurrencies() const { return _currencies; }
    bool showsWarehouseCurrencyCard() const;
    VDropdownField *warehouseField() const { return _choices->warehouseField(); }
    VDropdownField *currencyField() const { return _choices->currencyField(); }
    VTextField *rateField() const { return _choices->rateField(); }
    VTextField *paidField() const { return _payment->paidField(); }
    VDropdownField *paymentMethodField() const { return _payment->methodField(); }
    VTextField *notesField() const { return _notesField; }
    VButton *createButton() const { return _create; }
    VButton *addItemButton() const { return _addItem; }
    // "Subtotal", "Tax", "Discount", "Grand Total" values as shown.
    QStringList totalTexts() const { return _totalTexts; }
    QString remainingText() const;
    const std::vector<PurchaseOrderItemInput> &lines() const;
    // Per line: its warehouse list (none while there is no choice) and its batch field.
    QList<VDropdownField *> lineWarehouseFields() const;
    QList<VTextField *> lineBatchFields() const;
    QList<QWidget *> lineCards() const;

    void _setSupplier(QString id, QString name);
    QCoro::Task<void> _pickSupplier();
    QCoro::Task<void> _editLine(int index);
    QCoro::Task<void> _pickDate(int index, bool expiry);
    QCoro::Task<void> _create_();

private:
    void _readWarehouses();
    void _readCurrencies();
    void _showChoices();
    QWidget *_lineBlock(int index, const PurchaseOrderItemInput &line, QWidget *parent);
    void _updateTotals();
    void _snack(const QString &message, bool ok);

    bool _saving = false;
    std::optional<QString> _supplierId;
    std::optional<QString> _supplierName;
    std::optional<QString> _warehouseId;
    bool _warehouseChosen = false;
    std::optional<QString> _currencyId;
    bool _currencyChosen = false;
    std::optional<std::vector<Warehouse>> _warehouses;
    std::optional<std::vector<CurrencyItem>> _currencies;
    VTextController *_notes;
    VTextController *_paid;
    VTextController *_rate;

    DirectInvoiceSupplierBox *_supplierBox = nullptr;
    DirectInvoiceChoiceBox *_choices = nullptr;
    QWidget *_choiceCard = nullptr;
    VButton *_addItem = nullptr;
    PurchaseLineEditor *_lineEditor = nullptr;
    DirectInvoiceTotalsBox *_totalsBox = nullptr;
    QStringList _totalTexts;
    DirectInvoicePaymentBox *_payment = nullptr;
    VTextField *_notesField = nullptr;
    VButton *_create = nullptr;
};

} // namespace velmora
