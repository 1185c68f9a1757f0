// The contacts' own rules (core/sync/entities/contacts.sync gives the rest): a contact made here is
// found by its idempotency key, else by the first of phone, e-mail and name that the server's row
// carries; the name, the three roles, and the balance, which only a row that sends one sets.
#include "core/sync/pull/frames/master_data_pull_frame.h"

namespace velmora {

namespace {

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

QCoro::Task<std::optional<QString>> adoptContactMadeHere(Transaction tx, MasterDataRow *r)
{
    RowMatchSteps steps;
    steps.reclaimTable = QStringLiteral("contacts");
    steps.pullName = QStringLiteral("syncContacts");
    steps.cascade = &matchByNaturalKey;
    auto match = r->service._matchLocalRow(tx, IdCacheKind::Contact, r->row, steps);
    co_return co_await match;
}

// Absent, null or the empty text: the balance is not the server's to set.
bool sendsBalance(const Json &row)
{
    const auto it = row.find("balance");
    if (it == row.end() || it->is_null())
        return false;
    return !(it->is_string() && jsonString(*it).isEmpty());
}

void contactColumns(const MasterDataRow &r, ContactsCompanion &c)
{
    c.name = contactName(r.row);
    c.isCustomer = hasRole(r.row, "customer", "is_customer");
    c.isSupplier = hasRole(r.row, "supplier", "is_supplier");
    c.isEmployee = hasRole(r.row, "employee", "is_employee");
    if (sendsBalance(r.row))
        c.balance = EntityPullService::_double(r.row, "balance").value_or(0.0);
}

const MasterDataHookRegistration<ContactsTable> kContactHooks{"syncContacts",
                                                              {.match = &adoptContactMadeHere, .columns = &contactColumns}};

} // namespace

} // namespace velmora
