/*
 * Keeps the partners in the local database and queues changes to them for the server. The public
 * writes do not wait: _startWrite runs a coroutine in a database transaction, where the row change
 * and its queue entry are made together, and failures go to the debug log. The list arrives by
 * another path, a watched query that replaces the notifier's state with each result. Search and
 * summary are plain functions over such a list. Whether a partner has a server id decides how its
 * changes are sent.
 */
#include "features/partners/data/partner_repository.h"

#include "core/db/queued_entity.h"
#include "core/db/record_payload.h"
#include "core/db/repository_sources.h"
#include "core/db/sync_queue_status.h"
#include "core/db/tables/partners_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/fields/described_payload.h"
#include "core/sync/push/edited_fields.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/iso_day.h"

#include <exception>

#include <type_traits>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("PartnerRepo");
const QString kTable = QStringLiteral("partners");

// A partner deleted while its create was on the wire waits, hidden, for its delete to be accepted.
const QString kSelectShown = QStringLiteral(
    "SELECT * FROM partners WHERE NOT EXISTS (SELECT 1 FROM sync_queue q WHERE q.entity_type = 'partner' "
    "AND q.entity_id = partners.id AND q.operation = 'delete' AND q.status IN ('pending', 'in_progress', 'failed'))");

QString statusText(PartnerStatus status)
{
    return status == PartnerStatus::active ? QStringLiteral("active") : QStringLiteral("inactive");
}

QCoro::Task<std::optional<Partner>> partnerIn(QueryExecutor ex, QString id)
{
    return rowWithId(ex, tableOf<PartnersTable>(), std::move(id));
}

const QueuedEntity kPartner{PartnerRepository::entityType,
                           {QStringLiteral("/partner/store")},
                           {QStringLiteral("/partner/update")},
                           {QStringLiteral("/partner/delete")}};

// What the partner form gives, under the partner's local id.
struct PartnerEdit {
    QString id;
    QString name;
    std::optional<QString> email;
    std::optional<QString> phone;
    double percentage = 0.0;
    QDateTime joinDate;
};

// A partner to add: its values and the idempotency key its create carries.
struct NewPartner : PartnerEdit {
    QString key;
};

// Yields whether the row was there to queue.
QCoro::Task<bool> addIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, NewPartner n)
{
    const auto &t = tableOf<PartnersTable>();
    auto insert = tx.into(t).insert(PartnersCompanion::insert(n.id, n.name,
                                                              {.serverId = std::optional<QString>(),
                                                               .email = n.email,
                                                               .phone = n.phone,
                                                               .ownershipPercentage = n.percentage,
                                                               .joinDate = std::optional<QDateTime>(n.joinDate),
                                                               .status = statusText(PartnerStatus::active),
                                                               .synced = false}));
    co_await insert;
    // The row is read back so that the payload is described from what the database holds, not from
    // the form's values. A missing row queues nothing, and the false result also keeps the success
    // line out of the log.
    auto read = partnerIn(tx, n.id);
    const std::optional<Partner> row = co_await read;
    if (!row) {
        debugLog(kComponent, QStringLiteral("INSERT reported success but row ") + n.id + QStringLiteral(" not found"));
        co_return false;
    }
    Json payload = Json::object();
    payload["local_id"] = toJson(row->id);
    addFields(payload, describedFields(*row, RecordUse::Create));
    payload["idempotency_key"] = toJson(n.key);
    SyncEnqueueOptions keyed;
    keyed.idempotencyKey = n.key;
    auto enqueue = enqueueRecord(tx, std::move(queue), kPartner.type, n.id, QString(SyncOperation::create),
                                 kPartner.create, std::move(payload), keyed);
    co_await enqueue;
    co_return true;
}

QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, PartnerEdit e)
{
    const auto &t = tableOf<PartnersTable>();
    // What the partner held before the edit: the update names the fields the user changed, so a
    // copy the server changed meanwhile is merged rather than overwritten.
    auto beforeRead = EditedFields::storedRow(tx, kTable, e.id);
    Json before = co_await beforeRead;
    PartnersCompanion change{.name = e.name,
                             .ownershipPercentage = e.percentage,
                             .joinDate = std::optional<QDateTime>(e.joinDate),
                             .synced = false};
    // A missing email or phone leaves the column out of the update, so the stored value stays; a
    // given one, even an empty text, replaces it.
    if (e.email)
        change.email = std::optional<QString>(*e.email);
    if (e.phone)
        change.phone = std::optional<QString>(*e.phone);
    auto write = tx.update(t);
    write.where(t.id.equals(e.id));
    auto written = write.write(change);
    co_await written;

    auto read = partnerIn(tx, e.id);
    const std::optional<Partner> row = co_await read;
    if (!row)
        co_return;
    // Decides the shape of the whole message: with a server id the payload has that id and the
    // Update fields, without one the local id and the Create fields.
    const std::optional<QString> serverId = wire::presentServerId(row->serverId);
    Json payload = Json::object();
    if (serverId)
        payload["id"] = toJson(*row->serverId);
    else
        payload["local_id"] = toJson(row->id);
    addFields(payload, describedFields(*row, serverId ? RecordUse::Update : RecordUse::Create));
    if (serverId) {
        auto naming = EditedFields::namingTheEdit(tx, kPartner.type, kTable, e.id, std::move(before), std::move(payload));
        payload = co_await naming;
    }
    // Without a server id the change goes as a create, which the queue folds into the partner's
    // own create while that waits.
    auto enqueue = serverId ? kPartner.queueUpdate(tx, std::move(queue), e.id, std::move(payload))
                            : kPartner.queueCreate(tx, std::move(queue), e.id, std::move(payload));
    co_await enqueue;
}

QCoro::Task<void> toggleIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    auto read = partnerIn(tx, id);
    const std::optional<Partner> row = co_await read;
    if (!row)
        co_return;
    // Anything but "active" counts as inactive here, so an unexpected status text becomes "active"
    // on the first toggle.
    const QString next = row->status == QLatin1String("active") ? statusText(PartnerStatus::inactive)
                                                                : statusText(PartnerStatus::active);
    const auto &t = tableOf<PartnersTable>();
    // Must come before writeById: read afterwards, the copy would already hold the new status and
    // the change could not be told from it.
    auto beforeRead = EditedFields::storedRow(tx, kTable, id);
    Json before = co_await beforeRead;
    auto written = writeById(tx, t, id, PartnersCompanion{.status = next, .synced = false});
    co_await written;
    // A partner the server does not have yet is created active there: the change follows its
    // create, naming it by the local id until the server's is written back, or the next pull would
    // bring the old status back.
    const std::optional<QString> serverId = wire::presentServerId(row->serverId);
    Json payload = Json::object();
    payload["id"] = toJson(serverId ? *row->serverId : id);
    payload["status"] = toJson(next);
    // With the version it was made on: the answer's version is then the device's only when the
    // server held no newer copy, whose other fields this change does not carry.
    auto naming = EditedFields::namingTheEdit(tx, kPartner.type, kTable, id, std::move(before), std::move(payload));
    payload = co_await naming;
    auto enqueue = kPartner.queueUpdate(tx, std::move(queue), id, std::move(payload));
    co_await enqueue;
}

QCoro::Task<void> removeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    auto read = partnerIn(tx, id);
    const std::optional<Partner> row = co_await read;
    const std::optional<QString> serverId = row ? wire::presentServerId(row->serverId) : std::nullopt;
    if (row && !serverId) {
        // A create on its way leaves the row to learn the server id the delete is sent with.
        auto withdraw = withdrawUnsent(tx, queue, kPartner, id);
        if (co_await withdraw)
            co_return;
    }
    // Reached with a server id, with a create that could not be withdrawn, or with no row at all.
    auto removing = deleteQueued<PartnersTable>(tx, std::move(queue), kPartner, id, serverId);
    if (!co_await removing)
        debugLog(kComponent, QStringLiteral("remove of unsynced ") + id + QStringLiteral(" — local only"));
}

} // namespace

// Turns a database row into the partner handed to listeners. Capital is not taken from the row but
// set to 0. A missing join date falls back to the creation time, and any status other than
// "active" becomes inactive.
partners::Partner partners::Partner::_fromDb(const velmora::Partner &row)
{
    Partner p;
    p.id = row.id;
    p.name = row.name;
    p.capital = 0.0;
    p.ownershipPercentage = row.ownershipPercentage;
    p.joinDate = row.joinDate.value_or(row.createdAt);
    p.status = row.status == QLatin1String("active") ? PartnerStatus::active : PartnerStatus::inactive;
    p.phone = row.phone;
    p.email = row.email;
    return p;
}

// The calendar day is the one in the device's time zone: 22:30 UTC on the 1st is 01:30 on the 2nd
// at UTC+3, so the 2nd is given.
QString PartnerRepository::wireDate(const QDateTime &date)
{
    return isoDay(date.toLocalTime().date());
}

PartnerRepository::PartnerRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : StateNotifier<std::vector<partners::Partner>>({})
    , SourcedRepository(QStringLiteral("PartnerRepository"), std::move(database), std::move(queue),
                        clock ? std::move(clock) : std::make_shared<SystemClock>())
{
    std::shared_ptr<AppDatabase> db = _sources.openDb();
    if (!db)
        return;
    // The queue table is named too because the query hides partners by their queued delete; a
    // change there alone can make a row appear or vanish.
    _subscription = db->customSelect(kSelectShown, {}, TableSet{QStringLiteral("partners"), QStringLiteral("sync_queue")})
                        .watch(
                            [this](std::vector<QueryRow> rows) {
                                std::vector<partners::Partner> list;
                                list.reserve(rows.size());
                                for (const QueryRow &row : rows)
                                    list.push_back(partners::Partner::_fromDb(PartnersTable::mapRow(row)));
                                setState(std::move(list));
                            },
                            [](std::exception_ptr error) {
                                debugLog(kComponent, QStringLiteral("watch failed: ") + exceptionText(error));
                            });
}

PartnerRepository::~PartnerRepository()
{
    // The watch callback holds a bare this, so the subscription has to end before the object does,
    // also when dispose was not called.
    _subscription.close();
}

void PartnerRepository::dispose()
{
    // Closed before the base is disposed, so that no later result calls setState on a disposed
    // notifier.
    _subscription.close();
    StateNotifier::dispose();
}

QString PartnerRepository::add(std::optional<QString> email, QDateTime joinDate, QString name, std::optional<QString> phone,
                               double ownershipPercentage)
{
    NewPartner n{{newUuidV4(), std::move(name), std::move(email), std::move(phone), ownershipPercentage, std::move(joinDate)},
                 newUuidV4()};
    // Copied out before n is moved into the write below. The id is returned without waiting for
    // that write, so a caller can hold the id of a partner whose write then fails.
    const QString id = n.id;
    const QString named = QStringLiteral(" id=") + id + QStringLiteral(" name=") + n.name;
    _startWrite(QStringLiteral("add"), "PartnerRepository.add", &addIn, std::move(n),
                QString(QStringLiteral("add FAILED") + named + QStringLiteral(" error=")),
                [named] { debugLog(kComponent, QStringLiteral("add OK") + named); });
    return id;
}

void PartnerRepository::update(QString id, std::optional<QString> email, QDateTime joinDate, QString name,
                               std::optional<QString> phone, double ownershipPercentage)
{
    _startWrite(QStringLiteral("update"), "PartnerRepository.update", &updateIn,
                PartnerEdit{std::move(id), std::move(name), std::move(email), std::move(phone), ownershipPercentage, std::move(joinDate)});
}

void PartnerRepository::toggleStatus(QString id)
{
    _startWrite(QStringLiteral("toggleStatus"), "PartnerRepository.toggleStatus", &toggleIn, std::move(id));
}

void PartnerRepository::remove(QString id)
{
    _startWrite(QStringLiteral("remove"), "PartnerRepository.remove", &removeIn, std::move(id));
}

// Shared start of the four writes: looks up the database and the queue, then runs write with a
// transaction, the queue and arg as work named by what. Without failedText the log line is built
// from what, as in "update failed: ". label is kept as a bare pointer, so it must outlive the
// work, as string literals do. done runs only once the transaction has completed.
template <typename Write, typename Arg>
void PartnerRepository::_startWrite(const QString &what, const char *label, Write write, Arg arg, std::optional<QString> failedText,
                                    std::function<void()> done)
{
    const QString failed = failedText.value_or(what + QStringLiteral(" failed: "));
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncQueueDao> queue;
    try {
        db = _sources.db();
        queue = _sources.queue();
    } catch (...) {
        debugLog(kComponent, failed + exceptionText(std::current_exception()));
        return;
    }
    // The work captures shared pointers and copies, and not this, so it keeps the database and
    // queue objects alive and does not touch the repository.
    _work.start(what, [db, queue, failed, label, write, arg, done]() -> QCoro::Task<void> {
        try {
            auto writing = db->transaction(label, write, queue, arg);
            // addIn yields a bool, and false means nothing was queued, so done is skipped; the
            // other writes yield nothing and go straight on.
            if constexpr (std::is_same_v<decltype(writing), QCoro::Task<bool>>) {
                if (!co_await writing)
                    co_return;
            } else {
                co_await writing;
            }
            if (done)
                done();
        } catch (...) {
            debugLog(kComponent, failed + exceptionText(std::current_exception()));
        }
    });
}

// An empty search returns the whole list. Name and email are matched in any case, the phone
// against the text as typed: "AB" finds the name "Cab" but not a phone stored as "ab1".
std::vector<partners::Partner> searchPartners(const std::vector<partners::Partner> &list, const QString &search)
{
    if (search.isEmpty())
        return list;
    const QString needle = search.toLower();
    std::vector<partners::Partner> out;
    for (const partners::Partner &p : list) {
        if (p.name.toLower().contains(needle) || (p.phone && p.phone->contains(search))
            || (p.email && p.email->toLower().contains(needle)))
            out.push_back(p);
    }
    return out;
}

// totalPartners counts everyone, while the other figures cover active partners only. With one
// active partner at 60 and one inactive at 40 the result is 2 partners, 1 active and a percentage
// of 60.
PartnerSummary summarizePartners(const std::vector<partners::Partner> &list)
{
    PartnerSummary s;
    s.totalPartners = int(list.size());
    for (const partners::Partner &p : list) {
        if (p.status != PartnerStatus::active)
            continue;
        ++s.activePartners;
        s.totalCapital += Money::fromDoubleKeepingPlaces(p.capital);
        s.totalPercentage += p.ownershipPercentage;
    }
    return s;
}

std::shared_ptr<PartnerRepository> makePartnerRepository(Ref &ref)
{
    // Held weakly, so the reader passed on does not keep the database alive; once it is gone
    // lock() yields null.
    std::weak_ptr<AppDatabase> db = ref.watch(appDatabaseProvider);
    return std::make_shared<PartnerRepository>([db] { return db.lock(); }, scopeReader(ref, syncQueueDaoProvider),
                                               ref.read(clockProvider));
}

} // namespace velmora
