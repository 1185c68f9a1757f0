#pragma once

// The child process of a trial: the program itself, in the shape a shop runs it, minus its
// screens. It rings up the trial's sales through the order service (pausing the sync engine for
// each, as checkout does) and pushes the outbound queue through the sync engine, against the fake
// tenant that lives in the harness. It may be killed at any moment; started again on the same
// folder, it carries on from the last sale its log shows completed and ends once the queue holds
// nothing it could still send.
//
// The completion log has one line per sale the cashier saw end, written (and flushed to the disk)
// only after the order service returned: "sale <n> <order id> <accepted|queued>", "refused <n> <status>",
// or "failed <n> <message>" for any other failure.
//
// Asked to pull, it runs the program's pull of one entity (the products unless told otherwise)
// once (a pull that fails ends the run all the same; the harness checks what it left) and ends.

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace velmora::trials {

struct ChildOptions {
    QString folder;      // the trial's folder: database, preferences, completion log
    quint16 port = 0;    // the fake tenant on 127.0.0.1
    std::uint64_t seed = 0;
    qint64 startedAtMs = 0; // the trial's start on the wall clock, the origin of its time line
    int clockScale = 100;
    // What the child does: "sales" (ring up the plan's sales and push the queue), "pull" (pull
    // the catalogue's products from the tenant once) or "direct" (create contacts and supplier
    // payments online, each sent at once, and drain the queue).
    QString work = QStringLiteral("sales");
    QString pullEntity = QStringLiteral("products"); // what a pull brings down
    // Open and close the database files by path at random moments meanwhile, as a file dialog
    // browsing their folder would.
    bool touchFiles = false;
};

// Where the trial's time line starts: the children's clocks read it at the trial's start.
QDateTime trialOrigin();

inline constexpr const char *kCompletionLog = "completed.log";
inline constexpr const char *kDatabaseFile = "appdata/velmora_pos.db";

// Exit codes of the child besides 0 (done).
inline constexpr int kChildSetupFailed = 2;
inline constexpr int kChildQueueNotDrained = 3;
inline constexpr int kChildFailed = 4;

// The trial's work; the exit code.
int runChild(const ChildOptions &options);
// Makes the database every trial starts from in `folder` (as a child run finds it): the migrated
// schema with the catalogue, the warehouse, the accounts a sale books to and number pools that do
// not run dry. The exit code.
int prepareTemplate(const QString &folder);

} // namespace velmora::trials
