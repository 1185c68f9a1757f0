#pragma once

// The scale of the base currency, the one every stored amount is in: its decimal places, two when
// the business has no base currency or the base has none set.

#include "core/db/query_executor.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QString>

#include <optional>

#include <vector>

namespace velmora {

struct CurrencyItem;

// From the in-memory list: the first currency marked base decides.
int baseCurrencyScale(const std::vector<CurrencyItem> &currencies);

// From the currencies table on `executor`: work that writes or sums amounts reads it here, in the
// same transaction or query, rather than from the in-memory list, which is still empty for a
// moment after start and would round a three-place shop's amounts to two places meanwhile.
QCoro::Task<int> readBaseCurrencyScale(QueryExecutor executor);
// The same read as a scalar subquery (the base currency's decimal places, or NULL), for a statement
// that reads it beside what it reads anyway; baseScaleOf turns its value into the scale.
const QString &baseCurrencyPlacesSubquery();
int baseScaleOf(std::optional<qint64> places);
// The scale of the currency with that local id; the base currency's when none is given or the
// table does not hold it.
QCoro::Task<int> readCurrencyScale(QueryExecutor executor, std::optional<QString> currencyId);

} // namespace velmora
