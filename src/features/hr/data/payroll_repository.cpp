/*
 * Generates the payroll run of a month and takes it and its items from draft or pending to paid.
 * Each public write binds its arguments to a coroutine above it, which _sources.write runs with
 * one transaction and the sync queue, so rows and queue entries are stored together. Generation
 * combines the active salaries with the month's attendance, works out the nets in Money at the
 * base currency's scale, stores the run and its items, and queues the run from the row read back.
 * Refusals are PayrollValidationExceptions, thrown before the first write.
 */
#include "features/hr/data/payroll_repository.h"

#include "core/db/ledger_values.h"
#include "core/db/queued_entity.h"
#include "core/db/tables/contacts_table.h"
#include "core/db/tables/employee_salaries_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/fields/described_payload.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/mapped_rows.h"
#include "features/currency/providers/currency_providers.h"
#include "features/hr/data/attendance_repository.h"
#include "features/hr/data/hr_payload.h"

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("PayrollRepo");
// A payroll is generated and approved, an item paid; neither is ever deleted from the device.
const QueuedEntity kPayroll{QStringLiteral("payroll"), {QStringLiteral("/hr/payroll/generate")},
                            {QStringLiteral("/hr/payroll/approve")}, {}};
// The create slot is empty: items are stored with their run and enter the queue only when they are
// paid.
const QueuedEntity kPayrollItem{QStringLiteral("payroll_item"), {}, {QStringLiteral("/hr/payroll/pay")}, {}};
// The divisor of the absence deduction for every month, so a day of absence costs the same in
// February as in March.
constexpr int kDaysPerMonth = 30;

// Takes an executor so that it serves both a transaction, which sees its own writes, and the plain
// database in getById.
QCoro::Task<std::optional<Payroll>> payrollOn(QueryExecutor executor, QString id)
{
    return rowWithId(std::move(executor), tableOf<PayrollsTable>(), std::move(id));
}

// Who a refusal names: the employee's contact name, else the contact id.
QCoro::Task<QString> employeeName(QueryExecutor on, QString contactId)
{
    auto select = on.customSelect(QStringLiteral("SELECT name FROM contacts WHERE id = ?"), {contactId});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    const QString name = rows.empty() ? QString() : rows.front().readNullable<QString>(u"name").value_or(QString()).trimmed();
    co_return name.isEmpty() ? contactId : name;
}

// The net of one configuration at the currency's scale; none when an amount is no number or beyond
// what the scale holds.
std::optional<Money> netOf(const EmployeeSalary &salary, int absent, int scale)
{
    // The try also covers the sum: payrollAbsenceDeduction throws MoneyRangeError when the
    // absences push the deduction past Money::kMaxMinorUnits.
    try {
        return payrollNetSalary(Money::fromDouble(salary.baseSalary, scale), Money::fromDouble(salary.allowances, scale),
                                Money::fromDouble(salary.deductions, scale), absent);
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
}

// The create of a run: its local id and its described fields, with its period, the text the server
// files the run under, beside its reference as the server's request lists them.
Json generatePayload(const Payroll &run)
{
    Json payload = Json::object();
    payload["local_id"] = toJson(run.id);
    const Json described = describedFields(run, RecordUse::Create);
    // The fields are copied one by one so that the period can follow the reference. It hangs on
    // that field: without a "reference" among the described fields the payload would carry no
    // period.
    for (auto it = described.begin(); it != described.end(); ++it) {
        payload[it.key()] = it.value();
        if (it.key() == "reference")
            payload["period"] = toJson(payrollPeriod(int(run.year), int(run.month)));
    }
    return payload;
}

QCoro::Task<QString> generateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QDateTime now, int month,
                                int year, int scale)
{
    const auto &p = tableOf<PayrollsTable>();
    auto existing = tx.select(p);
    // Any run of the period blocks a new one, whatever its status. The check shares the
    // transaction with the insert, so two quick calls cannot both pass it.
    existing.where(p.month.equals(month) && p.year.equals(year)).limit(1);
    auto found = existing.get();
    if (!(co_await found).empty())
        throw PayrollValidationException(PayrollValidationException::alreadyExists);

    const auto &s = tableOf<EmployeeSalariesTable>();
    auto active = tx.select(s);
    active.where(s.active.equals(true));
    auto readSalaries = active.get();
    const std::vector<EmployeeSalary> salaries = co_await readSalaries;
    if (salaries.empty())
        throw PayrollValidationException(PayrollValidationException::noActiveSalaries);

    auto summaries = AttendanceRepository::monthSummaries(tx, month, year);
    const QHash<QString, AttendanceMonthSummary> attendance = co_await summaries;

    const QString reference = payrollReference(year, month);
    Money total = Money::zero(scale);
    std::vector<PayrollItemsCompanion> items;
    items.reserve(salaries.size());
    for (const EmployeeSalary &salary : salaries) {
        // An employee without attendance records gets a zeroed summary, hence no absences and no
        // absence deduction.
        const AttendanceMonthSummary days = attendance.value(salary.contactId);
        // Late and half days count as whole days worked, and leave enters neither figure. With 18
        // present, 2 late, 1 half day, 1 leave and 3 absent, worked is 21 and absent is 3. Only
        // absent affects the net; worked is just stored.
        const int worked = days.present + days.late + days.halfDay;
        const int absent = days.absent;
        // A net that cannot be worked out is no net of 0: the run is refused, naming whose it is.
        const std::optional<Money> net = netOf(salary, absent, scale);
        if (!net) {
            auto naming = employeeName(tx, salary.contactId);
            const QString name = co_await naming;
            throw PayrollValidationException(PayrollValidationException::netNotComputable.arg(name));
        }
        // Nets that fit one by one can still add up to more than Money holds, so the sum has a
        // refusal of its own.
        try {
            total += *net;
        } catch (const MoneyRangeError &) {
            throw PayrollValidationException(PayrollValidationException::totalOutOfRange);
        }
        // The salary figures are copied into the item, so a later change of the configuration
        // leaves this run as it was generated.
        items.push_back(PayrollItemsCompanion::insert(newUuidV4(), id, salary.contactId, salary.baseSalary, net->toDouble(),
                                                      {.allowances = salary.allowances,
                                                       .deductions = salary.deductions,
                                                       .daysWorked = worked,
                                                       .daysAbsent = absent,
                                                       .status = PayrollItemStatus::pending,
                                                       .synced = false}));
    }

    // The total is the sum of the nets already rounded to the scale, so it agrees with the items.
    // The run goes in before the items that refer to it.
    const PayrollsCompanion payroll = PayrollsCompanion::insert(
        id, reference, month, year,
        {.status = PayrollStatus::draft, .totalAmount = total.toDouble(), .synced = false, .createdAt = now});
    auto insert = tx.into(p).insert(payroll);
    co_await insert;
    auto insertItems = tx.into(tableOf<PayrollItemsTable>()).insertAll(items);
    co_await insertItems;

    // The server makes its own items from its own records; the entry names only the run.
    auto readBack = payrollOn(tx, id);
    // The payload is described from the stored row, not from the companion. If the row is missing,
    // the throw fails the transaction, so no run stays behind without its queue entry.
    const std::optional<Payroll> stored = co_await readBack;
    if (!stored)
        throw std::runtime_error("PayrollRepository: the generated payroll could not be read back");
    auto enqueue = kPayroll.queueCreate(tx, std::move(queue), id, generatePayload(*stored));
    co_await enqueue;
    co_return id;
}

QCoro::Task<void> approveIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    auto read = payrollOn(tx, id);
    const std::optional<Payroll> payroll = co_await read;
    if (!payroll)
        throw PayrollValidationException(PayrollValidationException::notFound);
    // An approved or paid run is refused, so repeating the call queues no second approval.
    if (payroll->status != PayrollStatus::draft)
        throw PayrollValidationException(PayrollValidationException::notDraft);

    // The server finds the run by its period: the device's id is no id of the server's.
    Json head = Json::object();
    head["period"] = toJson(payrollPeriod(int(payroll->year), int(payroll->month)));
    head["local_id"] = toJson(id);
    auto approve = updateDescribed<PayrollsTable>(tx, std::move(queue), kPayroll, id,
                                                  PayrollsCompanion{.status = PayrollStatus::approved, .synced = false},
                                                  std::move(head));
    co_await approve;
}

// The pay entry of an item. Without a server id it names the item by its local id, which the sync
// engine replaces once the pull has linked the item to the server's, holding the entry until then.
QCoro::Task<bool> enqueuePay(Transaction tx, std::shared_ptr<SyncQueueDao> queue, PayrollItem item)
{
    // Stricter than hrRecordReference: a server id that is not a whole number counts as missing
    // here, and the item goes by its local id.
    const std::optional<qint64> serverId = hrIntegerServerId(item.serverId);
    Json payload = Json::object();
    payload["id"] = serverId ? Json(*serverId) : toJson(item.id);
    addFields(payload, describedFields(item, RecordUse::Update));
    auto enqueue = kPayrollItem.queueUpdate(tx, std::move(queue), item.id, payload);
    co_await enqueue;
    // False is no failure: the entry is queued either way, and the callers use the result only for
    // their log line.
    co_return serverId.has_value();
}

QCoro::Task<void> markItemPaidIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString itemId)
{
    const auto &i = tableOf<PayrollItemsTable>();
    // The write comes first because both later reads depend on it: the item read back must
    // describe the paid state for its payload, and the count of pending items must no longer
    // include it.
    auto write = writeById(tx, i, itemId, PayrollItemsCompanion{.status = PayrollItemStatus::paid, .synced = false});
    co_await write;

    auto found = rowWithId(tx, i, itemId);
    const std::optional<PayrollItem> item = co_await found;
    // An id without a row ends here, with nothing queued.
    if (!item)
        co_return;

    auto pending = tx.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM payroll_items WHERE payroll_id = ? AND status = ?"),
                                   {item->payrollId, PayrollItemStatus::pending});
    auto counted = pending.getSingle();
    const QueryRow left = co_await counted;
    // When the last pending item is paid, the run becomes paid too. With three items of which two
    // are paid, paying the third leaves n = 0. The run's new status gets no queue entry of its
    // own; the item's entry is what goes out.
    if (left.read<qint64>(u"n") == 0) {
        auto paid = writeById(tx, tableOf<PayrollsTable>(), item->payrollId,
                              PayrollsCompanion{.status = PayrollStatus::paid, .synced = false});
        co_await paid;
    }

    auto pay = enqueuePay(tx, queue, *item);
    if (!co_await pay)
        debugLog(kComponent, QStringLiteral("markItemPaid for ") + itemId + QStringLiteral(" waits for the item's server id"));
}

QCoro::Task<void> markAllPaidIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString payrollId)
{
    const auto &i = tableOf<PayrollItemsTable>();
    auto updateItems = tx.update(i);
    updateItems.where(i.payrollId.equals(payrollId));
    auto writeItems = updateItems.write(PayrollItemsCompanion{.status = PayrollItemStatus::paid, .synced = false});
    co_await writeItems;

    const auto &p = tableOf<PayrollsTable>();
    auto writePayroll = writeById(tx, p, payrollId, PayrollsCompanion{.status = PayrollStatus::paid, .synced = false});
    co_await writePayroll;

    // Read after the bulk write, so that every payload describes a paid item.
    auto readItems = tx.select(i);
    readItems.where(i.payrollId.equals(payrollId));
    auto read = readItems.get();
    const std::vector<PayrollItem> items = co_await read;
    int waiting = 0;
    for (const PayrollItem &item : items) {
        // The queue is copied, not moved, because the next item needs it again.
        auto pay = enqueuePay(tx, queue, item);
        if (!co_await pay)
            ++waiting;
    }
    if (waiting > 0)
        debugLog(kComponent, QStringLiteral("markAllPaid — ") + QString::number(waiting)
                                 + QStringLiteral(" item(s) wait for a server id"));
}

} // namespace

// The base class is initialised before the member, so message is still whole when the text of
// what() is built, and is moved into _message afterwards.
PayrollValidationException::PayrollValidationException(QString message)
    : std::runtime_error(QString(QStringLiteral("PayrollValidationException: ") + message).toStdString())
    , _message(std::move(message))
{
}

Money payrollAbsenceDeduction(Money baseSalary, int daysAbsent)
{
    // minor × days / 30 as (minor / 30) × days plus the remainder's share, rounded half away from
    // zero: exactly the one rounding of the whole product, with nothing on the way larger than it.
    const qint64 minor = baseSalary.minorUnits();
    // For 1000.00 at scale 2 and 2 days, minor is 100000: whole is 3333 × 2 = 6666 and rest is 10
    // × 2 = 20. Since 2 × 20 >= 30, share becomes 1, and the deduction is 6667, or 66.67.
    const __int128 whole = __int128(minor / kDaysPerMonth) * daysAbsent;
    const __int128 rest = __int128(minor % kDaysPerMonth) * daysAbsent;
    // Rounding works on the magnitude and the sign returns afterwards, so that halves move away
    // from zero for a negative amount as well.
    const __int128 restMagnitude = rest < 0 ? -rest : rest;
    __int128 share = restMagnitude / kDaysPerMonth;
    if (2 * (restMagnitude % kDaysPerMonth) >= kDaysPerMonth)
        ++share;
    const __int128 deduction = whole + (rest < 0 ? -share : share);
    // Checked while still in 128 bits; narrowing to qint64 first could turn an excessive amount
    // into a plausible one.
    if (deduction > Money::kMaxMinorUnits || deduction < -Money::kMaxMinorUnits)
        throw MoneyRangeError("Amount is out of range");
    return Money::fromMinor(qint64(deduction), baseSalary.scale());
}

Money payrollNetSalary(Money baseSalary, Money allowances, Money deductions, int daysAbsent)
{
    // Absences reduce the base salary alone, not the allowances. Base 1000.00, allowances 200.00,
    // deductions 50.00 and 2 days absent give 1000.00 + 200.00 - 50.00 - 66.67 = 1083.33.
    const Money net = baseSalary + allowances - deductions - payrollAbsenceDeduction(baseSalary, daysAbsent);
    // A net never goes below zero: with base 1000.00, nothing else and 45 days absent, the
    // deduction is 1500.00 and the result is 0, not -500.00.
    return net.isPositive() ? net : Money::zero(net.scale());
}

PayrollRepository::PayrollRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock,
                                     ScaleReader baseScale)
    : SourcedRepository(QStringLiteral("PayrollRepository"), std::move(database), std::move(queue), std::move(clock))
    , _baseScale(std::move(baseScale))
{
}

QCoro::Task<QString> PayrollRepository::generatePayroll(int month, int year)
{
    // Checked before an id is drawn or a transaction opened.
    if (month < 1 || month > 12)
        throw PayrollValidationException(PayrollValidationException::invalidMonth);
    const QDateTime now = _clock->now().toLocalTime();
    // The scale is asked for on every run and then stays fixed for it, so all its amounts share
    // one scale; without a reader the default applies.
    const int scale = _baseScale ? _baseScale() : Money::kDefaultScale;
    auto write = _sources.write("PayrollRepository.generatePayroll", &generateIn, newUuidV4(), now, month, year, scale);
    co_return co_await write;
}

QCoro::Task<void> PayrollRepository::approvePayroll(QString payrollId)
{
    // Not a coroutine itself: the caller awaits the task that the write returns.
    return _sources.write("PayrollRepository.approvePayroll", &approveIn, std::move(payrollId));
}

QCoro::Task<void> PayrollRepository::markItemPaid(QString itemId)
{
    return _sources.write("PayrollRepository.markItemPaid", &markItemPaidIn, std::move(itemId));
}

QCoro::Task<void> PayrollRepository::markAllPaid(QString payrollId)
{
    return _sources.write("PayrollRepository.markAllPaid", &markAllPaidIn, std::move(payrollId));
}

WatchSubscription PayrollRepository::watchAll(std::function<void(std::vector<Payroll>)> onRows, WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &p = db->payrolls();
    auto query = db->select(p);
    // Newest period first; the year has to lead, or December 2024 would come before January 2025.
    query.orderBy({p.year.desc(), p.month.desc()});
    return query.watch(std::move(onRows), std::move(onError));
}

WatchSubscription PayrollRepository::watchItems(QString payrollId, std::function<void(std::vector<PayrollItemWithEmployee>)> onRows,
                                                WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &i = db->payrollItems();
    const auto &c = db->contacts();
    auto select = db->select(i);
    select.where(i.payrollId.equals(payrollId)).orderBy({c.name.asc()});
    // The contact supplies both the name in the result and the order. Being an inner join, it
    // leaves out items whose contact is missing.
    auto joined = select.join({innerJoin(c, c.id.equalsExp(i.contactId))});
    return joined.watch(mappedRows(std::move(onRows),
                                   [](const TypedResult &r) -> PayrollItemWithEmployee {
                                       return {r.readTable(tableOf<PayrollItemsTable>()), r.readTable(tableOf<ContactsTable>()).name};
                                   }),
                        std::move(onError));
}

QCoro::Task<std::optional<Payroll>> PayrollRepository::getById(QString payrollId) const
{
    auto db = _sources.db();
    auto find = payrollOn(*db, std::move(payrollId));
    co_return co_await find;
}

QCoro::Task<std::optional<PayrollItem>> PayrollRepository::getPayrollItem(QString payrollId, QString contactId) const
{
    auto db = _sources.db();
    const auto &i = db->payrollItems();
    auto query = db->select(i);
    query.where(i.payrollId.equals(payrollId) && i.contactId.equals(contactId));
    // Expects at most one item per contact in a run: no match yields none, while two matches fail
    // the read instead of picking one.
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

std::shared_ptr<PayrollRepository> makePayrollRepository(Ref &ref)
{
    // The last argument is a reader, not a number: it looks up the base currency at each call, so
    // a changed currency applies from the next generated run.
    return std::make_shared<PayrollRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                               ref.read(clockProvider), [money = scopeReader(ref, displayMoneyProvider)]() -> int {
                                                   const std::optional<CurrencyItem> base = money().baseCurrency;
                                                   return base ? Money::scaleFor(base->decimalPlaces) : Money::kDefaultScale;
                                               });
}

} // namespace velmora
