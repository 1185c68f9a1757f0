#pragma once

// The customer section of the order detail screen: who bought the order and where they stand over
// all their orders that are not cancelled (invoiced, paid, what is still owed either way), with
// the count of their orders and of those still open.

#include "features/orders/data/order_customer_queries.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace velmora {

class _CustomerInfoCard : public QWidget {
    Q_OBJECT
public:
    _CustomerInfoCard(QString customerId, QWidget *parent);

    const QString &customerId() const { return _customerId; }
    // The values drawn now: none, all zero and 0 until each read arrives (or when it failed).
    const std::optional<Contact> &contact() const { return _contact; }
    const _CustomerBalance &balance() const { return _balance; }
    int openOrders() const { return _open; }
    // The texts shown, in reading order.
    QStringList texts() const;

private:
    // Keeps what the read yields in `field` and draws the card again; a failed read keeps the
    // fallback already drawn, so the section never waits on it.
    template <typename T> QCoro::Task<void> _awaitInto(QFuture<T> future, T _CustomerInfoCard::*field);
    void _rebuild();

    QString _customerId;
    std::optional<Contact> _contact;
    _CustomerBalance _balance;
    int _open = 0;
    QWidget *_content = nullptr;
};

} // namespace velmora
