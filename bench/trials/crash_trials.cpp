// Crash and fault trials: the program is killed at random moments while it rings up sales and
// pushes its queue, and the server fails on purpose; after every trial the invariants of
// trial_check.h are checked. Not a benchmark and not a timed test: a handful of fixed seeds run in
// CI, and any number by hand.
//
//     crash_trials [--kind kill|fault|pull|backup|direct|reader|shop|all] [--trials N] [--seed S] [--keep] [--verbose]
//     crash_trials --judge <kept shop trial's folder>
//
// Trial t of a kind runs with seed S + t; a failing trial prints its seed and the command that
// runs it alone again. The seed fixes the sales, the faults' odds and the kill plans; the moment a
// timed kill lands and which request meets a fault still depend on the machine's timing, so a
// replay runs the same trial, not always the same interleaving.
//
// The same executable is the child of every trial (--child, see trial_child.h) and makes the
// database every trial starts from (--prepare).

#include "trial_check.h"
#include "trial_child.h"
#include "trial_kinds.h"
#include "trial_shop.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

using namespace velmora;
using namespace velmora::trials;

namespace {

// The flush after each line shows a verdict at once even when stdout is a pipe or a log, where it
// would otherwise sit in the buffer until the batch ends.
void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Copies files only: folders are made as the files in them need them, so an empty folder does not
// appear in the copy. False at the first file that fails, with the files before it left in place.
// QFile::copy does not overwrite, so the target must not already hold these files.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // Cutting off the length of `from` leaves the path below it with its leading slash: with
        // from "/a/template", "/a/template/x/y.db" gives "/x/y.db".
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

// Copies this executable to `program` and the project's shared libraries it has loaded beside it,
// where the children's loader looks first.
bool copyOurCode(const QString &program)
{
    // Sets the owner's rights outright, so the copy can be started whatever mode the original file
    // had.
    const auto copyExecutable = [](const QString &from, const QString &to) {
        return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    if (!copyExecutable(QCoreApplication::applicationFilePath(), program))
        return false;
    const QString libraries = QFileInfo(program).absolutePath() + QStringLiteral("/lib");
    QDir().mkpath(libraries);
    // The kernel lists here each mapping of this process, with the file behind it at the end of
    // the line. That finds the libraries the loader really took, wherever they came from. A line
    // without a slash has no file path and is passed over.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        QSet<QString> copied;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype slash = line.indexOf('/');
            if (slash < 0)
                continue;
            const QString path = QString::fromLocal8Bit(line.mid(slash)).trimmed();
            const QString name = QFileInfo(path).fileName();
            // A library is mapped in several pieces and so stands on several lines. The set lets
            // only the first through; copying the same name again would fail on the existing
            // target and fail the whole function.
            if (!name.startsWith(QLatin1String("libvelmora")) || copied.contains(name))
                continue;
            copied.insert(name);
            if (!copyExecutable(path, libraries + QLatin1Char('/') + name))
                return false;
        }
    }
    // Put in front of the old value, so the copies win over the build's own libraries. It changes
    // this process's environment, which the children started later inherit; libraries already
    // loaded here stay as they are. The colon is added only before a value, since the loader reads
    // an empty entry as the current folder.
    const QByteArray searched = qgetenv("LD_LIBRARY_PATH");
    qputenv("LD_LIBRARY_PATH", QFile::encodeName(libraries) + (searched.isEmpty() ? QByteArray() : ':' + searched));
    return true;
}

// Sums over the trials of one entry of --kind, filled by runTrial and printed by report.
struct KindTotals {
    int trials = 0;
    QList<quint64> failedSeeds;
    CheckFigures figures;
    int killsAimed = 0;
    int killsLanded = 0;
    QMap<QString, int> faults;
    qint64 wallMs = 0;
};

// Adds field by field, so a figure newly added to CheckFigures needs its line here too, or the
// report shows it as zero.
void add(CheckFigures &into, const CheckFigures &f)
{
    into.sales += f.sales;
    into.accepted += f.accepted;
    into.queued += f.queued;
    into.refused += f.refused;
    into.rateLimited += f.rateLimited;
    into.parked += f.parked;
    into.unlogged += f.unlogged;
    into.serverOnly += f.serverOnly;
    into.directCreates += f.directCreates;
    into.shopSteps += f.shopSteps;
    into.shopRefusals += f.shopRefusals;
    into.shopFailures += f.shopFailures;
}

// One trial from a fresh copy of the template; true when it passed.
bool runTrial(TrialKind &kind, quint64 seed, const QString &base, const QString &templateDir, const QString &program,
              bool verbose, KindTotals &totals)
{
    // One folder for each kind and seed, such as "kill-7". It is cleared first because copyTree
    // cannot write over files left by an earlier trial of the same name, as when a kind is listed
    // twice.
    const QString folder = base + QLatin1Char('/') + kind.name() + QLatin1Char('-') + QString::number(seed);
    QDir(folder).removeRecursively();
    if (!copyTree(templateDir, folder)) {
        say(QStringLiteral("FAIL %1 seed=%2: the template could not be copied").arg(kind.name()).arg(seed));
        return false;
    }
    // A new tenant for each trial, so the check sees only what this trial sent. It has to live
    // until the checks below are done, since checkTrial reads it after the children have ended.
    test::FakeTenant tenant;
    if (!tenant.start()) {
        say(QStringLiteral("FAIL %1 seed=%2: the fake tenant could not listen").arg(kind.name()).arg(seed));
        return false;
    }
    if (kind.servesTrialOrders()) {
        tenant.addEntity({.store = kOrdersStore,
                          .path = kOrdersPath,
                          .listKey = QStringLiteral("orders"),
                          .entityTypes = {QStringLiteral("order")},
                          .refuse = [](const Json &body) -> std::optional<QString> {
                              // An order is refused when one of its cart lines carries the refused
                              // product, whatever else is in the cart. An order without a cart has
                              // nothing to refuse.
                              for (const Json &line : body.value("cart", Json::array())) {
                                  const Json id = line.is_object() ? line.value("id", Json()) : Json();
                                  // Compared both as a number and as text, because in JSON 5 and
                                  // "5" are not equal and a line may carry its id either way.
                                  if (id == Json(kRefusedServerId.toLongLong()) || id == Json(kRefusedServerId.toStdString()))
                                      return QStringLiteral("This product is no longer sold");
                              }
                              return std::nullopt;
                          }});
    }
    tenant.route("POST", QStringLiteral("/sync/log"),
                 [](const test::RecordedRequest &) { return test::ScriptedResponse::json(200, Json{{"success", true}}); });

    TrialContext ctx;
    ctx.seed = seed;
    ctx.folder = folder;
    ctx.program = program;
    ctx.tenant = &tenant;
    // The plan depends on the seed alone, so two kinds run with the same seed get the same plan.
    // The random numbers below also mix in the kind's name, so those two kinds still draw
    // different ones.
    ctx.plan = planFor(seed);
    ctx.rng.seed(seed ^ qHash(kind.name()));
    // Taken once for the trial: every run of its child counts its time line from the same start.
    ctx.startedAtMs = QDateTime::currentMSecsSinceEpoch();
    ctx.verbose = verbose;

    QElapsedTimer wall;
    wall.start();
    kind.prepare(ctx);
    const bool drove = kind.drive(ctx);
    // Checked after the driving, and also when the driving failed, so a failing trial prints both
    // what went wrong in the run and what it left broken. A kind that sells nothing, such as
    // backup, starts from an empty result, and its own check adds the violations.
    CheckResult result = kind.sells() ? checkTrial(folder, ctx.plan, tenant, kind.serverOnlyAllowed(ctx)) : CheckResult{};
    kind.check(ctx, result);
    totals.wallMs += wall.elapsed();

    ++totals.trials;
    add(totals.figures, result.figures);
    totals.killsAimed += ctx.killsAimed;
    totals.killsLanded += ctx.killsLanded;
    // A fault name met for the first time starts from zero.
    for (auto it = ctx.faults.begin(); it != ctx.faults.end(); ++it)
        totals.faults[it.key()] += it.value();

    // Entries in ctx.problems do not fail a trial by themselves; they are printed only once the
    // driving or a check has failed it.
    const bool passed = drove && result.violations.isEmpty();
    if (!passed) {
        totals.failedSeeds << seed;
        say(QStringLiteral("FAIL %1 seed=%2 (folder %3)").arg(kind.name()).arg(seed).arg(folder));
        for (const QString &p : ctx.problems)
            say(QStringLiteral("  run: ") + p);
        for (const QString &v : result.violations)
            say(QStringLiteral("  ") + v);
        // Names the executable this process was started from, not the children's copy, which goes
        // with the temporary folder. With --trials 1 the given seed is the first and only one run.
        say(QStringLiteral("  replay: %1 --kind %2 --seed %3 --trials 1 --keep")
                .arg(QCoreApplication::applicationFilePath(), kind.name())
                .arg(seed));
    } else {
        // Removed at once, so a long batch does not pile up databases. A failed trial's folder
        // stays until the end of the batch, and after it with --keep.
        QDir(folder).removeRecursively();
    }
    return passed;
}

void report(const QString &kind, const KindTotals &t)
{
    const CheckFigures &f = t.figures;
    QString faults;
    for (auto it = t.faults.begin(); it != t.faults.end(); ++it)
        faults += QStringLiteral(" %1=%2").arg(it.key()).arg(it.value());
    // Passed is what remains of the trials after the failed seeds: 10 trials with 2 failed seeds
    // print 8 passed.
    say(QStringLiteral("%1: %2 trial(s), %3 passed, %4 failed, %5 s")
            .arg(kind)
            .arg(t.trials)
            .arg(t.trials - t.failedSeeds.size())
            .arg(t.failedSeeds.size())
            .arg(double(t.wallMs) / 1000.0, 0, 'f', 1));
    say(QStringLiteral("  sales completed %1 (accepted at once %2, queued %3), refused at once %4 (on a rate limit %5), "
                       "refused by the push and parked %6, stored but not logged %7, on the server only %8")
            .arg(f.sales)
            .arg(f.accepted)
            .arg(f.queued)
            .arg(f.refused)
            .arg(f.rateLimited)
            .arg(f.parked)
            .arg(f.unlogged)
            .arg(f.serverOnly));
    // This line and those below appear only where there is something to tell, so a kind without
    // shop steps, direct creates, kills or faults prints none of them.
    if (f.shopSteps > 0)
        say(QStringLiteral("  shop steps done %1, refused as they should be %2, failed on a fault %3")
                .arg(f.shopSteps)
                .arg(f.shopRefusals)
                .arg(f.shopFailures));
    if (f.directCreates > 0)
        say(QStringLiteral("  contacts and payments created and sent once %1").arg(f.directCreates));
    // The two can differ, because a child may end its work before the moment its kill was aimed
    // at.
    if (t.killsAimed > 0)
        say(QStringLiteral("  kills aimed %1, landed %2").arg(t.killsAimed).arg(t.killsLanded));
    if (!faults.isEmpty())
        say(QStringLiteral("  faults injected:") + faults);
    if (!t.failedSeeds.isEmpty()) {
        QStringList seeds;
        for (quint64 s : t.failedSeeds)
            seeds << QString::number(s);
        say(QStringLiteral("  failing seeds: ") + seeds.join(QStringLiteral(", ")));
    }
}

} // namespace

// Exit codes of a batch: 0 when every trial passed, 1 when one failed, 2 when the batch could not
// be set up or a kind is unknown. The child, prepare and judge modes return before the temporary
// folder and the copies are made.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("kind"), QStringLiteral("kill, fault, pull, backup, direct, reader, shop or all; several as \"kill,shop:2\" (a colon gives that kind's number of trials)."), QStringLiteral("kind"), QStringLiteral("all")},
        {QStringLiteral("trials"), QStringLiteral("Trials of each kind."), QStringLiteral("n"), QStringLiteral("10")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the first trial."), QStringLiteral("seed"), QStringLiteral("1")},
        {QStringLiteral("keep"), QStringLiteral("Keep the folders of failing trials.")},
        {QStringLiteral("verbose"), QStringLiteral("Write the child's diagnostics to its child.out.")},
        {QStringLiteral("child"), QStringLiteral("Run as a trial's child.")},
        {QStringLiteral("prepare"), QStringLiteral("Make the template database in a folder."), QStringLiteral("folder")},
        {QStringLiteral("folder"), QStringLiteral("The child's folder."), QStringLiteral("folder")},
        {QStringLiteral("port"), QStringLiteral("The fake tenant's port."), QStringLiteral("port")},
        {QStringLiteral("started-at"), QStringLiteral("The trial's start (ms since the epoch)."), QStringLiteral("ms")},
        {QStringLiteral("scale"), QStringLiteral("How much faster the child's clock runs."), QStringLiteral("n"), QStringLiteral("100")},
        {QStringLiteral("work"), QStringLiteral("The child's work: sales, pull, direct, shop, backup, restore, startup or reader."), QStringLiteral("work"), QStringLiteral("sales")},
        {QStringLiteral("entity"), QStringLiteral("What a pull brings down."), QStringLiteral("entity"), QStringLiteral("products")},
        {QStringLiteral("touch-files"), QStringLiteral("Open and close the database files by path meanwhile.")},
        {QStringLiteral("judge"), QStringLiteral("Check a kept shop trial's folder again and say what fails."), QStringLiteral("folder")},
    });
    parser.addHelpOption();
    parser.process(app);

    if (parser.isSet(QStringLiteral("child"))) {
        ChildOptions options;
        options.folder = parser.value(QStringLiteral("folder"));
        options.port = quint16(parser.value(QStringLiteral("port")).toUInt());
        options.seed = parser.value(QStringLiteral("seed")).toULongLong();
        options.startedAtMs = parser.value(QStringLiteral("started-at")).toLongLong();
        options.clockScale = parser.value(QStringLiteral("scale")).toInt();
        options.work = parser.value(QStringLiteral("work"));
        options.pullEntity = parser.value(QStringLiteral("entity"));
        options.touchFiles = parser.isSet(QStringLiteral("touch-files"));
        return runChild(options);
    }
    if (parser.isSet(QStringLiteral("prepare")))
        return prepareTemplate(parser.value(QStringLiteral("prepare")));
    if (parser.isSet(QStringLiteral("judge"))) {
        const QStringList found = judgeShopFolder(parser.value(QStringLiteral("judge")));
        for (const QString &line : found)
            say(QStringLiteral("  ") + line);
        say(found.isEmpty() ? QStringLiteral("passes") : QStringLiteral("fails"));
        return found.isEmpty() ? 0 : 1;
    }

    // "all", a kind, or kinds separated by commas, each with its own number of trials after a
    // colon where it should not run --trials of them ("kill,shop:2").
    const QString kindName = parser.value(QStringLiteral("kind"));
    // Empty entries are dropped, so "kill,,shop" names two kinds.
    const QStringList kinds = kindName == QLatin1String("all") ? trialKindNames() : kindName.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int defaultTrials = parser.value(QStringLiteral("trials")).toInt();
    const quint64 firstSeed = parser.value(QStringLiteral("seed")).toULongLong();
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/velmora-trials-XXXXXX"));
    // Every child runs from a copy of this executable and of the project's libraries made now: a
    // batch outlives many builds, and a build that relinks either meanwhile left the next child
    // nothing to start (or a child of other code than its harness).
    const QString program = base.path() + QStringLiteral("/crash_trials");
    if (!copyOurCode(program)) {
        say(QStringLiteral("the executable could not be copied for the children"));
        return 2;
    }
    const QString templateDir = base.path() + QStringLiteral("/template");
    QProcess prepare;
    prepare.setProcessChannelMode(QProcess::ForwardedChannels);
    prepare.start(program, {QStringLiteral("--prepare"), templateDir});
    // The exit status is checked before the code, since the code means nothing after a crash. The
    // wait also fails when the program could not be started or took more than two minutes.
    if (!prepare.waitForFinished(120'000) || prepare.exitStatus() != QProcess::NormalExit || prepare.exitCode() != 0) {
        say(QStringLiteral("the template database could not be made"));
        return 2;
    }

    int failed = 0;
    for (const QString &entry : kinds) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        // "shop:2" runs two trials of shop; "kill" alone runs the number given by --trials.
        const int trials = entry.contains(QLatin1Char(':')) ? entry.section(QLatin1Char(':'), 1).toInt() : defaultTrials;
        // One object serves all trials of the entry, so what a kind keeps in its fields passes
        // from one trial to the next, such as the backup kind's running averages of how long its
        // runs take.
        std::unique_ptr<TrialKind> kind = makeTrialKind(name);
        // Names are looked up only when their turn comes, so the kinds listed before an unknown
        // one have already run and reported.
        if (!kind) {
            say(QStringLiteral("no trial kind \"%1\" (kinds: %2)").arg(name, trialKindNames().join(QStringLiteral(", "))));
            return 2;
        }
        KindTotals totals;
        for (int t = 0; t < trials; ++t) {
            if (!runTrial(*kind, firstSeed + quint64(t), base.path(), templateDir, program,
                          parser.isSet(QStringLiteral("verbose")), totals))
                ++failed;
        }
        report(name, totals);
    }
    if (failed > 0 && parser.isSet(QStringLiteral("keep"))) {
        // Without this the temporary folder deletes itself, with the failing trials in it, when
        // main returns.
        base.setAutoRemove(false);
        say(QStringLiteral("failing trials kept under ") + base.path());
    }
    return failed > 0 ? 1 : 0;
}
