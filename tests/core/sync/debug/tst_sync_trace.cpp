// The sync trace file: nothing while it is switched off, the shape of a line (key order, absent
// keys, the cut error), no secret on any line, the file names, the part files at 5 MiB, a new file
// at local midnight, the three-day clean-up at init, listing and purging.
#include "core/sync/debug/sync_trace.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Drives one SyncTrace with a manual clock and reads its JSON-lines files back from disk. Records
// given to log are queued and written later, so the tests wait for flush before they look at a
// file. The preference that switches tracing on is not watched: switchTo stores it and makes the
// trace read it again, while init reads it by itself. File names depend on the device and the
// clock's local date, which startDayFile and dayFile rebuild. The metatype declaration lets data
// rows carry SyncTraceFields and must stand outside any namespace.
Q_DECLARE_METATYPE(velmora::SyncTraceFields)

namespace {

// Local noon, so that the day of the file names is 2024-05-10 in any time zone.
QDateTime startTime()
{
    // The clock is given UTC, as the lines are stamped in UTC. The 250 milliseconds are there so
    // that a stamp without its fraction would show.
    return QDateTime(QDate(2024, 5, 10), QTime(12, 0, 0, 250), Qt::LocalTime).toUTC();
}

// An empty device stands for none, which gives the name used by a trace that was not initialised.
// The date is fixed, unlike in dayFile, which follows the clock.
QString startDayFile(const char *device)
{
    return QDir(SyncTrace::folderPath())
        .filePath(SyncTrace::baseName(*device ? std::optional<QString>(QString::fromUtf8(device)) : std::nullopt,
                                      QDate(2024, 5, 10)) +
                  QStringLiteral(".jsonl"));
}

// A file that cannot be opened gives an empty list. Each record ends in a line break, so splitting
// leaves an empty last piece; dropping empty pieces keeps the size equal to the number of records.
QStringList linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out << QString::fromUtf8(line);
    return out;
}

// The file must be open before its time can be set, and ReadWrite opens it without emptying it. A
// failing QVERIFY here leaves just this helper; the test is marked failed but runs on.
void setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Creates the file and its folder if needed. An existing file is cut or extended to the size and
// keeps what fits, so a day's file can be filled to the limit without writing thousands of
// records.
void makeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.resize(size));
}

} // namespace

// The trace is built in init without a device or tenant; tests that need them call its own init. A
// new environment for each row keeps the preference and the trace folder from carrying over.
class SyncTraceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Shared with the trace, so moving it in a test changes the stamps and file names of the
    // records that follow.
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<SyncTrace> _trace;

    // Storing the preference is not enough, since the trace keeps the value it last read;
    // _refreshEnabled makes it read again.
    void switchTo(bool on)
    {
        QVERIFY(QCoro::waitFor(_env->preferences().setBool(SyncTrace::kEnabledKey, on)));
        _trace->_refreshEnabled();
    }

    // Takes the date from the clock when called, so after the clock passes midnight it names
    // another file. The suffix, such as "_part2", goes between the base name and the extension.
    QString dayFile(const QString &suffix = QString()) const
    {
        return QDir(SyncTrace::folderPath())
            .filePath(SyncTrace::baseName(QStringLiteral("dev-1"), _clock->now().toLocalTime().date()) + suffix +
                      QStringLiteral(".jsonl"));
    }

    // Flushing first is what makes the result complete; without it queued records could still be
    // missing from the file.
    QStringList written()
    {
        QCoro::waitFor(_trace->flush());
        return linesOf(dayFile());
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        _clock = std::make_shared<ManualClock>(startTime());
        _trace = std::make_unique<SyncTrace>(_clock);
    }

    // The trace goes first, because its destruction still writes queued records into the
    // environment's folder.
    void cleanup()
    {
        _trace.reset();
        _env.reset();
    }

    void offWritesNothing_data()
    {
        QTest::addColumn<int>("preference"); // -1: absent
        QTest::newRow("absent") << -1;
        QTest::newRow("off") << 0;
    }

    // Goes through init, log and flush, and expects not even the folder to appear. The absent
    // preference must act like one set to off.
    void offWritesNothing()
    {
        QFETCH(int, preference);
        if (preference >= 0)
            QVERIFY(QCoro::waitFor(_env->preferences().setBool(SyncTrace::kEnabledKey, preference == 1)));
        QCoro::waitFor(_trace->init(QStringLiteral("dev-1"), QStringLiteral("shop.example")));
        _trace->log(SyncTraceEvent::cycleStart, {.cycleId = QStringLiteral("c1")});
        QCoro::waitFor(_trace->flush());
        QVERIFY(!_trace->enabled());
        QVERIFY(!QFileInfo::exists(SyncTrace::folderPath()));
    }

    // Whole lines are compared as text, so the order of the keys and the spacing count, not just
    // the values.
    void lineShape_data()
    {
        QTest::addColumn<bool>("initialised");
        QTest::addColumn<QString>("event");
        QTest::addColumn<SyncTraceFields>("fields");
        QTest::addColumn<QString>("expected");

        const QString ts = QStringLiteral(R"({"ts":")") + startTime().toString(Qt::ISODateWithMs) + QStringLiteral(R"(",)");
        // Makes sure that the expected text itself carries the milliseconds and the Z; otherwise
        // the rows could not show that the trace writes them.
        QVERIFY(ts.endsWith(QStringLiteral(".250Z\",")));
        const QString head = ts + QStringLiteral(R"("device_id":"dev-1","tenant":"shop.example",)");
        // device_id, tenant and cycle_id are written as null when unknown, while the fields after
        // the event are left out altogether.
        QTest::newRow("before init, nothing given")
            << false << QString(SyncTraceEvent::pullStart) << SyncTraceFields{}
            << QString(ts + R"("device_id":null,"tenant":null,"cycle_id":null,"event":"pull.start"})");

        SyncTraceFields all{.cycleId = QStringLiteral("c1"),
                            .entity = QStringLiteral("order"),
                            .localId = QStringLiteral("o1"),
                            .idempotencyKey = QStringLiteral("k1"),
                            .httpStatus = 422,
                            .durationMs = 85,
                            .itemCount = 3,
                            .error = QStringLiteral("HTTP 422"),
                            .extra = Json::object()};
        // The keys are added one at a time because the line must show them in this order.
        all.extra["operation"] = "create";
        all.extra["endpoint"] = "/order/store";
        all.extra["permanent"] = true;
        QTest::newRow("every key in its place")
            << true << QString(SyncTraceEvent::pushFail) << all
            << QString(head + R"("cycle_id":"c1","event":"push.fail","entity":"order","local_id":"o1","idempotency_key":"k1",)"
                              R"("http_status":422,"duration_ms":85,"item_count":3,"error":"HTTP 422",)"
                              R"("extra":{"operation":"create","endpoint":"/order/store","permanent":true}})");
        // A count of 0 is a value and is written; only the extra object is dropped for being
        // empty.
        QTest::newRow("an empty extra is left out")
            << true << QString(SyncTraceEvent::pushClaim) << SyncTraceFields{.itemCount = 0, .extra = Json::object()}
            << QString(head + R"("cycle_id":null,"event":"push.claim","item_count":0})");

        const QString exact(500, QLatin1Char('e'));
        QTest::newRow("an error of 500 characters stays whole")
            << true << QString(SyncTraceEvent::pullDone) << SyncTraceFields{.error = exact}
            << QString(head + R"("cycle_id":null,"event":"pull.done","error":")" + exact + R"("})");
        // 502 characters go in; the first 500 come out with an ellipsis behind them, so the text
        // on the line is 501 characters long.
        QTest::newRow("a longer one is cut")
            << true << QString(SyncTraceEvent::pullDone) << SyncTraceFields{.error = QString(exact + QStringLiteral("xy"))}
            << QString(head + R"("cycle_id":null,"event":"pull.done","error":")" + exact + QChar(0x2026) + R"("})");
    }

    void lineShape()
    {
        QFETCH(bool, initialised);
        QFETCH(QString, event);
        QFETCH(SyncTraceFields, fields);
        QFETCH(QString, expected);
        switchTo(true);
        if (initialised)
            QCoro::waitFor(_trace->init(QStringLiteral("dev-1"), QStringLiteral("shop.example")));
        _trace->log(event, fields);
        QCoro::waitFor(_trace->flush());
        // Without init there is no device, and the record is expected in the file for an unknown
        // one.
        const QString file = initialised ? dayFile() : startDayFile("");
        QCOMPARE(linesOf(file), QStringList{expected});
    }

    // The records are logged without waiting in between, so they pile up in the queue; the number
    // in each must equal its line index.
    void recordsKeepTheirCallOrder()
    {
        switchTo(true);
        QCoro::waitFor(_trace->init(QStringLiteral("dev-1"), std::nullopt));
        for (int i = 0; i < 200; ++i)
            _trace->log(SyncTraceEvent::wsMessage, {.itemCount = i});
        const QStringList lines = written();
        QCOMPARE(lines.size(), 200);
        for (int i = 0; i < 200; ++i)
            QCOMPARE(parseJson(lines[i]).value()["item_count"].get<int>(), i);
    }

    // A trace that goes away with records still queued writes them all and then closes its file:
    // the close never runs beside a write.
    void destroyedWithRecordsQueued()
    {
        // There is no flush before the reset: writing the queue is left to the destructor. The 20
        // traces share one device and day and so append to the same file, which must end up with
        // 20 × 150 = 3000 lines.
        switchTo(true);
        constexpr int kTraces = 20;
        constexpr int kRecords = 150;
        for (int t = 0; t < kTraces; ++t) {
            auto trace = std::make_unique<SyncTrace>(_clock);
            QCoro::waitFor(trace->init(QStringLiteral("dev-1"), std::nullopt));
            // The long text makes the writes slow enough to matter, yet 3000 records of somewhat
            // over 512 bytes stay well below 5 MiB, so no part file takes lines away from the
            // count.
            for (int i = 0; i < kRecords; ++i)
                trace->log(SyncTraceEvent::wsMessage, {.itemCount = i, .extra = Json{{"text", std::string(512, 'x')}}});
            trace.reset();
        }
        QCOMPARE(linesOf(dayFile()).size(), kTraces * kRecords);
    }

    // A row holds the fields to log, the texts that must be gone and the texts that must remain.
    // The last list keeps the redaction from passing by wiping the whole record.
    void secretsNeverReachALine_data()
    {
        QTest::addColumn<SyncTraceFields>("fields");
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QStringList>("kept");

        auto withExtra = [](const char *json) {
            SyncTraceFields f;
            f.extra = parseJson(QByteArray(json)).value();
            return f;
        };
        // A preview is the answer's body as text, cut at 800 characters.
        auto preview = [](const char *body) {
            // The body is stored as a string, not as an object, so its keys cannot be found by
            // walking the JSON. On the line its quotes are escaped, which is why the kept text has
            // backslashes before them.
            SyncTraceFields f;
            f.extra = Json::object();
            f.extra["response_preview"] = body;
            return f;
        };
        QTest::newRow("password key")
            << withExtra(R"({"operation":"create","payload":{"email":"a@b.c","password":"hunter22"}})")
            << QStringList{"hunter22"} << QStringList{"a@b.c", "\"operation\":\"create\""};
        QTest::newRow("authorization header")
            << withExtra(R"({"headers":{"Authorization":"Bearer tok.abc.123","X-Device-Id":"d1"}})")
            << QStringList{"tok.abc.123"} << QStringList{"X-Device-Id", "d1"};
        QTest::newRow("token in a response preview")
            << preview(R"({"token":"s3cr3t-tok","refresh_token":"r3fr3sh","user":{"id":7}})")
            << QStringList{"s3cr3t-tok", "r3fr3sh"} << QStringList{"\\\"id\\\":7"};
        // The closing quote was cut away, so the body is no longer JSON and the value has no end
        // mark; the part that is left must still be removed.
        QTest::newRow("preview cut inside the token")
            << preview("{\"access_token\":\"abcdefgh…[truncated]")
            << QStringList{"abcdefgh"} << QStringList{"access_token"};
        QTest::newRow("bearer in an error text")
            << SyncTraceFields{.error = QStringLiteral("request failed: Authorization: Bearer eyJhbGciOi.x.y")}
            << QStringList{"eyJhbGciOi"} << QStringList{"request failed"};
        // The value ends at the "&": the parameter after it has to survive.
        QTest::newRow("token in a query string")
            << SyncTraceFields{.error = QStringLiteral("GET /refresh-token?refresh_token=qqq111&device=d2 failed")}
            << QStringList{"qqq111"} << QStringList{"device=d2"};
        // The keys sit in objects inside a list, so the search has to go down through lists as
        // well as objects.
        QTest::newRow("secret nested in a list")
            << withExtra(R"({"items":[{"api_key":"k-999"},{"client_secret":"cs-888"}]})") << QStringList{"k-999", "cs-888"}
            << QStringList{"items"};
    }

    void secretsNeverReachALine()
    {
        QFETCH(SyncTraceFields, fields);
        QFETCH(QStringList, secrets);
        QFETCH(QStringList, kept);
        switchTo(true);
        QCoro::waitFor(_trace->init(QStringLiteral("dev-1"), std::nullopt));
        _trace->log(SyncTraceEvent::pushFail, fields);
        const QStringList lines = written();
        QCOMPARE(lines.size(), 1);
        for (const QString &secret : secrets)
            QVERIFY2(!lines.first().contains(secret), qPrintable(lines.first()));
        for (const QString &text : kept)
            QVERIFY2(lines.first().contains(text), qPrintable(lines.first()));
        // The marker must be there, so leaving the value out without a trace would fail. The line
        // must also still parse, which shows that the replacement does not break quotes or
        // escapes.
        QVERIFY(lines.first().contains(QStringLiteral("[redacted]")));
        QVERIFY(parseJson(lines.first()).has_value());
    }

    // Letters, digits, "_" and "-" stay; the colon and the slash become underscores. An empty
    // device is named like a missing one.
    void fileNames_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "ab_C-9" << "trace_ab_C-9_2024-05-10.jsonl";
        QTest::newRow("a colon and a slash") << "pos:1/a" << "trace_pos_1_a_2024-05-10.jsonl";
        QTest::newRow("none") << "" << "trace_unknown_2024-05-10.jsonl";
    }

    void fileNames()
    {
        QFETCH(QString, device);
        QFETCH(QString, name);
        switchTo(true);
        QCoro::waitFor(_trace->init(device, std::nullopt));
        _trace->log(SyncTraceEvent::cycleStart);
        QCoro::waitFor(_trace->flush());
        QCOMPARE(QCoro::waitFor(_trace->listFiles()), QStringList{QDir(SyncTrace::folderPath()).filePath(name)});
    }

    // The first record fixes which file is in use. The files are then resized behind the trace's
    // back, so it has to look at the size on disk before it writes.
    void fullFilesGoOnInPartFiles()
    {
        switchTo(true);
        QCoro::waitFor(_trace->init(QStringLiteral("dev-1"), std::nullopt));
        _trace->log(SyncTraceEvent::cycleStart, {.itemCount = 1});
        QCOMPARE(written().size(), 1);

        // The day's file fills up; a part file with room left is taken before a new one.
        makeFile(dayFile(), SyncTrace::kMaxFileBytes);
        // The ten filler bytes contain no line break and run into the next record's line, so two
        // records still make two lines.
        makeFile(dayFile(QStringLiteral("_part2")), 10);
        _trace->log(SyncTraceEvent::cycleStart, {.itemCount = 2});
        _trace->log(SyncTraceEvent::cycleStart, {.itemCount = 3});
        QCoro::waitFor(_trace->flush());
        QCOMPARE(QFileInfo(dayFile()).size(), SyncTrace::kMaxFileBytes);
        QCOMPARE(linesOf(dayFile(QStringLiteral("_part2"))).size(), 2);

        makeFile(dayFile(QStringLiteral("_part2")), SyncTrace::kMaxFileBytes);
        _trace->log(SyncTraceEvent::cycleStart, {.itemCount = 4});
        QCoro::waitFor(_trace->flush());
        const QStringList third = linesOf(dayFile(QStringLiteral("_part3")));
        QCOMPARE(third.size(), 1);
        QVERIFY(third.first().contains(QStringLiteral("\"item_count\":4")));

        // A file one byte short of the limit still takes the next record.
        makeFile(dayFile(QStringLiteral("_part3")), SyncTrace::kMaxFileBytes - 1);
        _trace->log(SyncTraceEvent::cycleStart, {.itemCount = 5});
        QCoro::waitFor(_trace->flush());
        QVERIFY(!QFileInfo::exists(dayFile(QStringLiteral("_part4"))));
        QVERIFY(QFileInfo(dayFile(QStringLiteral("_part3"))).size() > SyncTrace::kMaxFileBytes);
    }

    void localMidnightStartsANewFile()
    {
        _clock->setNow(QDateTime(QDate(2024, 5, 10), QTime(23, 59, 59), Qt::LocalTime).toUTC());
        switchTo(true);
        QCoro::waitFor(_trace->init(QStringLiteral("dev-1"), std::nullopt));
        _trace->log(SyncTraceEvent::cycleStart);
        // Must be taken before the clock moves, because dayFile reads the clock. Two seconds after
        // 23:59:59 it is 00:00:01 on 11 May.
        const QString before = dayFile();
        _clock->advance(std::chrono::seconds(2));
        _trace->log(SyncTraceEvent::cycleEnd);
        // This one flush covers both records, so the first must go to the day on which it was
        // logged even if it is written after midnight.
        QCoro::waitFor(_trace->flush());
        QVERIFY(before != dayFile());
        QVERIFY(dayFile().endsWith(QStringLiteral("_2024-05-11.jsonl")));
        QCOMPARE(linesOf(before).size(), 1);
        QCOMPARE(linesOf(dayFile()).size(), 1);
        QCOMPARE(QCoro::waitFor(_trace->listFiles()), (QStringList{dayFile(), before}));
    }

    void initCleansOldFilesWhileOn_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void initCleansOldFilesWhileOn()
    {
        QFETCH(bool, on);
        const QDir dir(SyncTrace::folderPath());
        const QDateTime now = _clock->now();
        const QString old = dir.filePath(QStringLiteral("trace_dev-1_2024-05-06.jsonl"));
        const QString oldOther = dir.filePath(QStringLiteral("notes.txt"));
        const QString recent = dir.filePath(QStringLiteral("trace_dev-1_2024-05-08.jsonl"));
        const QString nested = dir.filePath(QStringLiteral("keep/trace_dev-1_2024-01-01.jsonl"));
        makeFile(old, 3);
        makeFile(oldOther, 3);
        makeFile(recent, 3);
        makeFile(nested, 3);
        // One minute over the age limit, while the recent file below is one hour under it. The
        // modification time decides, not the date in the name.
        setModified(old, now.addSecs(-SyncTrace::kMaxFileAgeSeconds - 60));
        // The clean-up is not tied to trace names: this file goes too. The nested one is just as
        // old but stays, since subfolders are left alone.
        setModified(oldOther, now.addDays(-30));
        setModified(recent, now.addSecs(-SyncTrace::kMaxFileAgeSeconds + 3600));
        setModified(nested, now.addDays(-30));

        // The preference is stored without switchTo, as init has to read the switch itself before
        // it decides on cleaning.
        QVERIFY(QCoro::waitFor(_env->preferences().setBool(SyncTrace::kEnabledKey, on)));
        QCoro::waitFor(_trace->init(QStringLiteral("dev-1"), std::nullopt));
        QCOMPARE(QFileInfo::exists(old), !on);
        QCOMPARE(QFileInfo::exists(oldOther), !on);
        QVERIFY(QFileInfo::exists(recent));
        QVERIFY(QFileInfo::exists(nested));
    }

    // The trace has written before the purge and must not hold on to the deleted file: the next
    // record goes into a new folder and file, and it is the only line there.
    void purgeRemovesTheFolderAndTheNextRecordStartsAgain()
    {
        switchTo(true);
        QCoro::waitFor(_trace->init(QStringLiteral("dev-1"), std::nullopt));
        _trace->log(SyncTraceEvent::cycleStart);
        QCOMPARE(written().size(), 1);
        QCoro::waitFor(_trace->purge());
        QVERIFY(!QFileInfo::exists(SyncTrace::folderPath()));
        QVERIFY(QCoro::waitFor(_trace->listFiles()).isEmpty());
        QVERIFY(QFileInfo(SyncTrace::folderPath()).isDir()); // listing makes the folder
        _trace->log(SyncTraceEvent::cycleEnd);
        const QStringList lines = written();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("cycle.end")));
    }

    // The switch is read at init, at the first record and when the sync-debug screen asks, not per record.
    void theSwitchIsReadWhenAsked()
    {
        QVERIFY(QCoro::waitFor(_env->preferences().setBool(SyncTrace::kEnabledKey, true)));
        _trace->log(SyncTraceEvent::cycleStart); // the first record reads it
        QVERIFY(QCoro::waitFor(_env->preferences().setBool(SyncTrace::kEnabledKey, false)));
        _trace->log(SyncTraceEvent::cycleEnd);
        QCoro::waitFor(_trace->flush());
        // The trace was not initialised so far, so both records are in the file for an unknown
        // device. The second was written although the preference was already off.
        const QString file = startDayFile("");
        QCOMPARE(linesOf(file).size(), 2);
        _trace->_refreshEnabled();
        // After the refresh the record is dropped, and the count stays at 2.
        _trace->log(SyncTraceEvent::cycleStart);
        QCoro::waitFor(_trace->flush());
        QCOMPARE(linesOf(file).size(), 2);
        // init reads the preference again and leaves tracing off, but it still takes over the
        // tenant.
        QCoro::waitFor(_trace->init(QStringLiteral("dev-1"), QStringLiteral("t.example")));
        QVERIFY(!_trace->enabled());
        QCOMPARE(_trace->tenantDomain(), std::optional<QString>(QStringLiteral("t.example")));
    }
};

VELMORA_TEST_GUILESS_MAIN(SyncTraceTest)
#include "tst_sync_trace.moc"
