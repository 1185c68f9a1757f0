#include "features/currency/providers/currency_providers.h"

#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"

#include <algorithm>
#include <exception>

namespace velmora {

namespace {

bool usableForDisplay(const std::optional<CurrencyItem> &currency)
{
    return currency && !currency->isBase && currency->exchangeRate > 0.0;
}

} // namespace

QCoro::Task<void> loadDisplayCurrency(DisplayCurrencyNotifier *self, std::shared_ptr<bool> alive)
{
    std::optional<QString> stored;
    try {
        auto read = PreferenceStore::instance().getString(DisplayCurrencyNotifier::preferenceKey);
        stored = co_await read;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("DisplayCurrency"),
                 QStringLiteral("could not read the display currency: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!*alive || self->_chosen || !stored || stored->isEmpty())
        co_return;
    self->setState(std::move(stored));
}

DisplayCurrencyNotifier::DisplayCurrencyNotifier() : StateNotifier<std::optional<QString>>(std::nullopt)
{
    loadDisplayCurrency(this, _alive);
}

DisplayCurrencyNotifier::~DisplayCurrencyNotifier()
{
    *_alive = false;
}

void DisplayCurrencyNotifier::dispose()
{
    *_alive = false;
    StateNotifier<std::optional<QString>>::dispose();
}

QCoro::Task<void> DisplayCurrencyNotifier::setCurrency(std::optional<QString> currencyId)
{
    if (currencyId && currencyId->isEmpty())
        currencyId.reset();
    _chosen = true;
    setState(currencyId);
    auto &prefs = PreferenceStore::instance();
    if (currencyId) {
        auto write = prefs.setString(preferenceKey, *currencyId);
        co_await write;
    } else {
        auto remove = prefs.remove(preferenceKey);
        co_await remove;
    }
}

DisplayMoney DisplayMoney::build(const std::vector<CurrencyItem> &currencies, const std::optional<QString> &displayId)
{
    DisplayMoney money;
    std::optional<CurrencyItem> chosen;
    for (const auto &currency : currencies) {
        if (currency.isBase && !money.baseCurrency)
            money.baseCurrency = currency;
        if (displayId && currency.id == *displayId)
            chosen = currency;
    }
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
