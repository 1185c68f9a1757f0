#pragma once

// The kinds of trial. Each one sets the fake tenant up, drives the child's runs its own way and
// may add checks of its own; the harness makes the trial's folder and tenant, then checks the
// invariants of trial_check.h after every trial of every kind.
//
// A new kind is a subclass: prepare() adds the entities the server serves, drive() starts the
// child with the work it needs (runChildOnce's extraArguments) and check() adds its invariants;
// then it goes into makeTrialKind().

#include "trial_check.h"
#include "trial_plan.h"

#include "support/fake_tenant.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>

namespace velmora::trials {

struct TrialContext {
    std::uint64_t seed = 0;
    QString folder;
    QString program; // this executable, started again as the child
    test::FakeTenant *tenant = nullptr;
    TrialPlan plan;
    std::mt19937_64 rng;
    qint64 startedAtMs = 0;
    int clockScale = 100;
    bool verbose = false;

    // Set by the kind while it drives the trial.
    int killsAimed = 0;  // kills it tried
    int killsLanded = 0; // kills that found the child still running
    QMap<QString, int> faults; // injected failures by kind
    QStringList problems;      // runs that did not end as they should

    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }
    int below(int n) { return int(rng() % std::uint64_t(n)); }
};

// How one run of the child ended.
struct RunOutcome {
    bool killed = false; // by the harness, while it still ran
    int exitCode = -1;   // when not killed
    qint64 wallMs = 0;
};

// When the harness kills a run: after a time, or as the n-th request to a path arrives (before the
// server has answered it, so the server stores what the child never hears back about).
struct KillPlan {
    std::optional<int> afterMs;
    QString onRequestTo; // a path pattern of the fake tenant
    int onRequestNumber = 1;
    // How long after that request arrived: 0 kills before the server has answered it, a little
    // more while the child is busy with the answer (the write-back, the queue, the commit).
    int afterRequestMs = 0;
};

// Runs the child once on the trial's folder, killing it with SIGKILL as planned.
RunOutcome runChildOnce(TrialContext &ctx, const std::optional<KillPlan> &kill, const QStringList &extraArguments = {});

class TrialKind {
public:
    virtual ~TrialKind() = default;
    virtual QString name() const = 0;
    // The tenant is started and serves the orders; anything more the kind wants goes here.
    virtual void prepare(TrialContext &) {}
    // Runs the child until it has finished its work; false when a run ended badly (the reason is
    // in ctx.problems).
    virtual bool drive(TrialContext &ctx) = 0;
    // Whether the trial rings up sales, and so is judged by the sales' invariants of trial_check.h.
    virtual bool sells() const { return true; }
    // Whether the tenant's orders are the trials' own (every create stored as sent, the withdrawn
    // product refused) rather than the whole tenant's.
    virtual bool servesTrialOrders() const { return true; }
    // How many sales the server may have that the device never stored.
    virtual int serverOnlyAllowed(const TrialContext &) const { return 0; }
    // Invariants of this kind, beside the common ones.
    virtual void check(TrialContext &, CheckResult &) {}
};

// "kill", "fault", "pull", "backup", "direct", "reader" or "shop"; null for a name no kind has.
std::unique_ptr<TrialKind> makeTrialKind(const QString &name);
// The kinds "all" runs, the shop's day among them.
QStringList trialKindNames();

} // namespace velmora::trials
