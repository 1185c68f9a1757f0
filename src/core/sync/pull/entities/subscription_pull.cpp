// The subscriptions the business sells: plans, the customers' subscriptions and their invoices.
// Each list is read whole in one request, matched by server id alone and never purged. A reference
// that does not resolve is stored as the empty text rather than skipped, so a later pull links it
// once the plan or the contact is here. Nothing fails the full pull: a tenant without the module
// answers 403 or 404 and gets a line of its own, every other failure a line too.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/uuid.h"

#include <stdexcept>

namespace velmora {

namespace {

// One of the three lists: where it is, where its rows are, and how it names itself in the log.
struct SubscriptionList {
    const char *path;
    const char *listKey;
    const char *debugName; // "subscription_types"
    const char *countText; // " subscription types"
};

const SubscriptionList kTypes{"/subscriptions/types", "types", "subscription_types", " subscription types"};
const SubscriptionList kSubscriptions{"/subscriptions", "subscriptions", "customer_subscriptions", " customer subscriptions"};
const SubscriptionList kInvoices{"/subscriptions/invoices", "invoices", "subscription_invoices", " subscription invoices"};

// An amount: a JSON number; absent (or null) gives the fallback. Anything else is a fault of the
// server's answer and ends the run.
double amountAt(const Json &row, const char *key, double fallback = 0.0)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return fallback;
    if (!it->is_number())
        throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    return it->get<double>();
}

// A whole number, none when absent or null; anything but an integer ends the run.
std::optional<qint64> integerAt(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer() && !it->is_number_unsigned())
        throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
    return it->get<qint64>();
}

std::optional<QDateTime> dateAt(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() ? std::nullopt : EntityPullService::_parseDate(*it);
}

// The local id a reference names through a cache; the empty text when it names none here.
QString localRef(const IdCache &cache, const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end())
        return QString();
    const std::optional<QString> text = EntityPullService::_textForm(*it);
    return text ? cache.value(*text) : QString();
}

// The rows of an answer; none: the run ends quietly (an HTML page, a text that is not JSON, a
// value that is no object).
std::optional<std::vector<Json>> rowsOf(const Json &data, const SubscriptionList &list)
{
    Json body = data;
    if (data.is_string()) {
        const QString text = jsonString(data);
        if (text.trimmed().startsWith(QLatin1Char('<')))
            return std::nullopt;
        std::optional<Json> parsed = parseJson(text);
        if (!parsed)
            return std::nullopt;
        body = std::move(*parsed);
    }
    if (!body.is_object())
        return std::nullopt;
    std::vector<Json> rows;
    for (const char *key : {"data", list.listKey}) {
        const auto found = body.find(key);
        if (found == body.end())
            continue;
        if (!found->is_array())
            throw std::runtime_error(std::string("\"") + key + "\" is not a list");
        for (const Json &element : *found) {
            if (!element.is_object())
                throw std::runtime_error(std::string("an element of \"") + key + "\" is not an object");
            rows.push_back(element);
        }
        break;
    }
    return rows;
}

// Inserts the row under a new id or updates the one that mirrors the server id; yields the local id.
template <typename Table, typename Companion>
QCoro::Task<QString> mirror(std::shared_ptr<AppDatabase> db, Table *table, QString tableName, QString serverId, Companion c,
                            bool touchUpdatedAt, QDateTime now)
{
    auto find = EntityPullService::_localIdByServerId(*db, tableName, serverId);
    const std::optional<QString> localId = co_await find;
    c.synced = true;
    if constexpr (requires { c.updatedAt; }) {
        if (localId && touchUpdatedAt)
            c.updatedAt = now;
    }
    // created_at is left to its column default.
    auto write = EntityPullService::_writeMirror(*db, table, localId, newUuidV4(), serverId, c, std::nullopt);
    const QString id = co_await write;
    co_return id;
}

SubscriptionTypesCompanion typeColumns(const Json &row)
{
    const LocalizedNames names = EntityPullService::_localizedNames(row, "name");
    SubscriptionTypesCompanion c;
    c.name = names.en ? *names.en : EntityPullService::_str(row, "name").value_or(QString());
    c.nameAr = std::optional<QString>(names.ar.value_or(QString()));
    c.description = EntityPullService::_str(row, "description");
    c.defaultAmount = amountAt(row, "default_amount");
    c.defaultBillingCycle = EntityPullService::_str(row, "default_billing_cycle").value_or(QStringLiteral("monthly"));
    c.defaultCycleDays = integerAt(row, "default_cycle_days");
    const auto schema = row.find("custom_fields_schema");
    c.customFieldsSchema = schema == row.end() || schema->is_null() ? std::nullopt : std::optional<QString>(toJsonText(*schema));
    c.revenueAccountId = EntityPullService::_str(row, "revenue_account_id");
    c.isActive = EntityPullService::_flag(row, "is_active");
    c.sortOrder = integerAt(row, "sort_order").value_or(0);
    return c;
}

CustomerSubscriptionsCompanion subscriptionColumns(const EntityPullService &s, const Json &row, const QDateTime &now)
{
    CustomerSubscriptionsCompanion c;
    c.subscriptionNumber = EntityPullService::_str(row, "subscription_number").value_or(QString());
    c.subscriptionTypeId = localRef(s.idCache(IdCacheKind::SubscriptionType), row, "subscription_type_id");
    c.contactId = localRef(s.idCache(IdCacheKind::Contact), row, "contact_id");
    c.amount = amountAt(row, "amount");
    c.billingCycle = EntityPullService::_str(row, "billing_cycle").value_or(QStringLiteral("monthly"));
    c.cycleDays = integerAt(row, "cycle_days");
    c.startDate = dateAt(row, "start_date").value_or(now);
    c.endDate = dateAt(row, "end_date");
    c.nextBillingDate = dateAt(row, "next_billing_date").value_or(now);
    c.status = EntityPullService::_str(row, "status").value_or(QStringLiteral("active"));
    c.autoRenew = EntityPullService::_flag(row, "auto_renew");
    const auto fields = row.find("custom_fields");
    c.customFields = fields != row.end() && fields->is_object() ? std::optional<QString>(toJsonText(*fields))
                                                                : EntityPullService::_str(row, "custom_fields");
    c.totalBilled = amountAt(row, "total_billed");
    c.totalPaid = amountAt(row, "total_paid");
    c.notes = EntityPullService::_str(row, "notes");
    return c;
}

SubscriptionInvoicesCompanion invoiceColumns(const EntityPullService &s, const Json &row, const QDateTime &now)
{
    SubscriptionInvoicesCompanion c;
    c.invoiceNumber = EntityPullService::_str(row, "invoice_number").value_or(QString());
    c.subscriptionId = localRef(s.idCache(IdCacheKind::Subscription), row, "subscription_id");
    c.billingDate = dateAt(row, "billing_date").value_or(now);
    c.dueDate = dateAt(row, "due_date").value_or(now);
    c.amount = amountAt(row, "amount");
    c.status = EntityPullService::_str(row, "status").value_or(QStringLiteral("pending"));
    // The server's voucher ids as sent: the vouchers may not be here, and a number here is no local id.
    c.voucherId = EntityPullService::_str(row, "voucher_id");
    c.paymentVoucherId = EntityPullService::_str(row, "payment_voucher_id");
    c.paidAt = dateAt(row, "paid_at");
    return c;
}

// The frame of the three pulls: every failure is caught and told apart in the log.
QCoro::Task<void> runList(std::shared_ptr<EntityPullService> s, SubscriptionList list, PullRun call,
                          std::function<QCoro::Task<void>(std::vector<Json> rows)> store)
{
    const QString name = QString::fromLatin1(list.debugName);
    try {
        const QList<int> unavailable{403, 404};
        HttpResponse answer;
        try {
            auto send = s->_get(QString::fromLatin1(list.path), {}, call, unavailable);
            answer = co_await send;
        } catch (const HttpException &) {
            debugLog(QStringLiteral("DataSync"), name + QStringLiteral(" sync failed: ") + exceptionText(std::current_exception()));
            co_return;
        }
        if (unavailable.contains(answer.statusCode)) {
            debugLog(QStringLiteral("DataSync"),
                     name + QStringLiteral(" not available (") + QString::number(answer.statusCode) + QLatin1Char(')'));
            co_return;
        }
        std::optional<std::vector<Json>> rows = rowsOf(answer.data, list);
        if (!rows)
            co_return;
        const qsizetype count = qsizetype(rows->size());
        auto write = store(std::move(*rows));
        co_await write;
        debugLog(QStringLiteral("DataSync"), QStringLiteral("synced ") + QString::number(count) + QString::fromLatin1(list.countText));
    } catch (...) {
        debugLog(QStringLiteral("DataSyncService"),
                 QStringLiteral("error syncing ") + name + QStringLiteral(": ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> storeTypes(std::shared_ptr<EntityPullService> s, std::vector<Json> rows)
{
    std::shared_ptr<AppDatabase> db = s->db();
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        auto write = mirror(db, &db->subscriptionTypes(), QStringLiteral("subscription_types"), serverId, typeColumns(row), true,
                            s->clock()->now().toLocalTime());
        const QString localId = co_await write;
        s->idCache(IdCacheKind::SubscriptionType).insert(serverId, localId);
    }
}

QCoro::Task<void> storeSubscriptions(std::shared_ptr<EntityPullService> s, std::vector<Json> rows)
{
    std::shared_ptr<AppDatabase> db = s->db();
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        const QDateTime now = s->clock()->now().toLocalTime();
        auto write = mirror(db, &db->customerSubscriptions(), QStringLiteral("customer_subscriptions"), serverId,
                            subscriptionColumns(*s, row, now), true, now);
        const QString localId = co_await write;
        s->idCache(IdCacheKind::Subscription).insert(serverId, localId);
    }
}

QCoro::Task<void> storeInvoices(std::shared_ptr<EntityPullService> s, std::vector<Json> rows)
{
    std::shared_ptr<AppDatabase> db = s->db();
    for (const Json &row : rows) {
        const QDateTime now = s->clock()->now().toLocalTime();
        auto write = mirror(db, &db->subscriptionInvoices(), QStringLiteral("subscription_invoices"), EntityPullService::_serverIdOf(row),
                            invoiceColumns(*s, row, now), false, now);
        co_await write;
    }
}

} // namespace

QCoro::Task<void> EntityPullService::syncSubscriptionTypesIn(PullRun call)
{
    auto self = shared_from_this();
    auto run = runList(self, kTypes, call, [self](std::vector<Json> rows) { return storeTypes(self, std::move(rows)); });
    co_await run;
}

QCoro::Task<void> EntityPullService::syncCustomerSubscriptionsIn(PullRun call)
{
    auto self = shared_from_this();
    try {
        auto types = _ensureIdCache(IdCacheKind::SubscriptionType);
        co_await types;
        auto contacts = _ensureIdCache(IdCacheKind::Contact);
        co_await contacts;
    } catch (...) {
        debugLog(QStringLiteral("DataSyncService"), QStringLiteral("error syncing customer_subscriptions: ")
                                                        + exceptionText(std::current_exception()));
        co_return;
    }
    auto run = runList(self, kSubscriptions, call, [self](std::vector<Json> rows) { return storeSubscriptions(self, std::move(rows)); });
    co_await run;
}

QCoro::Task<void> EntityPullService::syncSubscriptionInvoicesIn(PullRun call)
{
    auto self = shared_from_this();
    try {
        auto subscriptions = _ensureIdCache(IdCacheKind::Subscription);
        co_await subscriptions;
    } catch (...) {
        debugLog(QStringLiteral("DataSyncService"), QStringLiteral("error syncing subscription_invoices: ")
                                                        + exceptionText(std::current_exception()));
        co_return;
    }
    auto run = runList(self, kInvoices, call, [self](std::vector<Json> rows) { return storeInvoices(self, std::move(rows)); });
    co_await run;
}

} // namespace velmora
