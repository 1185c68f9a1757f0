#pragma once

// The invariants every trial must leave standing, read from the child's database file (with
// SQLite itself, not through the program's own layer), its completion log and the fake tenant's
// store:
// - the file passes "PRAGMA integrity_check";
// - every sale the log shows completed is stored whole: the order, its lines as rung up, the stock
//   they took (per product and per warehouse) and, for a sale the server had not accepted at
//   once, its one balanced voucher whose lines moved the account balances; a sale stored without
//   reaching the log (killed after its commit) is whole too; a sale refused at once is not stored;
// - each stored sale reached the server exactly once (by its idempotency key), its local row is
//   marked synced and carries no server id but the one the server gave it;
// - the queue holds nothing pending or claimed, and the only entries given up are the refused
//   sales, parked (failed for good or archived) with the order marked rejected;
// - the server holds no sale twice, and a sale the device does not have only where a run was
//   killed between the server's answer and the local commit.

#include "trial_plan.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace velmora::test {
class FakeTenant;
}

namespace velmora::trials {

struct CheckFigures {
    int sales = 0;      // logged as completed
    int accepted = 0;   // of them, accepted by the server at once
    int queued = 0;     // of them, queued
    int refused = 0;    // refused at once
    int rateLimited = 0; // of them, cancelled on a rate limit (429) rather than refused
    int parked = 0;     // queued sales refused by the push and parked
    int unlogged = 0;   // stored, but the run died before it logged them
    int serverOnly = 0; // on the server, never stored locally
    int directCreates = 0; // contacts and payments a direct-create trial stored (each sent once)
};

struct CheckResult {
    QStringList violations;
    CheckFigures figures;
};

// `serverOnlyAllowed`: how many sales may be on the server alone (one per kill at most).
CheckResult checkTrial(const QString &folder, const TrialPlan &plan, test::FakeTenant &tenant, int serverOnlyAllowed);

// What a pull of the products left, after any run, killed or not: the file passes its integrity
// check, no server record is stored twice, and every record the server changed last at or before
// the products' cursor is stored as the server holds it (a cursor never passes a row that was not
// stored). `whole`: the last, undisturbed run; every record the server holds is stored.
QStringList checkPulledProducts(const QString &folder, test::FakeTenant &tenant, bool whole);

// What the direct-create trials (contacts and supplier payments sent to the server at once, the
// child killed while one is on the wire) must leave: the file passes its integrity check; every
// create the log shows completed is stored; each stored one reached the server exactly once (by
// its idempotency key), is marked synced and carries the server's id; none of them still waits in
// the queue or was given up; and the server holds none the device does not (a row commits with
// its entry before its request leaves). `stored`: how many the device holds.
QStringList checkDirectCreates(const QString &folder, test::FakeTenant &tenant, int *stored);

} // namespace velmora::trials
