#pragma once

// The display currency: a foreign currency in which the sale screen, the dashboard's figures and
// similar screens show base amounts as converted approximations. Every amount stored is in the
// base currency; only what is shown is converted.

#include "core/platform/provider_scope.h"
#include "core/platform/stored_choice_notifier.h"
#include "core/utils/money.h"
#include "features/currency/data/currency_repository.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// The local id of the chosen display currency, or none. The id is not checked against the list: a
// choice that names no usable currency simply converts nothing, and takes effect again once the
// currency becomes usable.
class DisplayCurrencyNotifier : public StoredChoiceNotifier {
public:
    static inline const QString preferenceKey = QStringLiteral("display_currency_id");

    // Starts reading the stored choice at once; unreadable, nothing is converted.
    DisplayCurrencyNotifier()
        : StoredChoiceNotifier(preferenceKey, QStringLiteral("DisplayCurrency"), QStringLiteral("could not read the display currency: "))
    {
    }

    // None and the empty text alike mean no display currency.
    QCoro::Task<void> setCurrency(std::optional<QString> currencyId) { return set(std::move(currencyId)); }
};

inline const StateNotifierProvider<DisplayCurrencyNotifier> displayCurrencyProvider{
    "displayCurrencyProvider", [](Ref &) { return std::make_shared<DisplayCurrencyNotifier>(); }};

// Converts and formats base amounts for display. It converts only while the chosen currency is
// usable: present, not the base currency, and with a rate above 0.
struct DisplayMoney {
    std::optional<CurrencyItem> selectedCurrency; // the chosen currency, only when usable
    std::optional<CurrencyItem> baseCurrency;     // the first currency marked base

    // The base currency is the first marked base; the chosen one the last whose id matches.
    static DisplayMoney build(const std::vector<CurrencyItem> &currencies, const std::optional<QString> &displayId);

    bool isConverting() const;
    std::optional<CurrencyItem> displayCurrency() const;
    double toDisplay(double baseAmount) const;
    // The same for money: converted at the rate and rounded once to the display currency's places,
    // or the base amount at the base places.
    Money toDisplay(Money baseAmount) const;
    // The display currency's decimal places while converting, else the base currency's (two
    // without one).
    int decimals() const;
    // The display currency's symbol while converting, else the base currency's ("" without one).
    QString symbol() const;
    // The symbol, followed directly by "≈" while converting.
    QString symbolLabel() const;
    // The converted amount with the display decimals, grouped, without a symbol.
    QString formatBare(double baseAmount) const;
    // formatBare, then a blank and the symbol label unless that is empty.
    QString format(double baseAmount) const;
    QString formatBare(Money baseAmount) const;
    QString format(Money baseAmount) const;

    bool operator==(const DisplayMoney &) const = default;
};

inline const Provider<DisplayMoney> displayMoneyProvider{
    "displayMoneyProvider", [](Ref &ref) {
        return DisplayMoney::build(ref.watch(currencyRepositoryProvider), ref.watch(displayCurrencyProvider));
    }};

// The active currencies for every currency picker: the base first, then by code (by character
// codes, so upper-case codes before lower-case ones).
std::vector<CurrencyItem> activeCurrencies(const std::vector<CurrencyItem> &currencies);

inline const Provider<std::vector<CurrencyItem>> activeCurrenciesProvider{
    "activeCurrenciesProvider", [](Ref &ref) { return activeCurrencies(ref.watch(currencyRepositoryProvider)); }};

// The symbol of the first currency marked base; "" when there is none.
QString baseCurrencySymbol(const std::vector<CurrencyItem> &currencies);

inline const Provider<QString> baseCurrencySymbolProvider{
    "baseCurrencySymbolProvider", [](Ref &ref) { return baseCurrencySymbol(ref.watch(currencyRepositoryProvider)); }};

} // namespace velmora
