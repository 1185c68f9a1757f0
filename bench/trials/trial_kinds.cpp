/*
 * Drives the child process through randomised trials and decides whether each run ended as it
 * should. A trial kind first sets up the fake tenant, then drives one or more child runs through
 * runChildOnce, and some kinds add checks of their own on what device and server hold afterwards.
 * The tenant lives in this process, so its answers, its injected failures and the kill timer all
 * depend on the event loop turning while a child runs. The trial context carries the shared state:
 * the random draws, the problems and the counts of kills and faults. Restarted runs reuse its
 * folder, which is how work carries on after a kill.
 */
#include "trial_kinds.h"

#include "trial_backup.h"
#include "trial_child.h"
#include "trial_reader.h"
#include "trial_shop.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <signal.h>

#include <algorithm>

namespace velmora::trials {

namespace {

// Must stay well above the child's own 90 s drain limit, so that a child with a stuck queue can
// still report kChildQueueNotDrained itself before the harness ends it.
constexpr int kRunLimitMs = 240'000;
// The prefix has to match the tenant base address that runChild builds, or no request would match
// and the kill would not come.
const QString kOrdersPattern = QStringLiteral("/api/v1") + kOrdersPath;

// SIGKILL cannot be caught, so the child gets no chance to flush, close its database or finish a
// transaction. The flag tells the caller that the harness ended the run.
void killNow(QProcess &child, bool &killed)
{
    // A process that is not running has id 0, and kill() with 0 would signal the harness's whole
    // process group. The flag also stops a second signal while Qt has yet to notice the exit.
    if (killed || child.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(child.processId()), SIGKILL);
    killed = true;
}

} // namespace

// Starts the child on the trial's folder, waits for its end and reports how it ended. A plan may
// kill by time after the start, by the n-th matching request, or a little after that request;
// without a plan the run is left alone. Problems with the run itself go to ctx.problems.
RunOutcome runChildOnce(TrialContext &ctx, const std::optional<KillPlan> &kill, const QStringList &extraArguments)
{
    QProcess child;
    // The harness's environment is inherited, but the two variables below are replaced whole. With
    // abort_on_error a sanitiser finding ends the child by a signal, which is reported below as
    // exit code -1.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A killed child leaks by design; a leak report at its end is noise, not a finding.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=1:max_free_fill_size=4096:free_fill_byte=255"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               ctx.verbose ? QStringLiteral("velmora.debug=true") : QStringLiteral("velmora.debug=false"));
    child.setProcessEnvironment(env);
    child.setProgram(ctx.program);
    // The start time stays the same over all runs of a trial, so a restarted child continues the
    // time line instead of beginning it again. Without a --work among the extra arguments the
    // child keeps its default, the sales.
    child.setArguments(QStringList{QStringLiteral("--child"), QStringLiteral("--folder"), ctx.folder,
                                   QStringLiteral("--port"), QString::number(ctx.tenant->port()),
                                   QStringLiteral("--seed"), QString::number(ctx.seed),
                                   QStringLiteral("--started-at"), QString::number(ctx.startedAtMs),
                                   QStringLiteral("--scale"), QString::number(ctx.clockScale)}
                       + extraArguments);
    const QString output = ctx.folder + QStringLiteral("/child.out");
    // Appending keeps the output of earlier, killed runs of the same trial.
    child.setStandardOutputFile(output, QIODevice::Append);
    child.setStandardErrorFile(output, QIODevice::Append);

    RunOutcome out;
    bool killed = false;
    int requests = 0;
    // One timer serves both the kill by time and the delayed kill after a request.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] { killNow(child, killed); });
    QMetaObject::Connection onRequest;
    if (kill && !kill->onRequestTo.isEmpty()) {
        // The lambda refers to locals of this function while the tenant outlives it, so every
        // return after this point must disconnect first.
        onRequest = QObject::connect(ctx.tenant, &test::FakeTenantServer::requestReceived, ctx.tenant,
                                     [&](const test::RecordedRequest &r) {
                                         // The path is tested first, so only matching requests are
                                         // counted. With onRequestNumber 3 the first two return
                                         // here, the third kills, and a fourth returns again
                                         // because 4 is not 3.
                                         if (!test::FakeTenantServer::pathMatches(kill->onRequestTo, r.path)
                                             || ++requests != kill->onRequestNumber)
                                             return;
                                         if (kill->afterRequestMs <= 0)
                                             killNow(child, killed);
                                         else
                                             timer.start(kill->afterRequestMs);
                                     });
    }
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    child.start();
    if (!child.waitForStarted(10000)) {
        ctx.problems << QStringLiteral("the child did not start: ") + child.errorString();
        QObject::disconnect(onRequest);
        return out;
    }
    // The time is counted from the moment the process is up, not from the call to start().
    if (kill && kill->afterMs)
        timer.start(*kill->afterMs);
    // The harness's event loop runs meanwhile: the tenant lives here and must answer.
    if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, kRunLimitMs)) {
        ctx.problems << QStringLiteral("a run did not end within %1 s").arg(kRunLimitMs / 1000);
        // This does not set the killed flag: a run that had to be stopped for its length comes
        // back as a failed one, not as a planned kill.
        child.kill();
        child.waitForFinished(5000);
    }
    QObject::disconnect(onRequest);
    out.wallMs = QDateTime::currentMSecsSinceEpoch() - start;
    out.killed = killed;
    // A crash has no meaningful exit code; -1 keeps it apart from 0 and from the child's own codes
    // 2 to 4.
    out.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    // Only kills that were really sent count as landed. The checks allow for leftovers by this
    // number, not by the number aimed.
    if (killed) {
        ++ctx.killsLanded;
        out.exitCode = -1;
    }
    return out;
}

namespace {

// Records sales and pushes the queue; the harness kills the child once or twice at a random
// moment, starts it again on the same files and lets the last run finish.
class KillTrial final : public TrialKind {
public:
    QString name() const override { return QStringLiteral("kill"); }

    bool drive(TrialContext &ctx) override
    {
        // Two kills in one trial out of three, otherwise one.
        const int kills = 1 + (ctx.below(3) == 0 ? 1 : 0);
        for (int k = 0; k < kills; ++k) {
            KillPlan plan;
            if (ctx.below(2) == 0) {
                // Spreads the kill over the length of a usual run: a draw of 0.4 with the starting
                // 2500 ms gives 1000 ms.
                plan.afterMs = int(ctx.uniform() * _typicalRunMs);
            } else {
                // As a sale (direct or pushed) reaches the server: the server stores it, the child
                // never hears.
                plan.onRequestTo = kOrdersPattern;
                // After an earlier kill fewer sales are left, so the number may lie beyond the
                // last order request; the run then ends by itself and is handled below.
                plan.onRequestNumber = 1 + ctx.below(int(ctx.plan.sales.size()));
                // Zero kills as soon as the request is received; otherwise the child has 1 to 60
                // ms in which it may or may not get the answer.
                plan.afterRequestMs = ctx.below(3) == 0 ? 0 : 1 + ctx.below(60);
            }
            ++ctx.killsAimed;
            const RunOutcome run = runChildOnce(ctx, plan);
            if (!run.killed) {
                // The work ended before the kill came: the run must have ended well.
                _learn(run);
                return ended(ctx, run);
            }
        }
        // Reached only when every planned kill landed, so there is still work for an undisturbed
        // run to finish.
        const RunOutcome last = runChildOnce(ctx, std::nullopt);
        return ended(ctx, last);
    }

    // Each landed kill may leave one sale that the server stored and the device never heard of; a
    // kill that missed excuses nothing.
    int serverOnlyAllowed(const TrialContext &ctx) const override { return ctx.killsLanded; }

private:
    static bool ended(TrialContext &ctx, const RunOutcome &run)
    {
        if (run.exitCode == 0)
            return true;
        ctx.problems << QStringLiteral("the last run ended with %1").arg(run.exitCode);
        return false;
    }
    // A moving average that gives the new run a quarter of the weight: 2500 ms followed by a run
    // of 4500 ms makes 3000 ms. Failed runs are left out, as their length says nothing about a
    // usual one.
    void _learn(const RunOutcome &run)
    {
        if (run.exitCode == 0)
            _typicalRunMs = (_typicalRunMs * 3 + double(run.wallMs)) / 4;
    }

    double _typicalRunMs = 2500;
};

// One run against a server that fails at random: statuses, lost and late answers, spoiled bodies.
class FaultTrial final : public TrialKind {
public:
    QString name() const override { return QStringLiteral("fault"); }

    // The rate is drawn once per trial, between 5 and 30 per cent, and then applied to each
    // request the tenant asks the picker about, whatever its path. The picker runs long after this
    // returns, so it holds a pointer to the context, which must outlive it.
    void prepare(TrialContext &ctx) override
    {
        const double rate = 0.05 + 0.25 * ctx.uniform();
        TrialContext *c = &ctx;
        ctx.tenant->setFailurePicker([c, rate](const test::RecordedRequest &) -> std::optional<test::InjectedFailure> {
            if (c->uniform() >= rate)
                return std::nullopt;
            static const char *const kFields[] = {"/data/id", "/data", "/success", "/data/local_id", "/message"};
            using test::InjectedFailure;
            // Cases 0 to 6 have one chance in nine each; 7 and 8 both fall to the default, so a
            // wrong type is twice as likely.
            switch (c->below(9)) {
            case 0: return note(c, QStringLiteral("500"), InjectedFailure::withStatus(500));
            case 1: return note(c, QStringLiteral("503"), InjectedFailure::withStatus(503));
            case 2: return note(c, QStringLiteral("429"), InjectedFailure::withStatus(429));
            case 3: return note(c, QStringLiteral("lost answer"), InjectedFailure::dropAfterHandling());
            // 1000 to 1499 ms lies above the child's receive time-out of 800 ms, so the child
            // gives up before the answer comes.
            case 4: return note(c, QStringLiteral("time-out"), InjectedFailure::lateAnswer(1000 + c->below(500)));
            case 5: return note(c, QStringLiteral("truncated JSON"), InjectedFailure::truncatedBody());
            case 6: return note(c, QStringLiteral("malformed JSON"), InjectedFailure::malformedBody());
            default:
                return note(c, QStringLiteral("wrong type"), InjectedFailure::wrongType(kFields[c->below(5)]));
            }
        });
    }

    bool drive(TrialContext &ctx) override
    {
        const RunOutcome run = runChildOnce(ctx, std::nullopt);
        // The picker is removed once the run is over, so that nothing asked of the tenant later is
        // failed.
        ctx.tenant->setFailurePicker(nullptr);
        if (run.exitCode == 0)
            return true;
        ctx.problems << QStringLiteral("the run ended with %1").arg(run.exitCode);
        return false;
    }

private:
    static test::InjectedFailure note(TrialContext *ctx, const QString &what, test::InjectedFailure failure)
    {
        ++ctx->faults[what];
        return failure;
    }
};

// Pulls the products, over several runs, from a server whose catalogue changes between them: the
// harness kills a run as a page is asked for or while it is written, or fails the list's answers
// at random, and after every run checks that the cursor stands on nothing unstored; the last run,
// undisturbed, must leave the device holding the server's catalogue.
class PullTrial final : public TrialKind {
public:
    QString name() const override { return QStringLiteral("pull"); }
    bool sells() const override { return false; }

    void prepare(TrialContext &ctx) override
    {
        ctx.tenant->addEntity({.store = QStringLiteral("products"),
                               .path = QStringLiteral("/product/list"),
                               .listKey = QStringLiteral("products"),
                               .entityTypes = {QStringLiteral("product")}});
        // The first catalogue has 150 to 749 products, which at 200 a page makes one to four
        // pages.
        _change(ctx, 150 + ctx.below(600), 0);
    }

    // Each round may change the catalogue, fail answers and kill the run, independently of each
    // other, and is checked before the next one starts. The final run has neither faults nor a
    // kill.
    bool drive(TrialContext &ctx) override
    {
        const int rounds = 1 + ctx.below(3);
        for (int round = 0; round < rounds; ++round) {
            if (round > 0)
                _change(ctx, ctx.below(120), ctx.below(80));
            const bool faulty = ctx.below(2) == 0;
            if (faulty)
                _failAtRandom(ctx);
            std::optional<KillPlan> kill;
            if (ctx.below(4) != 0) {
                kill = KillPlan{};
                if (ctx.below(3) == 0) {
                    kill->afterMs = 50 + ctx.below(1500);
                } else {
                    // 450 products give 1 + 2 = 3 pages, and the request number is then drawn from
                    // 1 to 4. The highest one can lie past the last page, in which case the run
                    // may end unharmed.
                    const int pages = 1 + int(_store(ctx).size() / kPullPageSize);
                    kill->onRequestTo = kListPattern;
                    kill->onRequestNumber = 1 + ctx.below(pages + 1);
                    kill->afterRequestMs = ctx.below(3) == 0 ? 0 : 1 + ctx.below(120);
                }
                ++ctx.killsAimed;
            }
            const RunOutcome run = runChildOnce(ctx, kill, {QStringLiteral("--work"), QStringLiteral("pull")});
            ctx.tenant->setFailurePicker(nullptr);
            // The child ends with 0 even if its pull failed, so another code here means that
            // something other than the pull went wrong.
            if (!run.killed && run.exitCode != 0) {
                ctx.problems << QStringLiteral("pull run %1 ended with %2").arg(round).arg(run.exitCode);
                return false;
            }
            // The device may lag behind the server at this point, so the check is asked for its
            // partial form; check() asks for the final one. Findings are kept until then because
            // the result is only handed over there.
            for (const QString &v : checkPulledProducts(ctx.folder, *ctx.tenant, false))
                _violations << QStringLiteral("after run %1%2: ").arg(round).arg(run.killed ? QStringLiteral(" (killed)") : QString()) + v;
        }
        const RunOutcome last = runChildOnce(ctx, std::nullopt, {QStringLiteral("--work"), QStringLiteral("pull")});
        if (last.exitCode != 0) {
            ctx.problems << QStringLiteral("the last pull run ended with %1").arg(last.exitCode);
            return false;
        }
        return true;
    }

    void check(TrialContext &ctx, CheckResult &result) override
    {
        result.violations << _violations;
        for (const QString &v : checkPulledProducts(ctx.folder, *ctx.tenant, true))
            result.violations << QStringLiteral("at the end: ") + v;
    }

private:
    static constexpr int kPullPageSize = 200; // what the program asks for per page
    inline static const QString kListPattern = QStringLiteral("/api/v1/product/list");

    static test::EntityStore &_store(TrialContext &ctx) { return ctx.tenant->store(QStringLiteral("products")); }

    // New products and new prices of existing ones: what the server's users did between two pulls.
    static void _change(TrialContext &ctx, int created, int updated)
    {
        test::EntityStore &store = _store(ctx);
        // Taken before the new products are made, so updates hit only existing ones. The same
        // record can be drawn twice, which makes `updated` an upper limit on the products changed.
        std::vector<Json> existing = store.records();
        for (int i = 0; i < updated && !existing.empty(); ++i) {
            const Json &record = existing[size_t(ctx.below(int(existing.size())))];
            store.update(record["id"].get<qint64>(), {{"selling_price", 1 + ctx.below(400)}});
        }
        for (int i = 0; i < created; ++i) {
            // Numbering from the current size continues over the rounds: with 150 products stored,
            // the next is Item 151 with code C-151.
            const int n = int(store.size()) + 1;
            store.create({{"name", QStringLiteral("Item %1").arg(n).toStdString()},
                          {"product_code", QStringLiteral("C-%1").arg(n).toStdString()},
                          {"selling_price", 1 + ctx.below(400)},
                          {"quantity", 10 + ctx.below(90)}});
        }
    }

    static void _failAtRandom(TrialContext &ctx)
    {
        const double rate = 0.1 + 0.3 * ctx.uniform();
        TrialContext *c = &ctx;
        ctx.tenant->setFailurePicker([c, rate](const test::RecordedRequest &r) -> std::optional<test::InjectedFailure> {
            // Only requests for the product list draw a number and can fail; the others are
            // answered normally.
            if (!test::FakeTenantServer::pathMatches(kListPattern, r.path) || c->uniform() >= rate)
                return std::nullopt;
            using test::InjectedFailure;
            switch (c->below(7)) {
            case 0: return note(c, QStringLiteral("500"), InjectedFailure::withStatus(500));
            case 1: return note(c, QStringLiteral("503"), InjectedFailure::withStatus(503));
            case 2: return note(c, QStringLiteral("429"), InjectedFailure::withStatus(429));
            case 3: return note(c, QStringLiteral("time-out"), InjectedFailure::lateAnswer(1000 + c->below(500)));
            case 4: return note(c, QStringLiteral("truncated JSON"), InjectedFailure::truncatedBody());
            case 5: return note(c, QStringLiteral("malformed JSON"), InjectedFailure::malformedBody());
            default: return note(c, QStringLiteral("wrong type"), InjectedFailure::wrongType("/products"));
            }
        });
    }

    static test::InjectedFailure note(TrialContext *ctx, const QString &what, test::InjectedFailure failure)
    {
        ++ctx->faults[what];
        return failure;
    }

    QStringList _violations;
};

// Contacts and supplier payments created online, each sent to the server at once: the harness
// kills the child while one such request is on the wire (before the server has answered, or while
// the child takes the answer in), starts it again on the same files and lets the last run drain
// the queue. Whatever the device stored must reach the server exactly once.
class DirectCreateTrial final : public TrialKind {
public:
    QString name() const override { return QStringLiteral("direct"); }
    bool sells() const override { return false; }

    void prepare(TrialContext &ctx) override
    {
        ctx.tenant->addEntity({.store = QStringLiteral("contacts"),
                               .path = QStringLiteral("/contacts"),
                               .listKey = QStringLiteral("contacts"),
                               .entityTypes = {QStringLiteral("contact")}});
        ctx.tenant->addEntity({.store = QStringLiteral("supplier_payments"),
                               .path = QStringLiteral("/purchase/payment/store"),
                               .listKey = QStringLiteral("payments"),
                               .entityTypes = {QStringLiteral("supplier_payment")}});
    }

    // Kills one or two runs on a request of a randomly chosen kind. A run that outlives its kill
    // plan has finished the work, so the trial ends there.
    bool drive(TrialContext &ctx) override
    {
        const int creates = directCreateCount(ctx.seed);
        const int kills = 1 + ctx.below(2);
        for (int k = 0; k < kills; ++k) {
            KillPlan plan;
            const bool contact = ctx.below(2) == 0;
            plan.onRequestTo = contact ? kContactsPattern : kPaymentsPattern;
            // Of the requests of that kind still to come in this run (a later run sends fewer).
            plan.onRequestNumber = 1 + ctx.below(std::max(1, (creates + (contact ? 1 : 0)) / 2 - k));
            plan.afterRequestMs = ctx.below(2) == 0 ? 0 : 1 + ctx.below(40);
            ++ctx.killsAimed;
            const RunOutcome run = runChildOnce(ctx, plan, {QStringLiteral("--work"), QStringLiteral("direct")});
            if (!run.killed)
                return ended(ctx, run);
        }
        return ended(ctx, runChildOnce(ctx, std::nullopt, {QStringLiteral("--work"), QStringLiteral("direct")}));
    }

    void check(TrialContext &ctx, CheckResult &result) override
    {
        int stored = 0;
        result.violations << checkDirectCreates(ctx.folder, *ctx.tenant, &stored);
        // A create killed after its commit and before its log line is made again by the next run,
        // as a user who never saw it end would: at most one more per kill, each sent once.
        const int planned = directCreateCount(ctx.seed);
        // With 7 planned and one kill landed, 7 or 8 stored creates pass; 6 means one was lost, 9
        // that one was made too often.
        if (stored < planned || stored > planned + ctx.killsLanded)
            result.violations << QStringLiteral("%1 creates stored for %2 planned and %3 kill(s)").arg(stored).arg(planned).arg(ctx.killsLanded);
        result.figures.directCreates = stored;
    }

private:
    inline static const QString kContactsPattern = QStringLiteral("/api/v1/contacts");
    inline static const QString kPaymentsPattern = QStringLiteral("/api/v1/purchase/payment/store");

    static bool ended(TrialContext &ctx, const RunOutcome &run)
    {
        if (run.exitCode == 0)
            return true;
        ctx.problems << QStringLiteral("the last run ended with %1").arg(run.exitCode);
        return false;
    }
};

} // namespace

// Gives the caller a new trial kind to own, or null for an unknown name, which the caller has to
// handle.
std::unique_ptr<TrialKind> makeTrialKind(const QString &name)
{
    if (name == QLatin1String("kill"))
        return std::make_unique<KillTrial>();
    if (name == QLatin1String("fault"))
        return std::make_unique<FaultTrial>();
    if (name == QLatin1String("pull"))
        return std::make_unique<PullTrial>();
    if (name == QLatin1String("backup"))
        return makeBackupTrial();
    if (name == QLatin1String("direct"))
        return std::make_unique<DirectCreateTrial>();
    if (name == QLatin1String("reader"))
        return makeReaderTrial();
    if (name == QLatin1String("shop"))
        return makeShopTrial();
    return nullptr;
}

// Must list the same names that makeTrialKind compares against; a new kind needs an entry in both.
QStringList trialKindNames()
{
    return {QStringLiteral("kill"), QStringLiteral("fault"), QStringLiteral("pull"), QStringLiteral("backup"),
            QStringLiteral("direct"), QStringLiteral("reader"), QStringLiteral("shop")};
}

} // namespace velmora::trials
