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

class SupplierDetailFilterSheet : public SupplierFilterSheetFrame {
    Q_OBJECT
public:
    enum Section { date, voucherType, direction, amount, sort };

    SupplierDetailFilterSheet(SupplierDetailFilterState filter, int matchCount, QWidget *parent = nullptr);

    const SupplierDetailFilterState &pending() const { return _pending; }
    void update(SupplierDetailFilterState next);
    QString summaryOf(Section section) const { return _summary(section); }
    FilterDateBody *dateBody() const { return _date; }
    QList<ToneChoiceChip *> typeChips() const { return _types; }
    QList<ToneChoiceChip *> directionChips() const { return _directions; }
    QLineEdit *amountFrom() const { return _from; }
    QLineEdit *amountTo() const { return _to; }
    QList<ToneChoiceChip *> sortChips() const { return _sorts; }

protected:
    QString _summary(int section) const override;
    int _pendingActiveCount() const override { return _pending.activeCount(); }
    void _resetPending() override;
    void _finish() override;

private:
    SupplierDetailFilterState _pending;
    FilterDateBody *_date = nullptr;
    QList<ToneChoiceChip *> _types;
    QList<ToneChoiceChip *> _directions;
    QLineEdit *_from = nullptr;
    QLineEdit *_to = nullptr;
    QList<ToneChoiceChip *> _sorts;
};

QCoro::Task<std::optional<SupplierDetailFilterState>> showSupplierDetailFilterPage(QWidget *context, SupplierDetailFilterState filter,
                                                                                  int matchCount);

} // namespace velmora
