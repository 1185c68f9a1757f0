#pragma once

// The orders of the last 30 days by status, as a donut with a legend, and the five best sellers
// of the same days as ranked bars; side by side on a tablet, one above the other on a phone.

#include "features/dashboard/data/dashboard_repository.h"
#include "shared/widgets/v_count_mark.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <vector>

class QBoxLayout;
class QVBoxLayout;

namespace velmora {

class ChartArea;
class OneOf;
class OrderDonutView;
class VText;

// One entry of the legend: a square in the status colour, the label and the count.
class LegendItem : public VCountMark {
    Q_OBJECT
public:
    LegendItem(QColor color, QString label, int count, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Rows of items, centred, wrapping to the next row when the width runs out.
class CentredFlow : public QWidget {
    Q_OBJECT
public:
    explicit CentredFlow(QWidget *parent = nullptr);
    void setItems(QList<QWidget *> items);
    QList<QWidget *> items() const { return _items; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int _arrange(int width, bool move) const;
    QList<QWidget *> _items;
};

class OrderStatusChart : public QWidget {
    Q_OBJECT
public:
    explicit OrderStatusChart(QWidget *parent = nullptr);

    ChartArea *chartArea() const { return _area; }
    OrderDonutView *donut() const { return _donut; }
    QList<LegendItem *> legend() const;

private:
    ChartArea *_area;
    OrderDonutView *_donut;
    CentredFlow *_legend;
    bool _shown = false;
};

// One best seller: its rank badge, name and revenue, then a bar against the first one's revenue
// and the quantity sold.
class ProductBarRow : public QWidget {
    Q_OBJECT
public:
    ProductBarRow(int rank, TopProductData product, Money referenceRevenue, QString symbol, QWidget *parent = nullptr);

    QString name() const { return _name; }
    QString revenueText() const;
    // As it is laid out, its direction marks and all.
    const QString &shownRevenue() const { return _revenue; }
    QString soldText() const;
    double share() const { return _share; }
    QColor color() const { return _color; }
    // Where the name and the revenue are drawn, in the row's coordinates.
    QRectF nameRect() const;
    QRectF revenueRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _nameFont() const;
    QFont _revenueFont() const;
    int _rank;
    QString _name;
    QString _revenue;
    double _quantity;
    double _share;
    QColor _color;
};

class TopProductsChart : public QWidget {
    Q_OBJECT
public:
    explicit TopProductsChart(QWidget *parent = nullptr);

    bool isLoading() const;
    bool showsPlaceholder() const;
    QList<ProductBarRow *> rows() const { return _rows; }

private:
    QWidget *_buildEmpty();
    QWidget *_buildShimmer();
    void _show();

    OneOf *_stack;
    QWidget *_shimmer;
    QWidget *_placeholder;
    QWidget *_list;
    QVBoxLayout *_listLayout;
    QList<ProductBarRow *> _rows;
    std::optional<std::vector<TopProductData>> _products;
    QString _symbol;
};

class StatusAndTopProducts : public QWidget {
    Q_OBJECT
public:
    explicit StatusAndTopProducts(QWidget *parent = nullptr);

    OrderStatusChart *statusChart() const { return _status; }
    TopProductsChart *topProducts() const { return _top; }
    bool isSideBySide() const { return _sideBySide; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _arrange();

    OrderStatusChart *_status;
    TopProductsChart *_top;
    QBoxLayout *_layout;
    bool _sideBySide = false;
};

} // namespace velmora
