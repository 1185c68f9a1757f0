/*
 * Builds the chips that the supplier lists share and puts them in one row. A rebuild in
 * SupplierActiveChips raises _generation, lets the derived class collect chips through the _add
 * helpers, then hands the list to _show, which appends the clearing chip and fills the row. A lone
 * supplier's chip starts with a placeholder while _lookUpSupplier reads the name, and the
 * generation passed along decides whether the answer still belongs to the row.
 */
#include "features/purchase/ui/widgets/supplier_active_chips.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/data/purchase_filter_lookups.h"
#include "features/purchase/ui/widgets/purchase_glyphs.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/glyphs.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

SupplierActiveChipsBase::SupplierActiveChipsBase(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _row = new ActiveFilterChipRow(this);
    column->addWidget(_row);
}

QStringList SupplierActiveChipsBase::labels() const
{
    return _row->labels();
}

void SupplierActiveChipsBase::_addSuppliers(Chips &chips, const QStringList &ids, std::function<void()> clear)
{
    // No ids, no chip. One id reads "Supplier: …" until the lookup relabels it; three ids read
    // "Suppliers (3)" and need no lookup.
    if (ids.size() == 1) {
        chips << new ActiveFilterChip(MaterialIcon::person, sheetText(this, "Supplier: ", "المورّد: ") + QStringLiteral("…"), std::move(clear),
                                      false, this);
        _lookUpSupplier(ids.front(), _generation);
    } else if (ids.size() > 1) {
        chips << new ActiveFilterChip(Glyphs::group,
                                      sheetText(this, "Suppliers (", "موردون (") + QString::number(ids.size()) + QStringLiteral(")"),
                                      std::move(clear), false, this);
    }
}

void SupplierActiveChipsBase::_addSupplierName(Chips &chips, const TextFilter &name, std::function<void()> clear)
{
    if (!name.isActive())
        return;
    chips << new ActiveFilterChip(Glyphs::personSearch,
                                  sheetText(this, "Supplier ", "المورّد ") + textConditionLabel(name, sheetIsRtl(this)),
                                  std::move(clear), false, this);
}

// `highest` and `lowest` are the Arabic wordings only; the English ones are fixed here.
void SupplierActiveChipsBase::_addSort(Chips &chips, AmountSort sort, const char *highest, const char *lowest, std::function<void()> clear)
{
    if (sort == AmountSort::none)
        return;
    const bool desc = sort == AmountSort::desc;
    chips << new ActiveFilterChip(desc ? Glyphs::arrowDown : Glyphs::arrowUp,
                                  desc ? sheetText(this, "Highest", highest) : sheetText(this, "Lowest", lowest), std::move(clear), false, this);
}

void SupplierActiveChipsBase::_show(Chips chips, std::function<void()> clearAll)
{
    chips << new ActiveFilterChip(PurchaseGlyphs::clearAll, sheetText(this, "Clear all", "مسح الكل"), std::move(clearAll), true, this);
    _row->setChips(chips);
}

QCoro::Task<void> SupplierActiveChipsBase::_lookUpSupplier(QString id, int generation)
{
    // The widget can be destroyed while the name is being read, so after the co_await its members
    // are reached only through `self`.
    QPointer<SupplierActiveChipsBase> self(this);
    ProviderScope *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    const QString component = QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1);
    std::optional<QString> name;
    try {
        auto lookup = PurchaseFilterLookups::contactName(scope->read(appDatabaseProvider), id);
        name = co_await lookup;
    } catch (...) {
        debugLog(component, exceptionText(std::current_exception()));
    }
    // A failed read leaves `name` empty and the chip keeps its "…". If the filter changed
    // meanwhile, _generation has moved on, say from 4 to 5, and the answer for 4 is dropped
    // instead of naming the wrong supplier.
    if (!self || self->_generation != generation || !name)
        co_return;
    // This must stay the same text as in _addSuppliers, since the chip is found by it.
    const QString prefix = sheetText(self, "Supplier: ", "المورّد: ");
    if (ActiveFilterChip *chip = self->_row->chipLabelled(prefix))
        chip->setLabel(prefix + *name);
}

} // namespace velmora
