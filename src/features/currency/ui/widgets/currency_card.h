#pragma once

// One currency of the currency list: its symbol on a tile, code and name, and either the base
// currency's badge or its rate against the base. A foreign currency carries the owner's rate button
// and the delete button; tapping the card edits it.

#include "features/currency/data/currency_repository.h"

#include <QWidget>

#include <functional>

namespace velmora {

class VIconButton;
class VStatusBadge;
class VText;

struct CurrencyCardActions {
    std::function<void(const CurrencyItem &)> onEdit;
    std::function<void(const CurrencyItem &)> onUpdateRate;
    std::function<void(const CurrencyItem &)> onDelete;
};

struct CurrencyCardContext {
    QString baseCode; // empty without a base currency
    bool owner = false;
    bool online = true;
    bool rightToLeft = false;
};

class CurrencyCard : public QWidget {
    Q_OBJECT
public:
    CurrencyCard(CurrencyItem currency, CurrencyCardContext context, CurrencyCardActions actions,
                 QWidget *parent = nullptr);

    const CurrencyItem &currency() const { return _currency; }
    QString nameText() const;
    // "1 USD = 13,000 SYP" for a foreign currency; empty for the base.
    QString rateText() const;
    VStatusBadge *baseBadge() const { return _baseBadge; }
    // None for the base currency, and for anyone but the owner.
    VIconButton *updateRateButton() const { return _updateRate; }
    VIconButton *deleteButton() const { return _delete; }

    // "1 " + code + " = " + the rate with the places it has, grouped, then the base currency's code.
    static QString rateLine(const CurrencyItem &currency, const QString &baseCode);
    // What tapping does: 0 edit, 1 update the rate, 2 delete.
    void trigger(int action);

private:
    CurrencyItem _currency;
    CurrencyCardActions _actions;
    VText *_name = nullptr;
    VText *_rate = nullptr;
    VStatusBadge *_baseBadge = nullptr;
    VIconButton *_updateRate = nullptr;
    VIconButton *_delete = nullptr;
};

} // namespace velmora
