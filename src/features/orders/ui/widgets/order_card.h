#pragma once

// One sale as the order lists show it, and the status pill it carries. The card shows where the
// sale came from, whether the server has it, what was returned and paid, its total and profit;
// below 240 logical pixels of width it takes a compact form with the total, the number and the
// status only.

#include "core/db/tables/orders_table.h"
#include "core/utils/money.h"
#include "shared/widgets/label_pill.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace velmora {

class VText;

// A fully rounded tinted pill with an optional icon before its text, as high as its font's size
// times 1.9 (2.2 when large); its text elides when a narrow row squeezes it.
class _OrderPill : public LabelPill {
    Q_OBJECT
public:
    _OrderPill(const QString &text, QColor background, QColor foreground, std::optional<MaterialIcon> icon,
               bool large = false, QWidget *parent = nullptr);
    QString text() const { return label(); }
    QColor background() const { return look().fill; }
};

// An order's status as a pill, the status compared in any case; an unknown status shows as
// stored, in the neutral tone.
class OrderStatusBadge : public _OrderPill {
    Q_OBJECT
public:
    OrderStatusBadge(const QString &status, bool large, QWidget *parent);
    // The tone of the status, before StatusColors tints it for the theme.
    static QColor toneOf(const QString &status);
    static QString labelOf(const QString &status, bool english);
};

// "#" and the last eight characters of the local id in upper case (the whole id when shorter).
QString orderCardNumber(const Order &order);
// The server id, or the first eight characters of the local id in upper case while there is none.
QString orderShortReference(const Order &order);

class OrderCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactBelow = 240;

    OrderCard(Order order, std::function<void(const Order &)> onTap, QWidget *parent = nullptr);

    const Order &order() const { return _order; }
    bool isCompact() const { return _compact; }
    // The figures read from the lines (none until they arrive or when they failed).
    std::optional<Money> profit() const { return _profit; }
    std::optional<double> itemCount() const { return _itemCount; }
    std::optional<QString> firstProduct() const { return _firstProduct; }
    // The texts the card shows, in reading order.
    QStringList texts() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _build();
    void _buildStandard(QVBoxLayout *column);
    void _buildCompact(QVBoxLayout *column);
    QCoro::Task<void> _readFigures();

    Order _order;
    std::function<void(const Order &)> _onTap;
    bool _compact = false;
    bool _figuresRequested = false;
    std::optional<Money> _profit;
    std::optional<double> _itemCount;
    std::optional<QString> _firstProduct;
    QWidget *_content = nullptr;
};

} // namespace velmora
