#pragma once

// The active criteria of a purchase list as one line of removable chips under its saved filter
// strip, in a fixed order and ending in "Clear all"; absent while the filter is empty. Removing a
// chip hands the changed filter to the list at once; the list applies it and shows the row its new
// filter (setFilter). A list's row says only which chips its filter has, in order (_addChips).

#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_filter_parts.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/glyphs.h"

#include <QEvent>

#include <functional>

namespace velmora {

template <typename Filter, typename Changes>
class PurchaseActiveChips : public PurchaseFilterChipRow {
public:
    static constexpr int maxLabelWidth = 200;

    void setFilter(Filter filter)
    {
        _filter = std::move(filter);
        _rebuild();
    }
    const Filter &filter() const { return _filter; }

protected:
    // The chips being laid out, with what each needs to say and remove itself.
    class Chips {
    public:
        Chips(PurchaseActiveChips *row) : _row(row), rtl(sheetIsRtl(row))
        {
            if (auto *scope = ProviderScope::of(row))
                db = scope->read(appDatabaseProvider);
        }

        QString tr(const char *en, const char *ar) const { return PurchaseFilterText::tr(rtl, en, ar); }
        void add(MaterialIcon icon, const QString &label, Changes changes)
        {
            list << new PurchaseFilterChip(icon, label, maxLabelWidth, _row->_remove(std::move(changes)), _row);
        }
        void lookup(PurchaseFilterLookupKind kind, const QStringList &ids, Changes changes)
        {
            list << makeLookupChip(kind, db, ids, rtl, maxLabelWidth, _row->_remove(std::move(changes)), _row);
        }
        void counted(MaterialIcon icon, const char *en, const char *ar, const QStringList &ids, Changes changes)
        {
            add(icon, tr(en, ar) + QString::number(ids.size()) + QLatin1Char(')'), std::move(changes));
        }

        // The supplier and product criteria both lists share, in the order both show them.
        void addSupplierAndProduct(const Filter &f)
        {
            namespace T = PurchaseFilterText;
            if (!f.supplierIds.isEmpty())
                lookup(PurchaseFilterLookupKind::supplier, f.supplierIds, {.supplierIds = QStringList{}});
            if (f.supplierName.isActive())
                add(Glyphs::personSearch, T::textChip(tr("Supplier", "المورّد"), f.supplierName, rtl),
                    {.supplierName = TextFilter::empty()});
            if (!f.productIds.isEmpty())
                lookup(PurchaseFilterLookupKind::product, f.productIds, {.productIds = QStringList{}});
            if (f.productName.isActive())
                add(MaterialIcon::search, T::textChip(tr("Product", "المادة"), f.productName, rtl), {.productName = TextFilter::empty()});
        }
        void addCatalogue(const Filter &f)
        {
            if (!f.categoryIds.isEmpty())
                counted(Glyphs::folder, "Categories (", "تصنيفات (", f.categoryIds, {.categoryIds = QStringList{}});
            if (!f.brandIds.isEmpty())
                counted(Glyphs::bookmark, "Brands (", "علامات (", f.brandIds, {.brandIds = QStringList{}});
            if (!f.unitIds.isEmpty())
                counted(Glyphs::ruler, "Units (", "وحدات (", f.unitIds, {.unitIds = QStringList{}});
        }
        void addAmount(const Filter &f)
        {
            if (f.amountRange.isActive())
                add(MaterialIcon::money, tr("Amount: ", "المبلغ: ") + PurchaseFilterText::chipRange(f.amountRange), {.amountRange = AmountRange{}});
        }
        void addSort(const Filter &f)
        {
            if (f.sort != AmountSort::none)
                add(f.sort == AmountSort::desc ? Glyphs::arrowDown : Glyphs::arrowUp,
                    PurchaseFilterText::sortChoice(f.sort, rtl), {.sort = AmountSort::none});
        }

        QList<QWidget *> list;
        std::shared_ptr<AppDatabase> db;

    private:
        PurchaseActiveChips *_row;

    public:
        const bool rtl;
    };

    PurchaseActiveChips(Filter filter, std::function<void(Filter)> onChange, QWidget *parent)
        : PurchaseFilterChipRow(parent), _filter(std::move(filter)), _onChange(std::move(onChange))
    {
    }

    // Called at the end of the row's constructor, once _addChips can answer.
    void _start() { _rebuild(); }
    virtual void _addChips(Chips &chips, const Filter &filter) = 0;

    void changeEvent(QEvent *event) override
    {
        PurchaseFilterChipRow::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange)
            _rebuild();
    }

private:
    std::function<void()> _remove(Changes changes)
    {
        return whileAlive(this, [this, changes] {
            if (_onChange)
                _onChange(_filter.copyWith(changes));
        });
    }

    void _rebuild()
    {
        if (_filter.isEmpty()) {
            setChips({});
            return;
        }
        Chips chips(this);
        _addChips(chips, _filter);
        chips.list << new PurchaseFilterClearAllChip(whileAlive(this, [this] {
            if (_onChange)
                _onChange(Filter{});
        }), this);
        setChips(chips.list);
    }

    Filter _filter;
    std::function<void(Filter)> _onChange;
};

} // namespace velmora
