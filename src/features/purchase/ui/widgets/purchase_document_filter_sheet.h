#pragma once

// What the purchase order and purchase invoice filter sheets share beyond their frame: the edited
// copy of the list's filter, the document amount's two fields, the live count of matches and the
// way the sheet is opened. A sheet of a kind says its rows, their bodies and their summaries.
// `Query` offers watchMatchCount(db, filter, onCount).

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_filter_sheet_base.h"
#include "shared/widgets/v_bottom_sheet.h"

#include <QCoroTask>
#include <QLineEdit>

#include <optional>

namespace velmora {

// The sort row's chips: newest first (no amount order), largest amount, smallest amount.
inline int purchaseSortIndex(AmountSort sort)
{
    return sort == AmountSort::none ? 0 : sort == AmountSort::desc ? 1 : 2;
}

inline AmountSort purchaseSortAt(int index)
{
    return index == 1 ? AmountSort::desc : index == 2 ? AmountSort::asc : AmountSort::none;
}

template <typename Filter, typename Changes, typename Query>
class PurchaseDocumentFilterSheet : public PurchaseFilterSheetBase {
public:
    const Filter &pending() const { return _pending; }
    // Replaces the edited copy, as every body does.
    void update(Filter next)
    {
        _pending = std::move(next);
        pendingChanged();
    }
    QLineEdit *amountFrom() const { return _amountFrom; }
    QLineEdit *amountTo() const { return _amountTo; }

protected:
    PurchaseDocumentFilterSheet(Filter initial, std::shared_ptr<AppDatabase> db, bool rtl, QWidget *parent)
        : PurchaseFilterSheetBase(std::move(db), rtl, parent), _pending(std::move(initial))
    {
        namespace T = PurchaseFilterText;
        _amountFrom = new QLineEdit(_pending.amountRange.min ? T::plainDecimal(*_pending.amountRange.min) : QString());
        _amountTo = new QLineEdit(_pending.amountRange.max ? T::plainDecimal(*_pending.amountRange.max) : QString());
        _amountFrom->setObjectName(QStringLiteral("amountFrom"));
        _amountTo->setObjectName(QStringLiteral("amountTo"));
    }

    // A body's change, applied to the edited copy.
    std::function<void(Changes)> _patcher()
    {
        return whileAlive(this, [this](Changes changes) { update(_pending.copyWith(changes)); });
    }
    // The amount fields' bounds, once they are left.
    void _commitAmount()
    {
        namespace T = PurchaseFilterText;
        update(_pending.copyWith({.amountRange = AmountRange{T::parseBound(_amountFrom->text()), T::parseBound(_amountTo->text())}}));
    }

    int pendingActiveCount() const override { return _pending.activeCount(); }
    bool pendingIsEmpty() const override { return _pending.isEmpty(); }
    std::any pendingResult() const override { return _pending; }
    WatchSubscription watchPendingCount(std::function<void(int)> onCount) override
    {
        if (!database())
            return {};
        return Query::watchMatchCount(database(), _pending, std::move(onCount));
    }
    void resetPending() override
    {
        _pending = Filter{};
        _amountFrom->clear();
        _amountTo->clear();
    }

    Filter _pending;

private:
    QLineEdit *_amountFrom;
    QLineEdit *_amountTo;
};

// Opens a sheet made by `make(filter, db, rtl)` over the window of `context`, in the language of
// its layout direction; the applied filter, or none when the sheet is closed or dismissed.
template <typename Filter, typename Make>
QCoro::Task<std::optional<Filter>> showPurchaseDocumentFilterSheet(QWidget *context, Filter current, Make make)
{
    const bool rtl = context && context->layoutDirection() == Qt::RightToLeft;
    std::shared_ptr<AppDatabase> db;
    if (auto *scope = ProviderScope::of(context))
        db = scope->read(appDatabaseProvider);
    QWidget *sheet = make(std::move(current), std::move(db), rtl);
    auto *layer = VBottomSheet::open(context, sheet, {.heightFactor = 0.85, .maxHeightFactor = 0.95});
    auto waiting = layer->awaitResult<Filter>();
    co_return co_await waiting;
}

} // namespace velmora
