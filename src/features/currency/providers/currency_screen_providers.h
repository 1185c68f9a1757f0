#pragma once

// What the currency screen keeps between visits: the list's search, the converter's amount and
// currencies and the currency whose rates the history shows. They live as long as the program, so
// leaving the screen and coming back finds them as they were.

#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/currency/data/currency_repository.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// The active currencies in the list's order; a non-empty search keeps those whose lower-cased
// code or name contains the lower-cased text, or whose Arabic name contains it.
std::vector<CurrencyItem> filterCurrencies(const std::vector<CurrencyItem> &currencies, const QString &search);
// The active currencies in the list's order (the converter's choices).
std::vector<CurrencyItem> offeredCurrencies(const std::vector<CurrencyItem> &currencies);
// The active currencies other than the base, in the list's order (the history's choices).
std::vector<CurrencyItem> foreignCurrencies(const std::vector<CurrencyItem> &currencies);
// The name a currency shows: its Arabic name in a right-to-left layout when it has one.
QString currencyDisplayName(const CurrencyItem &currency, bool rightToLeft);
// A drop-down entry: code, " - ", the shown name.
QString currencyChoiceText(const CurrencyItem &currency, bool rightToLeft);

// The converter's result: 0 while a currency is not chosen, the amount is 0 or the list is empty,
// and also when a chosen id names no currency of the list (after a delete or a reload).
double convertedAmount(const CurrencyRepository &repository, double amount, const std::optional<QString> &from,
                       const std::optional<QString> &to);

inline const StateProvider<QString> currencySearchProvider{"currencySearchProvider", QString()};

inline const Provider<std::vector<CurrencyItem>> filteredCurrenciesProvider{
    "filteredCurrenciesProvider", [](Ref &ref) {
        const QString search = ref.watch(currencySearchProvider);
        return filterCurrencies(ref.watch(currencyRepositoryProvider), search);
    }};

inline const StateProvider<double> converterAmountProvider{"converterAmountProvider", 0.0};

inline const StateProvider<std::optional<QString>> converterFromCurrencyProvider{
    "converterFromCurrencyProvider", std::nullopt};

inline const StateProvider<std::optional<QString>> converterToCurrencyProvider{
    "converterToCurrencyProvider", std::nullopt};

inline const Provider<double> convertedAmountProvider{"convertedAmountProvider", [](Ref &ref) {
    ref.watch(currencyRepositoryProvider);
    const double amount = ref.watch(converterAmountProvider);
    const std::optional<QString> from = ref.watch(converterFromCurrencyProvider);
    const std::optional<QString> to = ref.watch(converterToCurrencyProvider);
    return convertedAmount(*ref.readNotifier(currencyRepositoryProvider), amount, from, to);
}};

inline const StateProvider<std::optional<QString>> selectedCurrencyForHistoryProvider{
    "selectedCurrencyForHistoryProvider", std::nullopt};

} // namespace velmora
