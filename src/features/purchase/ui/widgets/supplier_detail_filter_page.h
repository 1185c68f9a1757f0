#pragma once

// The filter sheet of one supplier's journal lines. It edits a copy of the screen's filter;
// nothing reaches the screen until Apply, whose button shows the number of lines that matched the
// screen's filter when the sheet opened. It has no presets and no chips.

#include "features/purchase/data/supplier_detail_filter_state.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace velmora {

class SupplierDetailFilterSheet : public SupplierFilterSheet<SupplierDetailFilterState> {
    Q_OBJECT
public:
    enum Section { date, voucherType, direction, amount, sort };

    SupplierDetailFilterSheet(SupplierDetailFilterState filter, int matchCount, QWidget *parent = nullptr);

    void update(SupplierDetailFilterState next) override;
    QString summaryOf(Section section) const { return _summary(section); }
    FilterDateBody *dateBody() const { return _date; }
    QList<ToneChoiceChip *> typeChips() const { return _types; }
    QList<ToneChoiceChip *> directionChips() const { return _directions; }
    QLineEdit *amountFrom() const { return _from; }
    QLineEdit *amountTo() const { return _to; }

protected:
    QString _summary(int section) const override;

private:
    FilterDateBody *_date = nullptr;
    QList<ToneChoiceChip *> _types;
    QList<ToneChoiceChip *> _directions;
};

QCoro::Task<std::optional<SupplierDetailFilterState>> showSupplierDetailFilterPage(QWidget *context, SupplierDetailFilterState filter,
                                                                                  int matchCount);

} // namespace velmora
