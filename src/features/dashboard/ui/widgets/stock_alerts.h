#pragma once

// The dashboard's two stock warnings: the active products with less than 10 in stock, and the
// in-stock products whose earliest expiry is near or past. Both only show what their provider
// computed; their rows are not tappable.

#include "features/dashboard/data/dashboard_repository.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_icons.h"

#include <QList>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace velmora {

class DashboardPill;
class OneOf;
class VCard;
class VText;

// One row of an alert: the product's name and its badge at the end.
class StockAlertRow : public QWidget {
    Q_OBJECT
public:
    StockAlertRow(QString name, QString badge, bool critical, bool mono, QWidget *parent = nullptr);
    QString name() const;
    DashboardPill *badge() const { return _badge; }
    bool isCritical() const { return _critical; }

private:
    VText *_name;
    DashboardPill *_badge;
    bool _critical;
};

// The frame both alerts share: the card, its count badge and its four states.
class StockAlertCard : public QWidget {
    Q_OBJECT
public:
    bool isLoading() const;
    bool showsFailure() const;
    bool showsAllClear() const;
    QList<StockAlertRow *> rows() const { return _rows; }
    // Shown only while the list is not empty.
    DashboardPill *countBadge() const { return _count; }
    // "View All (+1)" when rows were left out; empty otherwise.
    QString overflowText() const;

protected:
    StockAlertCard(VIconData icon, VIconTileTone tone, QColor countTone, QWidget *parent);
    void _setTitle(const QString &title);
    void _showLoading();
    void _showFailure();
    // Rows of (name, badge text, critical); `total` counts every entry, shown or not.
    struct Row {
        QString name;
        QString badge;
        bool critical = false;
    };
    void _showRows(const std::vector<Row> &rows, int total, const QString &countText, bool mono);
    // Follows the figure `source` gives, T, through its loading and failed faces; once it is read,
    // `present` shows it.
    template <typename T, typename Source, typename Present>
    void _follow(const Source &source, Present present);

private:
    VCard *_card;
    OneOf *_stack;
    QWidget *_loading;
    VText *_failure;
    QWidget *_allClear;
    QWidget *_list;
    QVBoxLayout *_listLayout;
    VText *_overflow;
    DashboardPill *_count;
    QList<StockAlertRow *> _rows;
};

class LowStockAlert : public StockAlertCard {
    Q_OBJECT
public:
    explicit LowStockAlert(QWidget *parent = nullptr);
};

class ExpiryAlert : public StockAlertCard {
    Q_OBJECT
public:
    static constexpr int kShownRows = 8;
    explicit ExpiryAlert(QWidget *parent = nullptr);
};

} // namespace velmora
