/*
 * Keeps a copy of the purchase lines that poItemsProvider holds and shows one block for each.
 * Adding, editing, removing and updating go to the notifier, and the screen follows when the watch
 * set up by start() hands the new list to _take, which rebuilds the blocks and reports to the
 * document. A quiet update skips the rebuild. The two sheet methods wait for the user, so they
 * look again at whether the editor still exists before they touch it.
 */
#include "features/purchase/ui/widgets/purchase_line_editor.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/products/data/product_repository.h"
#include "features/purchase/providers/purchase_order_providers.h"
#include "features/purchase/ui/widgets/po_item_sheet.h"

#include <QPointer>

namespace velmora {

PurchaseLineEditor::PurchaseLineEditor(ProviderScope *scope, Description description, QWidget *parent)
    : LineBlockColumn(description.empty, description.spacing, parent), _scope(scope), _description(std::move(description))
{
}

PurchaseLineEditor::~PurchaseLineEditor() = default;

void PurchaseLineEditor::start()
{
    if (!_scope)
        return;
    _scope->watch(this, poItemsProvider,
                  std::function<void(const std::vector<PurchaseOrderItemInput> &)>(
                      whileAlive(this, [this](const std::vector<PurchaseOrderItemInput> &lines) { _take(lines); })));
}

std::shared_ptr<PoItemsNotifier> PurchaseLineEditor::_items() const
{
    return _scope ? _scope->notifier(poItemsProvider) : nullptr;
}

void PurchaseLineEditor::_take(const std::vector<PurchaseOrderItemInput> &lines)
{
    _lines = lines;
    // The change came from a field inside a block, and a rebuild would replace that field while it
    // is in use. Totals and counts still follow.
    if (_quiet) {
        if (_description.changed)
            _description.changed(_lines);
        return;
    }
    rebuild();
}

void PurchaseLineEditor::rebuild()
{
    showBlocks(int(_lines.size()), [this](int i, QWidget *parent) { return _description.block(i, _lines[size_t(i)], parent); });
    if (_description.changed)
        _description.changed(_lines);
}

QCoro::Task<void> PurchaseLineEditor::add(std::optional<Product> product)
{
    QPointer<PurchaseLineEditor> self(this);
    std::shared_ptr<ProductRepository> products = _scope ? _scope->read(productRepositoryProvider) : nullptr;
    auto asking = product ? PoItemSheetExports::showFor(this, std::move(products), std::move(*product))
                          : PoItemSheetExports::show(this, std::move(products));
    const std::optional<PurchaseOrderItemInput> line = co_await asking;
    if (!self || !line)
        co_return;
    if (auto items = self->_items())
        items->addItem(*line);
}

QCoro::Task<void> PurchaseLineEditor::edit(int index)
{
    if (index < 0 || index >= int(_lines.size()))
        co_return;
    QPointer<PurchaseLineEditor> self(this);
    // Copied, because _lines can be replaced while the sheet is open.
    const PurchaseOrderItemInput before = _lines[size_t(index)];
    std::shared_ptr<ProductRepository> products = _scope ? _scope->read(productRepositoryProvider) : nullptr;
    auto asking = PoItemSheetExports::show(this, std::move(products), before);
    std::optional<PurchaseOrderItemInput> line = co_await asking;
    // The list may have shrunk during the wait, so the index is tested again: index 2 is dropped
    // if two lines are left.
    if (!self || !line || index >= int(self->_lines.size()))
        co_return;
    // So that what a line shows is what is saved for it.
    if (self->_description.keepsPlacement) {
        line->warehouseId = before.warehouseId;
        line->batchNumber = before.batchNumber;
        line->expiryDate = before.expiryDate;
        line->manufactureDate = before.manufactureDate;
    }
    self->update(index, *line);
}

void PurchaseLineEditor::remove(int index)
{
    if (auto items = _items())
        items->removeItem(index);
}

void PurchaseLineEditor::update(int index, PurchaseOrderItemInput line, bool quiet)
{
    if (index < 0 || index >= int(_lines.size()))
        return;
    // Written here as well, so lines() has the new value even without a scope to send it back.
    if (quiet)
        _lines[size_t(index)] = line;
    if (auto items = _items()) {
        // Raised just around the call, so it covers a list handed back while updateItem runs;
        // later lists rebuild as usual.
        _quiet = quiet;
        items->updateItem(index, std::move(line));
        _quiet = false;
    }
}

} // namespace velmora
