// The reconciliation history and the report file: how many repair runs are kept, the members of
// the file and their order, the layout of its text, where it is written and what happens when the
// share sheet or the disk fails.
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "features/reconcile/data/reconcile_history.h"
#include "features/reconcile/data/report_exporter.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimeZone>

#include <stdexcept>

using namespace velmora;

namespace {

// Ends the whole test program through qFatal when the text does not parse. A helper that returns a
// value cannot use QVERIFY, which leaves the function with a bare return. The message shows the
// first 200 bytes of the text, enough to see where the export went wrong.
Json parsed(const QByteArray &text)
{
    const auto json = parseJson(text);
    if (!json)
        qFatal("the export is not JSON: %s", text.left(200).constData());
    return *json;
}

// The value has to be a JSON string: get<std::string>() does not turn a number or a null into
// text. Members that may be null are therefore tested with is_null() before, or instead of, this
// helper.
QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// Gives the names in the order in which the parsed object iterates them. The order tests below
// mean something because Json keeps members as they stood in the text: "schema_version" is
// expected before "exported_at", which a sorted object would turn round.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &item : object.items())
        keys << QString::fromStdString(item.key());
    return keys;
}

// The optional members (localUuid, subtitle, fieldDiff and the like) stay unset here, so a test
// that needs one sets it itself and the others show how an absent value is written.
Divergence divergence(const QString &entity, const QString &id)
{
    Divergence d;
    d.entity = entity;
    d.id = id;
    d.title = QStringLiteral("Item ") + id;
    d.category = DivergenceCategory::unsyncedLocal;
    d.cause = DivergenceCause::pendingPush;
    d.suggestedFix = DivergenceFixAction::pushToServer;
    d.severity = DivergenceSeverity::safe;
    return d;
}

// Sets counts alone: the divergences list, byCategory and byEntity are left as they were, so the
// summary and the list need not agree. report(3, 1) says 4 local rows, 3 server rows and 1
// divergence, yet holds no Divergence until the test pushes one.
DivergenceReport report(int inSync, int divergences)
{
    DivergenceReport r;
    r.summary = DivergenceSummary::empty();
    // The time is given three hours east of UTC on purpose: the export has to convert it, so
    // 10:20:30.456 here is expected as 07:20:30.456Z in the file.
    r.summary.generatedAt = QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30, 456), QTimeZone(3 * 3600));
    r.summary.duration = std::chrono::milliseconds(1234);
    r.summary.inSyncCount = inSync;
    r.summary.divergenceCount = divergences;
    r.summary.totalLocalRows = inSync + divergences;
    r.summary.totalServerRows = inSync;
    return r;
}

// The number doubles as the succeeded count, which makes an attempt recognizable after it has gone
// through the history. Failed and skipped are the constants 1 and 2 and do not follow from the
// items passed in.
ReconcileAttempt attempt(int number, std::vector<ReconcileResult> items = {})
{
    ReconcileAttempt a;
    a.startedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc()).addSecs(number);
    a.duration = std::chrono::milliseconds(1500);
    a.trigger = kReconcileTriggerApplyAllSafe;
    a.items = std::move(items);
    a.succeeded = number;
    a.failed = 1;
    a.skipped = 2;
    return a;
}

const AuthState kSignedIn{QStringLiteral("token"), QStringLiteral("shop.velmora.example"), false};
// The 123 milliseconds matter: they appear in exported_at but not in the file name, and they leave
// room for a 500 ms step that stays within second 38.
const QDateTime kExportedAt(QDate(2026, 12, 17), QTime(21, 50, 38, 123), QTimeZone::utc());

// Fixes the export time so that the text is the same on each run. A null report is allowed and
// stands for an export without a scan.
QByteArray build(const ReconcileHistoryState &history, const DivergenceReport *r, const AuthState &auth = kSignedIn)
{
    return ReconcileReportExporter::buildJsonAt(history, r, kExportedAt, auth);
}

// A share sheet that records what it was given, and fails when told to.
class RecordingShareSheet final : public ReconcileReportShareSheet {
public:
    QCoro::Task<void> share(Request request) override
    {
        // Recorded before the failure check, so a share that fails still counts as a request.
        requests.push_back(request);
        // Inside a coroutine the exception is kept in the task and comes out where the caller
        // awaits it, not at the call to share().
        if (fail)
            throw std::runtime_error("no share target");
        co_return;
    }
    std::vector<Request> requests;
    bool fail = false;
};

// The outcome of one export flattened into two strings: on success the path is filled and the
// error is empty, on an exception the other way round.
struct Exported {
    QString path;
    QString error;
};

// Turns a thrown exception into data, so that a test can compare the message after QCoro::waitFor.
// The parameters are taken by value because the coroutine frame must own them: the shared_ptr
// keeps the exporter alive across each suspension, even if the caller drops its own.
QCoro::Task<Exported> exportCatching(std::shared_ptr<ReconcileReportExporter> exporter, ReconcileHistoryState history,
                                     std::shared_ptr<const DivergenceReport> r)
{
    try {
        auto exporting = exporter->exportAndShare(std::move(history), std::move(r));
        co_return Exported{co_await exporting, {}};
    } catch (const std::exception &e) {
        co_return Exported{{}, QString::fromUtf8(e.what())};
    }
}

} // namespace

// Each private slot is run as a test of its own. A slot ending in _data fills the rows for the
// slot of the same name without the ending, which then runs once per row and reads its values with
// QFETCH; column names and types must match in both.
class ReconcileExportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aTwentySixthAttemptPushesTheFirstOut()
    {
        ReconcileHistoryNotifier history;
        int published = 0;
        // The listener is expected once per recorded attempt, also for the one that pushes another
        // out: 26 records, 26 calls.
        history.addListener([&] { ++published; });
        for (int i = 1; i <= 26; ++i)
            history.recordAttempt(attempt(i));
        QCOMPARE(published, 26);
        const auto &attempts = history.state().attempts;
        QCOMPARE(int(attempts.size()), 25);
        // The succeeded count is the attempt's number, so a front of 2 and a back of 26 show that
        // number 1 left and that the order runs from oldest to newest.
        QCOMPARE(attempts.front()->succeeded, 2);
        QCOMPARE(attempts.back()->succeeded, 26);
    }

    void aReportReplacesTheLastOneAndKeepsTheAttempts()
    {
        ReconcileHistoryNotifier history;
        history.recordAttempt(attempt(1));
        history.recordReport(report(3, 1));
        // Held as a shared_ptr here so that the comparisons below are by pointer: the history has
        // to keep this very object, not an equal copy.
        auto second = std::make_shared<const DivergenceReport>(report(5, 0));
        history.recordReport(second);
        QCOMPARE(history.state().lastReport, second);
        QCOMPARE(int(history.state().attempts.size()), 1);
        // A null report never clears the one held.
        history.recordReport(std::shared_ptr<const DivergenceReport>());
        QCOMPARE(history.state().lastReport, second);
    }

    // Compares the names of each object as ordered lists, so a member that is moved, added or
    // renamed fails the test. The report and the attempt are filled just far enough for each
    // nested object to exist.
    void membersComeInTheirOrder()
    {
        DivergenceReport r = report(3, 1);
        Divergence d = divergence(QStringLiteral("products"), QStringLiteral("42"));
        d.localUuid = QStringLiteral("u-1");
        d.fieldDiff = {{QStringLiteral("price"), {QStringLiteral("1.00"), QStringLiteral("2.00")}}};
        r.divergences.push_back(d);
        r.summary.byEntity = {{QStringLiteral("products"), 1}};
        ReconcileHistoryNotifier history;
        // The result carries an error because an item without one has no "error" member, and the
        // list of item members below expects it last.
        history.recordAttempt(attempt(1, {ReconcileResult{d, ReconcileOutcome::failed, QStringLiteral("timeout")}}));

        const Json file = parsed(build(history.state(), &r));
        QCOMPARE(keysOf(file), QStringList({"schema_version", "exported_at", "device", "tenant", "scan",
                                            "reconcile_attempts", "stats"}));
        QCOMPARE(keysOf(file["device"]), QStringList({"device_id", "app_version", "platform", "os_version"}));
        QCOMPARE(keysOf(file["tenant"]), QStringList({"domain", "authenticated"}));
        // There is no "partial_reason" in this list, since the scan is not partial; that member
        // has its own test further down.
        QCOMPARE(keysOf(file["scan"]),
                 QStringList({"generated_at", "scan_duration_ms", "total_local_rows", "total_server_rows", "in_sync_count",
                              "divergence_count", "in_sync_percentage", "safe_auto_fixable", "partial", "by_category",
                              "by_entity", "divergences"}));
        // Five categories are expected although no count was set for them: a category without
        // divergences is still written.
        QCOMPARE(keysOf(file["scan"]["by_category"]),
                 QStringList({"onlyLocal", "onlyServer", "modifiedDiffers", "duplicateLocal", "unsyncedLocal"}));
        QCOMPARE(keysOf(file["scan"]["divergences"][0]),
                 QStringList({"entity", "id", "local_uuid", "title", "subtitle", "category", "cause", "suggested_fix",
                              "severity", "field_diff"}));
        QCOMPARE(keysOf(file["reconcile_attempts"][0]),
                 QStringList({"started_at", "duration_ms", "trigger", "user_confirmed", "succeeded", "failed", "skipped",
                              "items"}));
        QCOMPARE(keysOf(file["reconcile_attempts"][0]["items"][0]),
                 QStringList({"entity", "id", "action", "outcome", "error"}));
        QCOMPARE(keysOf(file["stats"]), QStringList({"attempts_count", "total_succeeded", "total_failed", "total_skipped"}));

        // A reference into `file`, which lives to the end of the test. The action is expected to
        // be the divergence's suggested fix.
        const Json &item = file["reconcile_attempts"][0]["items"][0];
        QCOMPARE(text(item["action"]), QStringLiteral("pushToServer"));
        QCOMPARE(text(item["outcome"]), QStringLiteral("failed"));
        // An unset subtitle is written as null and not left out, unlike the error of an item.
        QVERIFY(file["scan"]["divergences"][0]["subtitle"].is_null());
        QCOMPARE(text(file["scan"]["divergences"][0]["field_diff"]["price"]["server"]), QStringLiteral("2.00"));
        QCOMPARE(text(file["exported_at"]), QStringLiteral("2026-12-17T21:50:38.123Z"));
        QCOMPARE(text(file["scan"]["generated_at"]), QStringLiteral("2026-03-04T07:20:30.456Z"));
        QCOMPARE(file["scan"]["scan_duration_ms"].get<int>(), 1234);
        QCOMPARE(text(file["device"]["app_version"]), QStringLiteral("1.0.0"));
        QCOMPARE(file["tenant"]["authenticated"].get<bool>(), true);
    }

    // The file is what a two-space indented dump of the same document gives, down to the escapes
    // of quotes, line breaks, control characters and Arabic text.
    void theTextIsATwoSpaceIndentedDump()
    {
        DivergenceReport r = report(3, 1);
        Divergence d = divergence(QStringLiteral("contacts"), QStringLiteral("7"));
        d.title = QStringLiteral("\"Ali\" \\ سالم\n\t") + QChar(0x01);
        d.subtitle = QStringLiteral("0551234567");
        r.divergences.push_back(d);
        ReconcileHistoryNotifier history;
        history.recordAttempt(attempt(1));
        const QByteArray text = build(history.state(), &r);
        QVERIFY(text.startsWith("{\n  \"schema_version\": 1,\n  \"exported_at\": "));
        // Parses the text and dumps it again with an indent of two; the bytes must match. This
        // catches differences in spacing, escapes and number format at once, but not a wrong
        // value, which the other tests check. The local `text` hides the helper of that name here.
        QCOMPARE(text, QByteArray::fromStdString(parsed(text).dump(2)));
        QVERIFY(text.contains("\"title\": \"\\\"Ali\\\" \\\\ سالم\\n\\t\\u0001\""));
        // An object without members stays on one line, as the dump writes it.
        QVERIFY(text.contains("\"field_diff\": {}"));
    }

    void thePercentageAlwaysHasItsPoint_data()
    {
        // The percentage is inSync / (inSync + divergences) * 100, so 1 and 7 give 12.5. With no
        // rows at all the division has no meaning and 100.0 is expected. Whole results must keep
        // their ".0", and the comma in the expected text makes sure that no further digits follow.
        QTest::addColumn<int>("inSync");
        QTest::addColumn<int>("divergences");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("nothing at all") << 0 << 0 << QByteArray("\"in_sync_percentage\": 100.0,");
        QTest::newRow("three in sync, one apart") << 3 << 1 << QByteArray("\"in_sync_percentage\": 75.0,");
        QTest::newRow("all apart") << 0 << 5 << QByteArray("\"in_sync_percentage\": 0.0,");
        QTest::newRow("all in sync") << 8 << 0 << QByteArray("\"in_sync_percentage\": 100.0,");
        QTest::newRow("a fraction") << 1 << 7 << QByteArray("\"in_sync_percentage\": 12.5,");
    }

    void thePercentageAlwaysHasItsPoint()
    {
        QFETCH(int, inSync);
        QFETCH(int, divergences);
        QFETCH(QByteArray, written);
        const DivergenceReport r = report(inSync, divergences);
        QVERIFY2(build({}, &r).contains(written), written.constData());
    }

    // Three shapes of one member: left out for a complete scan, a string when the reason is known,
    // null when the scan is partial but gives no reason.
    void thePartialReasonOnlyForAPartialScan_data()
    {
        QTest::addColumn<bool>("partial");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QByteArray>("expected"); // empty: no member
        QTest::newRow("complete") << false << QString() << QByteArray();
        QTest::newRow("partial with a reason") << true << QStringLiteral("orders: timeout")
                                               << QByteArray("\"partial_reason\": \"orders: timeout\",");
        QTest::newRow("partial without a reason") << true << QString() << QByteArray("\"partial_reason\": null,");
    }

    void thePartialReasonOnlyForAPartialScan()
    {
        QFETCH(bool, partial);
        QFETCH(QString, reason);
        QFETCH(QByteArray, expected);
        DivergenceReport r = report(1, 1);
        r.summary.partial = partial;
        // An empty reason in the row leaves the optional unset, so the third row tests a missing
        // reason and not an empty one.
        if (!reason.isEmpty())
            r.summary.partialReason = reason;
        const QByteArray text = build({}, &r);
        QVERIFY(text.contains(partial ? "\"partial\": true," : "\"partial\": false,"));
        if (expected.isEmpty())
            QVERIFY(!text.contains("partial_reason"));
        else
            QVERIFY2(text.contains(expected), text.constData());
    }

    void withoutAReportOrAttemptsTheFileIsBare()
    {
        // An empty history and a null report. The scan is left out altogether, while the attempts
        // stay as an empty array and the stats as zeros, so a reader finds those two in any file.
        const Json file = parsed(build({}, nullptr));
        QVERIFY(!file.contains("scan"));
        QVERIFY(file["reconcile_attempts"].is_array());
        QVERIFY(file["reconcile_attempts"].empty());
        QCOMPARE(QString::fromStdString(file["stats"].dump()), QStringLiteral(R"({"attempts_count":0,"total_succeeded":0,"total_failed":0,"total_skipped":0})"));
    }

    void statsSumTheAttempts()
    {
        ReconcileHistoryNotifier history;
        // Succeeded gives 3 + 4 = 7, failed 1 + 1 = 2 and skipped 2 + 2 = 4. Three different sums,
        // so mixed-up members would show.
        history.recordAttempt(attempt(3));
        history.recordAttempt(attempt(4));
        const Json file = parsed(build(history.state(), nullptr));
        QCOMPARE(QString::fromStdString(file["stats"].dump()), QStringLiteral(R"({"attempts_count":2,"total_succeeded":7,"total_failed":2,"total_skipped":4})"));
    }

    // What counts is whether the optional holds a value, not whether the text is empty: the second
    // row expects an "error" member with an empty string.
    void anItemHasAnErrorOnlyWhenItsResultHasOne_data()
    {
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<QString>("error");
        QTest::newRow("no error") << false << QString();
        QTest::newRow("an empty error") << true << QString();
        QTest::newRow("an error") << true << QStringLiteral("HTTP 500");
    }

    void anItemHasAnErrorOnlyWhenItsResultHasOne()
    {
        QFETCH(bool, hasError);
        QFETCH(QString, error);
        ReconcileResult result{divergence(QStringLiteral("brands"), QStringLiteral("9")), ReconcileOutcome::success, std::nullopt};
        if (hasError)
            result.error = error;
        ReconcileHistoryNotifier history;
        history.recordAttempt(attempt(1, {result}));
        // Copied out, not bound by reference: the parsed document is a temporary that is gone at
        // the end of this statement.
        const Json item = parsed(build(history.state(), nullptr))["reconcile_attempts"][0]["items"][0];
        QCOMPARE(item.contains("error"), hasError);
        if (hasError)
            QCOMPARE(QString::fromStdString(item["error"].get<std::string>()), error);
    }

    // The two members are independent: authenticated follows the token, the domain is written
    // whenever it is known. The middle row has a domain but no token and expects both facts side
    // by side.
    void theTenantFollowsTheSignIn_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QByteArray>("tenant");
        QTest::newRow("signed in") << QStringLiteral("t") << QStringLiteral("a.velmora.example")
                                   << QByteArray(R"({"domain":"a.velmora.example","authenticated":true})");
        QTest::newRow("a domain without a token") << QString() << QStringLiteral("a.velmora.example")
                                                  << QByteArray(R"({"domain":"a.velmora.example","authenticated":false})");
        QTest::newRow("signed out") << QString() << QString() << QByteArray(R"({"domain":null,"authenticated":false})");
    }

    void theTenantFollowsTheSignIn()
    {
        QFETCH(QString, token);
        QFETCH(QString, domain);
        QFETCH(QByteArray, tenant);
        // Starts from the signed-out state and sets just what the row gives, so an empty column
        // means an unset value and not an empty string.
        AuthState auth = AuthState::signedOut();
        if (!token.isEmpty())
            auth.token = token;
        if (!domain.isEmpty())
            auth.tenantDomain = domain;
        QCOMPARE(QByteArray::fromStdString(parsed(build({}, nullptr, auth))["tenant"].dump()), tenant);
    }

    void theFileIsNamedByTheUtcTime_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("name");
        // Milliseconds are cut off, not rounded: 03:04:05.999 still gives 030405.
        QTest::newRow("UTC") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 999), QTimeZone::utc())
                             << QStringLiteral("reconcile_20260102_030405.json");
        QTest::newRow("east of UTC, the day before in UTC")
            << QDateTime(QDate(2026, 1, 2), QTime(1, 0, 0), QTimeZone(3 * 3600))
            << QStringLiteral("reconcile_20260101_220000.json");
    }

    void theFileIsNamedByTheUtcTime()
    {
        // In the second row 01:00 at three hours east is 22:00 UTC on the day before, so both the
        // date and the hour in the name change.
        QFETCH(QDateTime, at);
        QFETCH(QString, name);
        QCOMPARE(ReconcileReportExporter::fileNameFor(at), name);
    }

    void anExportIsWrittenIntoTheReportsFolderAndShared()
    {
        // Declared first so that it is destroyed last, after the exporter and the sheet that work
        // inside it.
        test::TestEnvironment env;
        auto clock = std::make_shared<ManualClock>(kExportedAt);
        auto sheet = std::make_shared<RecordingShareSheet>();
        auto exporter = std::make_shared<ReconcileReportExporter>(Reader<AuthState>::of(kSignedIn),
                                                                  Reader<std::shared_ptr<ReconcileReportShareSheet>>::of(sheet), clock);
        const auto r = std::make_shared<const DivergenceReport>(report(3, 1));
        const Exported first = QCoro::waitFor(exportCatching(exporter, {}, r));
        // The error is compared first, so a failed export shows its reason in the test output and
        // not merely a wrong path.
        QCOMPARE(first.error, QString());
        const QString expected = QDir(QDir(AppPaths::documentsDir()).filePath(QStringLiteral("reconcile_reports")))
                                     .filePath(QStringLiteral("reconcile_20261217_215038.json"));
        QCOMPARE(first.path, expected);
        QFile file(first.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(parsed(file.readAll()).contains("scan"));
        // The same QFile is opened again for the second export, and open() fails on a file that is
        // still open.
        file.close();
        QCOMPARE(int(sheet->requests.size()), 1);
        QCOMPARE(sheet->requests[0].filePath, first.path);
        QCOMPARE(sheet->requests[0].subject, QStringLiteral("Velmora reconciliation report"));
        QCOMPARE(sheet->requests[0].text, QStringLiteral("تقرير التطابق والإصلاح — 20261217_215038"));

        // A second export in the same second replaces the first file.
        clock->advance(std::chrono::milliseconds(500));
        // Exported without a report this time, so the missing "scan" below proves that the content
        // is new. 38.123 plus 500 ms is still second 38, hence the same name.
        const Exported second = QCoro::waitFor(exportCatching(exporter, {}, nullptr));
        QCOMPARE(second.path, first.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!parsed(file.readAll()).contains("scan"));
        // One entry in the folder: the second export left no file beside the first.
        QCOMPARE(QDir(QFileInfo(first.path).absolutePath()).entryList(QDir::Files).size(), 1);
    }

    // The report names customers and their phones: the file is the user's alone, in a folder only
    // the user can enter, also when the folder was made open before.
    void theReportAndItsFolderAreTheUsersAlone()
    {
#ifdef Q_OS_WIN
        QSKIP("file modes are a POSIX matter");
#endif
        test::TestEnvironment env;
        const QString folder = ReconcileReportExporter::folderPath();
        QVERIFY(QDir().mkpath(folder));
        // Opens the folder to everyone for reading and entering before the export, so the test
        // sees whether an existing folder is tightened and not just a new one created well.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                  | QFileDevice::ExeOther));
        auto sheet = std::make_shared<RecordingShareSheet>();
        auto exporter = std::make_shared<ReconcileReportExporter>(Reader<AuthState>::of(kSignedIn),
                                                                  Reader<std::shared_ptr<ReconcileReportShareSheet>>::of(sheet),
                                                                  std::make_shared<ManualClock>(kExportedAt));
        const Exported exported = QCoro::waitFor(exportCatching(exporter, {}, std::make_shared<const DivergenceReport>(report(3, 1))));
        QCOMPARE(exported.error, QString());
        // The bits of the group and of others, used as a mask. Qt also reports the rights of the
        // current user in separate bits, so comparing the whole value would not work.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                            | QFileDevice::WriteOther | QFileDevice::ExeOther;
        const QFileDevice::Permissions file = QFile::permissions(exported.path);
        QCOMPARE(file & others, QFileDevice::Permissions());
        // Exactly read and write for the owner; the file must not be executable.
        QCOMPARE(file & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QFileDevice::Permissions dir = QFile::permissions(folder);
        QCOMPARE(dir & others, QFileDevice::Permissions());
        // A folder needs the execute bit as well, without which even its owner could not enter it.
        QCOMPARE(dir & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void aFailingShareStillGivesTheFile()
    {
        test::TestEnvironment env;
        // Has to exist before the export runs, since it is asked afterwards for a line written
        // during it.
        DebugLogCapture log;
        auto sheet = std::make_shared<RecordingShareSheet>();
        sheet->fail = true;
        auto exporter = std::make_shared<ReconcileReportExporter>(Reader<AuthState>::of(kSignedIn),
                                                                  Reader<std::shared_ptr<ReconcileReportShareSheet>>::of(sheet),
                                                                  std::make_shared<ManualClock>(kExportedAt));
        const Exported exported = QCoro::waitFor(exportCatching(exporter, {}, nullptr));
        // An exception from the sheet does not reach the caller: the file is already on the disk,
        // so the export gives its path and leaves the failure to the log.
        QCOMPARE(exported.error, QString());
        QVERIFY(QFileInfo::exists(exported.path));
        QVERIFY2(log.contains(QStringLiteral("ReconcileReportExporter: share failed: no share target")),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
    }

    void aFolderThatCannotBeMadeFailsTheExportWithoutSharing()
    {
        test::TestEnvironment env;
        // A file where the folder should be.
        QFile blocker(ReconcileReportExporter::folderPath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("x");
        blocker.close();
        auto sheet = std::make_shared<RecordingShareSheet>();
        auto exporter = std::make_shared<ReconcileReportExporter>(Reader<AuthState>::of(kSignedIn),
                                                                  Reader<std::shared_ptr<ReconcileReportShareSheet>>::of(sheet),
                                                                  std::make_shared<ManualClock>(kExportedAt));
        const Exported exported = QCoro::waitFor(exportCatching(exporter, {}, nullptr));
        QCOMPARE(exported.path, QString());
        // Compares just the start of the message, as the rest depends on where the test
        // environment lies.
        QVERIFY2(exported.error.startsWith(QStringLiteral("Could not create the folder ")), qPrintable(exported.error));
        QVERIFY(sheet->requests.empty());
    }
};

VELMORA_TEST_GUILESS_MAIN(ReconcileExportTest)

#include "tst_reconcile_export.moc"
