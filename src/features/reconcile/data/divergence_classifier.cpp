/*
 * Compares the rows this device holds with the records the server returned for the same entity and
 * turns each mismatch into a Divergence with a category, a cause, a suggested fix and a severity.
 * A fixed table of specs says how each entity is titled, matched and compared. classifyEntity
 * indexes the server records by id and goes through duplicates, unsynced rows, rows with a server
 * id and records only the server has, in that order. Rows without a server id go to
 * classifyUnsynced, which judges them by their push queue or archive entry. Field values are
 * compared as the canonical text the sync snapshots use, so formatting alone makes no difference.
 */
#include "features/reconcile/data/divergence_classifier.h"

#include "core/sync/debug/sync_snapshot_service.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/sync/pull/service/pull_lists.h"
#include "core/sync/push/push_refusal_text.h"
#include "core/utils/contains_any.h"
#include "features/orders/data/order_reads.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace velmora {

namespace {

// Labels in Arabic are UTF-8 and go through here; fromLatin1, used for the plain ASCII keys, would
// garble them.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The pointer leads into the object itself and holds only while that object lives unchanged. A
// value that isn't an object has no members, so the answer is null and nothing throws.
const Json *memberOf(const Json &object, const QString &key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key.toStdString());
    return it == object.end() ? nullptr : &*it;
}

bool isEmptyText(const Json &value)
{
    return value.is_string() && value.get_ref<const std::string &>().empty();
}

// Null and "" count as not given, while 0 and false are real values; _effectiveCanon relies on
// this to decide when to try an alias.
bool usable(const Json *value)
{
    return value && !value->is_null() && !isEmptyText(*value);
}

std::optional<QString> nonEmpty(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

using Title = std::function<QString(const Json &)>;
using Subtitle = std::function<std::optional<QString>(const Json &)>;

QString v(const Json &row, const char *key)
{
    return DivergenceClassifier::_srv(row, QString::fromLatin1(key));
}

// The row's name; a server record that carries its name as "title" (the product lists) by that.
Title byName()
{
    return [](const Json &row) -> QString {
        const QString name = DivergenceClassifier::_localizedName(row);
        return name.isEmpty() ? DivergenceClassifier::_localizedName(row, QStringLiteral("title")) : name;
    };
}

// A fixed text followed by the row's value under a key.
Title prefixed(const char *prefix, const char *key)
{
    // The lambda keeps the bare pointers, and the specs live as long as the program, so both
    // arguments have to be string literals.
    return [prefix, key](const Json &row) -> QString { return u(prefix) + v(row, key); };
}

// prefix + first + " — " + second.
Title prefixedPair(const char *prefix, const char *first, const char *second)
{
    return [prefix, first, second](const Json &row) -> QString {
        return u(prefix) + v(row, first) + QStringLiteral(" — ") + v(row, second);
    };
}

Subtitle valueOf(const char *key)
{
    // An unset value still gives a subtitle here, an empty one; valueWhenSet gives none in that
    // case.
    return [key](const Json &row) -> std::optional<QString> { return v(row, key); };
}

Subtitle valueWhenSet(const char *key)
{
    return [key](const Json &row) -> std::optional<QString> { return nonEmpty(v(row, key)); };
}

QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *name : list)
        out << QString::fromLatin1(name);
    return out;
}

_EntitySpec spec(const char *entity, std::initializer_list<const char *> fields, Title title, Subtitle subtitle = {},
                 std::initializer_list<const char *> idKeys = {"id", "server_id"})
{
    // Entity and table get the same name. The id keys are tried in the order given, so an entity
    // whose records carry several ids lists the one to match on first.
    return _EntitySpec{QString::fromLatin1(entity), QString::fromLatin1(entity), names(fields), names(idKeys),
                       std::move(title), std::move(subtitle)};
}

bool textIsBlank(const Json &value)
{
    return value.is_string() && QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
}

// Present, not null and, when a text, not blank.
bool filled(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && !it->is_null() && !textIsBlank(*it);
}

} // namespace

// Built once on first use and never changed, so the pointers specFor hands out stay valid. The
// order of a spec's id keys matters; its title and subtitle rules are also run on bare server
// records and on an empty object, and must cope with absent keys.
const std::vector<_EntitySpec> &DivergenceClassifier::_entitySpecs()
{
    static const std::vector<_EntitySpec> specs{
        spec("categories", {"name", "name_ar", "active", "sort_order"}, byName()),
        spec("brands", {"name", "name_ar", "active"}, byName()),
        spec("units", {"name", "name_ar", "short_name", "active"}, byName()),
        spec("contacts", {"name", "phone", "email", "is_customer", "is_supplier", "is_employee"}, byName(),
             valueWhenSet("phone")),
        spec("accounts", {"code", "name", "type", "nature", "current_balance", "opening_balance", "active"},
             [](const Json &row) -> QString {
                 return QString(v(row, "code") + QStringLiteral(" — ") + _localizedName(row)).trimmed();
             }),
        spec("products", {"name", "code", "selling_price", "purchase_price", "quantity", "active"}, byName(),
             [](const Json &row) -> std::optional<QString> {
                 const QString code = v(row, "code");
                 // Without a code the product has no subtitle, where the label alone would read as
                 // unfinished.
                 if (code.isEmpty())
                     return std::nullopt;
                 return u("كود: ") + code;
             }),
        spec("product_variants", {"name", "selling_price", "quantity", "active"}, byName()),
        spec("orders", {"order_amount", "total_tax", "order_status", "payment_method", "paid_amount"},
             prefixedPair("طلب #", "server_id", "order_amount"), valueOf("order_status"), {"order_id", "id"}),
        spec("vouchers", {"voucher_number", "type", "status", "total_amount", "tax_amount", "voucher_date"},
             [](const Json &row) -> QString {
                 return u("سند ") + v(row, "type") + QStringLiteral(" #") + v(row, "voucher_number");
             },
             valueOf("total_amount")),
        spec("purchase_orders", {"po_number", "status", "invoice_status", "total_amount"}, prefixed("طلب شراء ", "po_number"),
             valueOf("status")),
        spec("purchase_invoices", {"invoice_number", "status", "total", "paid_amount", "subtotal", "tax_amount"},
             prefixedPair("فاتورة شراء ", "invoice_number", "total")),
        spec("supplier_payments", {"payment_number", "amount", "payment_method"},
             prefixedPair("دفعة مورد ", "payment_number", "amount")),
        spec("sales_returns", {"return_number", "status", "total_amount"},
             prefixedPair("مردود مبيعات ", "return_number", "total_amount")),
        spec("purchase_returns", {"return_number", "status", "total_amount"},
             prefixedPair("مردود مشتريات ", "return_number", "total_amount")),
        spec("stock_takes", {"reference", "status", "date"}, prefixed("جرد ", "reference"), valueOf("status")),
        spec("goods_received_notes", {"grn_number", "status"}, prefixed("استلام بضاعة ", "grn_number"), valueOf("status")),
        spec("fixed_assets", {"name", "purchase_price", "current_value", "status"}, byName(), valueOf("status")),
        spec("employee_salaries", {"amount", "salary_type", "active"}, prefixed("راتب — ", "amount")),
        spec("payrolls", {"reference", "month", "year", "status", "total_amount"}, prefixed("مسير رواتب ", "reference"),
             valueOf("status")),
        spec("cost_centers", {"name", "code", "is_active"}, byName()),
        spec("tax_configurations", {"name", "rate", "is_active", "is_default"}, byName()),
        spec("partners", {"name", "share_percentage", "status"}, byName()),
        spec("currencies", {"currency_code", "exchange_rate"},
             [](const Json &row) -> QString { return v(row, "currency_code"); }),
        spec("warehouses", {"name", "code", "is_active", "is_default"}, byName(), valueWhenSet("code")),
        spec("stock_transfers", {"transfer_number", "status"}, prefixed("تحويل مخزون ", "transfer_number"),
             valueOf("status")),
    };
    return specs;
}

// Matches the name exactly and gives null for an entity that has no spec.
const _EntitySpec *DivergenceClassifier::specFor(const QString &entity)
{
    for (const _EntitySpec &s : _entitySpecs()) {
        if (s.entity == entity)
            return &s;
    }
    return nullptr;
}

const _LegacyEndpoint *DivergenceClassifier::_legacyEndpoint(const QString &entity)
{
    // Read through the pulls' own table: a list a pull can read is never cut short to the scan.
    static const QHash<QString, _LegacyEndpoint> endpoints = [] {
        QHash<QString, _LegacyEndpoint> map;
        // Lists are looked up by the spec's table but stored under its entity, the name callers
        // ask with.
        for (const _EntitySpec &spec : _entitySpecs()) {
            _LegacyEndpoint endpoint;
            for (const PullList &list : PullLists::of(spec.table)) {
                QStringList keys = list.keys;
                // Every paged pull takes a list under "data" when its own keys hold none.
                if (!keys.contains(QStringLiteral("data")))
                    keys << QStringLiteral("data");
                endpoint.paths.push_back({list.path, keys});
            }
            // An entity with no pull list gets no entry, so the lookup below answers null for it
            // and not an endpoint without paths.
            if (!endpoint.paths.empty())
                map.insert(spec.entity, std::move(endpoint));
        }
        return map;
    }();
    const auto it = endpoints.constFind(entity);
    return it == endpoints.constEnd() ? nullptr : &*it;
}

namespace {

// The table a queue type's records live in, as the push reads it from the entity descriptions.
QString tableOfQueueType(const char *type)
{
    const SyncQueueType *described = SyncEntityRegistry::queueType(QString::fromLatin1(type));
    if (!described)
        return {};
    // The first table named wins, so this order decides the owner when a description names
    // several. A type with no description, or with no table in it, gives an empty text and is left
    // out of the map below.
    for (const char *table : {described->syncedTable, described->writeBackTable, described->ownIdTable,
                              described->placeholderTable, described->hardDeleteTable, described->versionTable,
                              described->rejectionTable}) {
        if (table)
            return QString::fromLatin1(table);
    }
    return {};
}

} // namespace

QStringList DivergenceClassifier::queueTypesOf(const QString &table)
{
    // Every queue type a row of the 25 tables may wait under, each table's own type first; which
    // table a type belongs to is the descriptions' word, not this list's.
    static const char *const kTypes[] = {
        "contact", "product", "order", "voucher", "category", "brand", "unit", "account", "product_variant",
        "purchase_invoice", "purchase_order", "supplier_payment", "sales_return", "purchase_return", "stock_take",
        "goods_received_note", "grn", "warehouse", "stock_transfer", "fixed_asset", "employee_salary", "payroll",
        "cost_center", "tax_configuration", "partner", "currency", "stock_adjustment", "mc_receipt", "refund", "transfer",
    };
    static const QHash<QString, QStringList> byTable = [] {
        // Types are appended in the order of kTypes, which keeps a table's own type at the head of
        // its list; _queueKey falls back on that first one.
        QHash<QString, QStringList> map;
        for (const char *type : kTypes) {
            const QString owner = tableOfQueueType(type);
            if (!owner.isEmpty())
                map[owner] << QString::fromLatin1(type);
        }
        return map;
    }();
    const QStringList types = byTable.value(table);
    // A table no type belongs to answers with its own name. The list is therefore never empty,
    // which the call to first() in _queueKey depends on.
    return types.isEmpty() ? QStringList{table} : types;
}

// Finds the key, such as "order:17", under which a row waits: a queue type, a colon and the row's
// local id.
QString DivergenceClassifier::_queueKey(const _EntitySpec &spec, const Json &row, const _QueueContext &context)
{
    const QString id = _srv(row, QStringLiteral("id"));
    const QStringList types = queueTypesOf(spec.table);
    // All types are tried in the live queue before any in the archive, so a waiting entry beats an
    // archived one even when they are filed under different types.
    for (const QSet<QString> *keys : {&context.queueKeys, &context.archiveKeys}) {
        for (const QString &type : types) {
            const QString key = type + QLatin1Char(':') + id;
            if (keys->contains(key))
                return key;
        }
    }
    // Nothing waits for the row. The key is still well formed, and every lookup the caller makes
    // with it simply finds nothing.
    return types.first() + QLatin1Char(':') + id;
}

// Takes the first key that holds a value, as text, so that a number 42 from the server matches a
// "42" kept locally. For an order the keys are "order_id" then "id": {"order_id": 12, "id": 90}
// gives "12". Null, an empty text and the word "null" are passed over.
std::optional<QString> DivergenceClassifier::_pickServerId(const Json &record, const QStringList &keys)
{
    for (const QString &key : keys) {
        const Json *value = memberOf(record, key);
        if (!value || value->is_null())
            continue;
        const QString text = value->is_string() ? jsonString(*value) : toJsonText(*value);
        if (!text.isEmpty() && text != QLatin1String("null"))
            return text;
    }
    return std::nullopt;
}

// Missing and null both read as an empty text, so callers can't tell them apart. Values that
// aren't text come back as their JSON text.
QString DivergenceClassifier::_srv(const Json &row, const QString &key)
{
    const Json *value = memberOf(row, key);
    if (!value || value->is_null())
        return {};
    return value->is_string() ? jsonString(*value) : toJsonText(*value);
}

QString DivergenceClassifier::_localizedName(const Json &row, const QString &key)
{
    // A name may be a plain text, a bundle of languages as JSON text, or a JSON object, which _srv
    // has already turned into text; the braces pick out the last two.
    const QString name = _srv(row, key);
    if (!(name.startsWith(QLatin1Char('{')) && name.endsWith(QLatin1Char('}'))))
        return name;
    // A name that merely looks like JSON, such as "{new}", doesn't parse and is shown as it
    // stands.
    const std::optional<Json> decoded = parseJson(name);
    if (!decoded || !decoded->is_object())
        return name;
    // Arabic comes first, then English: {"ar": "", "en": "Pen"} gives "Pen". A bundle with neither
    // key falls through to its raw text.
    const QString ar = _srv(*decoded, QStringLiteral("ar"));
    if (!ar.isEmpty())
        return ar;
    if (decoded->contains("en"))
        return _srv(*decoded, QStringLiteral("en"));
    return name;
}

// Sorts the device's rows by server id in one pass. Three rows with the ids 7, 7 and none give a
// total of 3, one entry in serverIds, both sevens under duplicates and one unsynced row. The id
// lists keep the order in which the rows came, which the hashes alone would lose.
_LocalRowSet _LocalRowSet::fromRows(std::vector<Json> rows)
{
    _LocalRowSet set;
    set.total = int(rows.size());
    for (Json &row : rows) {
        const QString serverId = DivergenceClassifier::_srv(row, QStringLiteral("server_id"));
        if (serverId.isEmpty()) {
            set.unsynced.push_back(std::move(row));
            continue;
        }
        const auto first = set.byServerId.constFind(serverId);
        // The first row met with an id is the one later compared with the server.
        if (first == set.byServerId.constEnd()) {
            set.serverIds.push_back(serverId);
            set.byServerId.insert(serverId, std::move(row));
            continue;
        }
        auto held = set.duplicates.find(serverId);
        if (held == set.duplicates.end()) {
            set.duplicateIds.push_back(serverId);
            // The list opens with a copy of the row already held, so index 0 is the row that is
            // kept and the extra ones start at 1; classifyEntity counts on that.
            held = set.duplicates.insert(serverId, {*first});
        }
        held->push_back(std::move(row));
    }
    return set;
}

std::optional<qint64> _QueueContext::ageMinutes(const Json &createdAt, const QDateTime &now)
{
    QDateTime created;
    // A whole number is taken as seconds since the epoch. Text is tried as ISO with milliseconds,
    // then as plain ISO; any other kind of value leaves the date invalid and gives no age.
    if (createdAt.is_number_integer()) {
        created = QDateTime::fromSecsSinceEpoch(createdAt.get<qint64>(), Qt::UTC);
    } else if (createdAt.is_string()) {
        const QString text = jsonString(createdAt).trimmed();
        created = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!created.isValid())
            created = QDateTime::fromString(text, Qt::ISODate);
        if (!created.isValid()) {
            QString t = text;
            // Stored times may part day and hour with a space, as in "2026-01-04 10:00:00"; the
            // last attempt puts the ISO "T" there.
            t.replace(QLatin1Char(' '), QLatin1Char('T'));
            created = QDateTime::fromString(t, Qt::ISODateWithMs);
        }
    }
    if (!created.isValid())
        return std::nullopt;
    // Whole minutes, the rest cut off: 90 seconds give 1. A moment later than now by a minute or
    // more gives a negative age.
    return (now.toMSecsSinceEpoch() - created.toMSecsSinceEpoch()) / 60'000;
}

// Every divergence is built here, so the choice of title and subtitle is made in one place.
Divergence DivergenceClassifier::_makeDivergence(const _EntitySpec &spec, DivergenceParts parts)
{
    Divergence d;
    d.entity = spec.entity;
    d.id = parts.id;
    d.localUuid = std::move(parts.localUuid);
    // The local row describes the divergence when there is one, else the server's record. An empty
    // object counts as a row and keeps the record out. The copy has to be taken before serverRow
    // is moved further down.
    const Json described = parts.row ? *parts.row : (parts.serverRow ? *parts.serverRow : Json::object());
    const QString title = spec.title ? spec.title(described) : QString();
    // A title rule that finds nothing leaves the id, so an entry always has something to show when
    // its id is set.
    d.title = title.isEmpty() ? parts.id : title;
    if (spec.subtitle)
        d.subtitle = spec.subtitle(described);
    d.category = parts.category;
    d.cause = parts.cause;
    d.suggestedFix = parts.fix;
    d.severity = parts.severity;
    d.fieldDiff = std::move(parts.fieldDiff);
    d.serverRow = std::move(parts.serverRow);
    d.lastError = std::move(parts.lastError);
    d.queueAgeMinutes = parts.queueAgeMinutes;
    return d;
}

_EntityOutcome DivergenceClassifier::classifyEntity(const _EntitySpec &spec, const _DiscoveredSchema &schema,
                                                    const _LocalRowSet &local, const std::vector<Json> &serverRecords,
                                                    const _QueueContext &context)
{
    _EntityOutcome out;
    out.localRows = local.total;
    out.serverRows = int(serverRecords.size());

    const qsizetype serverCount = qsizetype(serverRecords.size());
    const qsizetype localIds = qsizetype(local.serverIds.size());
    // A full last page hints that the server's list was cut short: its count is a multiple of 100
    // and the device knows over a fifth more ids. With 100 records, 121 local ids raise the
    // suspicion and 120 don't; with 150 records no number does. Rows without a server id aren't
    // counted.
    const bool capSuspected = serverCount > 0 && serverCount % 100 == 0 && double(localIds) > double(serverCount) * 1.2;
    if (capSuspected) {
        out.capSuspicion = QStringLiteral("possible pagination cap on \"") + spec.entity + QStringLiteral("\" (local=")
                           + QString::number(localIds) + QStringLiteral(" vs server=") + QString::number(serverCount)
                           + QLatin1Char(')');
    }

    // Server id -> its record (a later one wins) and the ids in the order the server first gave them.
    QHash<QString, const Json *> server;
    std::vector<QString> serverOrder;
    // The map points into serverRecords and copies nothing, so those records must stay in place
    // until the method returns.
    server.reserve(serverRecords.size());
    for (const Json &record : serverRecords) {
        const std::optional<QString> id = _pickServerId(record, spec.serverIdKeys);
        // A record without a usable id can't be matched and is skipped, though serverRows has
        // already counted it.
        if (!id)
            continue;
        auto it = server.find(*id);
        if (it == server.end()) {
            server.insert(*id, &record);
            serverOrder.push_back(*id);
        } else {
            *it = &record;
        }
    }

    for (const QString &id : local.duplicateIds) {
        const std::vector<Json> &rows = local.duplicates.value(id);
        // Row 0 is the one compared with the server further down, so three rows sharing an id give
        // two duplicates. They all carry the same id; localUuid is what tells them apart.
        for (size_t i = 1; i < rows.size(); ++i) {
            out.divergences.push_back(_makeDivergence(
                spec, {.category = DivergenceCategory::duplicateLocal,
                       .cause = DivergenceCause::orphanClaimDuplicate,
                       .fix = DivergenceFixAction::mergeDuplicates,
                       .id = id,
                       .row = rows[i],
                       .severity = DivergenceSeverity::safe,
                       .localUuid = _srv(rows[i], QStringLiteral("id"))}));
        }
    }

    for (const Json &row : local.unsynced) {
        // A refund is an orders row the server keeps as a refund of its sale, never as an order:
        // once sent it has no server id to match and nothing left to push.
        const bool sentRefund = spec.table == QLatin1String("orders")
                                && isRefundCustomer(_srv(row, QStringLiteral("customer_id")))
                                && _srv(row, QStringLiteral("synced")) == QLatin1String("1");
        if (!sentRefund)
            out.divergences.push_back(classifyUnsynced(spec, row, context));
    }

    for (const QString &id : local.serverIds) {
        // The lookup isn't checked because fromRows adds an id to serverIds only together with its
        // entry in byServerId.
        const Json &row = local.byServerId.find(id).value();
        const QString localUuid = _srv(row, QStringLiteral("id"));
        const auto found = server.constFind(id);
        if (found == server.constEnd()) {
            // The device knows a server id that the answer lacks. That normally means the record
            // was deleted there, but under a suspected cut it may just lie past the end, so the
            // cause is then left unknown. Either way the decision stays with a person.
            out.divergences.push_back(_makeDivergence(
                spec, {.category = DivergenceCategory::onlyLocal,
                       .cause = capSuspected ? DivergenceCause::unknown : DivergenceCause::serverDeletedMissedLocally,
                       .fix = DivergenceFixAction::manual,
                       .id = id,
                       .row = row,
                       .severity = DivergenceSeverity::manual,
                       .localUuid = localUuid}));
            continue;
        }
        const Json &record = **found;
        // The fields come from the discovered schema, not from the list in the spec.
        DivergenceFieldDiff diff = _fieldDiff(row, record, schema.comparedFields);
        // Rows without a difference are only counted; they leave no entry in the result.
        if (diff.empty()) {
            ++out.inSync;
            continue;
        }
        out.divergences.push_back(_makeDivergence(spec, {.category = DivergenceCategory::modifiedDiffers,
                                                         .cause = DivergenceCause::concurrentEdit,
                                                         .fix = DivergenceFixAction::overwriteFromServer,
                                                         .id = id,
                                                         .row = row,
                                                         .severity = DivergenceSeverity::needsConfirm,
                                                         .fieldDiff = std::move(diff),
                                                         .localUuid = localUuid,
                                                         .serverRow = record}));
    }

    // What is left is known to the server alone. Going by serverOrder keeps the result in the same
    // order from run to run, which walking the hash wouldn't.
    for (const QString &id : serverOrder) {
        if (local.byServerId.contains(id))
            continue;
        const Json &record = *server.value(id);
        out.divergences.push_back(_makeDivergence(spec, {.category = DivergenceCategory::onlyServer,
                                                         .cause = DivergenceCause::missingFromPull,
                                                         .fix = DivergenceFixAction::pullFromServer,
                                                         .id = id,
                                                         .row = std::nullopt,
                                                         .severity = DivergenceSeverity::safe,
                                                         .serverRow = record}));
    }
    // The tallies are taken from the finished list, so they can't drift from it when a step above
    // adds or skips an entry.
    for (const Divergence &d : out.divergences) {
        ++out.byCategory[static_cast<int>(d.category)];
        if (d.severity == DivergenceSeverity::safe)
            ++out.safe;
    }
    return out;
}

// Explains why a row has no server id yet. The evidence is its entry in the push queue or the
// archive, the error and payload kept there, and the refusal noted on the row itself.
Divergence DivergenceClassifier::classifyUnsynced(const _EntitySpec &spec, const Json &row, const _QueueContext &context)
{
    const QString id = _srv(row, QStringLiteral("id"));
    const QString key = _queueKey(spec, row, context);
    const bool queued = context.queueKeys.contains(key);
    const bool archived = context.archiveKeys.contains(key);
    // The live queue's word goes before the archive's, here and for the error and payload. An age
    // of 0 stands for unknown and is left out of the result at the end.
    const qint64 age = context.queueAge.contains(key) ? context.queueAge.value(key) : context.archiveAge.value(key, 0);
    const QString error = context.queueError.contains(key) ? context.queueError.value(key) : context.archiveError.value(key);
    const QString payload =
        context.queuePayload.contains(key) ? context.queuePayload.value(key) : context.archivePayload.value(key);
    const QString e = error.toLower();
    // The server's own word on a record it refused for good stays with the record, not the entry.
    const bool rejected = !_srv(row, QStringLiteral("rejected_at")).isEmpty();
    const QString rejection = rejected ? _srv(row, QStringLiteral("rejection_reason")) : QString();

    // The server's complaints about missing lines, in both languages. Lowering the case lets the
    // English ones match however they are written and leaves the Arabic as it is.
    const auto namesItems = [](const QString &text) {
        return containsAny(text.toLower(), {"items مطلوب", "items.0.", "product_id مطلوب", "items required", "\"items\"",
                                            "items field is required", "items are required"});
    };
    // The refusal noted on the row is searched as well, since the queue entry may hold no more
    // than a status.
    const bool itemsProblem = namesItems(error) || namesItems(rejection) || PushRefusalText::isDamagedPayload(error);
    const bool referenceProblem = containsAny(e, {"unresolved", "fk", "foreign", "غير موجود", "does not exist", "doesn't exist"})
                                  || PushRefusalText::isUnresolvedReference(error);
    const bool refusal = containsAny(e, {"server error (400", "server error (422", "server error (403", "not saved", "لم يتم"})
                         || PushRefusalText::permanentStatus(error) || rejected;
    // The age is in minutes, so the limit is one day: at 1439 a retry is suggested, at 1440 giving
    // the entry up. An unknown age, being 0, gets the retry.
    const DivergenceFixAction retryOrAbandon =
        age < 1440 ? DivergenceFixAction::retryWithParent : DivergenceFixAction::abandonQueueItem;

    DivergenceCause cause;
    DivergenceFixAction fix;
    DivergenceSeverity severity = DivergenceSeverity::needsConfirm;
    // The first case that fits wins, so the order matters. A broken payload comes first because
    // sending it again can't help, whatever else the error says. An error such as "server error
    // (422): account does not exist" fits both the reference and the refusal case, and the
    // reference, tested earlier, takes it and may still be retried.
    if (_looksCorrupt(spec.entity, payload) || itemsProblem) {
        cause = DivergenceCause::corruptPayload;
        fix = DivergenceFixAction::abandonQueueItem;
    } else if (referenceProblem || (archived && error.isEmpty())) {
        // An archived entry that kept no error is put down to a reference as well.
        cause = DivergenceCause::fkNeverResolved;
        fix = retryOrAbandon;
    } else if (refusal) {
        cause = DivergenceCause::serverPermanentReject;
        fix = DivergenceFixAction::abandonQueueItem;
    } else if (!queued && archived) {
        // Archived with an error that fits none of the cases above; it is treated like an
        // unresolved reference.
        cause = DivergenceCause::fkNeverResolved;
        fix = retryOrAbandon;
    } else if (!queued) {
        // Neither queued nor archived, yet without a server id: nothing is left that would send
        // the row, so it has to be pushed again.
        cause = DivergenceCause::pushResponseMissingServerId;
        fix = DivergenceFixAction::pushToServer;
    } else {
        // Still waiting in the queue with no failure recognised. This is the one case here that
        // needs no confirmation.
        cause = DivergenceCause::pendingPush;
        fix = DivergenceFixAction::pushToServer;
        severity = DivergenceSeverity::safe;
    }
    // The server's message says more than the bare status the entry keeps.
    const QString lastError = !rejection.isEmpty() && (error.isEmpty() || PushRefusalText::permanentStatus(error)) ? rejection : error;
    // There is no server id to show, so the local id serves as both id and localUuid.
    return _makeDivergence(spec, {.category = DivergenceCategory::unsyncedLocal,
                                  .cause = cause,
                                  .fix = fix,
                                  .id = id,
                                  .row = row,
                                  .severity = severity,
                                  .lastError = nonEmpty(lastError),
                                  .localUuid = id,
                                  .queueAgeMinutes = age != 0 ? std::optional<qint64>(age) : std::nullopt});
}

// Reports a change the server rejected, with a rollback as the fix. The server id names it when
// the row has one, else the local id. With the empty row a purchase order is titled by its fixed
// words, while a contact, whose name comes out empty, is titled by its id.
Divergence DivergenceClassifier::rejectedDivergence(const _EntitySpec &spec, const Json &row)
{
    const QString localId = _srv(row, QStringLiteral("id"));
    const QString serverId = _srv(row, QStringLiteral("server_id"));
    // The rules describe an empty row: a rejected row shows the rule's fixed text, or its id.
    return _makeDivergence(spec, {.category = DivergenceCategory::onlyLocal,
                                  .cause = DivergenceCause::concurrentEdit,
                                  .fix = DivergenceFixAction::rollbackRejected,
                                  .id = serverId.isEmpty() ? localId : serverId,
                                  .row = Json::object(),
                                  .severity = DivergenceSeverity::needsConfirm,
                                  .localUuid = localId});
}

namespace {

// The languages of a server value that is a locale bundle, given as an object or as its JSON text;
// empty for any other value.
std::vector<const Json *> bundleLanguages(const Json *value, Json &decoded)
{
    // The pointers returned may lead into decoded, which the caller owns and has to keep for as
    // long as it reads them.
    std::vector<const Json *> languages;
    if (!value)
        return languages;
    const Json *bundle = value;
    if (value->is_string()) {
        const std::string &text = value->get_ref<const std::string &>();
        // The braces are checked first, so an ordinary name is never handed to the parser.
        if (text.size() < 2 || text.front() != '{' || text.back() != '}')
            return languages;
        // Parsing is told not to throw. Broken text gives a discarded value, which is no object
        // and so ends at the check below with an empty list.
        decoded = Json::parse(text, nullptr, false);
        bundle = &decoded;
    }
    if (!bundle->is_object() || !SyncSnapshotService::_isLocaleBundle(*bundle))
        return languages;
    for (const auto &item : bundle->items())
        languages.push_back(&item.value());
    return languages;
}

// A server date without a time ("2026-01-04") names a day, which the pull stores as its first
// moment on the device's calendar: a local moment on that day of that calendar is the same date.
bool onTheDay(const QString &local, const QString &server, const QString &field)
{
    static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // Only timestamp columns qualify, and only when the server's text is a bare day; with a time
    // in it the two texts have to agree as they are.
    if (!DivergenceClassifier::_isTimestampColumn(field) || !day.match(server).hasMatch())
        return false;
    const QDateTime moment = QDateTime::fromString(local, Qt::ISODateWithMs);
    // On a device three hours ahead of UTC, a local "2026-01-03T21:00:00Z" is midnight of the 4th
    // and so equals the server's "2026-01-04". Comparing the UTC days would report a change on
    // every such row.
    return moment.isValid() && moment.toLocalTime().date() == QDate::fromString(server, Qt::ISODate);
}

} // namespace

// Lists the fields whose canonical texts differ, in the order of fields. An empty result is what
// classifyEntity counts as in sync.
DivergenceFieldDiff DivergenceClassifier::_fieldDiff(const Json &local, const Json &server, const QStringList &fields)
{
    DivergenceFieldDiff diff;
    for (const QString &field : fields) {
        const Json *value = memberOf(local, field);
        const QString l = _canon(value ? *value : Json(), field);
        const QString s = _effectiveCanon(server, field);
        // A field the server leaves out or sends empty is no difference, since its answer may not
        // carry every column. The reverse does count: an empty local value against a filled one is
        // listed.
        if (l == s || s.isEmpty() || onTheDay(l, s, field))
            continue;
        // This device keeps each language in a column of its own ("name" in English, "name_ar" in
        // Arabic), while the server sends the languages as one bundle, whose canonical text is its
        // Arabic. A plain local text that is one of the bundle's languages is the same name.
        Json decoded;
        const auto languages = bundleLanguages(memberOf(server, serverFieldOf(field)), decoded);
        Json localDecoded;
        const bool localIsBundle = !bundleLanguages(value, localDecoded).empty();
        // Take {"ar": "قلم", "en": "Pen"} from the server and "Pen" here: the canonical texts
        // differ, but "Pen" is one of the languages, so nothing is listed. A local bundle gets no
        // such leave, as its own canonical text has already been compared.
        if (!localIsBundle && std::any_of(languages.begin(), languages.end(),
                                          [&](const Json *language) { return _canon(*language, field) == l; }))
            continue;
        diff.emplace_back(field, DivergenceFieldValues{l, s});
    }
    return diff;
}

const QStringList &DivergenceClassifier::aliasesOf(const QString &field)
{
    // Other names the server may use for a field. They are tried from left to right and only after
    // the field's own name gave nothing, so the likelier name belongs first.
    static const QHash<QString, QStringList> aliases{
        {QStringLiteral("code"), names({"product_code"})},
        {QStringLiteral("active"), names({"status", "is_active"})},
        {QStringLiteral("selling_price"), names({"price"})},
        {QStringLiteral("purchase_price"), names({"cost"})},
        {QStringLiteral("payment_method"), names({"payment_type"})},
        {QStringLiteral("total_amount"), names({"total", "amount"})},
        {QStringLiteral("total"), names({"total_amount", "amount"})},
        {QStringLiteral("tax_amount"), names({"tax"})},
        {QStringLiteral("paid_amount"), names({"paid"})},
        {QStringLiteral("voucher_date"), names({"date"})},
        {QStringLiteral("invoice_date"), names({"date"})},
        {QStringLiteral("order_date"), names({"date"})},
        {QStringLiteral("payment_date"), names({"date"})},
        {QStringLiteral("return_date"), names({"date"})},
        {QStringLiteral("current_balance"), names({"balance"})},
        {QStringLiteral("opening_balance"), names({"initial_balance"})},
    };
    // Returned by reference, so the empty answer has to outlive the call.
    static const QStringList none;
    const auto it = aliases.constFind(field);
    return it == aliases.constEnd() ? none : *it;
}

const QString &DivergenceClassifier::serverFieldOf(const QString &field)
{
    // Named as the sync snapshots name it, so that both compare an order's tax alike.
    return SyncSnapshotService::serverFieldOf(field);
}

// Finds the server's value for a local field and gives its canonical text, empty handling
// included, for _fieldDiff to compare.
QString DivergenceClassifier::_effectiveCanon(const Json &server, const QString &field)
{
    const Json *value = memberOf(server, serverFieldOf(field));
    // Aliases are asked only when the field's own name holds nothing usable. For total_amount,
    // {"total": 0, "amount": 50} stops at total, because 0 is a value.
    if (!usable(value)) {
        value = nullptr;
        for (const QString &alias : aliasesOf(field)) {
            const Json *candidate = memberOf(server, alias);
            if (usable(candidate)) {
                value = candidate;
                break;
            }
        }
    }
    // A flag the server gives as a status word ("status": "active") is the flag it stands for.
    if (value && value->is_string() && (field == QLatin1String("active") || field == QLatin1String("is_active"))) {
        // Case and outer spaces don't matter, so " Active " gives "1". Any other word goes on to
        // _canon unchanged.
        const QString word = jsonString(*value).trimmed().toLower();
        if (word == QLatin1String("active"))
            return QStringLiteral("1");
        if (word == QLatin1String("inactive"))
            return QStringLiteral("0");
    }
    return _canon(value ? *value : Json(), field);
}

// Comparing goes through the snapshot service's rules, and so do the helpers below; a rule of its
// own here could make the two disagree about the same row.
QString DivergenceClassifier::_canon(const Json &value, const QString &column)
{
    return SyncSnapshotService::_canonicalize(value, column);
}

std::optional<QDateTime> DivergenceClassifier::_parseTs(const QString &text)
{
    const auto parsed = SyncSnapshotService::_parseTimestamp(text);
    if (!parsed)
        return std::nullopt;
    // Only the moment in UTC is passed on from what the service parsed.
    return parsed->utc;
}

Json DivergenceClassifier::_sortedJson(const Json &value)
{
    return SyncSnapshotService::_sortedJson(value);
}

bool DivergenceClassifier::_isLocaleBundle(const Json &value)
{
    return SyncSnapshotService::_isLocaleBundle(value);
}

bool DivergenceClassifier::_isTimestampColumn(const QString &column)
{
    return SyncSnapshotService::_isTimestampColumn(column);
}

// Tells whether a queued payload can't succeed however often it is sent. It judges the shape
// alone: whether the ids in it exist is for the server's error to say.
bool DivergenceClassifier::_looksCorrupt(const QString &entity, const QString &payload)
{
    // With no payload kept there is nothing to judge, so the row is left to the other cases; text
    // that isn't JSON at all counts as corrupt.
    if (payload.isEmpty())
        return false;
    const std::optional<Json> decoded = parseJson(payload);
    if (!decoded)
        return true;
    if (!decoded->is_object())
        return false;
    const Json &body = *decoded;
    static const QSet<QString> withProductLines{QStringLiteral("sales_returns"), QStringLiteral("purchase_returns"),
                                                QStringLiteral("stock_takes"), QStringLiteral("purchase_invoices"),
                                                QStringLiteral("goods_received_notes")};
    const auto items = body.find("items");
    if (withProductLines.contains(entity)) {
        // These documents are made of product lines, so a missing, empty or malformed list spoils
        // the whole payload, and so does a single line without a product_id.
        if (items == body.end() || !items->is_array() || items->empty())
            return true;
        for (const Json &item : *items) {
            if (!item.is_object() || !filled(item, "product_id"))
                return true;
        }
    }
    // A voucher may come without items. When it has them, each line that is an object needs an
    // account_id.
    if (entity == QLatin1String("vouchers") && items != body.end() && items->is_array()) {
        for (const Json &item : *items) {
            if (item.is_object() && !filled(item, "account_id"))
                return true;
        }
    }
    // Only a blank text is a fault here: {"supplier_id": " "} is corrupt, while a null or absent
    // supplier_id passes, as the reference may be optional.
    for (const char *key : {"contact_id", "account_id", "supplier_id"}) {
        const auto it = body.find(key);
        if (it != body.end() && textIsBlank(*it))
            return true;
    }
    return false;
}

} // namespace velmora
