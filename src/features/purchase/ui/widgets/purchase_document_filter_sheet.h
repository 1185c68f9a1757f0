#pragma once

// What the purchase order and purchase invoice filter sheets share beyond their frame: the edited
// copy of the list's filter, the document amount's two fields, the live count of matches, the rows
// both kinds have and the way the sheet is opened. A sheet of a kind is a description: its title
// and its rows, each saying its head, how its body is made and shows the copy, and its summary.
// `Query` offers watchMatchCount(db, filter, onCount).

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_filter_parts.h"
#include "features/purchase/ui/widgets/purchase_filter_sheet_base.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/v_bottom_sheet.h"

#include <QCoroTask>
#include <QLineEdit>

#include <optional>
#include <utility>
#include <vector>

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

// The chip of a value, after "All" at 0; -1 for a value none of them has.
inline int purchaseChoiceIndex(const std::optional<QString> &value, const QStringList &values)
{
    if (!value)
        return 0;
    const int i = int(values.indexOf(*value));
    return i < 0 ? -1 : i + 1;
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
    // One row of the sheet: its head, how its body is made, how a body shows the edited copy (none:
    // the body holds its own fields), its summary and, where it has one, its icon's colour.
    struct SheetRow {
        RowSpec head;
        std::function<QWidget *()> make;
        std::function<void(QWidget *)> show;
        std::function<QString()> summary;
        std::function<std::optional<QColor>()> color = {};
    };

    PurchaseDocumentFilterSheet(Filter initial, std::shared_ptr<AppDatabase> db, bool rtl, QWidget *parent)
        : PurchaseFilterSheetBase(std::move(db), rtl, parent), _pending(std::move(initial))
    {
        namespace T = PurchaseFilterText;
        _amountFrom = new QLineEdit(_pending.amountRange.min ? T::plainDecimal(*_pending.amountRange.min) : QString());
        _amountTo = new QLineEdit(_pending.amountRange.max ? T::plainDecimal(*_pending.amountRange.max) : QString());
        _amountFrom->setObjectName(QStringLiteral("amountFrom"));
        _amountTo->setObjectName(QStringLiteral("amountTo"));
    }

    // Called once by the sheet's constructor: the rows, in order.
    void describe(const char *titleEnglish, const char *titleArabic, std::vector<SheetRow> rows)
    {
        _sheetRows = std::move(rows);
        std::vector<RowSpec> heads;
        for (const SheetRow &r : _sheetRows)
            heads.push_back(r.head);
        build(titleEnglish, titleArabic, std::move(heads));
    }

    // ---- the rows both kinds of document have ----

    template <typename Value> std::function<void(Value)> _setter(std::optional<Value> Changes::*change)
    {
        return [patch = _patcher(), change](Value value) {
            Changes c;
            c.*change = std::move(value);
            patch(c);
        };
    }

    SheetRow textRow(MaterialIcon icon, const char *en, const char *ar, TextFilter Filter::*member,
                     std::optional<TextFilter> Changes::*change, const char *hintEn, const char *hintAr)
    {
        return {{icon, en, ar},
                [this, member, change, hintEn, hintAr] {
                    return new FilterTextCondition(_pending.*member, _setter(change), text(hintEn, hintAr));
                },
                [this, member](QWidget *body) { static_cast<FilterTextCondition *>(body)->setValue(_pending.*member); },
                [this, member] { return PurchaseFilterText::textSummary(_pending.*member, rtl()); }};
    }

    // One value of `values` or all; `label` names a value, `dot` (may be null) gives its chip a
    // coloured dot and the row's icon the chosen value's colour.
    SheetRow choiceRow(MaterialIcon icon, const char *en, const char *ar, std::optional<QString> Filter::*member,
                       std::optional<QString> Changes::*change, bool Changes::*clear, QStringList values,
                       std::function<QString(const QString &, bool)> label,
                       std::function<QString(const std::optional<QString> &, bool)> summary,
                       std::function<std::optional<QColor>(const std::optional<QString> &)> dot = {})
    {
        SheetRow row{{icon, en, ar},
                     [this, member, change, clear, values, label, dot] {
                         std::vector<PurchaseFilterChoice> choices{{PurchaseFilterText::all(rtl())}};
                         for (const QString &v : values)
                             choices.push_back({.label = label(v, rtl()), .dot = dot ? dot(v) : std::nullopt});
                         const auto patch = _patcher();
                         return new PurchaseFilterChoiceRow(
                             choices, purchaseChoiceIndex(_pending.*member, values),
                             whileAlive(this, [this, patch, member, change, clear, values](int i) {
                                 Changes c;
                                 if (i == 0)
                                     c.*clear = true;
                                 else if (_pending.*member != values.at(i - 1))
                                     c.*change = values.at(i - 1);
                                 else
                                     return;
                                 patch(c);
                             }));
                     },
                     [this, member, values](QWidget *body) {
                         static_cast<PurchaseFilterChoiceRow *>(body)->setSelected(purchaseChoiceIndex(_pending.*member, values));
                     },
                     [this, member, summary] { return summary(_pending.*member, rtl()); }};
        if (dot)
            row.color = [this, member, dot] { return dot(_pending.*member); };
        return row;
    }

    SheetRow dateRow(MaterialIcon icon, const char *en, const char *ar, DateRange Filter::*member,
                     std::optional<DateRange> Changes::*change)
    {
        return {{icon, en, ar},
                [this, member, change] { return new PurchaseFilterDateBody(_pending.*member, _setter(change), this); },
                [this, member](QWidget *body) { static_cast<PurchaseFilterDateBody *>(body)->setValue(_pending.*member); },
                [this, member] { return PurchaseFilterText::dateSummary(_pending.*member, today(), rtl()); }};
    }

    SheetRow supplierRow(MaterialIcon icon, const char *en, const char *ar)
    {
        return {{icon, en, ar},
                [this] {
                    return new PurchaseFilterSupplierBody(database(), _pending.supplierIds, _pending.supplierName,
                                                          _setter(&Changes::supplierIds), _setter(&Changes::supplierName), this);
                },
                [this](QWidget *body) {
                    static_cast<PurchaseFilterSupplierBody *>(body)->setValue(_pending.supplierIds, _pending.supplierName);
                },
                [this] { return PurchaseFilterText::supplierSummary(_pending.supplierIds, _pending.supplierName, rtl()); }};
    }

    // The document amount: its fields belong to the sheet, so the row keeps its body.
    SheetRow amountRow(MaterialIcon icon, const char *en, const char *ar)
    {
        return {{icon, en, ar, true},
                [this] { return new FilterRangeBody(amountFrom(), amountTo(), whileAlive(this, [this] { _commitAmount(); }), this); },
                {},
                [this] { return PurchaseFilterText::rangeSummary(_pending.amountRange, rtl()); }};
    }

    // The natural order (named `firstEn`/`firstAr`), then the largest and the smallest amount.
    SheetRow sortRow(MaterialIcon icon, const char *en, const char *ar, const char *firstEn, const char *firstAr,
                     QString (*summary)(AmountSort, bool))
    {
        namespace T = PurchaseFilterText;
        return {{icon, en, ar},
                [this, firstEn, firstAr] {
                    return new PurchaseFilterChoiceRow(
                        {{.label = text(firstEn, firstAr), .icon = Glyphs::clock},
                         {.label = T::sortChoice(AmountSort::desc, rtl()), .icon = Glyphs::arrowDown},
                         {.label = T::sortChoice(AmountSort::asc, rtl()), .icon = Glyphs::arrowUp}},
                        purchaseSortIndex(_pending.sort), [patch = _patcher()](int i) { patch({.sort = purchaseSortAt(i)}); });
                },
                [this](QWidget *body) { static_cast<PurchaseFilterChoiceRow *>(body)->setSelected(purchaseSortIndex(_pending.sort)); },
                [this, summary] { return summary(_pending.sort, rtl()); }};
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

    QWidget *makeBody(int section) override { return _sheetRows[size_t(section)].make(); }
    void showInBody(int section, QWidget *body) override
    {
        if (const auto &show = _sheetRows[size_t(section)].show)
            show(body);
    }
    QString summaryOf(int section) const override { return _sheetRows[size_t(section)].summary(); }
    std::optional<QColor> iconColorOf(int section) const override
    {
        const auto &color = _sheetRows[size_t(section)].color;
        return color ? color() : std::nullopt;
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
    std::vector<SheetRow> _sheetRows;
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
    auto waiting = VBottomSheet::show<Filter>(context, sheet, {.heightFactor = 0.85, .maxHeightFactor = 0.95});
    co_return co_await waiting;
}

} // namespace velmora
