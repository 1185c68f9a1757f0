#pragma once

// Gives back part or all of a sale: the lines to refund with their whole units, a reason and a
// note, the amounts, and the refund processed through the refund repository.

#include "features/orders/data/order_repository.h"
#include "features/orders/data/refund_repository.h"
#include "features/orders/ui/widgets/sale_page_frame.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace velmora {

class VButton;
class VTextController;
class _SummaryRow;

class RefundScreen : public SalePageFrame {
    Q_OBJECT
public:
    explicit RefundScreen(QString orderId, QWidget *parent = nullptr);

    VButton *processButton() const { return _process; }
    QComboBox *reasonPicker() const { return _reason; }
    // The tick box of each line, in line order (empty until the order is shown).
    const QList<QCheckBox *> &lineBoxes() const { return _boxes; }
    // What would be refunded now.
    std::vector<RefundItem> _getSelectedRefundItems() const;
    // Whole units each line can still give back (refunds and returns taken off), in line order.
    std::vector<int> refundable() const;
    // What the selected items give back, as the refund will write it.
    RefundTotals totals() const;

private:
    enum class Phase { loading, failed, missing, cancelled, refunded, ready };

    void _readStarts() override { _phase = Phase::loading; }
    void _readEnds(std::optional<OrderWithItems> order, std::optional<QString> failure) override;
    QCoro::Task<void> _loadAlreadyRefunded();
    QCoro::Task<void> _confirmAndProcess();
    void _rebuild() override;
    void _buildForm(QVBoxLayout *column);
    void _refreshLines();
    void _refreshSummary();
    int _chosenQuantity(int line) const;
    const SaleLineBalance *_balanceOf(const OrderItem &line) const;
    void _applyInset();
    void resizeEvent(QResizeEvent *event) override;

    Phase _phase = Phase::loading;
    QString _error;
    std::optional<OrderWithItems> _order;

    VTextController *_note;
    QHash<QString, bool> _selected;
    QHash<QString, int> _quantities;
    std::optional<SaleBalance> _balance;
    bool _loaded = false;
    QWidget *_lines = nullptr;
    QComboBox *_reason = nullptr;
    _SummaryRow *_itemsRow = nullptr;
    _SummaryRow *_taxRow = nullptr;
    _SummaryRow *_amountRow = nullptr;
    VButton *_process = nullptr;
    QList<QCheckBox *> _boxes;
};

} // namespace velmora
