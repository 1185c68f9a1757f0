#include "features/purchase/ui/widgets/supplier_dues_active_chips.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/data/supplier_payments_filter_state.h"
#include "features/purchase/ui/widgets/supplier_dues_filter_page.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

SupplierDuesActiveChips::SupplierDuesActiveChips(SupplierDuesFilterState filter, std::function<void(SupplierDuesFilterState)> onChange,
                                                 QWidget *parent)
    : QWidget(parent), _filter(std::move(filter)), _onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("supplierDuesActiveChips"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _row = new ActiveFilterChipRow(this);
    column->addWidget(_row);
    _rebuild();
}

void SupplierDuesActiveChips::setFilter(SupplierDuesFilterState filter)
{
    _filter = std::move(filter);
    _rebuild();
}

QStringList SupplierDuesActiveChips::labels() const
{
    return _row->labels();
}

void SupplierDuesActiveChips::_rebuild()
{
    const int generation = ++_generation;
    const SupplierDuesFilterState f = _filter;
    setVisible(!f.isEmpty());
    if (f.isEmpty()) {
        _row->setChips({});
        return;
    }
    const bool rtl = sheetIsRtl(this);
    QPointer<SupplierDuesActiveChips> self(this);
    auto give = [self](SupplierDuesFilterState next) {
        return [self, next] {
            if (self && self->_onChange)
                self->_onChange(next);
        };
    };
    QList<ActiveFilterChip *> chips;
    if (f.supplierIds.size() == 1) {
        chips << new ActiveFilterChip(MaterialIcon::person, sheetText(this, "Supplier: ", "المورّد: ") + QStringLiteral("…"),
                                      give(f.copyWith({.supplierIds = QStringList{}})), false, this);
        _lookUpSupplier(f.supplierIds.front(), generation);
    } else if (f.supplierIds.size() > 1) {
        chips << new ActiveFilterChip(SupplierFilterIcons::group,
                                      sheetText(this, "Suppliers (", "موردون (") + QString::number(f.supplierIds.size()) + QStringLiteral(")"),
                                      give(f.copyWith({.supplierIds = QStringList{}})), false, this);
    }
    if (f.supplierName.isActive())
        chips << new ActiveFilterChip(SupplierFilterIcons::personSearch,
                                      sheetText(this, "Supplier ", "المورّد ") + textMatchModeLabel(f.supplierName.mode, rtl) + QStringLiteral(" '")
                                          + f.supplierName.query.trimmed() + QStringLiteral("'"),
                                      give(f.copyWith({.supplierName = TextFilter::empty()})), false, this);
    if (f.balanceStatus != BalanceStatus::any) {
        const QString label = f.balanceStatus == BalanceStatus::owes       ? sheetText(this, "Owes", "مستحق علينا")
                              : f.balanceStatus == BalanceStatus::overpaid ? sheetText(this, "Overpaid", "زيادة سداد")
                                                                           : sheetText(this, "Settled", "مسدّد");
        chips << new ActiveFilterChip(SupplierFilterIcons::wallet, label, give(f.copyWith({.balanceStatus = BalanceStatus::any})), false, this);
    }
    if (f.outstandingRange.isActive())
        chips << new ActiveFilterChip(MaterialIcon::attachMoney,
                                      sheetText(this, "Outstanding: ", "المستحق: ") + rangeSummary(f.outstandingRange, QString(), QStringLiteral(" – ")),
                                      give(f.copyWith({.outstandingRange = AmountRange{}})), false, this);
    if (f.sort != AmountSort::none) {
        const bool desc = f.sort == AmountSort::desc;
        chips << new ActiveFilterChip(desc ? SupplierFilterIcons::arrowDown : SupplierFilterIcons::arrowUp,
                                      desc ? sheetText(this, "Highest", "الأعلى مستحق") : sheetText(this, "Lowest", "الأدنى مستحق"),
                                      give(f.copyWith({.sort = AmountSort::none})), false, this);
    }
    chips << new ActiveFilterChip(SupplierFilterIcons::clearAll, sheetText(this, "Clear all", "مسح الكل"), give(SupplierDuesFilterState()), true,
                                  this);
    _row->setChips(chips);
}

QCoro::Task<void> SupplierDuesActiveChips::_lookUpSupplier(QString id, int generation)
{
    QPointer<SupplierDuesActiveChips> self(this);
    ProviderScope *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    std::optional<QString> name;
    try {
        auto lookup = contactNameOf(scope->read(appDatabaseProvider), id);
        name = co_await lookup;
    } catch (...) {
        debugLog(QStringLiteral("SupplierDuesActiveChips"), exceptionText(std::current_exception()));
    }
    if (!self || self->_generation != generation || !name)
        co_return;
    const QString prefix = sheetText(self, "Supplier: ", "المورّد: ");
    if (ActiveFilterChip *chip = self->_row->chipLabelled(prefix))
        chip->setLabel(prefix + *name);
}

} // namespace velmora
