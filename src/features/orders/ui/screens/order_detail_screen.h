#pragma once

// One sale in full: its state and origin, how much of it is paid, who bought it, its lines with
// the tax and profit of each, the bill, and what can be done with it (print the receipt again,
// move its status on, refund it).

#include "features/orders/data/order_repository.h"
#include "features/orders/ui/widgets/order_detail_cards.h"
#include "features/orders/ui/widgets/sale_page_frame.h"

#include <QString>

#include <optional>

namespace velmora {

class OrderDetailScreen : public SalePageFrame {
    Q_OBJECT
public:
    explicit OrderDetailScreen(QString orderId, QWidget *parent = nullptr);

    // Null until the order is shown.
    _ActionButtons *actions() const;
    // The texts shown now, in reading order (chips and pills included).
    QStringList texts() const;
    // "Order #" (or its Arabic) and the last eight characters of the id in upper case.
    static QString titleFor(const QString &orderId, bool english);

private:
    enum class Phase { loading, failed, missing, ready };

    void _readStarts() override { _phase = Phase::loading; }
    void _readEnds(std::optional<OrderWithItems> order, std::optional<QString> failure) override;
    void _rebuild() override;
    void _buildSections(QWidget *content);

    Phase _phase = Phase::loading;
    QString _error;
    std::optional<OrderWithItems> _order;
    QWidget *_shown = nullptr;
};

} // namespace velmora
