#pragma once

// The base currency's decimal places as the shown money knows them: two without a base currency.
// A repository takes the reader and asks at every call, so a change of base currency reaches work
// started after it.

#include "core/platform/provider_scope.h"
#include "core/utils/money.h"
#include "features/currency/providers/currency_providers.h"

#include <optional>

namespace velmora {

inline int baseScaleOf(const DisplayMoney &money)
{
    const std::optional<CurrencyItem> &base = money.baseCurrency;
    return base ? Money::scaleFor(base->decimalPlaces) : Money::kDefaultScale;
}

inline Reader<int> baseScaleReader(Ref &ref)
{
    return [money = ref.reader(displayMoneyProvider)]() -> int { return baseScaleOf(money()); };
}

} // namespace velmora
