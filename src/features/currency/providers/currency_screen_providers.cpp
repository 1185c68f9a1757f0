/*
 * Narrows the currency list for the screen's tabs, builds the texts a currency is shown by and
 * works out the converter's result. The list functions copy matching items in the order given and
 * sort nothing, so the repository's order is what the user sees. The converter part checks its
 * input first and then leaves the arithmetic to the repository, folding every failure into 0.
 */
#include "features/currency/providers/currency_screen_providers.h"
#include "core/utils/shown_name.h"

namespace velmora {

std::vector<CurrencyItem> filterCurrencies(const std::vector<CurrencyItem> &currencies, const QString &search)
{
    const QString needle = search.toLower();
    std::vector<CurrencyItem> out;
    for (const CurrencyItem &c : currencies) {
        if (!c.isActive)
            continue;
        // Code and name are lower-cased to meet the lower-cased needle, so "us" finds "USD". The
        // Arabic name is optional and is tested for presence before it is read.
        if (!needle.isEmpty() && !c.code.toLower().contains(needle) && !c.name.toLower().contains(needle)
            && !(c.nameAr && c.nameAr->contains(needle)))
            continue;
        out.push_back(c);
    }
    return out;
}

std::vector<CurrencyItem> offeredCurrencies(const std::vector<CurrencyItem> &currencies)
{
    std::vector<CurrencyItem> out;
    for (const CurrencyItem &c : currencies) {
        if (c.isActive)
            out.push_back(c);
    }
    return out;
}

std::vector<CurrencyItem> foreignCurrencies(const std::vector<CurrencyItem> &currencies)
{
    std::vector<CurrencyItem> out;
    for (const CurrencyItem &c : currencies) {
        if (c.isActive && !c.isBase)
            out.push_back(c);
    }
    return out;
}

QString currencyDisplayName(const CurrencyItem &currency, bool rightToLeft)
{
    return shownName(currency, rightToLeft);
}

QString currencyChoiceText(const CurrencyItem &currency, bool rightToLeft)
{
    // Code "USD" with the shown name "US Dollar" gives "USD - US Dollar".
    return currency.code + QStringLiteral(" - ") + currencyDisplayName(currency, rightToLeft);
}

double convertedAmount(const CurrencyRepository &repository, double amount, const std::optional<QString> &from,
                       const std::optional<QString> &to)
{
    if (!from || !to || amount == 0.0 || repository.state().empty())
        return 0.0;
    // Searches the whole list, inactive currencies included, so a chosen currency that has since
    // been deactivated still passes.
    const auto known = [&repository](const QString &id) {
        for (const CurrencyItem &c : repository.state()) {
            if (c.id == id)
                return true;
        }
        return false;
    };
    if (!known(*from) || !known(*to))
        return 0.0;
    // The repository may answer with none; the caller gets 0 then and cannot tell it from a real
    // result of 0.
    return repository.convert(*from, *to, amount).value_or(0.0);
}

} // namespace velmora
