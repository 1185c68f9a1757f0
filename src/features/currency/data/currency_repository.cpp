#include "features/currency/data/currency_repository.h"

#include "core/db/ledger_values.h"
#include "core/db/tables/currencies_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/preference_store.h"
#include "core/platform/uuid.h"

#include <cmath>
#include <exception>

namespace velmora {

namespace {

const Json *member(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A value as text: a string as it is, any other value in its JSON form (5, 1.5, true).
std::optional<QString> textOf(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return QString::fromStdString(value->dump());
}

std::optional<double> rateOf(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string()) {
        bool ok = false;
        const double parsed = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

int decimalPlacesOf(const Json *value)
{
    if (!value)
        return 2;
    if (value->is_number_integer())
        return int(value->get<qint64>());
    if (value->is_number_float()) {
        const double d = value->get<double>();
        return std::isfinite(d) ? int(std::trunc(d)) : 2;
    }
    if (value->is_string()) {
        bool ok = false;
        const int parsed = QString::fromStdString(value->get<std::string>()).trimmed().toInt(&ok);
        if (ok)
            return parsed;
    }
    return 2;
}

// The number 1 or true.
bool isSet(const Json *value)
{
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    return value->is_number() && value->get<double>() == 1.0;
}

bool isNumberZero(const Json *value)
{
    return value && value->is_number() && value->get<double>() == 0.0;
}

const CurrencyItem *findById(const std::vector<CurrencyItem> &list, const QString &id)
{
    for (const auto &item : list) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

} // namespace

CurrencyRepository::CurrencyRepository(DatabaseReader database, std::shared_ptr<Clock> clock)
    : StateNotifier<std::vector<CurrencyItem>>(std::vector<CurrencyItem>{})
    , _database(std::move(database))
    , _clock(std::move(clock))
{
    _loadFromDb();
}

CurrencyRepository::~CurrencyRepository()
{
    *_alive = false;
}

void CurrencyRepository::dispose()
{
    *_alive = false;
    StateNotifier::dispose();
}

CurrencyItem CurrencyRepository::fromRow(const Currency &row)
{
    CurrencyItem item;
    item.id = row.id;
    item.serverId = row.serverId.value_or(QString());
    item.code = row.currencyCode;
    item.name = row.name;
    item.nameAr = row.nameAr;
    item.symbol = row.currencySymbol;
    item.exchangeRate = row.exchangeRate;
    item.isBase = row.isBase;
    item.decimalPlaces = int(row.decimalPlaces);
    item.isActive = row.active;
    item.createdAt = row.createdAt;
    item.rateHistory = {{newUuidV4(), row.exchangeRate, row.createdAt}};
    return item;
}

CurrencyItem CurrencyRepository::fromServerObject(const Json &object, const QDateTime &loadedAt)
{
    CurrencyItem item;
    item.id = newUuidV4();
    item.serverId = textOf(member(object, "id")).value_or(QString());
    item.code = textOf(member(object, "currency_code")).value_or(textOf(member(object, "code")).value_or(QString()));
    item.symbol = textOf(member(object, "currency_symbol")).value_or(textOf(member(object, "symbol")).value_or(item.code));

    const Json *name = member(object, "name");
    if (name && name->is_object()) {
        item.name = textOf(member(*name, "en")).value_or(item.code);
        item.nameAr = textOf(member(*name, "ar"));
    } else {
        item.name = textOf(name).value_or(item.code);
        item.nameAr = textOf(member(object, "name_ar"));
    }

    // A rate that is missing or unreadable counts as 1, and with it the currency as the base.
    item.exchangeRate = rateOf(member(object, "exchange_rate")).value_or(1.0);
    item.isBase = item.exchangeRate == 1.0 || isSet(member(object, "is_base")) || isSet(member(object, "is_default"));
    item.decimalPlaces = decimalPlacesOf(member(object, "decimal_places"));

    const Json *status = member(object, "status");
    const Json *active = member(object, "is_active");
    if (isNumberZero(status) || isNumberZero(active))
        item.isActive = false;
    else
        item.isActive = !(active && active->is_boolean() && !active->get<bool>());

    item.createdAt = loadedAt;
    item.rateHistory = {{newUuidV4(), item.exchangeRate, loadedAt}};
    return item;
}

QCoro::Task<void> CurrencyRepository::_loadFromDb()
{
    auto alive = _alive;
    std::shared_ptr<AppDatabase> db = _database ? _database() : nullptr;
    std::vector<CurrencyItem> items;
    if (db) {
        try {
            auto query = db->select(db->currencies());
            auto read = query.get();
            const std::vector<Currency> rows = co_await read;
            items.reserve(rows.size());
            for (const auto &row : rows)
                items.push_back(fromRow(row));
        } catch (...) {
            debugLog(QStringLiteral("CurrencyRepo"),
                     QStringLiteral("loading from the table failed: ") + exceptionText(std::current_exception()));
            items.clear();
        }
    }
    if (!*alive)
        co_return;
    if (!items.empty()) {
        setState(std::move(items));
        co_return;
    }
    auto fallback = _loadFromCache();
    co_await fallback;
}

QCoro::Task<void> CurrencyRepository::_loadFromCache()
{
    auto alive = _alive;
    std::optional<QString> cached;
    try {
        auto read = PreferenceStore::instance().getString(cachePreferenceKey);
        cached = co_await read;
    } catch (...) {
        co_return;
    }
    if (!*alive || !cached || cached->isEmpty())
        co_return;
    const std::optional<Json> decoded = parseJson(*cached);
    if (!decoded || !decoded->is_array())
        co_return;
    loadFromServer(*decoded);
}

void CurrencyRepository::loadFromServer(const Json &currencies)
{
    if (!currencies.is_array())
        return;
    const QDateTime now = _clock->now();
    std::vector<CurrencyItem> items;
    items.reserve(currencies.size());
    for (const auto &element : currencies) {
        if (element.is_object())
            items.push_back(fromServerObject(element, now));
    }
    setState(std::move(items));
    _saveToCache(currencies);
}

void CurrencyRepository::_saveToCache(const Json &currencies)
{
    // Not waited for: a failed write leaves the previous copy, which the next load replaces.
    PreferenceStore::instance().setString(cachePreferenceKey, toJsonText(currencies));
}

std::optional<double> CurrencyRepository::convert(const QString &fromId, const QString &toId, double amount) const
{
    if (fromId == toId)
        return amount;
    const CurrencyItem *from = findById(state(), fromId);
    const CurrencyItem *to = findById(state(), toId);
    if (!from || !to)
        return std::nullopt;
    return convertCurrencyAmount(amount, {from->exchangeRate, from->isBase}, {to->exchangeRate, to->isBase});
}

} // namespace velmora
