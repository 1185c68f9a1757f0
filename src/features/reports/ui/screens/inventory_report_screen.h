#pragma once

#include "features/reports/data/inventory_report_repository.h"
#include "features/reports/ui/widgets/server_first_report_screen.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>

namespace velmora {

class VChip;

// One product of the inventory report: a plain row with its status badge, or, for a product with
// variants, a row that folds out one line per variant with the variant's own badge.
class _InventoryListTile : public QWidget {
    Q_OBJECT
public:
    _InventoryListTile(const InventoryItem &item, QWidget *parent = nullptr);

    bool isExpandable() const { return _details != nullptr; }
    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    // Runs after a tap folds the variants out or in.
    void setOnToggle(std::function<void(bool expanded)> onToggle);
    // "Shirt|SH-1|12 pcs|OK" and, while expanded, "  Small|3|Low" per variant.
    QStringList texts() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *_details = nullptr;
    bool _expanded = false;
    std::function<void(bool)> _onToggle;
};

// The inventory report at "/reports/inventory": the stock of every active product with its status,
// the number of products in each status, and a filter by status.
class InventoryReportScreen : public ServerFirstReportScreen<InventoryReportData> {
    Q_OBJECT
public:
    explicit InventoryReportScreen(QWidget *parent = nullptr);

    // The chip of a filter value ("", "ok", "low", "out").
    VChip *filterChip(const QString &value) const;
    QList<_InventoryListTile *> tiles() const;
    QStringList summary() const;
    bool showsNoProducts() const;

    static QColor _statusColor(InventoryStatus status);
    // The quantity text above a small label on a light tint of the status colour.
    static QWidget *_buildStatusBadge(const QString &quantity, InventoryStatus status, QWidget *parent);

protected:
    void retranslate() override;
    QWidget *buildContent(const InventoryReportData &data) override;

private:
    QList<QPair<QString, VChip *>> _chips;
    // The products whose variants are folded out, by id.
    QSet<QString> _expanded;
};

} // namespace velmora
