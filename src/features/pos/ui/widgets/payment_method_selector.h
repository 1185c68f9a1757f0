#pragma once

// How the sale is paid: cash, card or bank transfer, as three cards; the cash card names the main
// cash account's code.

#include "features/pos/providers/checkout_provider.h"

#include <QWidget>

namespace velmora {

class ProviderScope;

class PaymentMethodSelector : public QWidget {
    Q_OBJECT
public:
    explicit PaymentMethodSelector(QWidget *parent = nullptr);
    // The cards in order: cash, card, bank transfer.
    QList<QWidget *> cards() const { return _cards; }
    void choose(PaymentMethod method);
    QString cashSubtitle() const { return _cashCode; }

private:
    void _refresh();
    QCoro::Task<void> _loadCashAccount();
    ProviderScope *_scope;
    QList<QWidget *> _cards;
    QString _cashCode;
};

} // namespace velmora
