#pragma once

// A purchase order entered or edited: the supplier, the order date, the expected delivery date,
// notes and the lines, with the grand total. The screen refuses only an order without a supplier
// or without lines; the store checks the lines, numbers, stores and sends. The lines live in the
// shared holder of the lines being entered, so they are dropped once no screen shows them. An edit
// form loads its order once; an order that is not a draft loads, but the store refuses to save it.

#include "core/db/tables/products_table.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "shared/widgets/document_frame.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace velmora {

class ProviderScope;
class PurchaseLineEditor;
class TapBox;
class VButton;
class VIconButton;
class VText;
class VTextController;
class VTextField;

class PurchaseOrderFormScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit PurchaseOrderFormScreen(std::optional<QString> id = std::nullopt, QWidget *parent = nullptr);
    ~PurchaseOrderFormScreen() override;

    bool isEditing() const { return _id.has_value(); }
    bool isSaving() const { return _saving; }
    const std::optional<QString> &supplierId() const { return _supplierId; }
    const std::optional<QString> &supplierName() const { return _supplierName; }
    QDateTime orderDate() const { return _orderDate; }
    std::optional<QDateTime> expectedDate() const { return _expectedDate; }
    const std::vector<PurchaseOrderItemInput> &lines() const;

    TapBox *supplierBox() const { return _supplierBox; }
    QString supplierText() const;
    QString orderDateText() const;
    QString expectedDateText() const;
    VTextField *notesField() const { return _notes; }
    QString itemsHeaderText() const;
    QString totalText() const;
    // The line cards shown now (none while the empty card shows).
    QList<QWidget *> lineCards() const;
    bool showsEmptyLinesCard() const;
    VButton *saveButton() const { return _saveButton; }

    QCoro::Task<void> _loadExisting();
    QCoro::Task<void> _selectSupplier();
    void _setSupplier(QString id, std::optional<QString> name);
    QCoro::Task<void> _pickDate();
    QCoro::Task<void> _pickExpectedDate();
    // The day the expected-date picker opens at, and the first it offers.
    QDate expectedPickerInitial() const;
    QDate expectedPickerFirst() const { return _orderDate.date(); }
    QCoro::Task<void> _scanBarcode();
    // Adds the product of a code as a scan does; false when no product has it.
    QCoro::Task<bool> _addScanned(QString code);
    QCoro::Task<void> _save();

private:
    void _showLines(const std::vector<PurchaseOrderItemInput> &lines);
    void _showHeader();
    void _toast(const QString &message, bool ok);

    std::optional<QString> _id;
    bool _saving = false;
    bool _loaded = false;
    QDateTime _orderDate;
    std::optional<QDateTime> _expectedDate;
    std::optional<QString> _supplierId;
    std::optional<QString> _supplierName;

    TapBox *_supplierBox;
    VText *_supplierText;
    VText *_orderDateText;
    VText *_expectedDateText;
    VTextController *_notesController;
    VTextField *_notes;
    VText *_itemsHeader;
    PurchaseLineEditor *_lineEditor;
    VText *_total;
    VButton *_saveButton;
};

} // namespace velmora
