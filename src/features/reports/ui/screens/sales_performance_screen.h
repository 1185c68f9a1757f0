#pragma once

#include "features/reports/data/sales_performance_repository.h"
#include "features/reports/ui/widgets/server_first_report_screen.h"

#include <QList>
#include <QStringList>

namespace velmora {

class VChip;

// One ranked product: its rank badge, name, the bar of its revenue against the best seller's, the
// units and orders, and the revenue.
class _SalesPerformanceTile : public QWidget {
    Q_OBJECT
public:
    _SalesPerformanceTile(int rank, const SalesPerformanceItem &item, bool rightToLeft, Money reference, QWidget *parent = nullptr);

    int rank() const { return _rank; }
    // 0..1; 0 when the reference is 0 or less.
    double barFill() const { return _fill; }
    QColor rankColor() const { return _rankColor; }
    QStringList texts() const;

    // Gold, silver and bronze for the first three, none after.
    static std::optional<QColor> medalOf(int rank);

private:
    int _rank;
    double _fill = 0;
    QColor _rankColor;
};

// The sales performance report at "/reports/sales-performance": the products and variants sold in
// the range ranked by revenue, best or least selling first.
class SalesPerformanceScreen : public ServerFirstReportScreen<SalesPerformanceData> {
    Q_OBJECT
public:
    explicit SalesPerformanceScreen(QWidget *parent = nullptr);

    VChip *segment(const QString &sort) const;
    QList<_SalesPerformanceTile *> tiles() const;
    // "Total Revenue|138.00", … as shown.
    QStringList summary() const;
    bool showsNoSales() const;

protected:
    void retranslate() override;
    QWidget *buildContent(const SalesPerformanceData &data) override;

private:
    void _setSort(const QString &sort);

    QString _sort = QStringLiteral("desc");
    VChip *_best;
    VChip *_least;
};

} // namespace velmora
