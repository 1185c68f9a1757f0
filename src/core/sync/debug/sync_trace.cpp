#include "core/sync/debug/sync_trace.h"

#include "core/platform/app_paths.h"
#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace velmora {

SyncTrace syncTrace;

struct SyncTrace::FileState {
    std::unique_ptr<QFile> file;
    QDate day; // the local day the open file was chosen for; kept across a purge

    void close()
    {
        if (file) {
            file->flush();
            file->close();
        }
        file.reset();
    }
};

namespace {

const QString kRedacted = QStringLiteral("[redacted]");

bool isSecretKey(const QString &key)
{
    const QString k = key.toLower();
    return k.contains(QLatin1String("password")) || k.contains(QLatin1String("passwd")) || k.contains(QLatin1String("secret")) || k.endsWith(QLatin1String("token"))
           || k == QLatin1String("authorization") || k == QLatin1String("api_key") || k == QLatin1String("apikey");
}

// The name of the file a record goes to: the open one while its day lasts and it has room, else the
// day's first file, or the first part file with room when the open one filled up.
bool ensureFile(SyncTrace::FileState &state, const QString &folder, const QString &base, QDate today)
{
    const bool dayChanged = !state.day.isValid() || state.day < today;
    // size() writes out what is buffered first, so it is the length on disk.
    const bool full = state.file && state.file->size() >= SyncTrace::kMaxFileBytes;
    if (state.file && !dayChanged && !full)
        return true;
    const bool rotate = state.file && full && !dayChanged;
    state.close();
    if (!QDir().mkpath(folder))
        return false;
    const QDir dir(folder);
    QString path = dir.filePath(base + QStringLiteral(".jsonl"));
    if (rotate) {
        for (int n = 2; QFileInfo(path).exists() && QFileInfo(path).size() >= SyncTrace::kMaxFileBytes; ++n)
            path = dir.filePath(base + QStringLiteral("_part") + QString::number(n) + QStringLiteral(".jsonl"));
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    state.file = std::move(file);
    state.day = today;
    return true;
}

void writeRecord(SyncTrace::FileState &state, const QString &folder, const QString &base, QDate today, QByteArray line)
{
    try {
        if (!ensureFile(state, folder, base, today))
            return;
        line.append('\n');
        // Written through at once: a crash loses no line that was logged before it.
        if (state.file->write(line) != line.size() || !state.file->flush())
            state.close();
    } catch (...) {
        // The record is lost; the next one tries again.
    }
}

void cleanOldFiles(const QString &folder, const QDateTime &cutoff)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QDateTime modified = entry.lastModified();
        if (modified.isValid() && modified < cutoff)
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace

QString scrubTraceSecrets(const QString &text)
{
    if (text.isEmpty())
        return text;
    static const QString secretName = QStringLiteral(
        R"((?:[A-Za-z0-9_-]*(?:password|passwd|secret)[A-Za-z0-9_-]*|[A-Za-z0-9_-]*token|authorization|api_key|apikey))");
    // "password": "…" in JSON text, also a string cut off at the end of a preview.
    static const QRegularExpression jsonPair(QStringLiteral(R"re(("%1"\s*:\s*)"(?:[^"\\]|\\.)*(?:"|$))re").arg(secretName),
                                             QRegularExpression::CaseInsensitiveOption);
    // "Authorization: …" header lines.
    static const QRegularExpression header(QStringLiteral(R"(\b(authorization\s*:\s*)[^\r\n]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral(R"(\b(bearer)\s+[A-Za-z0-9._~+/=-]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // token=… in query strings and form bodies.
    static const QRegularExpression assignment(QStringLiteral(R"(\b(%1=)[^&\s"',;]+)").arg(secretName),
                                               QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(jsonPair, QStringLiteral("\\1\"") + kRedacted + QLatin1Char('"'));
    out.replace(header, QStringLiteral("\\1") + kRedacted);
    out.replace(bearer, QStringLiteral("\\1 ") + kRedacted);
    out.replace(assignment, QStringLiteral("\\1") + kRedacted);
    return out;
}

Json scrubTraceSecrets(Json value)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretKey(QString::fromStdString(it.key())) && !it.value().is_null())
                it.value() = kRedacted.toStdString();
            else
                it.value() = scrubTraceSecrets(std::move(it.value()));
        }
    } else if (value.is_array()) {
        for (auto &item : value)
            item = scrubTraceSecrets(std::move(item));
    } else if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        const QString scrubbed = scrubTraceSecrets(text);
        if (scrubbed != text)
            value = scrubbed.toStdString();
    }
    return value;
}

SyncTrace::SyncTrace(std::shared_ptr<Clock> clock) : _file(std::make_shared<FileState>())
{
    setClock(std::move(clock));
}

SyncTrace::~SyncTrace()
{
    // Waiting on a queued job's future would run that job on this thread when it has not started
    // yet (the pool hands it over), beside the record the writer is writing: the file would be
    // closed under it. So the writer drains first, and only then is the file closed, here.
    if (_writer)
        _writer->waitForDone();
    _file->close();
}

void SyncTrace::setClock(std::shared_ptr<Clock> clock)
{
    _clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

QThreadPool *SyncTrace::writer()
{
    if (!_writer) {
        _writer = std::make_unique<QThreadPool>();
        // One thread: jobs run one at a time, in the order they were queued.
        _writer->setMaxThreadCount(1);
    }
    return _writer.get();
}

QString diagnosticFileNamePart(const QString &text)
{
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9_-]"));
    QString part = text;
    part.replace(outside, QStringLiteral("_"));
    return part;
}

QStringList diagnosticFilesIn(const QString &folder, const QString &suffix)
{
    try {
        if (!QDir().mkpath(folder))
            return {};
        QStringList paths;
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files);
        for (const QFileInfo &entry : entries)
            if (entry.absoluteFilePath().endsWith(suffix))
                paths << entry.absoluteFilePath();
        std::sort(paths.begin(), paths.end(), std::greater<QString>());
        return paths;
    } catch (...) {
        return {};
    }
}

QString SyncTrace::folderPath()
{
    return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("sync_trace"));
}

QString SyncTrace::baseName(const std::optional<QString> &deviceId, QDate day)
{
    const QString device = deviceId ? diagnosticFileNamePart(*deviceId) : QStringLiteral("unknown");
    return QStringLiteral("trace_") + device + QLatin1Char('_') + day.toString(QStringLiteral("yyyy-MM-dd"));
}

void SyncTrace::_refreshEnabled()
{
    // The store answers from memory; a value that is not a boolean counts as off.
    _enabled = PreferenceStore::instance().boolean(kEnabledKey).value_or(false);
    _enabledLoaded = true;
}

QCoro::Task<void> SyncTrace::init(QString deviceId, std::optional<QString> tenantDomain)
{
    _deviceId = deviceId.isEmpty() ? std::nullopt : std::optional<QString>(deviceId);
    _tenant = std::move(tenantDomain);
    _refreshEnabled();
    debugLog(QStringLiteral("SyncTrace"), QStringLiteral("init (device ") + _deviceId.value_or(QStringLiteral("none")) +
                                              QStringLiteral(", tenant ") + _tenant.value_or(QStringLiteral("none")) +
                                              (_enabled ? QStringLiteral(", tracing on)") : QStringLiteral(", tracing off)")));
    if (!_enabled)
        co_return;
    const QString folder = folderPath();
    const QDateTime cutoff = _clock->now().addSecs(-kMaxFileAgeSeconds);
    auto cleaned = QtConcurrent::run(writer(), [folder, cutoff] {
        try {
            cleanOldFiles(folder, cutoff);
        } catch (...) {
        }
    });
    co_await cleaned;
}

Json SyncTrace::buildRecord(const QString &event, SyncTraceFields fields) const
{
    auto text = [](const std::optional<QString> &v) -> Json { return v ? Json(v->toStdString()) : Json(nullptr); };
    Json record = Json::object();
    record["ts"] = _clock->now().toUTC().toString(Qt::ISODateWithMs).toStdString();
    record["device_id"] = text(_deviceId);
    record["tenant"] = text(_tenant);
    record["cycle_id"] = text(fields.cycleId);
    record["event"] = event.toStdString();
    if (fields.entity)
        record["entity"] = fields.entity->toStdString();
    if (fields.localId)
        record["local_id"] = fields.localId->toStdString();
    if (fields.idempotencyKey)
        record["idempotency_key"] = fields.idempotencyKey->toStdString();
    if (fields.httpStatus)
        record["http_status"] = *fields.httpStatus;
    if (fields.durationMs)
        record["duration_ms"] = *fields.durationMs;
    if (fields.itemCount)
        record["item_count"] = *fields.itemCount;
    if (fields.error) {
        QString error = scrubTraceSecrets(*fields.error);
        if (error.size() > kMaxErrorChars)
            error = error.left(kMaxErrorChars) + QChar(0x2026);
        record["error"] = error.toStdString();
    }
    if (!fields.extra.is_null() && !fields.extra.empty())
        record["extra"] = scrubTraceSecrets(std::move(fields.extra));
    return record;
}

void SyncTrace::log(QString event, SyncTraceFields fields)
{
    try {
        if (!_enabledLoaded)
            _refreshEnabled();
        if (!_enabled)
            return;
        const QByteArray line = toJsonBytes(buildRecord(event, std::move(fields)));
        const QString folder = folderPath();
        const QDate today = _clock->now().toLocalTime().date();
        const QString base = baseName(_deviceId, today);
        auto state = _file;
        // The file is chosen inside the chain, so two records never open two streams.
        auto queued = QtConcurrent::run(writer(), [state, folder, base, today, line] {
            writeRecord(*state, folder, base, today, line);
        });
        Q_UNUSED(queued); // nobody waits for a record; flush() waits for all of them
    } catch (...) {
        // Tracing never fails its caller.
    }
}

QCoro::Task<void> SyncTrace::flush()
{
    if (!_writer)
        co_return;
    auto state = _file;
    auto done = QtConcurrent::run(_writer.get(), [state] {
        if (state->file)
            state->file->flush();
    });
    co_await done;
}

QCoro::Task<QStringList> SyncTrace::listFiles()
{
    const QString folder = folderPath();
    auto listed = QtConcurrent::run(writer(), [folder] { return diagnosticFilesIn(folder, QStringLiteral(".jsonl")); });
    co_return co_await listed;
}

QCoro::Task<void> SyncTrace::purge()
{
    const QString folder = folderPath();
    auto state = _file;
    auto purged = QtConcurrent::run(writer(), [state, folder] {
        try {
            state->close();
            QDir dir(folder);
            if (dir.exists())
                dir.removeRecursively();
        } catch (...) {
        }
    });
    co_await purged;
}

} // namespace velmora
