/*
 * Sets up a test on the catalogue tables and reads back what the code under test wrote. Building a
 * CatalogueFixture copies a migrated database, opens a provider scope with a fixed clock and reads
 * the database from that scope. A test then runs SQL through exec(), acts on the same database,
 * and checks the outcome through queue() and value(). These three wait for the database call to
 * finish, so the calls read as plain sequential steps.
 */
#pragma once

// What the catalogue store tests share: a fresh environment, a migrated database, a scope whose
// clock stands still, and readers of the outbound queue and of single columns.

#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

namespace velmora::test {

class StillClock final : public Clock {
public:
    // Seconds since the epoch: 2027-01-15 08:00:00 UTC.
    static constexpr qint64 kNow = 1'800'000'000;
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC); }
    // Completes at once and leaves now() unchanged, so a wait on this clock costs a test no time.
    QCoro::Task<void> sleep(std::chrono::milliseconds) override { co_return; }
};

struct QueuedEntry {
    qint64 id = 0;
    QString endpoint;
    QString entityId;
    QString entityType;
    QString method;
    QString operation;
    QString status;
    qint64 priority = 0;
    QString idempotencyKey;
    Json payload;
};

struct CatalogueFixture {
    // Members initialise in declaration order, and that order matters: the environment comes
    // first, then the database copy, then the scope that opens it. A failed copy does not stop
    // construction, so a test checks `migrated` itself.
    TestEnvironment env;
    bool migrated = copyMigratedDatabase();
    ProviderScope scope{{clockProvider.overrideWithValue(std::make_shared<StillClock>())}};
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);

    // Runs before the members are destroyed, so the providers are disposed while the environment
    // still exists.
    ~CatalogueFixture() { scope.disposeAll(); }

    void exec(const QString &sql, SqlArgs args = {}) { finish(db->customStatement(sql, std::move(args))); }

    std::vector<QueuedEntry> queue()
    {
        std::vector<QueuedEntry> out;
        for (const QueryRow &r : result(db->customSelect(QStringLiteral("SELECT * FROM sync_queue ORDER BY id")).get())) {
            QueuedEntry e;
            e.id = r.read<qint64>(u"id");
            e.endpoint = r.read<QString>(u"endpoint");
            e.entityId = r.read<QString>(u"entity_id");
            e.entityType = r.read<QString>(u"entity_type");
            e.method = r.read<QString>(u"method");
            e.operation = r.read<QString>(u"operation");
            e.status = r.read<QString>(u"status");
            e.priority = r.read<qint64>(u"priority");
            // NULL and an empty key both come out as an empty string.
            e.idempotencyKey = r.readNullable<QString>(u"idempotency_key").value_or(QString());
            e.payload = parseJson(r.read<QString>(u"payload")).value_or(Json());
            out.push_back(std::move(e));
        }
        return out;
    }

    // The first column of the first row, in text form ("<null>" for NULL, "<none>" without a row).
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto rows = result(db->customSelect(sql, std::move(args)).get());
        if (rows.empty())
            return QStringLiteral("<none>");
        const SqlValue &v = rows.front().at(0);
        if (v.isNull())
            return QStringLiteral("<null>");
        // Numbers become text, so 5 is compared as "5". A real keeps six significant digits:
        // 1234567.0 reads "1.23457e+06".
        if (v.isInteger())
            return QString::number(v.integer());
        if (v.isReal())
            return QString::number(v.real());
        return v.text();
    }
};

} // namespace velmora::test
