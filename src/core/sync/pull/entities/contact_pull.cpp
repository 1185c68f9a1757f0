// The contacts: customers, suppliers and employees in one list. A contact made here is found by
// its idempotency key, else by the first of phone, e-mail and name that the server's row carries.
// The list is read page by page; on a pull from scratch the contacts the server no longer lists
// go, but only once the whole list has come (a server that sends the same page again, or the page
// cap, leaves it incomplete).
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/debug_log.h"

namespace velmora {

namespace {

constexpr int kContactPageSize = 500;
constexpr int kContactPageCap = 50;

QString contactName(const Json &row)
{
    const LocalizedNames names = EntityPullService::_localizedNames(row, "name");
    if (names.ar)
        return *names.ar;
    if (names.en)
        return *names.en;
    return EntityPullService::_str(row, "contact_name").value_or(QString());
}

// "phone", and "mobile" only when the row has no phone at all (an empty phone stays empty).
std::optional<QString> contactPhone(const Json &row)
{
    std::optional<QString> phone = EntityPullService::_str(row, "phone");
    return phone ? phone : EntityPullService::_str(row, "mobile");
}

bool hasRole(const Json &row, const char *type, const char *flag)
{
    const auto it = row.find("type");
    if (it != row.end() && it->is_string() && jsonString(*it) == QLatin1String(type))
        return true;
    return EntityPullService::_flag(row, flag);
}

// Only the first field the row carries is tried: a phone that matches nothing is not tried by
// e-mail or name.
QCoro::Task<std::optional<QString>> matchByNaturalKey(QueryExecutor on, Json row)
{
    const QString serverId = EntityPullService::_serverIdOf(row);
    const QString name = contactName(row);
    const QString phone = contactPhone(row).value_or(QString());
    const QString email = EntityPullService::_str(row, "email").value_or(QString());
    QString column;
    QString value;
    if (!phone.isEmpty()) {
        column = QStringLiteral("phone");
        value = phone;
    } else if (!email.isEmpty()) {
        column = QStringLiteral("email");
        value = email;
    } else if (!name.isEmpty()) {
        column = QStringLiteral("name");
        value = name;
    } else {
        co_return std::nullopt;
    }
    auto read = on.customSelect(QStringLiteral("SELECT id FROM contacts WHERE server_id IS NULL AND ") + column
                                    + QStringLiteral(" = ? LIMIT 1"),
                                {value})
                    .getSingleOrNull();
    const std::optional<QueryRow> found = co_await read;
    if (!found)
        co_return std::nullopt;
    debugLog(QStringLiteral("syncContacts"), QStringLiteral("reclaimed orphan phone=") + phone + QStringLiteral(" name=") + name
                                                 + QStringLiteral(" → server_id=") + serverId);
    co_return found->read<QString>(u"id");
}

// Absent, null or the empty text: the balance is not the server's to set.
bool sendsBalance(const Json &row)
{
    const auto it = row.find("balance");
    if (it == row.end() || it->is_null())
        return false;
    return !(it->is_string() && jsonString(*it).isEmpty());
}

QCoro::Task<void> storeContacts(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db,
                                std::vector<Json> rows)
{
    ContactsTable &contacts = db->contacts();
    RowMatchSteps steps;
    steps.reclaimTable = QStringLiteral("contacts");
    steps.pullName = QStringLiteral("syncContacts");
    steps.cascade = &matchByNaturalKey;
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        auto match = s->_matchLocalRow(tx, IdCacheKind::Contact, row, steps);
        const std::optional<QString> localId = co_await match;
        const QDateTime now = s->clock()->now().toLocalTime();

        ContactsCompanion c;
        c.serverId = std::optional<QString>(serverId);
        c.name = contactName(row);
        c.phone = contactPhone(row);
        c.email = EntityPullService::_str(row, "email");
        c.address = EntityPullService::_str(row, "address");
        c.isCustomer = hasRole(row, "customer", "is_customer");
        c.isSupplier = hasRole(row, "supplier", "is_supplier");
        c.isEmployee = hasRole(row, "employee", "is_employee");
        c.isSystem = EntityPullService::_flag(row, "is_system");
        if (sendsBalance(row))
            c.balance = EntityPullService::_double(row, "balance").value_or(0.0);
        std::optional<QString> taxNumber = EntityPullService::_str(row, "tax_number");
        c.taxNumber = taxNumber ? taxNumber : EntityPullService::_str(row, "vat_number");
        c.version = EntityPullService::_version(row);
        c.synced = true;
        c.updatedAt = now;
        const QString newId = localId ? *localId : s->_newLocalId(IdCacheKind::Contact, serverId);
        auto write = EntityPullService::_writeMirror(tx, &contacts, localId, newId, serverId, c, now);
        co_await write;
    }
}

QCoro::Task<void> purgeContacts(Transaction tx, std::shared_ptr<EntityPullService> s, QSet<QString> seen)
{
    auto purge = s->_purgeUnlisted(tx, QStringLiteral("contacts"), seen);
    co_await purge;
}

} // namespace

QCoro::Task<void> EntityPullService::syncContactsIn(PullRun call)
{
    auto self = shared_from_this();
    auto read = cursors()->get(QStringLiteral("contacts"));
    const std::optional<QString> cursor = co_await read;
    std::shared_ptr<AppDatabase> database = db();
    auto load = _loadIdCache(*database, IdCacheKind::Contact);
    co_await load;

    PageRequest request;
    request.path = QStringLiteral("/contacts");
    request.listKey = QStringLiteral("contacts");
    request.pageSize = kContactPageSize;
    request.pageCap = kContactPageCap;
    request.repeatTest = true;
    request.updatedSince = cursor;
    auto loop = _pageLoop(request, [self, database](std::vector<Json> rows) {
        return database->transaction("DataSyncService.syncContacts", &storeContacts, self, database, std::move(rows));
    }, call);
    const PageLoopResult result = co_await loop;
    if (result.notAnObject)
        co_return;

    if (!cursor && result.complete) {
        auto purge = database->transaction("DataSyncService.syncContacts purge", &purgeContacts, self, result.seenIds);
        co_await purge;
    }
    // A list cut short by a broken page says nothing of the rows after it: the cursor stays.
    if (result.malformed)
        co_return;
    CursorAdvance advance;
    advance.previous = cursor;
    advance.candidate = result.maxUpdatedAt;
    advance.rows = result.rowsReceived;
    auto touch = _advanceCursor(QStringLiteral("contacts"), advance);
    co_await touch;
}

} // namespace velmora
