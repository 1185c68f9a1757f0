#pragma once

// The drop-down the currency screen's converter and history offer currencies in.

#include "features/currency/data/currency_repository.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QWidget;

namespace velmora {

// Named `name`, at the fields' height with the kit's arrow; `onChosen` is told the id the user picks.
QComboBox *currencyChoiceBox(const char *name, std::function<void(const QString &id)> onChosen, QWidget *parent);

// Offers `currencies` in their order and shows `chosen`: a remembered id that no offered currency
// has shows no choice.
void offerCurrencies(QComboBox *box, const std::vector<CurrencyItem> &currencies, const std::optional<QString> &chosen, bool rtl);

} // namespace velmora
