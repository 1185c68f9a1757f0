#pragma once

// The goods that arrived for one purchase order: a card for each order line that still has
// something to receive (the quantity received, the quantity rejected, a batch number and an
// expiry date) and notes for the whole receipt. Save checks every line, then hands the receipt to
// the goods receipt service and closes the screen; a refused line keeps every entry as it was.

#include "core/db/tables/products_table.h"
#include "core/db/tables/purchase_orders_table.h"
#include "features/purchase/providers/grn_lines.h"
#include "features/purchase/providers/shown_product_name.h"
#include "shared/widgets/document_frame.h"

#include <QCoroTask>
#include <QList>

#include <optional>
#include <vector>

namespace velmora {

class LineBlockColumn;
class TapBox;
class VButton;
class VText;
class VTextField;

class GrnFormScreen : public DocumentFrame {
    Q_OBJECT
public:
    // One shown order line and what the user entered for it.
    struct LineDraft {
        PurchaseOrderItem orderLine;
        std::optional<Product> product;
        std::optional<ProductVariant> variant;
        double remaining = 0;
        VTextField *received = nullptr;
        VTextField *rejected = nullptr;
        VTextField *batch = nullptr;
        std::optional<QDateTime> expiry;
        VText *expiryText = nullptr;
        QWidget *card = nullptr;

        // The product named in the program's language.
        bool arabic = false;

        QString displayName() const { return product ? shownProductName(*product, arabic) : orderLine.productId; }
    };

    explicit GrnFormScreen(QString purchaseOrderId, QWidget *parent = nullptr);
    ~GrnFormScreen() override;

    bool isLoading() const { return _loading; }
    bool isSaving() const { return _saving; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<PurchaseOrder> &order() const { return _order; }
    std::vector<LineDraft> &lines() { return _lines; }
    VButton *saveButton() const { return _saveButton; }
    bool showsSaveButton() const;
    VTextField *notesField() const { return _notes; }
    QString centreText() const;
    QString headingText() const;
    // The quantity line of a card: "Quantity: 5   المتبقي: 2".
    static QString quantityLine(const PurchaseOrderItem &line, double remaining, bool arabic);

    QCoro::Task<void> _load();
    QCoro::Task<void> _save();
    QCoro::Task<void> _pickExpiry(int index);
    void _setExpiry(int index, QDate day);
    // The texts shown after the last message.
    QStringList messages() const { return _messages; }

private:
    void _showForm();
    // The card of the order line at `index`, whose fields it fills in.
    QWidget *_lineCard(int index, QWidget *parent);
    void _message(const QString &text);

    QString _purchaseOrderId;
    bool _loading = true;
    bool _saving = false;
    std::optional<QString> _error;
    std::optional<PurchaseOrder> _order;
    std::vector<LineDraft> _lines;
    QStringList _messages;

    VText *_centre;
    VText *_heading = nullptr;
    LineBlockColumn *_lineCards = nullptr;
    VTextField *_notes = nullptr;
    VButton *_saveButton;
};

} // namespace velmora
