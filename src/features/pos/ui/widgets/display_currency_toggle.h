#pragma once

#include "features/currency/data/currency_repository.h"
#include "shared/widgets/v_chip.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

class AnchoredMenu;
class ProviderScope;

// The app-bar chip of the display currency: the chosen currency's code, or "Base" ("أساسي") while
// amounts show in the base currency. Hidden while no active currency but the base exists.
class _DisplayCurrencyToggle : public VChip {
    Q_OBJECT
public:
    explicit _DisplayCurrencyToggle(QWidget *parent = nullptr);
    // The currencies offered, base left out, in the order of the active list.
    const std::vector<CurrencyItem> &currencies() const { return _currencies; }
    // "العملة الأساسية" first, then "CODE (symbol)" per currency; the current one checked.
    QList<QPair<QString, bool>> menuEntries() const;
    AnchoredMenu *openMenu();
    // What choosing an entry of the menu does: 0 is the base currency.
    void choose(int index);

private:
    void _refresh();
    ProviderScope *_scope;
    std::vector<CurrencyItem> _currencies;
    std::optional<QString> _chosenId; // among _currencies; none: the base
};

} // namespace velmora
