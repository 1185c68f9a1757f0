#pragma once

// The four stat cards: today's sales in the display currency and today's orders, each with its
// change against yesterday and a week's sparkline, then the counts of products and customers.
// Four cards a row on a tablet, two on a phone; each opens its list.

#include "features/dashboard/data/dashboard_repository.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_icons.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;

namespace velmora {

class ProviderScope;
class VCard;
class VMonoText;
class VText;

// A week's values as a thin line over a fading fill; no dots, grid or axes.
class MiniSparkline : public QWidget {
    Q_OBJECT
public:
    MiniSparkline(std::vector<double> series, QColor color, QWidget *parent = nullptr);
    QColor color() const { return _color; }
    const std::vector<double> &series() const { return _series; }
    // The top of the value range: 1.2 × the largest value from 1 on, else 1.
    double top() const;
    QSize sizeHint() const override { return {64, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<double> _series;
    QColor _color;
};

struct StatItem {
    VIconData icon;
    VIconTileTone tone;
    QString label;
    QString value;
    std::optional<QString> unit;
    std::optional<double> delta;
    std::optional<std::vector<double>> series;
    QString route; // where a tap goes
};

class StatCard : public QWidget {
    Q_OBJECT
public:
    StatCard(StatItem item, QWidget *parent = nullptr);

    const StatItem &item() const { return _item; }
    QString labelText() const;
    QString valueText() const;
    QString unitText() const;
    // "▲ 12.3%" / "▼ 7.3%"; empty without a delta row.
    QString deltaText() const;
    QColor deltaColor() const;
    MiniSparkline *sparkline() const { return _sparkline; }
    void tap();

private:
    StatItem _item;
    VCard *_card;
    VText *_label;
    VMonoText *_value;
    VText *_unit = nullptr;
    VText *_delta = nullptr;
    MiniSparkline *_sparkline = nullptr;
};

class StatsGrid : public QWidget {
    Q_OBJECT
public:
    explicit StatsGrid(QWidget *parent = nullptr);

    bool isLoading() const { return _loading; }
    QList<StatCard *> cards() const { return _cards; }
    int columns() const { return _columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _buildGrid(const DashboardStatsWithTrend &figures);
    void _buildShimmerGrid();
    void _place();
    void _clear();

    ProviderScope *_scope;
    QGridLayout *_grid;
    QList<QWidget *> _items;
    QList<StatCard *> _cards;
    std::optional<DashboardStatsWithTrend> _figures;
    bool _loading = true;
    int _columns = 0;
};

} // namespace velmora
