/*
 * Works out how amounts held in the base currency are shown, either as they are or converted into
 * a chosen display currency. build() picks the base and the chosen currency out of the list, and
 * the other methods branch on isConverting(), so the amount, its decimals and its symbol switch
 * together. Money amounts are rounded before they are formatted, while double amounts stay
 * unrounded and hand their decimals to the formatter. The free functions at the end work on the
 * plain list.
 */
#include "features/currency/providers/currency_providers.h"

#include "core/utils/formatters.h"
#include "core/utils/money.h"

#include <algorithm>

namespace velmora {

namespace {

bool usableForDisplay(const std::optional<CurrencyItem> &currency)
{
    // The base currency needs no conversion, and a rate of zero or below cannot be divided by. A
    // currency that fails here is treated as if none had been chosen, so amounts appear in the
    // base currency.
    return currency && !currency->isBase && currency->exchangeRate > 0.0;
}

} // namespace

DisplayMoney DisplayMoney::build(const std::vector<CurrencyItem> &currencies, const std::optional<QString> &displayId)
{
    DisplayMoney money;
    std::optional<CurrencyItem> chosen;
    for (const auto &currency : currencies) {
        // The first currency flagged as base wins if several are, which matches
        // baseCurrencySymbol().
        if (currency.isBase && !money.baseCurrency)
            money.baseCurrency = currency;
        if (displayId && currency.id == *displayId)
            chosen = currency;
    }
    // An id that is no longer in the list leaves this empty, so a stale choice falls back to the
    // base currency without an error.
    if (usableForDisplay(chosen))
        money.selectedCurrency = std::move(chosen);
    return money;
}

bool DisplayMoney::isConverting() const
{
    return usableForDisplay(selectedCurrency);
}

std::optional<CurrencyItem> DisplayMoney::displayCurrency() const
{
    return isConverting() ? selectedCurrency : std::nullopt;
}

double DisplayMoney::toDisplay(double baseAmount) const
{
    // The rate is base units per unit of the display currency, hence the division: at a rate of 4,
    // 10 base units show as 2.5.
    return isConverting() ? baseAmount / selectedCurrency->exchangeRate : baseAmount;
}

int DisplayMoney::decimals() const
{
    if (isConverting())
        return selectedCurrency->decimalPlaces;
    return baseCurrency ? Money::scaleFor(baseCurrency->decimalPlaces) : Money::kDefaultScale;
}

Money DisplayMoney::toDisplay(Money baseAmount) const
{
    // A conversion at the rate, rounded once to the display currency's places.
    if (isConverting())
        return baseAmount.dividedBy(selectedCurrency->exchangeRate, Money::scaleFor(selectedCurrency->decimalPlaces));
    return baseAmount.rounded(decimals());
}

QString DisplayMoney::formatBare(Money baseAmount) const
{
    return Formatters::amount(toDisplay(baseAmount));
}

namespace {

// A formatted amount, then a blank and the symbol label unless that is empty.
QString labelled(const DisplayMoney &money, const QString &bare)
{
    const QString label = money.symbolLabel();
    if (label.isEmpty())
        return bare;
    return QString(bare + QLatin1Char(' ') + label);
}

} // namespace

QString DisplayMoney::format(Money baseAmount) const
{
    return labelled(*this, formatBare(baseAmount));
}

QString DisplayMoney::symbol() const
{
    if (isConverting())
        return selectedCurrency->symbol;
    return baseCurrency ? baseCurrency->symbol : QString();
}

QString DisplayMoney::symbolLabel() const
{
    QString label = symbol();
    // The sign marks the amount as converted, and so approximate. It is added even to an empty
    // symbol, so a converted amount always carries a label.
    if (isConverting())
        label += QStringLiteral("≈");
    return label;
}

QString DisplayMoney::formatBare(double baseAmount) const
{
    return Formatters::amount(toDisplay(baseAmount), {.decimals = decimals()});
}

QString DisplayMoney::format(double baseAmount) const
{
    return labelled(*this, formatBare(baseAmount));
}

std::vector<CurrencyItem> activeCurrencies(const std::vector<CurrencyItem> &currencies)
{
    std::vector<CurrencyItem> active;
    for (const auto &currency : currencies) {
        if (currency.isActive)
            active.push_back(currency);
    }
    std::stable_sort(active.begin(), active.end(), [](const CurrencyItem &a, const CurrencyItem &b) {
        // The base currency comes first and the rest follow by code. The sort is stable, so
        // currencies with the same code keep their order from the list.
        if (a.isBase != b.isBase)
            return a.isBase;
        return a.code < b.code;
    });
    return active;
}

QString baseCurrencySymbol(const std::vector<CurrencyItem> &currencies)
{
    for (const auto &currency : currencies) {
        if (currency.isBase)
            return currency.symbol;
    }
    return QString();
}

} // namespace velmora
