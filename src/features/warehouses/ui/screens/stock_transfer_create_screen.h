#pragma once

// A new transfer between two warehouses: the source and the destination, the products or variants
// to move with the quantity of each (beside what the source holds of it), and notes. Saving stores
// a draft and opens it.

#include "features/warehouses/ui/widgets/transfer_line_card.h"
#include "shared/widgets/document_frame.h"
#include "shared/widgets/line_card_column.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;

namespace velmora {

class VButton;
class VEmptyState;
class VText;
class VTextField;
struct PickedProduct;

class StockTransferCreateScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit StockTransferCreateScreen(QWidget *parent = nullptr);
    ~StockTransferCreateScreen() override;

    bool showsEmptyState() const;
    bool showsForm() const;
    VEmptyState *emptyState() const { return _empty; }
    QComboBox *fromBox() const { return _fromBox; }
    QComboBox *toBox() const { return _toBox; }
    const QString &sourceId() const { return _source; }
    const QString &destinationId() const { return _destination; }
    void setSource(const QString &warehouseId);
    void setDestination(const QString &warehouseId);
    // The warehouse ids each drop-down offers, in order.
    QStringList fromChoices() const;
    QStringList toChoices() const;
    VButton *addItemButton() const { return _addItem; }
    VButton *saveButton() const { return _save; }
    VTextField *notesField() const { return _notes; }
    QList<TransferLineCard *> lines() const { return _lines->cards(); }
    bool canSave() const;

    // Opens the product picker for the source and adds what it returns.
    QCoro::Task<void> pickProduct();
    // A picked product or variant becomes a line of quantity 1, unless it has one already.
    void addLine(const PickedProduct &picked);
    QCoro::Task<void> save();

private:
    void _showWarehouses();
    void _applyDefaults(const std::vector<QString> &ids);
    void _fillBoxes();
    void _refreshState();

    VText *_error = nullptr;
    VEmptyState *_empty = nullptr;
    QComboBox *_fromBox = nullptr;
    QComboBox *_toBox = nullptr;
    LineCardColumn<TransferLineCard> *_lines = nullptr;
    VButton *_addItem = nullptr;
    VTextField *_notes = nullptr;
    VButton *_save = nullptr;

    QString _source;
    QString _destination;
    bool _saving = false;
    bool _defaultsApplied = false;
    std::vector<std::pair<QString, QString>> _warehouses; // id, name shown
};

} // namespace velmora
