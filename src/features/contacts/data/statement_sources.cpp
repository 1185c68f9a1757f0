/*
 * Gathers what contact and account statements share: day bounds for a voucher query, the request
 * to the server, exact sums, and lenient reading of members of the answer. A server statement is
 * fetched in two steps, first finding the row's server id in the local database, then asking at
 * the path built from it.
 */
#include "features/contacts/data/statement_sources.h"

#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/db/app_database.h"
#include "core/platform/scope_reader.h"
#include "core/utils/iso_day.h"
#include "core/utils/money.h"

#include <QTime>

#include <stdexcept>

namespace velmora {

namespace {

// Finer than any currency's minor unit, so what is stored adds up exactly.
constexpr int kSumScale = 4;

} // namespace

// Each bound begins with AND, so sql must already have a condition. Placeholders and arguments are
// appended in step, so args must already hold a value for every earlier placeholder.
void narrowToDays(QString &sql, SqlArgs &args, std::optional<QDate> firstDay, std::optional<QDate> lastDay)
{
    if (firstDay) {
        sql += QStringLiteral(" AND v.voucher_date >= ?");
        args.emplace_back(QDateTime(*firstDay, QTime(0, 0), Qt::LocalTime));
    }
    if (lastDay) {
        sql += QStringLiteral(" AND v.voucher_date < ?");
        // The upper bound is the next midnight, left out: for 31 March it is 1 April 00:00, so a
        // voucher at 23:59:59.999 still counts.
        args.emplace_back(QDateTime(lastDay->addDays(1), QTime(0, 0), Qt::LocalTime));
    }
}

StatementSources statementSourcesOf(Ref &ref)
{
    StatementSources sources;
    sources.database = scopeReader(ref, appDatabaseProvider);
    sources.client = scopeReader(ref, tenantClientProvider);
    return sources;
}

QCoro::Task<Json> fetchServerStatement(StatementSources sources, QString path, std::optional<QDate> firstDay,
                                       std::optional<QDate> lastDay)
{
    std::shared_ptr<HttpClient> client = sources.client ? sources.client() : nullptr;
    if (!client)
        throw std::runtime_error("no tenant client");
    HttpRequest request = HttpRequest::get(std::move(path));
    if (firstDay)
        request.withQuery(QStringLiteral("from"), isoDay(*firstDay));
    if (lastDay)
        request.withQuery(QStringLiteral("to"), isoDay(*lastDay));
    auto send = client->send(request);
    const HttpResponse answer = co_await send;
    co_return answer.data;
}

QCoro::Task<QString> statementServerId(std::shared_ptr<AppDatabase> db, QString table, QString id)
{
    // The table is the caller's fixed name.
    auto select = db->customSelect(QStringLiteral("SELECT server_id FROM ") + table + QStringLiteral(" WHERE id = ? LIMIT 1"), {id});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    if (!rows.empty()) {
        // A null or blank server id counts as none, and the local id is used.
        const QString serverId = rows.front().readNullable<QString>(u"server_id").value_or(QString()).trimmed();
        if (!serverId.isEmpty())
            co_return serverId;
    }
    co_return id;
}

StatementStore::StatementStore(QString owner, Sources sources)
    : _sources(std::move(sources))
    , _store(std::move(owner), _sources.database)
{
}

QCoro::Task<Json> StatementStore::fetchStatement(QString table, QString id, QString (*pathOf)(const QString &),
                                                 std::optional<QDate> firstDay, std::optional<QDate> lastDay) const
{
    auto resolving = statementServerId(_store.db(), std::move(table), std::move(id));
    const QString target = co_await resolving;
    // The path builder keeps the id to one path segment: an id holding "/" or "?" names no other path.
    auto fetching = fetchServerStatement(_sources, pathOf(target), firstDay, lastDay);
    co_return co_await fetching;
}

// Adds in fixed point at four places, so 0.1 and 0.2 give 0.3 without binary drift. The difference
// is also taken before going back to double.
StatementSums statementSums(const std::vector<StatementEntry> &entries)
{
    // Most lines leave one side at 0, and reading a double's decimal form is the dear part.
    const auto exact = [](double value) { return value == 0.0 ? Money::zero(kSumScale) : Money::fromDouble(value, kSumScale); };
    Money debit = Money::zero(kSumScale);
    Money credit = Money::zero(kSumScale);
    for (const StatementEntry &e : entries) {
        debit += exact(e.debit);
        credit += exact(e.credit);
    }
    return {debit.toDouble(), credit.toDouble(), (debit - credit).toDouble()};
}

// The pointer leads into object itself, so it holds only while that object lives unchanged.
const Json *statementMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString statementText(const Json &object, const char *key)
{
    const Json *value = statementMember(object, key);
    if (!value)
        return QString();
    if (value->is_string())
        return jsonString(*value);
    // A voucher number sent as the number 1042 thus reads "1042" instead of failing.
    return QString::fromStdString(value->dump());
}

} // namespace velmora
