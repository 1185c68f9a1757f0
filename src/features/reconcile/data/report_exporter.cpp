/*
 * Turns the reconciliation history and an optional scan report into an indented JSON file, saves
 * it in a folder private to the user and offers it for sharing. The export first gathers time,
 * sign-in state, share sheet and path on the calling thread, then builds and writes the text on a
 * worker, and shares only after the file is saved. A failed write ends the export with an
 * exception, while a failed share is logged and the path still returned. The JSON comes from a
 * streaming writer whose begin and end calls must pair up, as commas and indentation follow from
 * the containers open.
 */
#include "features/reconcile/data/report_exporter.h"

#include "core/platform/app_paths.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/utils/device_info.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <charconv>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("ReconcileReportExporter");

// These names go into the file, so changing one changes what its readers see. The return after the
// switch serves a value outside the enumeration.
QString outcomeName(ReconcileOutcome outcome)
{
    switch (outcome) {
    case ReconcileOutcome::success:
        return QStringLiteral("success");
    case ReconcileOutcome::skippedEngineBusy:
        return QStringLiteral("skippedEngineBusy");
    case ReconcileOutcome::skippedNeedsConfirm:
        return QStringLiteral("skippedNeedsConfirm");
    case ReconcileOutcome::skippedManualOnly:
        return QStringLiteral("skippedManualOnly");
    case ReconcileOutcome::skippedUnknownEntity:
        return QStringLiteral("skippedUnknownEntity");
    case ReconcileOutcome::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

// Attempts start in local time, so all times are brought to UTC to be comparable: 14:30 at two
// hours ahead becomes 12:30:00.000Z.
QString isoUtc(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

// Writes JSON as it goes, laid out as a two-space-indented dump: "key": value, one member or
// element a line, an empty object or list as {} or []. A report of many thousand divergences is
// written without building a document of it first.
class PrettyJsonWriter {
public:
    // Keeps a reference to the buffer, which must outlive the writer.
    explicit PrettyJsonWriter(QByteArray &out) : _out(out) {}

    void beginObject() { _open('{'); }
    void endObject() { _close('}'); }
    void beginArray() { _open('['); }
    void endArray() { _close(']'); }

    // The next value is this member's.
    void key(const char *name)
    {
        // Places the comma and the new line for the whole member. The name is written as it
        // stands, so it must need no escaping, and a container must be open.
        _nextLine();
        _out.append('"');
        _out.append(name);
        _out.append("\": ");
        // Tells the next value to stay on this line.
        _keyed = true;
    }

    void string(const QString &value)
    {
        _beforeValue();
        _quoted(value);
    }
    // A text known to need no escape (an identifier).
    void plain(const QByteArray &value)
    {
        _beforeValue();
        _out.append('"');
        _out.append(value);
        _out.append('"');
    }
    void optionalString(const std::optional<QString> &value)
    {
        if (value)
            string(*value);
        else
            null();
    }
    void integer(qint64 value)
    {
        _beforeValue();
        // The longest 64-bit value takes 20 characters with its sign. The end comes from to_chars,
        // as it writes no terminator.
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        _out.append(buffer, int(end - buffer));
    }
    // Always with a decimal point: 100.0, 94.89999999999999.
    void real(double value)
    {
        _beforeValue();
        char buffer[40];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        const std::string_view text(buffer, std::size_t(end - buffer));
        _out.append(buffer, int(end - buffer));
        // The shortest form of 100.0 is "100", which would read as an integer, so ".0" is added. A
        // form with an exponent, such as 1e+20, is left alone.
        if (text.find_first_of(".eEn") == std::string_view::npos)
            _out.append(".0");
    }
    void boolean(bool value)
    {
        _beforeValue();
        _out.append(value ? "true" : "false");
    }
    void null()
    {
        _beforeValue();
        _out.append("null");
    }
    // A member and its value, written as the value's type says: a QByteArray is an identifier.
    template <typename V> void member(const char *name, const V &value)
    {
        key(name);
        // The test for bool must come before the integral one, because bool is an integral type
        // too and would be written as 0 or 1.
        if constexpr (std::is_same_v<V, bool>)
            boolean(value);
        else if constexpr (std::is_integral_v<V>)
            integer(qint64(value));
        else if constexpr (std::is_floating_point_v<V>)
            real(value);
        else if constexpr (std::is_same_v<V, std::optional<QString>>)
            optionalString(value);
        else if constexpr (std::is_same_v<V, QByteArray>)
            plain(value);
        else
            string(value);
    }

private:
    void _open(char bracket)
    {
        // Must come before the push: the comma and line break belong to the parent container, not
        // to the one being opened.
        _beforeValue();
        _out.append(bracket);
        _empty.push_back(true);
    }
    void _close(char bracket)
    {
        const bool wasEmpty = _empty.back();
        // Removed before indenting, so the closing bracket lines up with the line that opened the
        // container. An empty container skips the line break and comes out as {} or [].
        _empty.pop_back();
        if (!wasEmpty) {
            _out.append('\n');
            _indent();
        }
        _out.append(bracket);
    }
    // A member's key already placed the value; an element starts its own line.
    void _beforeValue()
    {
        if (_keyed) {
            _keyed = false;
            return;
        }
        // The outermost value has no container around it and so starts without a line break.
        if (!_empty.empty())
            _nextLine();
    }
    void _nextLine()
    {
        // The first entry finds the flag set and writes no comma; it clears the flag, so each
        // later entry writes one first.
        if (!_empty.back())
            _out.append(',');
        _empty.back() = false;
        _out.append('\n');
        _indent();
    }
    void _indent()
    {
        static const QByteArray spaces(64, ' ');
        // Two spaces per open container, copied in pieces of at most 64: 40 levels need 80 spaces,
        // written as 64 and 16.
        qsizetype width = qsizetype(2 * _empty.size());
        while (width > 0) {
            const qsizetype piece = std::min(width, spaces.size());
            _out.append(spaces.constData(), piece);
            width -= piece;
        }
    }
    void _quoted(const QString &value)
    {
        // Every character that needs an escape is ASCII, and bytes of a multi-byte character are
        // 0x80 or above, so the byte-wise scan below cannot cut a character in two.
        const QByteArray utf8 = value.toUtf8();
        _out.append('"');
        // Most texts need no escape: they go in whole.
        const char *begin = utf8.constData();
        const char *end = begin + utf8.size();
        const char *plain = begin;
        for (const char *c = begin; c != end; ++c) {
            const auto u = static_cast<unsigned char>(*c);
            if (u >= 0x20 && u != '"' && u != '\\')
                continue;
            // Writes the run gathered so far before the escape, then starts a new run after the
            // escaped byte. For a"b that is a, the escaped quote, and finally b from the append
            // after the loop.
            _out.append(plain, qsizetype(c - plain));
            plain = c + 1;
            _escape(u);
        }
        _out.append(plain, qsizetype(end - plain));
        _out.append('"');
    }
    void _escape(unsigned char c)
    {
        // JSON's short forms where it has one, else \u00XX.
        static constexpr struct {
            unsigned char c;
            const char *text;
        } shortForms[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\b', "\\b"}, {'\f', "\\f"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}};
        for (const auto &form : shortForms) {
            if (form.c == c) {
                _out.append(form.text);
                return;
            }
        }
        static const char digits[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 0xF]};
        // The length is given because the array has no terminator.
        _out.append(escaped, 6);
    }

    QByteArray &_out;
    std::vector<bool> _empty; // per open container: nothing written in it yet
    bool _keyed = false;
};

// The identifiers of an enumeration's values as UTF-8, made once.
template <typename E> const QByteArray &nameOf(E value, const std::vector<E> &all)
{
    // One list per enumeration type, filled on the first call; the argument is not looked at
    // again. The initialization is thread-safe, which matters as reports are built on a worker.
    static const std::vector<QByteArray> names = [&all] {
        std::vector<QByteArray> list;
        for (const E v : all)
            list.push_back(divergenceName(v).toUtf8());
        return list;
    }();
    // The value serves as the index, so the list must hold the values in numeric order from zero,
    // without gaps.
    return names[std::size_t(value)];
}

void writeDivergence(PrettyJsonWriter &w, const Divergence &d)
{
    w.beginObject();
    w.member("entity", d.entity);
    w.member("id", d.id);
    w.member("local_uuid", d.localUuid);
    w.member("title", d.title);
    w.member("subtitle", d.subtitle);
    w.member("category", nameOf(d.category, allDivergenceCategories()));
    w.member("cause", nameOf(d.cause, allDivergenceCauses()));
    w.member("suggested_fix", nameOf(d.suggestedFix, allDivergenceFixActions()));
    w.member("severity", nameOf(d.severity, allDivergenceSeverities()));
    w.key("field_diff");
    w.beginObject();
    for (const auto &[column, values] : d.fieldDiff) {
        // Held in a variable so that the pointer passed to key stays valid through the call.
        const QByteArray name = column.toUtf8();
        w.key(name.constData());
        w.beginObject();
        w.member("local", values.local);
        w.member("server", values.server);
        w.endObject();
    }
    w.endObject();
    w.endObject();
}

void writeReport(PrettyJsonWriter &w, const DivergenceReport &report)
{
    const DivergenceSummary &s = report.summary;
    w.beginObject();
    w.member("generated_at", isoUtc(s.generatedAt));
    w.member("scan_duration_ms", qint64(s.duration.count()));
    w.member("total_local_rows", s.totalLocalRows);
    w.member("total_server_rows", s.totalServerRows);
    w.member("in_sync_count", s.inSyncCount);
    w.member("divergence_count", s.divergenceCount);
    // Worked out from the two counts above rather than read from the summary.
    w.member("in_sync_percentage", reconcileMatchPercentage(s));
    w.member("safe_auto_fixable", s.safeAutoFixable);
    w.member("partial", s.partial);
    // The reason appears only for a partial scan, so a reader of the file must treat the member as
    // optional.
    if (s.partial) {
        w.member("partial_reason", s.partialReason);
    }
    w.key("by_category");
    w.beginObject();
    // Writes a member for each category in the list, whatever its count, whereas by_entity below
    // holds just the entities present in the summary.
    for (const DivergenceCategory category : allDivergenceCategories()) {
        const QByteArray name = divergenceName(category).toUtf8();
        w.member(name.constData(), s.countOf(category));
    }
    w.endObject();
    w.key("by_entity");
    w.beginObject();
    for (const auto &[entity, count] : s.byEntity) {
        const QByteArray name = entity.toUtf8();
        w.member(name.constData(), count);
    }
    w.endObject();
    w.key("divergences");
    w.beginArray();
    for (const Divergence &d : report.divergences)
        writeDivergence(w, d);
    w.endArray();
    w.endObject();
}

void writeAttempt(PrettyJsonWriter &w, const ReconcileAttempt &a)
{
    w.beginObject();
    w.member("started_at", isoUtc(a.startedAt));
    w.member("duration_ms", qint64(a.duration.count()));
    w.member("trigger", a.trigger);
    w.member("user_confirmed", a.userConfirmed);
    w.member("succeeded", a.succeeded);
    w.member("failed", a.failed);
    w.member("skipped", a.skipped);
    w.key("items");
    w.beginArray();
    for (const ReconcileResult &r : a.items) {
        w.beginObject();
        w.member("entity", r.divergence.entity);
        w.member("id", r.divergence.id);
        // This is the fix suggested for the divergence; what came of it is in the outcome.
        w.member("action", nameOf(r.divergence.suggestedFix, allDivergenceFixActions()));
        w.member("outcome", outcomeName(r.outcome));
        // Left out when there is no error, rather than written as null.
        if (r.error) {
            w.member("error", *r.error);
        }
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

struct WriteOutcome {
    QString error; // empty on success
};

// The reports name customers and their phones: the folder and each file are the user's alone,
// the folder made so before the first file is written into it.
WriteOutcome writeFile(const QString &folder, const QString &path, const QByteArray &text)
{
    // An existing folder counts as success, so repeated exports pass here.
    if (!QDir().mkpath(folder))
        return {QStringLiteral("Could not create the folder ") + folder};
    if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {QStringLiteral("Could not make the folder private: ") + folder};
    // QSaveFile writes to a temporary file and puts it in place on commit, so a write that fails
    // midway leaves no half-written report under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString()};
    // A short write counts as failure and skips the commit; the temporary file is then discarded
    // with the object.
    if (file.write(text) != text.size() || !file.commit())
        return {QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString()};
    // Set on the final path, so it has to follow the commit.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {QStringLiteral("Could not make the report private: ") + path};
    return {};
}

} // namespace

double reconcileMatchPercentage(const DivergenceSummary &summary)
{
    // Added in 64 bits, so two large counts cannot overflow the sum. With 3 rows in sync and 1
    // divergence the result is 75.0.
    const qint64 total = qint64(summary.inSyncCount) + summary.divergenceCount;
    // Nothing compared counts as a full match, which also avoids dividing by zero.
    if (total == 0)
        return 100.0;
    return double(summary.inSyncCount) / double(total) * 100.0;
}

// Sign-in state and share sheet are kept as readers and called at each export, so they reflect
// that moment and not the time of construction.
ReconcileReportExporter::ReconcileReportExporter(Reader<AuthState> authState,
                                                 Reader<std::shared_ptr<ReconcileReportShareSheet>> shareSheet,
                                                 std::shared_ptr<Clock> clock)
    : _authState(std::move(authState)), _shareSheet(std::move(shareSheet)), _clock(std::move(clock))
{
}

QByteArray ReconcileReportExporter::buildJson(const ReconcileHistoryState &history,
                                              std::shared_ptr<const DivergenceReport> report) const
{
    // A null report is allowed and leaves the "scan" member out.
    return buildJsonAt(history, report.get(), _clock->now(), _authState());
}

QByteArray ReconcileReportExporter::buildJsonAt(const ReconcileHistoryState &history, const DivergenceReport *report,
                                                const QDateTime &exportedAt, const AuthState &auth)
{
    QByteArray out;
    // A rough size to avoid regrowing the buffer: 1000 divergences reserve 1024 + 560000 bytes
    // before attempts are added. A wrong guess costs only memory or a reallocation, never content.
    qsizetype expected = 1024;
    if (report)
        expected += qsizetype(report->divergences.size()) * 560;
    for (const auto &attempt : history.attempts)
        expected += qsizetype(attempt->items.size()) * 160;
    out.reserve(expected);

    PrettyJsonWriter w(out);
    w.beginObject();
    w.member("schema_version", schemaVersion);
    w.member("exported_at", isoUtc(exportedAt));
    w.key("device");
    w.beginObject();
    w.member("device_id", DeviceInfo::deviceId());
    w.member("app_version", appVersion);
    // The system's own names rather than a fixed "windows": the file says where it was made.
    w.member("platform", QSysInfo::productType());
    w.member("os_version", QSysInfo::prettyProductName());
    w.endObject();
    w.key("tenant");
    w.beginObject();
    w.member("domain", auth.tenantDomain);
    w.member("authenticated", auth.isSignedIn());
    w.endObject();
    if (report) {
        w.key("scan");
        writeReport(w, *report);
    }
    // Summed while the attempts are written, so the totals cover exactly the attempts in this file
    // and not older ones the history has dropped.
    qint64 succeeded = 0, failed = 0, skipped = 0;
    w.key("reconcile_attempts");
    w.beginArray();
    for (const auto &attempt : history.attempts) {
        writeAttempt(w, *attempt);
        succeeded += attempt->succeeded;
        failed += attempt->failed;
        skipped += attempt->skipped;
    }
    w.endArray();
    w.key("stats");
    w.beginObject();
    w.member("attempts_count", qint64(history.attempts.size()));
    w.member("total_succeeded", succeeded);
    w.member("total_failed", failed);
    w.member("total_skipped", skipped);
    w.endObject();
    w.endObject();
    return out;
}

QCoro::Task<QString> ReconcileReportExporter::exportAndShare(ReconcileHistoryState history,
                                                             std::shared_ptr<const DivergenceReport> report)
{
    // Everything the file needs is taken here, on the UI thread; the text is built and written on
    // a worker, so a report of many thousand divergences does not hold the screen still.
    // Nothing of `this` is used after the first wait: the exporter may go with its scope meanwhile.
    const std::shared_ptr<Clock> clock = _clock;
    // Taken once, so the file name and the "exported_at" member agree.
    const QDateTime exportedAt = clock->now();
    const AuthState auth = _authState();
    auto sheet = _shareSheet();
    const QString folder = folderPath();
    const QString path = QDir(folder).filePath(fileNameFor(exportedAt));
    // Everything is captured by value and `this` is not. The shared pointer keeps the report alive
    // on the worker, and history is moved from, so it must not be used below.
    auto writing = QtConcurrent::run([history = std::move(history), report, exportedAt, auth, folder, path] {
        const QByteArray text = buildJsonAt(history, report.get(), exportedAt, auth);
        return writeFile(folder, path, text);
    });
    const WriteOutcome written = co_await writing;
    // An exception thrown here reaches whoever awaits the task, and sharing is never attempted.
    if (!written.error.isEmpty())
        throw std::runtime_error(written.error.toStdString());

    // The file is already saved at this point, so a missing sheet or a failed share must not lose
    // the path for the caller.
    try {
        if (!sheet)
            throw std::runtime_error("no share sheet");
        // Reads the clock again, so the time in the shared text can be later than the one in the
        // file name.
        auto sharing = sheet->share({path, shareSubject, shareTextPrefix + _timestamp(clock->now())});
        co_await sharing;
    } catch (...) {
        debugLog(kComponent, QStringLiteral("share failed: ") + exceptionText(std::current_exception()));
    }
    co_return path;
}

QString ReconcileReportExporter::folderPath()
{
    return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("reconcile_reports"));
}

QString ReconcileReportExporter::fileNameFor(const QDateTime &at)
{
    return QStringLiteral("reconcile_") + _timestamp(at) + QStringLiteral(".json");
}

QString ReconcileReportExporter::_timestamp(const QDateTime &at)
{
    // Fixed-width UTC fields from year to second make the file names sort by time; an export at
    // 09:05:07 UTC ends in _090507.json.
    return at.toUTC().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

std::shared_ptr<ReconcileReportExporter> makeReconcileReportExporter(Ref &ref)
{
    // The clock is read once and kept, unlike the other two, which are passed as readers.
    return std::make_shared<ReconcileReportExporter>(ref.reader(authStateProvider),
                                                     ref.reader(reconcileReportShareSheetProvider), ref.read(clockProvider));
}

} // namespace velmora
