// The currencies' own rules (core/sync/entities/currencies.sync gives the rest): the code, symbol
// and names as the list sends them, the base-currency rule, and the reload of the currency list
// held in memory after a pull. An Arabic name the answer does not carry is left as it is.
//
// A currency is the base currency only where the server marks it so: a rate of 1.0 says nothing
// (a currency pegged one to one, or a rate not filled in yet, would otherwise become a second base
// and every conversion through it would go wrong).
#include "core/sync/pull/frames/master_data_pull_frame.h"

namespace velmora {

namespace {

bool isNumber(const Json &row, const char *key, double value)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_number() && it->get<double>() == value;
}

bool isBoolean(const Json &row, const char *key, bool value)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_boolean() && it->get<bool>() == value;
}

void currencyColumns(const MasterDataRow &r, CurrenciesCompanion &c)
{
    const Json &row = r.row;
    const QString code = jsonTextAt(row, "currency_code").value_or(jsonTextAt(row, "code").value_or(QString()));
    c.currencyCode = code;
    c.currencySymbol = jsonTextAt(row, "currency_symbol").value_or(jsonTextAt(row, "symbol").value_or(code));
    const auto name = row.find("name");
    std::optional<QString> nameAr;
    if (name != row.end() && name->is_object()) {
        c.name = jsonTextAt(*name, "en").value_or(code);
        nameAr = jsonTextAt(*name, "ar");
    } else {
        c.name = jsonTextAt(row, "name").value_or(code);
        nameAr = jsonTextAt(row, "name_ar");
    }
    // A server that keeps no Arabic name sends none: the one entered here stays.
    if (nameAr)
        c.nameAr = nameAr;
    c.isBase = isNumber(row, "is_base", 1.0) || isBoolean(row, "is_base", true) || isNumber(row, "is_default", 1.0);
    c.active = !(isNumber(row, "status", 0.0) || isNumber(row, "is_active", 0.0) || isBoolean(row, "is_active", false));
}

// The currencies of this answer, as stored, to whoever holds the list in memory.
QCoro::Task<void> announce(MasterDataRun run)
{
    std::shared_ptr<EntityPullService> service = run.service;
    const QSet<QString> seen = run.seen;
    if (!service->onCurrenciesSynced)
        co_return;
    std::shared_ptr<AppDatabase> database = service->db();
    CurrenciesTable &currencies = database->currencies();
    auto pulledRead = database->select(currencies);
    pulledRead.where(currencies.serverId.isNotNull());
    auto pulledRows = pulledRead.get();
    std::vector<Currency> pulled = co_await pulledRows;
    std::erase_if(pulled, [&seen](const Currency &c) { return !c.serverId || !seen.contains(*c.serverId); });
    service->onCurrenciesSynced(std::move(pulled));
}

const MasterDataHookRegistration<CurrenciesTable> kHooks{"syncCurrencies", {.columns = &currencyColumns, .finish = &announce}};

} // namespace

} // namespace velmora
