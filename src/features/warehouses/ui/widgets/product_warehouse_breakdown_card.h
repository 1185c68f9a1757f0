#pragma once

// Where one product's stock lies: a line per warehouse holding stock rows of it (the product's own
// and every variant's summed), for the product's detail. It takes no room while the business has
// fewer than two active warehouses or the product has no stock rows.

#include "features/warehouses/data/warehouse_repository.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace velmora {

class VMonoText;
class VText;

struct WarehouseBreakdownLine {
    QString warehouseId;
    QString rawName; // shown through localizedWarehouseName
    bool isDefault = false;
    bool isActive = true;
    double quantity = 0.0;

    bool operator==(const WarehouseBreakdownLine &) const = default;
};

// One line per warehouse in the order of its first row, its rows summed; zero totals stay.
std::vector<WarehouseBreakdownLine> warehouseBreakdown(const std::vector<WarehouseStockRow> &rows);

class ProductWarehouseBreakdownCard : public QWidget {
    Q_OBJECT
public:
    explicit ProductWarehouseBreakdownCard(QString productId, QWidget *parent = nullptr);

    const QString &productId() const { return _productId; }
    const std::vector<WarehouseBreakdownLine> &lines() const { return _lines; }
    // What each line shows, in order.
    QStringList nameTexts() const;
    QStringList quantityTexts() const;
    QColor quantityColor(int line) const;
    // Whether the card has something to show (it is hidden otherwise).
    bool hasContent() const { return !_lines.empty(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _refresh();

    QString _productId;
    std::vector<WarehouseBreakdownLine> _lines;
    QWidget *_rows = nullptr;
    QVBoxLayout *_rowsLayout = nullptr;
    QList<VText *> _names;
    QList<VMonoText *> _quantities;
};

} // namespace velmora
