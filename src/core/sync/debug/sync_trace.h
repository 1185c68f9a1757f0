#pragma once

// The sync trace: an optional diagnostic log of synchronisation, one JSON object per line, in the
// folder "sync_trace" of the documents folder. One file per device and local day
// ("trace_<device>_<yyyy-MM-dd>.jsonl"), with part files ("…_part2.jsonl", …) once a file reaches
// 5 MiB. It records only while the preference "debug.sync_trace_enabled" is on.
//
// Tracing is fire-and-forget: log() returns at once, and no failure of the trace ever reaches a
// caller. Files are written on a worker thread of their own, one record at a time in call order.
// Secrets never reach a line: values under password, token, secret and authorisation keys, and
// bearer credentials inside texts, are replaced by "[redacted]" before a record is written.

#include "core/platform/clock.h"
#include "core/platform/json.h"

#include <QCoroTask>
#include <QDate>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QThreadPool;

namespace velmora {

// Every event name a component writes into the trace.
namespace SyncTraceEvent {
inline constexpr QLatin1String cycleStart{"cycle.start"};
inline constexpr QLatin1String cycleSkipped{"cycle.skipped"};
inline constexpr QLatin1String cycleEnd{"cycle.end"};
inline constexpr QLatin1String pushEnqueue{"push.enqueue"};
inline constexpr QLatin1String pushOrphanReset{"push.orphan_reset"};
inline constexpr QLatin1String pushClaim{"push.claim"};
inline constexpr QLatin1String pushSuccess{"push.success"};
inline constexpr QLatin1String pushFail{"push.fail"};
inline constexpr QLatin1String pullStart{"pull.start"};
inline constexpr QLatin1String pullDone{"pull.done"};
inline constexpr QLatin1String pullUnifiedStart{"pull.unified_start"};
inline constexpr QLatin1String pullEntityStart{"pull.entity_start"};
inline constexpr QLatin1String pullEntityDone{"pull.entity_done"};
inline constexpr QLatin1String pullUnifiedDone{"pull.unified_done"};
inline constexpr QLatin1String wsConnect{"ws.connect"};
inline constexpr QLatin1String wsDisconnect{"ws.disconnect"};
inline constexpr QLatin1String wsMessage{"ws.message"};
} // namespace SyncTraceEvent

// The optional values of a record, in the order its keys are written. An absent value leaves its
// key out; `extra` is left out when it is null or an empty object.
struct SyncTraceFields {
    std::optional<QString> cycleId; // "cycle_id" is always written, as null when absent
    std::optional<QString> entity;
    std::optional<QString> localId;
    std::optional<QString> idempotencyKey;
    std::optional<qint64> httpStatus;
    std::optional<qint64> durationMs;
    std::optional<qint64> itemCount;
    std::optional<QString> error; // cut to 500 characters and "…"
    Json extra;                   // an object of further keys, written unchanged (secrets aside)
};

class SyncTrace {
public:
    static constexpr qint64 kMaxFileBytes = 5'242'880;
    static constexpr qint64 kMaxFileAgeSeconds = 259'200;
    static constexpr int kMaxErrorChars = 500;
    static inline const QString kEnabledKey = QStringLiteral("debug.sync_trace_enabled");

    // Without a clock the trace reads the system time.
    explicit SyncTrace(std::shared_ptr<Clock> clock = {});
    ~SyncTrace();
    SyncTrace(const SyncTrace &) = delete;
    SyncTrace &operator=(const SyncTrace &) = delete;

    void setClock(std::shared_ptr<Clock> clock);

    // Keeps the device identifier (empty: none) and tenant for the records that follow, re-reads the
    // switch and, while tracing is on, deletes files older than three days. An open file is neither
    // closed nor renamed.
    QCoro::Task<void> init(QString deviceId, std::optional<QString> tenantDomain);

    // Writes one record while tracing is on; returns at once.
    void log(QString event, SyncTraceFields fields = {});

    // Re-reads the switch; the sync-debug screen calls it right after writing the preference.
    void _refreshEnabled();

    // Completes once every record logged so far is on disk.
    QCoro::Task<void> flush();
    // The trace files, latest date first; empty on any failure.
    QCoro::Task<QStringList> listFiles();
    // Closes the open file and deletes the whole folder; the next record starts it again.
    QCoro::Task<void> purge();

    bool enabled() const { return _enabled; }
    QString deviceId() const { return _deviceId.value_or(QString()); }
    std::optional<QString> tenantDomain() const { return _tenant; }

    static QString folderPath();
    // "trace_" + the device identifier with every character outside [A-Za-z0-9_-] made "_" (or
    // "unknown" without one) + "_" + the date.
    static QString baseName(const std::optional<QString> &deviceId, QDate day);

    struct FileState;

private:
    QThreadPool *writer();
    Json buildRecord(const QString &event, SyncTraceFields fields) const;

    std::shared_ptr<Clock> _clock;
    bool _enabled = false;
    bool _enabledLoaded = false;
    std::optional<QString> _deviceId;
    std::optional<QString> _tenant;
    std::shared_ptr<FileState> _file; // touched only by jobs on the writer
    std::unique_ptr<QThreadPool> _writer;
};

// The one trace of the program.
extern SyncTrace syncTrace;

// A text fit to be part of a diagnostic file's name: every character outside [A-Za-z0-9_-] made
// "_", so a device identifier or other outside text can never leave the folder or name a device.
QString diagnosticFileNamePart(const QString &text);
// The files directly inside the folder (made when missing) whose path ends in the suffix, by path
// in descending order: for diagnostic files named by date, the newest first. Empty on any failure.
// It touches the disk: call it off the UI thread.
QStringList diagnosticFilesIn(const QString &folder, const QString &suffix);

// The secret-free form of a trace value: values of password, token, secret and authorisation keys
// become "[redacted]", and so do credentials written inside texts (JSON fragments, header lines,
// "Bearer …", "key=value" pairs).
Json scrubTraceSecrets(Json value);
QString scrubTraceSecrets(const QString &text);

} // namespace velmora
