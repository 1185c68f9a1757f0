#pragma once

// The lines of a purchase document being entered: a column with a block for each line over the
// holder the order form and the direct invoice share (poItemsProvider). The line sheet adds a line
// (also for a product already found, as a scanned code gives one) and edits one; a block's delete
// removes its line without asking. A document says only what a line's block shows, its face while
// there is no line, and what follows a new list of lines (counts, totals).
//
//     _lineEditor = new PurchaseLineEditor(scope(), {
//         .block = [this](int i, const PurchaseOrderItemInput &line, QWidget *parent) { return ...; },
//         .empty = poEmptyLinesCard(content),
//         .changed = [this](const auto &lines) { _total->setText(...); },
//     }, content);
//     ...
//     _lineEditor->start(); // once what `changed` fills in exists

#include "core/db/tables/products_table.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/ui/widgets/line_block_column.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class PoItemsNotifier;
class ProviderScope;

class PurchaseLineEditor : public LineBlockColumn {
    Q_OBJECT
public:
    struct Description {
        // The block of the line at `index` (its card, and whatever else the document keeps on a
        // line); the card's edit and delete call edit(index) and remove(index).
        std::function<QWidget *(int index, const PurchaseOrderItemInput &line, QWidget *parent)> block;
        // Shown instead of the blocks while there is no line; the editor takes it.
        QWidget *empty = nullptr;
        // After every new list of lines, also one that left the blocks as they were.
        std::function<void(const std::vector<PurchaseOrderItemInput> &lines)> changed;
        // An edited line keeps its warehouse, batch and dates, which the sheet does not set.
        bool keepsPlacement = false;
        int spacing = 0;
    };

    PurchaseLineEditor(ProviderScope *scope, Description description, QWidget *parent = nullptr);
    ~PurchaseLineEditor() override;

    // Follows the holder from now on, and shows its lines at once (nothing without a scope).
    void start();

    const std::vector<PurchaseOrderItemInput> &lines() const { return _lines; }

    // The sheet for a new line, starting at `product` when one is given.
    QCoro::Task<void> add(std::optional<Product> product = std::nullopt);
    QCoro::Task<void> edit(int index);
    void remove(int index);
    // Replaces a line. `quiet` keeps the blocks as they are (a field of one is being typed in).
    void update(int index, PurchaseOrderItemInput line, bool quiet = false);
    // Builds the blocks again, for what they show besides their line.
    void rebuild();

private:
    std::shared_ptr<PoItemsNotifier> _items() const;
    void _take(const std::vector<PurchaseOrderItemInput> &lines);

    ProviderScope *_scope;
    Description _description;
    std::vector<PurchaseOrderItemInput> _lines;
    bool _quiet = false;
};

} // namespace velmora
