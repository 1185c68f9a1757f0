/*
 * Declares a card that lists recent orders and the row widget it fills itself with. The list
 * switches between a loading, an empty and a filled face, and both widgets offer getters that read
 * back what is on show.
 */
#pragma once

// The five newest orders, whatever their state, with a link to the order list.

#include "core/db/tables/orders_table.h"
#include "shared/widgets/v_status_badge.h"

#include <QList>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace velmora {

class OneOf;
class VEmptyState;
class ViewAllLink;
class VMonoText;
class VStatusBadge;
class VText;

class RecentOrderRow : public QWidget {
    Q_OBJECT
public:
    RecentOrderRow(const Order &order, bool last, QWidget *parent = nullptr);

    QString idText() const;
    QString dateText() const;
    QString amountText() const;
    VStatusBadge *badge() const { return _badge; }
    // The badge's look by the status in lower case.
    static VBadgeVariant _variantFor(const QString &status);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // True for the bottom row, which draws no line beneath itself.
    bool _last;
    VMonoText *_id;
    VText *_date;
    VStatusBadge *_badge;
    VMonoText *_amount;
};

class RecentOrdersList : public QWidget {
    Q_OBJECT
public:
    explicit RecentOrdersList(QWidget *parent = nullptr);

    bool isLoading() const;
    bool showsEmptyState() const;
    QList<RecentOrderRow *> rows() const { return _rows; }
    ViewAllLink *viewAll() const { return _viewAll; }

private:
    void _show(const std::vector<Order> &orders);

    // The face on show is the only record of the state: isLoading and showsEmptyState compare it
    // with _loading and _emptyState.
    OneOf *_stack;
    QWidget *_loading;
    QWidget *_list;
    QVBoxLayout *_listLayout;
    VEmptyState *_emptyState;
    ViewAllLink *_viewAll;
    QList<RecentOrderRow *> _rows;
};

} // namespace velmora
