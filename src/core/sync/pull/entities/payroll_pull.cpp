// The monthly payroll runs and their lines, one per employee. Employees are contacts: a line is
// stored only when its employee's contact is on the device, and while any line waits for one the
// cursor stays, so the next pull asks for the same payrolls again. Lines are matched by employee,
// not by server id: a payroll holds one line per employee.
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/db/tables/payrolls_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/uuid.h"

#include <QSet>

namespace velmora {

namespace {

// One request: the server's list is read as a single page of this many payrolls.
constexpr int kPageSize = 500;

struct PayrollRunState {
    int skippedLines = 0;
};

// The employee of a line: "admin_id", else "contact_id", through the contact cache alone.
std::optional<QString> employeeOf(const DocumentPullRun &run, const Json &line)
{
    if (std::optional<QString> admin = run.cached(IdCacheKind::Contact, EntityPullService::_textForm(line.value("admin_id", Json()))))
        return admin;
    return run.cached(IdCacheKind::Contact, EntityPullService::_textForm(line.value("contact_id", Json())));
}

QCoro::Task<void> preparePayroll(std::shared_ptr<DocumentPullRun> run)
{
    auto fill = run->service()._ensureIdCache(IdCacheKind::Contact);
    co_await fill;
}

QCoro::Task<void> writePayrollLines(Transaction tx, std::shared_ptr<DocumentPullRun> run, std::shared_ptr<PayrollRunState> state,
                                    QString payrollId, Json lines)
{
    QSet<QString> employees;
    for (const Json &line : lines) {
        if (!line.is_object())
            continue;
        if (std::optional<QString> employee = employeeOf(*run, line))
            employees.insert(*employee);
    }
    // Lines the server no longer lists go; lines the device made and never sent stay.
    auto query = tx.customSelect(QStringLiteral("SELECT id, contact_id FROM payroll_items WHERE payroll_id = ? AND server_id IS NOT NULL"),
                                 {payrollId});
    auto read = query.get();
    const std::vector<QueryRow> known = co_await read;
    for (const QueryRow &local : known) {
        if (employees.contains(local.read<QString>(u"contact_id")))
            continue;
        auto prune = tx.customUpdate(QStringLiteral("DELETE FROM payroll_items WHERE id = ?"), {local.read<QString>(u"id")},
                                     TableSet{QStringLiteral("payroll_items")});
        co_await prune;
    }

    std::shared_ptr<AppDatabase> db = run->service().db();
    const PayrollItemsTable &items = db->payrollItems();
    auto scaleRead = run->baseMoneyScale(tx);
    const int scale = co_await scaleRead;
    const auto money = [scale](const Json &line, std::initializer_list<const char *> keys) {
        return DocumentPullRun::moneyAt(DocumentPullRun::firstNumber(line, keys), scale).value_or(0.0);
    };
    for (const Json &line : lines) {
        if (!line.is_object())
            continue;
        const std::optional<QString> employee = employeeOf(*run, line);
        if (!employee) {
            ++state->skippedLines;
            run->keepCursor();
            continue;
        }
        PayrollItemsCompanion item{
            .serverId = EntityPullService::_textForm(line.value("id", Json())),
            .baseSalary = money(line, {"basic_salary", "base_salary"}),
            .allowances = money(line, {"allowances"}),
            .deductions = money(line, {"deductions"}),
            .daysWorked = EntityPullService::_int(line.value("days_worked", Json())).value_or(0),
            .daysAbsent = EntityPullService::_int(line.value("days_absent", Json())).value_or(0),
            .netSalary = money(line, {"net_salary"}),
            .status = EntityPullService::_str(line, "status").value_or(QStringLiteral("pending")),
            .synced = true,
        };
        // Two local lines for one employee are a broken payroll: the lookup fails the page.
        auto find = tx.select(items);
        find.where(items.payrollId.equals(payrollId) && items.contactId.equals(*employee));
        auto found = find.getSingleOrNull();
        const std::optional<PayrollItem> mine = co_await found;
        if (mine) {
            auto write = tx.update(items);
            write.where(items.id.equals(mine->id));
            auto written = write.write(item);
            co_await written;
        } else {
            item.id = newUuidV4();
            item.payrollId = payrollId;
            item.contactId = *employee;
            auto insert = tx.into(items).insert(item);
            co_await insert;
        }
    }
}

// The payroll this device generated for the server row's month: the server writes no id back when
// it takes a generated payroll, so without this link the pull would store the month a second time.
QCoro::Task<std::optional<QString>> unlinkedPayrollOf(QueryExecutor on, Json row, QDateTime now)
{
    const std::optional<qint64> month = EntityPullService::_int(row.value("month", Json()));
    const qint64 year = EntityPullService::_int(row.value("year", Json())).value_or(now.date().year());
    if (!month)
        co_return std::nullopt;
    auto query = on.customSelect(QStringLiteral("SELECT id FROM payrolls WHERE month = ? AND year = ? AND "
                                                "(server_id IS NULL OR TRIM(server_id) = '') ORDER BY created_at LIMIT 1"),
                                 {*month, year});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> found = co_await read;
    if (!found)
        co_return std::nullopt;
    co_return found->read<QString>(u"id");
}

QCoro::Task<void> writePayroll(Transaction tx, std::shared_ptr<DocumentPullRun> run, std::shared_ptr<PayrollRunState> state, Json row)
{
    EntityPullService &service = run->service();
    const QString serverId = run->serverIdOf(row);
    const QDateTime now = service.clock()->now().toLocalTime();
    std::optional<QString> localId = run->mapped(serverId);
    if (!localId) {
        auto unlinked = unlinkedPayrollOf(tx, row, now);
        localId = co_await unlinked;
        if (localId)
            run->link(serverId, *localId);
    }
    const QString id = localId ? *localId : run->newLocalId(serverId);
    auto scaleRead = run->baseMoneyScale(tx);
    const int scale = co_await scaleRead;
    PayrollsCompanion payroll{
        .serverId = std::optional<QString>(serverId),
        .reference = DocumentPullRun::firstText(row, {"reference", "reference_number"}).value_or(serverId),
        .month = EntityPullService::_int(row.value("month", Json())).value_or(1),
        .year = EntityPullService::_int(row.value("year", Json())).value_or(now.date().year()),
        .status = EntityPullService::_str(row, "status").value_or(QStringLiteral("draft")),
        .totalAmount = DocumentPullRun::moneyAt(DocumentPullRun::firstNumber(row, {"total_amount", "total"}), scale).value_or(0.0),
        .synced = true,
    };
    auto stored = storeDocumentHeader<PayrollsTable>(tx, id, localId.has_value(), payroll, now);
    co_await stored;

    const Json &lines = row.contains("items") ? row["items"] : row.value("payroll_items", Json());
    if (lines.is_array()) {
        auto write = writePayrollLines(tx, run, state, id, lines);
        co_await write;
    }
}

} // namespace

QCoro::Task<void> EntityPullService::syncPayrollIn(PullRun call)
{
    auto state = std::make_shared<PayrollRunState>();
    DocumentPullSpec spec = DocumentPullSpec::of(
        QStringLiteral("syncPayroll"), QStringLiteral("payrolls"), QStringLiteral("payroll_items"),
        QStringLiteral("payroll_id"));
    spec.request.pageSize = kPageSize;
    spec.request.pageCap = 1;
    spec.cursor = DocumentCursor::Pinned;
    spec.containedFailure = QStringLiteral("payroll sync failed: ");
    spec.prepare = &preparePayroll;
    spec.writeRowsWith(&writePayroll, state);
    spec.summary = [state](const DocumentPullRun &run) {
        // A body that is not an object ends the pull without a word.
        if (!run.listFinished() && run.rowsReceived() == 0)
            return;
        const QString stored = run.storedCursor().value_or(QStringLiteral("null"));
        if (state->skippedLines > 0)
            debugLog(QStringLiteral("DataSync"), QStringLiteral("payroll — ") + QString::number(state->skippedLines)
                                                     + QStringLiteral(" child items were skipped (contact FK not yet synced); keeping cursor at ")
                                                     + stored + QStringLiteral(" so next sync retries them"));
        else if (run.capped())
            debugLog(QStringLiteral("DataSync"), QStringLiteral("payroll — the list filled its ") + QString::number(kPageSize)
                                                     + QStringLiteral("-row page; the cursor stays before the payrolls not read"));
        DocumentPullRun::printSummary(run, QString::number(run.rowsReceived()), QStringLiteral("payrolls"));
    };
    auto pull = _runDocumentPull(std::move(spec), call);
    co_await pull;
}

} // namespace velmora
