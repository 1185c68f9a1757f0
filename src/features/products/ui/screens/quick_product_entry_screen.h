#pragma once

// Many new products typed in one go: a grid with a row per product and a column per field, and
// Save All, which makes a product of every row with a name and a price. The grid's state lives
// in QuickProductEntryModel; this screen shows it, asks for the missing category, brand or unit,
// a scanned code or an expiry date, and reports what Save All did.

#include "features/products/providers/quick_product_references.h"
#include "features/products/ui/widgets/quick_grid_page.h"

#include <QCoroTask>
#include <QWidget>

namespace velmora {

class MaterialIconView;
class QuickProductEntryModel;
class QuickProductGrid;
class VButton;
class VChip;
class VText;

class QuickProductEntryScreen : public QuickGridPage {
    Q_OBJECT
public:
    explicit QuickProductEntryScreen(QWidget *parent = nullptr);

    QuickProductEntryModel *model() const { return _model; }
    QuickProductGrid *grid() const { return _grid; }
    VButton *saveAllButton() const { return _saveAll; }
    VButton *addRowButton() const { return _addRow; }
    VChip *invoiceOption(const QString &type) const;
    VText *countText() const { return _count; }
    VText *invoiceText() const { return _invoice; }

    QCoro::Task<void> saveAll();
    // The row is named by its position when the action starts; what comes back goes to the same
    // row even when rows above it were removed meanwhile, and nowhere when it was removed itself.
    QCoro::Task<void> quickCreate(int row, QuickReferenceKind kind);
    QCoro::Task<void> scanForRow(int row);
    QCoro::Task<void> pickExpiry(int row);

private:
    void _retranslate();
    void _refreshFooter();

    QuickProductEntryModel *_model = nullptr;
    VButton *_saveAll = nullptr;
    VText *_invoiceCaption = nullptr;
    VChip *_opening = nullptr;
    VChip *_purchase = nullptr;
    QuickProductGrid *_grid = nullptr;
    VButton *_addRow = nullptr;
    MaterialIconView *_info = nullptr;
    VText *_count = nullptr;
    VText *_invoice = nullptr;
};

} // namespace velmora
