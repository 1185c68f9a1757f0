/*
 * Runs the sync diagnostics as coroutines that await the trace, the snapshot service and the share
 * sheet, and publish each step as a new state. Loading, purging and generating end by listing the
 * files again, so the state shows what is on disk and not what an action was expected to leave.
 * Snapshot and export share the busy flag and turn exceptions into status text. The coroutine
 * members called from outside hold the controller alive until they finish; the private refresh
 * helpers rely on that.
 */
#include "features/settings/providers/sync_debug_providers.h"

#include "core/platform/exception_text.h"
#include "core/platform/preference_store.h"
#include "features/settings/providers/settings_providers.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace velmora {

namespace {

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Label i belongs to file i, but the list stops at kListedFiles: ten files give three labels, two
// files give two. Code that walks the full file list must not index the labels with it.
QStringList labelsOf(const QStringList &files)
{
    QStringList labels;
    for (qsizetype i = 0; i < files.size() && i < SyncDebugController::kListedFiles; ++i)
        labels << SyncDebugController::fileLabel(files.at(i));
    return labels;
}

// The sizes are read off the UI thread, like the lists themselves.
QCoro::Task<QStringList> labelsOffThread(QStringList files)
{
    // The lambda carries its own copy of the list, so the worker thread never refers to this
    // coroutine's frame.
    auto reading = QtConcurrent::run([files] { return labelsOf(files); });
    co_return co_await reading;
}

} // namespace

SyncDebugController::SyncDebugController(Services services)
    : StateNotifier<SyncDebugState>(SyncDebugState{}), _services(std::move(services))
{
    // With no trace given, the global one is used, so the other methods can call through the
    // pointer without checking it.
    if (!_services.trace)
        _services.trace = &syncTrace;
}

void SyncDebugController::_update(const std::function<void(SyncDebugState &)> &change)
{
    // The change is made on a copy and set as a whole: listeners get one new state for all the
    // fields a change touches. The change runs before this returns, which is why callers may
    // capture their locals by reference.
    SyncDebugState next = state();
    change(next);
    setState(std::move(next));
}

QString SyncDebugController::sizeLabel(qint64 bytes)
{
    // The unit is chosen before rounding, so the top of the KB range can read as a full megabyte:
    // 1,048,575 bytes divided by 1024 is 1023.999, written "1024.0KB", while one byte more gives
    // "1.0MB".
    if (bytes < 1024)
        return QString::number(bytes) + u'B';
    if (bytes >= 1'048'576)
        return QString::number(double(bytes) / 1'048'576.0, 'f', 1) + QStringLiteral("MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral("KB");
}

QString SyncDebugController::fileLabel(const QString &path)
{
    const QFileInfo info(path);
    // A file may be gone between the listing and this call; it then counts as 0 and reads "0B".
    const qint64 size = info.exists() ? std::max<qint64>(0, info.size()) : 0;
    return info.fileName() + QStringLiteral(" · ") + sizeLabel(size);
}

QCoro::Task<QString> SyncDebugController::snapshotDeviceName(std::shared_ptr<Clock> clock)
{
    PreferenceStore &store = PreferenceStore::instance();
    const std::optional<QString> stored = store.string(deviceNameKey);
    if (stored && !stored->isEmpty())
        co_return *stored;
    QString system = QSysInfo::productType();
    // Qt answers "unknown" when it cannot tell the system; the kernel's name stands in for it.
    if (system.isEmpty() || system == QLatin1String("unknown"))
        system = QSysInfo::kernelType();
    const qint64 ms = clock ? clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
    const QString name = system + u'-' + QString::number(ms);
    // Stored before it is returned. The name contains the current milliseconds, so without the
    // stored copy each call would give another name.
    auto saving = store.setString(deviceNameKey, name);
    co_await saving;
    co_return name;
}

QCoro::Task<> SyncDebugController::load()
{
    // Keeps the controller alive across the awaits below, since its provider can drop it when the
    // screen closes.
    auto self = shared_from_this();
    const bool enabled = PreferenceStore::instance().boolean(SyncTrace::kEnabledKey).value_or(false);
    auto tracing = _services.trace->listFiles();
    const QStringList traces = co_await tracing;
    auto listing = _services.snapshots()->listFiles();
    const QStringList snapshots = co_await listing;
    auto l1 = labelsOffThread(traces);
    const QStringList traceLabels = co_await l1;
    auto l2 = labelsOffThread(snapshots);
    const QStringList snapshotLabels = co_await l2;
    // Everything is set in one update together with the end of loading, so no listener sees
    // loading finished with lists still empty or without their labels.
    _update([&](SyncDebugState &s) {
        s.traceEnabled = enabled;
        s.traceFiles = traces;
        s.snapshotFiles = snapshots;
        s.traceLabels = traceLabels;
        s.snapshotLabels = snapshotLabels;
        s.loading = false;
    });
}

QCoro::Task<> SyncDebugController::setTraceEnabled(bool enabled)
{
    auto self = shared_from_this();
    auto saving = PreferenceStore::instance().setBool(SyncTrace::kEnabledKey, enabled);
    co_await saving;
    // The refresh is given no value, so the switch is stored first; the state follows only after
    // both.
    _services.trace->_refreshEnabled();
    _update([enabled](SyncDebugState &s) { s.traceEnabled = enabled; });
}

QCoro::Task<> SyncDebugController::_refreshTrace(std::optional<QString> status)
{
    // Not a coroutine itself: it starts the listing and passes the task on. The member pointers
    // name the two state fields to fill, which lets trace and snapshots share one routine.
    return _refreshFiles(_services.trace->listFiles(), &SyncDebugState::traceFiles, &SyncDebugState::traceLabels,
                         std::move(status));
}

QCoro::Task<> SyncDebugController::_refreshSnapshots(std::optional<QString> status)
{
    return _refreshFiles(_services.snapshots()->listFiles(), &SyncDebugState::snapshotFiles,
                         &SyncDebugState::snapshotLabels, std::move(status));
}

QCoro::Task<> SyncDebugController::_refreshFiles(QCoro::Task<QStringList> listing, QStringList SyncDebugState::*files,
                                                 QStringList SyncDebugState::*labels, std::optional<QString> status)
{
    const QStringList names = co_await listing;
    auto labelling = labelsOffThread(names);
    const QStringList labelled = co_await labelling;
    // Files and labels change together, so the labels never describe an older list. Without a
    // status the previous text stays.
    _update([&](SyncDebugState &s) {
        s.*files = names;
        s.*labels = labelled;
        if (status)
            s.status = status;
    });
}

QCoro::Task<> SyncDebugController::purgeTrace()
{
    auto self = shared_from_this();
    auto purging = _services.trace->purge();
    co_await purging;
    // The message travels with the refresh, so it appears in the same update as the new list.
    auto refreshing = _refreshTrace(QStringLiteral("Trace files purged."));
    co_await refreshing;
}

QCoro::Task<> SyncDebugController::purgeSnapshots()
{
    auto self = shared_from_this();
    auto purging = _services.snapshots()->purge();
    co_await purging;
    auto refreshing = _refreshSnapshots(QStringLiteral("Snapshot files purged."));
    co_await refreshing;
}

QCoro::Task<> SyncDebugController::generate(bool includeServer)
{
    // Nothing suspends between this check and setting the flag below, so a second call on the same
    // thread already finds it set.
    if (state().busy)
        co_return;
    auto self = shared_from_this();
    _update([includeServer](SyncDebugState &s) {
        s.busy = true;
        s.status = includeServer ? QStringLiteral("Generating local + server snapshot…")
                                 : QStringLiteral("Generating local snapshot…");
    });
    try {
        // Read before the first await, so the snapshot uses the tenant that was current when it
        // was asked for.
        const std::optional<QString> tenant = _services.auth().tenantDomain;
        auto naming = snapshotDeviceName();
        const QString device = co_await naming;
        auto service = _services.snapshots();
        auto generating = service->generate(device, includeServer, tenant);
        const SyncSnapshotResult result = co_await generating;
        const QTime t = result.generatedAt.toLocalTime().time();
        const QString status = QStringLiteral("Wrote ") + QString::number(result.allFiles().size()) +
                               QStringLiteral(" file(s) at ") + twoDigits(t.hour()) + u':' + twoDigits(t.minute()) +
                               u':' + twoDigits(t.second());
        // Still inside the try: if listing the new files throws, the status reports a failure
        // although the snapshot was written.
        auto refreshing = _refreshSnapshots(status);
        co_await refreshing;
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        _update([&error](SyncDebugState &s) { s.status = QStringLiteral("Snapshot failed: ") + error; });
    }
    // Reached after success and failure alike, because the handler above catches everything; a
    // return added inside the try would leave the controller busy.
    _update([](SyncDebugState &s) { s.busy = false; });
}

QCoro::Task<> SyncDebugController::exportAll()
{
    if (state().busy)
        co_return;
    auto self = shared_from_this();
    _update([](SyncDebugState &s) {
        s.busy = true;
        s.status = QStringLiteral("Flushing trace + preparing files…");
    });
    try {
        // Flushed and awaited before the listing, so the list is taken after the trace has
        // finished flushing.
        auto flushing = _services.trace->flush();
        co_await flushing;
        auto tracing = _services.trace->listFiles();
        const QStringList traces = co_await tracing;
        auto listing = _services.snapshots()->listFiles();
        const QStringList snapshots = co_await listing;
        const QStringList files = traces + snapshots;
        // With no files the share sheet is not opened, but control still runs on to the line that
        // clears the busy flag.
        if (files.isEmpty()) {
            _update([](SyncDebugState &s) { s.status = QStringLiteral("Nothing to export yet."); });
        } else {
            const QString count = QString::number(files.size());
            // The marker function may be unset, and the marker itself may be absent; both leave
            // the brackets in the text empty.
            const QString marker = _services.marker ? _services.marker().value_or(QString()) : QString();
            auto sheet = _services.shareSheet();
            auto sharing = sheet->share({.filePaths = files,
                                         .subject = QStringLiteral("Velmora sync debug export"),
                                         .text = QStringLiteral("Sync trace + snapshot export (") + marker +
                                                 QStringLiteral("). ") + count + QStringLiteral(" file(s).")});
            co_await sharing;
            _update([&count](SyncDebugState &s) { s.status = QStringLiteral("Shared ") + count + QStringLiteral(" file(s)."); });
        }
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        _update([&error](SyncDebugState &s) { s.status = QStringLiteral("Export failed: ") + error; });
    }
    _update([](SyncDebugState &s) { s.busy = false; });
}

std::shared_ptr<SyncDebugController> makeSyncDebugController(Ref &ref)
{
    // Snapshots, sign-in state and share sheet are passed as readers and the marker as a function,
    // so each is fetched when an action needs it, not when the controller is made.
    return std::make_shared<SyncDebugController>(SyncDebugController::Services{
        .trace = &syncTrace,
        .snapshots = ref.reader(syncSnapshotServiceProvider),
        .auth = ref.reader(authStateProvider),
        .shareSheet = ref.reader(debugFilesShareSheetProvider),
        .marker = [] { return syncDebugMarker(); },
    });
}

} // namespace velmora
