#include "features/purchase/ui/widgets/supplier_payments_active_chips.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/ui/widgets/supplier_dues_filter_page.h"
#include "features/purchase/ui/widgets/supplier_payments_filter_page.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

QString quotedCondition(const TextFilter &f, bool rtl)
{
    return textMatchModeLabel(f.mode, rtl) + QStringLiteral(" '") + f.query.trimmed() + QStringLiteral("'");
}

} // namespace

SupplierPaymentsActiveChips::SupplierPaymentsActiveChips(SupplierPaymentsFilterState filter,
                                                         std::function<void(SupplierPaymentsFilterState)> onChange, QWidget *parent)
    : QWidget(parent), _filter(std::move(filter)), _onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("supplierPaymentsActiveChips"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _row = new ActiveFilterChipRow(this);
    column->addWidget(_row);
    _rebuild();
}

void SupplierPaymentsActiveChips::setFilter(SupplierPaymentsFilterState filter)
{
    _filter = std::move(filter);
    _rebuild();
}

QStringList SupplierPaymentsActiveChips::labels() const
{
    return _row->labels();
}

void SupplierPaymentsActiveChips::_rebuild()
{
    const int generation = ++_generation;
    const SupplierPaymentsFilterState f = _filter;
    setVisible(!f.isEmpty());
    if (f.isEmpty()) {
        _row->setChips({});
        return;
    }
    const bool rtl = sheetIsRtl(this);
    QPointer<SupplierPaymentsActiveChips> self(this);
    auto give = [self](SupplierPaymentsFilterState next) {
        return [self, next] {
            if (self && self->_onChange)
                self->_onChange(next);
        };
    };
    using Changes = SupplierPaymentsFilterState::Changes;
    QList<ActiveFilterChip *> chips;
    if (f.number.isActive())
        chips << new ActiveFilterChip(MaterialIcon::receipt, sheetText(this, "# ", "رقم ") + quotedCondition(f.number, rtl),
                                      give(f.copyWith({.number = TextFilter::empty()})));
    if (f.dateRange.isActive()) {
        const QString label = f.dateRange.from && f.dateRange.to
                                  ? monthDayText(*f.dateRange.from) + QStringLiteral(" → ") + monthDayText(*f.dateRange.to)
                                  : sheetText(this, "Custom", "مخصّص");
        chips << new ActiveFilterChip(MaterialIcon::calendarToday, label, give(f.copyWith({.dateRange = DateRange{}})));
    }
    if (f.supplierIds.size() == 1) {
        auto *chip = new ActiveFilterChip(MaterialIcon::person, sheetText(this, "Supplier: ", "المورّد: ") + QStringLiteral("…"),
                                          give(f.copyWith({.supplierIds = QStringList{}})));
        chips << chip;
        _lookUpSupplier(f.supplierIds.front(), generation);
    } else if (f.supplierIds.size() > 1) {
        chips << new ActiveFilterChip(SupplierFilterIcons::group,
                                      sheetText(this, "Suppliers (", "موردون (") + QString::number(f.supplierIds.size()) + QStringLiteral(")"),
                                      give(f.copyWith({.supplierIds = QStringList{}})));
    }
    if (f.supplierName.isActive())
        chips << new ActiveFilterChip(SupplierFilterIcons::personSearch, sheetText(this, "Supplier ", "المورّد ") + quotedCondition(f.supplierName, rtl),
                                      give(f.copyWith({.supplierName = TextFilter::empty()})));
    if (!f.paymentMethods.isEmpty()) {
        QStringList names;
        for (const QString &m : f.paymentMethods)
            names << supplierPaymentMethodFilterLabel(m, rtl);
        chips << new ActiveFilterChip(SupplierFilterIcons::wallet, names.join(QStringLiteral(" · ")),
                                      give(f.copyWith({.paymentMethods = QStringList{}})));
    }
    if (f.linkFlag != TernaryFlag::any)
        chips << new ActiveFilterChip(MaterialIcon::link,
                                      f.linkFlag == TernaryFlag::yes ? sheetText(this, "Linked", "مرتبطة") : sheetText(this, "Prepayment", "مقدّمة"),
                                      give(f.copyWith({.linkFlag = TernaryFlag::any})));
    if (f.syncFlag != TernaryFlag::any)
        chips << new ActiveFilterChip(SupplierFilterIcons::cloud,
                                      f.syncFlag == TernaryFlag::yes ? sheetText(this, "Synced", "متزامن") : sheetText(this, "Pending", "معلّق"),
                                      give(f.copyWith({.syncFlag = TernaryFlag::any})));
    if (f.amountRange.isActive()) {
        const AmountRange &r = f.amountRange;
        const QString span = rangeSummary(r, QString(), QStringLiteral(" – "));
        chips << new ActiveFilterChip(MaterialIcon::attachMoney, sheetText(this, "Amount: ", "المبلغ: ") + span,
                                      give(f.copyWith({.amountRange = AmountRange{}})));
    }
    if (f.sort != AmountSort::none) {
        const bool desc = f.sort == AmountSort::desc;
        chips << new ActiveFilterChip(desc ? SupplierFilterIcons::arrowDown : SupplierFilterIcons::arrowUp,
                                      desc ? sheetText(this, "Highest", "الأعلى") : sheetText(this, "Lowest", "الأدنى"),
                                      give(f.copyWith(Changes{.sort = AmountSort::none})));
    }
    chips << new ActiveFilterChip(SupplierFilterIcons::clearAll, sheetText(this, "Clear all", "مسح الكل"), give(SupplierPaymentsFilterState()),
                                  true);
    _row->setChips(chips);
}

QCoro::Task<void> SupplierPaymentsActiveChips::_lookUpSupplier(QString id, int generation)
{
    QPointer<SupplierPaymentsActiveChips> self(this);
    ProviderScope *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    std::optional<QString> name;
    try {
        auto lookup = contactNameOf(scope->read(appDatabaseProvider), id);
        name = co_await lookup;
    } catch (...) {
        debugLog(QStringLiteral("SupplierPaymentsActiveChips"), exceptionText(std::current_exception()));
    }
    if (!self || self->_generation != generation || !name)
        co_return;
    const QString prefix = sheetText(self, "Supplier: ", "المورّد: ");
    if (ActiveFilterChip *chip = self->_row->chipLabelled(prefix))
        chip->setLabel(prefix + *name);
}

} // namespace velmora
