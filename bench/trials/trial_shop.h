#pragma once

// The shop trials: a device that signs in to a whole tenant (a small shop with two warehouses, two
// currencies, a chart of accounts, customers and suppliers), pulls it and then works it as a shop
// does all day, through the program's own stores and services: sales online and offline (some
// paid in two currencies), vouchers approved and reversed, refunds, sales and purchase returns
// approved and reversed, purchase orders through goods receipts to invoices, direct purchases,
// transfers, stock takes, supplier payments and their reversals, contact and product edits and
// rate changes. Between runs the server's users change some of the same records. The harness
// kills runs at random moments, stops and resumes the tenant, fails answers (5xx, 429, answers
// lost after the commit, answers later than the time-outs) and reads the file from outside; the
// last run is left alone, drains the queue and pulls. Then the device and the tenant must agree:
// every table the device mirrors matches the tenant's store, no document is on either side twice
// or on one side only, each account's balance is the sum of its approved lines, each product's
// warehouses add up to its stock, nothing is given back beyond what was sold, the queue is empty
// and the file passes its integrity check.
//
// The completion log has "ready" once the first pull has brought the shop down, then one line per
// step the shop saw end: "step <n> <kind> done <ids…>", "step <n> <kind> refused <message>" (a
// refusal the program is meant to give: past what is left, short of stock), "step <n> <kind>
// skipped" (nothing to act on) or "step <n> <kind> failed <message>".

#include "trial_child.h"
#include "trial_kinds.h"

#include <QCoroTask>

#include <memory>

namespace velmora {
class ConnectivityMonitor;
class ProviderScope;
} // namespace velmora

namespace velmora::trials {

bool isShopWork(const QString &work);
// The shop's day, in a scope whose pull is the program's own; the exit code.
QCoro::Task<int> shopWork(ProviderScope *scope, ChildOptions options, std::shared_ptr<ConnectivityMonitor> network);

std::unique_ptr<TrialKind> makeShopTrial();

// The end check over a shop trial's kept folder again: both tills' files and logs, and the tenant
// as its tenant.json left it. What it finds, one line each; none when it passes.
QStringList judgeShopFolder(const QString &folder);

} // namespace velmora::trials
