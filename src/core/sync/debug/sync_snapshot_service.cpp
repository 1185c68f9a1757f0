/*
 * Checks whether the local database and the server hold the same records, and writes the findings
 * as JSON files. Both sides reduce a record to canonical text per column and hash it, so values
 * stored in different forms still compare equal. generate() drives the run: schema discovery,
 * local digests, local file, then the server's pages, the server file and the diff. The building
 * and fetching steps leave raw rows and fetch statistics in members which the diff reads
 * afterwards, so the steps depend on their order. A server failure costs only the server and diff
 * files.
 */
#include "core/sync/debug/sync_snapshot_service.h"

#include "core/db/row_json.h"
#include "core/platform/app_paths.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/scope_reader.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/utils/formatters.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("SyncSnapshot");

// Integers inside these bounds (both excluded) are instants: milliseconds since the epoch always,
// seconds only in a time-stamp column, where a count of seconds is plausible.
constexpr qint64 kMinMillis = 946'684'800'000;
// Counted from the epoch, the bounds are the first instants of 2000 and 2100 in UTC; the pair in
// seconds below marks the same two instants.
constexpr qint64 kMaxMillis = 4'102'444'800'000;
constexpr qint64 kMinSeconds = 946'684'800;
constexpr qint64 kMaxSeconds = 4'102'444'800;

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// A string comes out without quotes, anything else as its JSON text: "A7" gives A7 and 42 gives
// 42. A JSON null would give the word null, so a caller rules that out first.
QString text(const Json &value)
{
    return value.is_string() ? jsonString(value) : QString::fromStdString(value.dump());
}

// The pointer leads into `object` and is good only while that value lives unchanged. Null means
// the key is absent or `object` is no object; a member that holds a JSON null still gives a
// pointer, so callers test for it separately.
const Json *memberOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A server record's id as text: "id", else "server_id"; empty when it has neither.
QString recordIdText(const Json &record)
{
    if (auto id = jsonTextAt(record, "id"))
        return *id;
    return jsonTextAt(record, "server_id").value_or(QString());
}

// The canonical id a digest keys a record by: "id", else "server_id".
QString canonicalRecordId(const Json &record)
{
    const Json *id = memberOf(record, "id");
    // An "id" that is present but null counts as missing here. With neither id the canonical text
    // is empty, and fromServerItems drops the record.
    if (!id || id->is_null())
        id = memberOf(record, "server_id");
    return SyncSnapshotService::_canonicalize(id ? *id : Json());
}

// 1700000000000 becomes 2023-11-14T22:13:20.000Z under any column. 1700000000 becomes the same
// text under "updated_at" but stays 1700000000 under "quantity", where it may be a plain amount. A
// number on or outside the bounds stays a number.
QString canonicalInteger(qint64 v, const QString &hint)
{
    if (v > kMinMillis && v < kMaxMillis)
        return SyncSnapshotService::utcIsoText(QDateTime::fromMSecsSinceEpoch(v, Qt::UTC));
    if (SyncSnapshotService::_isTimestampColumn(hint) && v > kMinSeconds && v < kMaxSeconds)
        return SyncSnapshotService::utcIsoText(QDateTime::fromSecsSinceEpoch(v, Qt::UTC));
    return QString::number(v);
}

// Reduces the names in several languages to one text: Arabic if it is there and not null, else
// English. A bundle with neither gives empty text, the same as a null. The chosen value goes back
// through _canonicalize, so a number or a date inside it is normalised too.
QString canonicalBundle(const Json &bundle, const QString &hint)
{
    for (const char *key : {"ar", "en"}) {
        const Json *m = memberOf(bundle, key);
        if (m && !m->is_null())
            return SyncSnapshotService::_canonicalize(*m, hint);
    }
    return {};
}

// Sorting the keys first makes two objects with the same members give the same text whatever order
// they came in. The replace handler puts a substitute for bytes that are not valid UTF-8, where
// the default would throw and end the digest.
QString sortedText(const Json &value)
{
    return QString::fromStdString(SyncSnapshotService::_sortedJson(value).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The order of the tests decides the result: JSON, integer, real number, timestamp, then the text
// itself. "5" and "5.0" both end as 5, the same as the JSON number 5, so a column stored as text
// matches a numeric one. Integers go before reals because only they can be read as instants.
QString canonicalText(const QString &given, const QString &hint)
{
    if (given.isEmpty())
        return {};
    const QString trimmed = given.trimmed();
    const bool objectLike = trimmed.startsWith(QLatin1Char('{')) && trimmed.endsWith(QLatin1Char('}'));
    const bool listLike = trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
    if (objectLike || listLike) {
        // Text that has the brackets but does not parse is not an error; it falls through to the
        // later tests and normally ends as given.
        if (const auto decoded = parseJson(trimmed)) {
            if (SyncSnapshotService::_isLocaleBundle(*decoded))
                return canonicalBundle(*decoded, hint);
            return sortedText(*decoded);
        }
    }
    bool ok = false;
    const qint64 integer = trimmed.toLongLong(&ok);
    if (ok)
        return canonicalInteger(integer, hint);
    const double real = trimmed.toDouble(&ok);
    if (ok)
        return SyncSnapshotService::_canonDouble(real);
    if (const auto at = SyncSnapshotService::_parseTimestamp(trimmed))
        return SyncSnapshotService::utcIsoText(at->utc, at->micros);
    // The text goes back untrimmed: blanks around a number or a date are ignored, but around
    // ordinary text they count as a difference.
    return given;
}

// QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write leaves
// no half-written file under `path` and an earlier file of that name survives.
void writeJsonFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(utf8(QStringLiteral("could not write ") + path + QStringLiteral(": ") + file.errorString()));
}

// The JSON is turned into bytes before the first suspension, on the calling thread; only the disk
// write runs in the pool. The arguments are taken by value because the coroutine may outlive the
// caller's own.
QCoro::Task<void> writeJson(QString path, Json content)
{
    const QByteArray bytes = QByteArray::fromStdString(content.dump(2, ' ', false, Json::error_handler_t::replace));
    // Kept in a named local: GCC 12 destroys some temporaries of a co_await expression twice.
    auto written = QtConcurrent::run(QThreadPool::globalInstance(), [path, bytes]() -> QString {
        // A failure crosses back from the pool as text, with empty text for success, and is thrown
        // again below in the coroutine that awaits it.
        try {
            writeJsonFile(path, bytes);
            return {};
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    });
    const QString failure = co_await written;
    if (!failure.isEmpty())
        throw std::runtime_error(utf8(failure));
}

// Goes by the order of the specs rather than that of the map. An entity without a digest is left
// out; one whose digest failed still gets its entry, with the error beside a count of zero.
Json entitiesBlock(const std::vector<SyncSnapshotService::_EntitySpec> &specs,
                   const std::map<QString, SyncSnapshotService::_EntityDigest> &digests)
{
    Json entities = Json::object();
    for (const auto &spec : specs) {
        const auto found = digests.find(spec.entity);
        if (found == digests.end())
            continue;
        const auto &digest = found->second;
        Json entry = Json::object();
        entry["count"] = digest.count;
        if (digest.error)
            entry["error"] = utf8(*digest.error);
        Json hashes = Json::object();
        for (const auto &[id, hash] : digest.rowHashes)
            hashes[utf8(id)] = utf8(hash);
        entry["row_hashes"] = std::move(hashes);
        entities[utf8(spec.entity)] = std::move(entry);
    }
    return entities;
}

Json stringList(const QStringList &items)
{
    Json list = Json::array();
    for (const QString &item : items)
        list.push_back(utf8(item));
    return list;
}

// Gives server records the shape of local rows, which are read by server_id and carry no "id".
// {"id": 7, "name": "A"} becomes {"name": "A", "server_id": 7}. If both keys are there, server_id
// wins and "id" is dropped. The row must be an object; both callers check that first.
Json aliasRow(const Json &row)
{
    Json out = Json::object();
    for (auto it = row.begin(); it != row.end(); ++it)
        out[it.key()] = it.value();
    if (out.contains("id") && !out.contains("server_id"))
        out["server_id"] = out["id"];
    out.erase("id");
    return out;
}

} // namespace

QStringList SyncSnapshotResult::allFiles() const
{
    QStringList files{localFile};
    if (serverFile)
        files << *serverFile;
    if (diffFile)
        files << *diffFile;
    return files;
}

// `_at` maps an id to its position in rowHashes, which keeps the order of arrival. The pointer
// leads into that vector, so a later put() may invalidate it.
const QString *SyncSnapshotService::_EntityDigest::hashOf(const QString &id) const
{
    const auto found = _at.constFind(id);
    return found == _at.cend() ? nullptr : &rowHashes[size_t(*found)].second;
}

// A repeated id keeps its first position and takes the latest hash, so `count` is the number of
// distinct ids and not of rows. Putting 7, 8, 7 leaves two entries, with 7 still first. New
// entries must go through here, or `_at` and rowHashes fall out of step.
void SyncSnapshotService::_EntityDigest::put(const QString &id, const QString &hash)
{
    if (const auto found = _at.constFind(id); found != _at.cend()) {
        rowHashes[size_t(*found)].second = hash;
    } else {
        _at.insert(id, qsizetype(rowHashes.size()));
        rowHashes.emplace_back(id, hash);
    }
    count = int(rowHashes.size());
}

SyncSnapshotService::_EntityDigest SyncSnapshotService::_EntityDigest::fromRows(const std::vector<Json> &rows,
                                                                               const QStringList &hashedColumns)
{
    _EntityDigest digest;
    for (const Json &row : rows) {
        // The id is canonicalised without a column hint, just as canonicalRecordId does on the
        // server side, so 7 and "7" become the same key. Rows whose id comes out empty are skipped
        // and not counted.
        const Json *serverId = memberOf(row, "server_id");
        const QString id = _canonicalize(serverId ? *serverId : Json());
        if (!id.isEmpty())
            digest.put(id, rowHash(row, hashedColumns));
    }
    return digest;
}

SyncSnapshotService::_EntityDigest SyncSnapshotService::_EntityDigest::fromServerItems(const std::vector<Json> &items,
                                                                                      const QStringList &hashedColumns,
                                                                                      const QString &table)
{
    _EntityDigest digest;
    for (const Json &item : items) {
        // An element that is no object has neither an id nor fields to hash, so it is passed over
        // and does not fail the entity.
        if (!item.is_object())
            continue;
        const QString id = canonicalRecordId(item);
        if (!id.isEmpty())
            digest.put(id, serverRowHash(item, hashedColumns, table));
    }
    return digest;
}

SyncSnapshotService::SyncSnapshotService(DatabaseReader database, ClientReader client, std::shared_ptr<Clock> clock)
    : _database(std::move(database)), _client(std::move(client)), _clock(std::move(clock))
{
    // A caller may pass no clock; generate() uses `_clock` without a test, so it has to be set
    // here.
    if (!_clock)
        _clock = std::make_shared<SystemClock>();
}

// Each entry gives the entity's name in the request and the files, its local table, and the
// columns worth comparing. The two names differ for salaries, attendance and payroll. Link columns
// such as "parent_id" may be listed: _discoverSchema sorts them out of the hash. The order of the
// columns is the order in which they are hashed, so changing a list changes the hashes of that
// entity between runs.
const std::vector<SyncSnapshotService::_EntitySpec> &SyncSnapshotService::entitySpecs()
{
    static const std::vector<_EntitySpec> specs{
        {"categories", "categories", {"name", "name_ar", "parent_id", "active", "sort_order"}},
        {"brands", "brands", {"name", "name_ar", "active"}},
        {"units", "units", {"name", "name_ar", "short_name", "active"}},
        {"currencies", "currencies", {"currency_code", "exchange_rate", "is_base", "decimal_places", "active"}},
        {"contacts", "contacts", {"name", "phone", "email", "is_customer", "is_supplier", "is_employee", "updated_at"}},
        {"accounts", "accounts", {"code", "name", "type", "nature", "current_balance", "opening_balance", "active"}},
        {"products", "products",
         {"name", "code", "selling_price", "purchase_price", "quantity", "tax", "active", "updated_at"}},
        {"product_variants", "product_variants", {"product_id", "name", "selling_price", "quantity", "active", "updated_at"}},
        {"orders", "orders",
         {"order_amount", "total_tax", "total_discount", "order_status", "payment_method", "customer_id", "paid_amount"}},
        {"vouchers", "vouchers",
         {"voucher_number", "type", "status", "contact_id", "total_amount", "tax_amount", "voucher_date"}},
        {"purchase_orders", "purchase_orders",
         {"po_number", "supplier_id", "status", "invoice_status", "total_amount", "date", "updated_at"}},
        {"stock_takes", "stock_takes", {"reference", "status", "date", "scope_type", "scope_value"}},
        {"sales_returns", "sales_returns",
         {"return_number", "order_id", "contact_id", "status", "total_amount", "tax_amount", "return_date"}},
        {"purchase_returns", "purchase_returns",
         {"return_number", "purchase_invoice_id", "contact_id", "status", "total_amount", "tax_amount", "return_date"}},
        {"purchase_invoices", "purchase_invoices",
         {"invoice_number", "supplier_id", "status", "total", "paid_amount", "subtotal", "tax_amount", "invoice_date"}},
        {"supplier_payments", "supplier_payments", {"payment_number", "supplier_id", "amount", "payment_method", "payment_date"}},
        {"salaries", "employee_salaries",
         {"contact_id", "base_salary", "allowances", "deductions", "payment_frequency", "active", "updated_at"}},
        {"attendance", "attendances", {"contact_id", "date", "status", "check_in", "check_out", "hours_worked"}},
        {"payroll", "payrolls", {"reference", "month", "year", "status", "total_amount"}},
    };
    return specs;
}

QString SyncSnapshotService::folderPath()
{
    return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("sync_snapshots"));
}

// The time is in UTC and to the second. generate() passes the same instant for all its files, so
// those of one run share their ending; a second run by the same device within that second would
// replace them.
QString SyncSnapshotService::fileName(const QString &prefix, const QString &deviceId, const QDateTime &at)
{
    return prefix + diagnosticFileNamePart(deviceId) + QLatin1Char('_')
           + at.toUTC().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".json");
}

// "customer_id" is a link to another record, while "server_id" and "tenant_id" are not, despite
// the ending. Links are kept out of both the hash and the field diff, since a local row has an id
// of its own beside the server's and a link may differ on rows that are otherwise equal.
bool SyncSnapshotService::_isForeignKeyColumn(const QString &column)
{
    const QString lower = column.toLower();
    return lower.endsWith(QLatin1String("_id")) && lower != QLatin1String("server_id")
           && lower != QLatin1String("tenant_id");
}

// The hint is the column's name. "voucher_date" and "check_time" match by their ending, "date" as
// a whole, while "update" does not match. Without a hint the answer is no, so a number of seconds
// met without a column stays a number.
bool SyncSnapshotService::_isTimestampColumn(const QString &hint)
{
    if (hint.isEmpty())
        return false;
    const QString lower = hint.toLower();
    return lower.endsWith(QLatin1String("_at")) || lower.endsWith(QLatin1String("_date"))
           || lower.endsWith(QLatin1String("_time")) || lower == QLatin1String("timestamp")
           || lower == QLatin1String("date") || lower == QLatin1String("time");
}

// One to four members, each a known language code. A single foreign key makes it an ordinary
// object, which is then compared whole; so is the empty object, which would otherwise pass for
// empty text.
bool SyncSnapshotService::_isLocaleBundle(const Json &value)
{
    if (!value.is_object() || value.empty() || value.size() > 4)
        return false;
    static const QStringList languages{QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("tr")};
    for (auto it = value.begin(); it != value.end(); ++it)
        if (!languages.contains(QString::fromStdString(it.key()).toLower()))
            return false;
    return true;
}

// Sorts at every depth, but only the keys of objects. The order of an array carries meaning and is
// kept, so [1,2] and [2,1] stay different.
Json SyncSnapshotService::_sortedJson(const Json &value)
{
    if (value.is_object()) {
        std::vector<std::string> keys;
        for (auto it = value.begin(); it != value.end(); ++it)
            keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        Json out = Json::object();
        for (const auto &key : keys)
            out[key] = _sortedJson(value.at(key));
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto &item : value)
            out.push_back(_sortedJson(item));
        return out;
    }
    return value;
}

// Whole values are written as integers, so 5.0 gives 5 like the integer itself, and negative zero
// gives 0. Others are rounded to six decimals, which hides the noise of binary fractions: 0.1 +
// 0.2 gives 0.300000 and then 0.3.
QString SyncSnapshotService::_canonDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == std::trunc(value)) {
        // The limit lies just under the largest qint64, about 9.22e18; a cast beyond that range
        // would be undefined, so larger values are printed directly from the double.
        if (std::fabs(value) < 9.2e18)
            return QString::number(qint64(value));
        return QString::number(value, 'f', 0);
    }
    return Formatters::withoutTrailingZeros(QString::number(value, 'f', 6));
}

// QDateTime stops at milliseconds, so the remaining microseconds come separately, as 0 to 999. 123
// ms with 45 more microseconds end in .123045Z; with none the text keeps three decimals, so the
// same instant has one spelling whether or not its source wrote the zeros.
QString SyncSnapshotService::utcIsoText(const QDateTime &at, int extraMicros)
{
    const QDateTime utc = at.toUTC();
    QString out = QString::number(utc.date().year()).rightJustified(4, QLatin1Char('0'))
                  + utc.toString(QStringLiteral("-MM-ddTHH:mm:ss.zzz"));
    if (extraMicros > 0)
        out += QString::number(extraMicros).rightJustified(3, QLatin1Char('0'));
    out += QLatin1Char('Z');
    return out;
}

std::optional<SyncSnapshotService::ParsedTimestamp> SyncSnapshotService::_parseTimestamp(const QString &given)
{
    QString t = given.trimmed();
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    // Only the first blank becomes the T between date and time. A second one, as in "2024-03-01
    // 10:00:00 UTC", is allowed for by the pattern below.
    if (blank >= 0)
        t[blank] = QLatin1Char('T');
    static const QRegularExpression zoned(QStringLiteral(R"((?:Z|[+-]\d{2}:?\d{2}|UTC)$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // A time without a zone is taken as UTC. A bare date gets the Z as well but then fails the
    // pattern, which demands at least an hour, so "2024-03-01" is left as the text it was.
    if (!zoned.match(t).hasMatch())
        t += QLatin1Char('Z');
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)? ?(?:(Z|UTC)|([+-])(\d{2}):?(\d{2}))$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = iso.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Padding with zeros and cutting at six digits turns any fraction into microseconds: "5" gives
    // 500000, read as 500 ms and 0 more, and "1234567" gives 123456, read as 123 ms and 456 more.
    // Further digits are dropped, not rounded.
    const QString fraction = QString(m.captured(7) + QStringLiteral("000000")).left(6);
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), fraction.left(3).toInt());
    // The pattern checks only the number of digits; a 30 February or an hour 25 is turned away
    // here, and the caller then keeps the original text.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime utc(date, time, Qt::UTC);
    if (!m.captured(9).isEmpty()) {
        const int offset = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
        // The offset is how far local time runs ahead of UTC, hence the reversed sign: 10:00+03:00
        // becomes 07:00Z and 10:00-03:00 becomes 13:00Z.
        utc = utc.addSecs(m.captured(9) == QLatin1String("+") ? -offset : offset);
    }
    return ParsedTimestamp{utc, fraction.mid(3).toInt()};
}

// Everything that is compared passes through here, for both sides, so a change alters all hashes.
// Null, a missing member and an empty string all become empty text and count as equal. `hint` is
// the column's name and matters only for numbers and text that may be an instant in seconds.
QString SyncSnapshotService::_canonicalize(const Json &value, const QString &hint)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::boolean:
        // Written as digits so that true equals a flag that is stored as the integer 1.
        return value.get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
    case Json::value_t::number_integer:
        return canonicalInteger(value.get<qint64>(), hint);
    case Json::value_t::number_unsigned: {
        const auto v = value.get<quint64>();
        // A value above the largest qint64 cannot be cast without changing it, so it is printed as
        // it is; it also lies far beyond the bounds for instants.
        return v <= quint64(std::numeric_limits<qint64>::max()) ? canonicalInteger(qint64(v), hint) : QString::number(v);
    }
    case Json::value_t::number_float:
        return _canonDouble(value.get<double>());
    case Json::value_t::object:
        if (_isLocaleBundle(value))
            return canonicalBundle(value, hint);
        return sortedText(value);
    case Json::value_t::array:
    case Json::value_t::binary:
        return sortedText(value);
    case Json::value_t::string:
        return canonicalText(jsonString(value), hint);
    }
    return {};
}

// Column values are joined in the order given, so both sides must be hashed with the same list.
// For the columns name and active, a row with "Tea" and true is hashed as Tea|1. A missing column
// adds an empty part and keeps the others in position.
QString SyncSnapshotService::rowHash(const Json &row, const QStringList &hashedColumns)
{
    QStringList parts;
    parts.reserve(hashedColumns.size());
    for (const QString &column : hashedColumns) {
        const Json *value = memberOf(row, utf8(column).c_str());
        parts << _canonicalize(value ? *value : Json(), column);
    }
    const QByteArray digest = QCryptographicHash::hash(parts.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Sha256);
    // Sixteen hex digits keep the first 64 bits of the digest, enough to tell rows apart while the
    // files stay short.
    return QString::fromLatin1(digest.toHex().left(16));
}

// Looks up each hashed column under the name the server uses for it and copies the value under the
// local name, so that rowHash can treat the record like a local row. The work is done on a copy;
// the record itself is kept as sent for the samples in the diff.
QString SyncSnapshotService::serverRowHash(const Json &item, const QStringList &hashedColumns, const QString &table)
{
    if (!item.is_object())
        return rowHash(item, hashedColumns);
    Json row = item;
    const SyncRecordFields *described = table.isEmpty() ? nullptr : SyncEntityRegistry::recordFieldsOfTable(table);
    const WireRow wire(item);
    for (const QString &column : hashedColumns) {
        const QString &serverName = serverFieldOf(column);
        const std::string local = utf8(column);
        // Where the registry describes the column, the first of its wire names that is found wins.
        // A column the record already carries under the local name is left alone. If none of the
        // names is found the column stays missing and hashes as empty; the rename table is not
        // tried for it.
        if (const SyncRecordField *f = described ? described->field(column) : nullptr; f && !row.contains(local)) {
            for (const char *name : f->reads) {
                if (const Json *found = wire.find({name})) {
                    row[local] = *found;
                    break;
                }
            }
            continue;
        }
        if (serverName != column && !row.contains(local)) {
            const auto found = item.find(utf8(serverName));
            if (found != item.end())
                row[local] = *found;
        }
    }
    return rowHash(row, hashedColumns);
}

// The result refers either to the static table or to the argument itself, so `column` must outlive
// it. Pass a named string and not a temporary.
const QString &SyncSnapshotService::serverFieldOf(const QString &column)
{
    static const QHash<QString, QString> renamed{
        {QStringLiteral("total_tax"), QStringLiteral("order_tax")},
    };
    const auto it = renamed.constFind(column);
    return it == renamed.constEnd() ? column : *it;
}

// SQLite cannot bind a table or column name as a parameter, so names are put into the statement as
// text, after this check and in quotes. A name that does not fit throws; the callers build their
// statements inside a try, so only the entity concerned is affected.
QString SyncSnapshotService::_sqlIdent(const QString &name)
{
    // Anchored as a whole: "$" alone would also let a name that ends in a line break through.
    static const QRegularExpression safe(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    if (!safe.match(name).hasMatch())
        throw std::invalid_argument(utf8(QStringLiteral("unsafe identifier: ") + name));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Turns a row into its canonical texts under sorted keys, so the two sides of a sample can be read
// next to each other in the form in which they were compared. A missing row gives a JSON null.
Json SyncSnapshotService::_summarizeRow(const Json *row)
{
    if (!row || !row->is_object())
        return nullptr;
    const Json aliased = _sortedJson(aliasRow(*row));
    Json out = Json::object();
    for (auto it = aliased.begin(); it != aliased.end(); ++it)
        out[it.key()] = utf8(_canonicalize(it.value(), QString::fromStdString(it.key())));
    return out;
}

// Compares all fields on either side except links, not only the hashed ones. The local row was
// read with its server_id and hashed columns alone, so any other server field with a value shows
// up here with an empty local side. Such an entry did not cause the mismatch by itself.
Json SyncSnapshotService::_fieldDiff(const Json *local, const Json *server)
{
    Json diff = Json::object();
    if (!local || !server || !local->is_object() || !server->is_object())
        return diff;
    const Json l = aliasRow(*local);
    const Json s = aliasRow(*server);
    std::vector<std::string> keys;
    for (auto it = l.begin(); it != l.end(); ++it)
        keys.push_back(it.key());
    // Adds only the keys the local row lacks, so each field is visited once: the local ones first,
    // then the server's extras.
    for (auto it = s.begin(); it != s.end(); ++it)
        if (!l.contains(it.key()))
            keys.push_back(it.key());
    for (const auto &key : keys) {
        const QString column = QString::fromStdString(key);
        if (_isForeignKeyColumn(column))
            continue;
        const QString lc = l.contains(key) ? _canonicalize(l.at(key), column) : QString();
        const QString sc = s.contains(key) ? _canonicalize(s.at(key), column) : QString();
        if (lc != sc)
            diff[key] = Json{{"local", utf8(lc)}, {"server", utf8(sc)}};
    }
    return diff;
}

// Reads which columns the local tables really have, since a field in the specs may be absent from
// this database. Such a field is left out of the hash for the server's records too, because both
// sides are hashed with the list found here.
QCoro::Task<std::map<QString, SyncSnapshotService::_TableSchema>>
SyncSnapshotService::_discoverSchema(std::shared_ptr<AppDatabase> db)
{
    std::map<QString, _TableSchema> schema;
    for (const auto &spec : entitySpecs()) {
        _TableSchema found;
        try {
            auto select = db->customSelect(QStringLiteral("PRAGMA table_info(") + _sqlIdent(spec.table) + QLatin1Char(')'));
            auto read = select.get();
            const std::vector<QueryRow> rows = co_await read;
            for (const QueryRow &row : rows)
                found.allColumns << row.read<QString>(u"name");
            found.exists = !found.allColumns.isEmpty();
            if (found.allColumns.contains(QStringLiteral("server_id"))) {
                for (const QString &field : spec.fields) {
                    if (!found.allColumns.contains(field))
                        continue;
                    (_isForeignKeyColumn(field) ? found.excludedFkColumns : found.hashedColumns) << field;
                }
            }
        } catch (...) {
            // Drops what was gathered before the failure, so a half-read table is never hashed; it
            // is then reported like a missing one. The entry is stored in either case, which is
            // why generate() can use at() for each spec.
            found = _TableSchema{};
        }
        schema[spec.entity] = found;
    }
    co_return schema;
}

// Reads the rows once and uses them twice: for the digests, and for the copies in
// `_localRowsByServerId` from which _computeDiff later takes its samples. A table that cannot be
// read gets a digest with an error and no rows, and the others go on.
QCoro::Task<std::map<QString, SyncSnapshotService::_EntityDigest>>
SyncSnapshotService::_buildLocalSnapshot(std::shared_ptr<AppDatabase> db, std::map<QString, _TableSchema> schema)
{
    std::map<QString, _EntityDigest> digests;
    _localRowsByServerId.clear();
    for (const auto &spec : entitySpecs()) {
        const _TableSchema &table = schema[spec.entity];
        _EntityDigest digest;
        if (!table.exists) {
            digest.error = QStringLiteral("table missing");
        } else if (!table.allColumns.contains(QStringLiteral("server_id"))) {
            digest.error = QStringLiteral("no server_id column");
        } else {
            try {
                QStringList columns{_sqlIdent(QStringLiteral("server_id"))};
                for (const QString &column : table.hashedColumns)
                    columns << _sqlIdent(column);
                const QString serverId = _sqlIdent(QStringLiteral("server_id"));
                // Rows without a server_id are left out, having no key to be matched by; they
                // appear neither in the counts nor as only local. The ordering keeps the hashes in
                // a steady order from one run to the next.
                const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                                    + _sqlIdent(spec.table) + QStringLiteral(" WHERE ") + serverId
                                    + QStringLiteral(" IS NOT NULL ORDER BY ") + serverId;
                auto select = db->customSelect(sql);
                auto read = select.get();
                const std::vector<QueryRow> rows = co_await read;
                std::vector<Json> converted;
                converted.reserve(rows.size());
                auto &kept = _localRowsByServerId[spec.entity];
                for (const QueryRow &row : rows) {
                    Json json = storedRowJson(row);
                    // The null test comes first because text() would turn a null into the word
                    // null and file the row under that.
                    const QString idText = row.value(u"server_id").isNull() ? QString() : text(json["server_id"]);
                    if (!idText.isEmpty())
                        kept[idText] = json;
                    converted.push_back(std::move(json));
                }
                digest = _EntityDigest::fromRows(converted, table.hashedColumns);
            } catch (...) {
                digest = _EntityDigest{};
                digest.error = exceptionText(std::current_exception());
            }
        }
        digests[spec.entity] = std::move(digest);
    }
    co_return digests;
}

// Pulls the entities together, pass after pass, each from its own cursor, until none has more to
// give or kMaxPasses is reached. An empty result means a request failed. The members for the diff
// are filled only after the last pass, so a failed fetch leaves them as they were.
QCoro::Task<std::optional<std::map<QString, SyncSnapshotService::_EntityDigest>>>
SyncSnapshotService::_fetchServerSnapshot(std::shared_ptr<HttpClient> client, std::map<QString, _TableSchema> schema)
{
    // The state of one entity between passes: whether it is still asked for, the stamp to go on
    // from, and the ids already taken. `total` counts distinct records, `passes` the answers that
    // held an entry for it.
    struct EntityFetch {
        bool open = true;
        std::optional<QString> cursor;
        std::set<QString> seen;
        std::vector<Json> items;
        int passes = 0;
        int total = 0;
    };
    const auto &specs = entitySpecs();
    std::map<QString, EntityFetch> fetch;
    for (const auto &spec : specs)
        fetch[spec.entity] = {};

    int passesBegun = 0;
    while (passesBegun < kMaxPasses) {
        ++passesBegun;
        Json timestamps = Json::object();
        for (const auto &spec : specs) {
            const EntityFetch &f = fetch[spec.entity];
            // A cursor is sent as null until the entity has delivered a stamp. Closed entities are
            // left out, so later requests get smaller.
            if (f.open)
                timestamps[utf8(spec.entity)] = f.cursor ? Json(utf8(*f.cursor)) : Json();
        }
        if (timestamps.empty())
            break;

        HttpRequest request = HttpRequest::post(QStringLiteral("/sync/unified-pull"),
                                                Json{{"timestamps", timestamps}, {"page_size", kPageSize}});
        auto sent = client->send(std::move(request));
        const HttpResponse response = co_await sent;
        // A status of 0 is treated like an error status. What earlier passes brought is given up
        // as well: with part of the list, the diff would report the unread records as only local.
        if (response.statusCode == 0 || response.statusCode >= 300 || !response.data.is_object()) {
            debugLog(kComponent, QStringLiteral("server fetch stopped: status ") + QString::number(response.statusCode));
            co_return std::nullopt;
        }
        const Json *dataMember = memberOf(response.data, "data");
        const Json data = dataMember && dataMember->is_object() ? *dataMember : Json::object();

        bool progress = false;
        for (const auto &spec : specs) {
            EntityFetch &f = fetch[spec.entity];
            if (!f.open)
                continue;
            const Json *entry = memberOf(data, utf8(spec.entity).c_str());
            // An answer without a block for the entity ends its fetch; asking again would only
            // repeat the question.
            if (!entry || !entry->is_object()) {
                f.open = false;
                continue;
            }
            ++f.passes;
            int fresh = 0;
            QString newest;
            if (const Json *items = memberOf(*entry, "items"); items && items->is_array()) {
                for (const Json &item : *items) {
                    if (!item.is_object())
                        continue;
                    const QString id = recordIdText(item);
                    // Pages may overlap, as when the record at the cursor comes again. insert()
                    // reports whether the id is new, so a repeat is neither stored nor counted as
                    // progress.
                    if (id.isEmpty() || !f.seen.insert(id).second)
                        continue;
                    f.items.push_back(item);
                    ++fresh;
                    const QString stamp =
                        jsonTextAt(item, "updated_at").value_or(jsonTextAt(item, "created_at").value_or(QString()));
                    // Stamps are compared as text, which follows the order of time as long as they
                    // share one ISO form.
                    if (!stamp.isEmpty() && (newest.isEmpty() || stamp > newest))
                        newest = stamp;
                }
            }
            f.total += fresh;
            if (fresh == 0) {
                f.open = false;
                continue;
            }
            progress = true;
            // Without a stamp, or with the same one as before, the next request would be
            // identical, so the entity is closed. If the first pass ends at 10:05 and the second
            // brings one new record also stamped 10:05, that record is kept and the fetch ends.
            if (newest.isEmpty() || (f.cursor && newest == *f.cursor))
                f.open = false;
            else
                f.cursor = newest;
        }
        // Each entity still open either brought something new, which sets `progress`, or was
        // closed above. Without progress nothing is left to ask for.
        if (!progress)
            break;
    }

    Json perEntity = Json::object();
    Json incomplete = Json::array();
    _serverItems.clear();
    std::map<QString, _EntityDigest> digests;
    for (const auto &spec : specs) {
        EntityFetch &f = fetch[spec.entity];
        perEntity[utf8(spec.entity)] = Json{{"passes", f.passes}, {"total", f.total}};
        // The other ways out of the loop leave no entity open, so one that is still open was cut
        // off by the pass limit. It is listed because its missing records will look like rows that
        // exist only locally.
        if (f.open)
            incomplete.push_back(utf8(spec.entity));
        const auto known = schema.find(spec.entity);
        const QStringList hashed = known == schema.end() ? QStringList() : known->second.hashedColumns;
        // The digest reads the items before the next line moves them away, so the two must keep
        // this order.
        digests[spec.entity] = _EntityDigest::fromServerItems(f.items, hashed, spec.table);
        _serverItems[spec.entity] = std::move(f.items);
    }
    _serverFetchStats = Json{{"passes_used", passesBegun}, {"per_entity", perEntity}, {"incomplete", incomplete}};
    co_return digests;
}

// Needs `_serverItems` and `_localRowsByServerId` from the same run as the two digests. An entity
// known to one side only is compared with an empty digest, so all its ids fall on that side.
std::vector<std::pair<QString, SyncSnapshotService::_EntityDiff>>
SyncSnapshotService::_computeDiff(const std::map<QString, _EntityDigest> &local,
                                  const std::map<QString, _EntityDigest> &server) const
{
    static const _EntityDigest none;
    std::vector<std::pair<QString, _EntityDiff>> diffs;
    for (const auto &spec : entitySpecs()) {
        const auto l = local.find(spec.entity);
        const auto s = server.find(spec.entity);
        if (l == local.end() && s == server.end())
            continue;
        const _EntityDigest &ld = l == local.end() ? none : l->second;
        const _EntityDigest &sd = s == server.end() ? none : s->second;

        // Points into `_serverItems` instead of copying the records, so that member must not
        // change while the index is in use.
        std::map<QString, const Json *> serverIndex;
        if (const auto items = _serverItems.find(spec.entity); items != _serverItems.end()) {
            for (const Json &item : items->second) {
                const QString id = recordIdText(item);
                if (!id.isEmpty())
                    serverIndex.emplace(id, &item);
            }
        }

        _EntityDiff diff;
        diff.localCount = ld.count;
        diff.serverCount = sd.count;
        diff.localError = ld.error;
        diff.serverError = sd.error;
        // With local rows 1 and 2 and server rows 2 and 3, id 1 is only local, 3 is only on the
        // server, and 2 is a mismatch if its hashes differ. After a local error the local digest
        // is empty, so all server ids are listed as only there; the error copied above explains
        // it.
        for (const auto &[id, hash] : ld.rowHashes) {
            const QString *other = sd.hashOf(id);
            if (!other)
                diff.onlyLocal << id;
            else if (*other != hash)
                diff.hashMismatch << id;
        }
        for (const auto &[id, hash] : sd.rowHashes)
            if (!ld.hashOf(id))
                diff.onlyServer << id;

        const auto localRows = _localRowsByServerId.find(spec.entity);
        // Samples are limited because they carry the fields of both rows; `hashMismatch` still
        // names every id that differs.
        for (const QString &id : diff.hashMismatch.mid(0, kMaxSamples)) {
            const Json *localRow = nullptr;
            if (localRows != _localRowsByServerId.end()) {
                const auto found = localRows->second.find(id);
                if (found != localRows->second.end())
                    localRow = &found->second;
            }
            const auto found = serverIndex.find(id);
            const Json *serverRow = found == serverIndex.end() ? nullptr : found->second;
            diff.sampleMismatches.push_back(Json{{"id", utf8(id)},
                                                 {"local", _summarizeRow(localRow)},
                                                 {"server", _summarizeRow(serverRow)},
                                                 {"field_diff", _fieldDiff(localRow, serverRow)}});
        }
        diffs.emplace_back(spec.entity, std::move(diff));
    }
    return diffs;
}

// Failures up to and including the local file are thrown to the caller. Those of the server part
// are logged, and the result then simply names fewer files. A failure to write the diff is thrown
// again, though the earlier files are on disk by then.
QCoro::Task<SyncSnapshotResult> SyncSnapshotService::generate(QString deviceId, bool includeServer,
                                                              std::optional<QString> tenantDomain)
{
    // Keeps the service alive while the coroutine is suspended, since its members are used after
    // each wait. The object must therefore be owned by a shared_ptr.
    const auto self = shared_from_this();
    // Read once: the same instant goes into the header and the names of all the files, which ties
    // them together as one run.
    const QDateTime startedAt = _clock->now();
    const QString folder = folderPath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error(utf8(QStringLiteral("could not create ") + folder));
    const QDir dir(folder);

    Json header = Json::object();
    header["tool_version"] = utf8(kToolVersion);
    header["generated_at"] = utf8(utcIsoText(startedAt));
    header["device_id"] = utf8(deviceId);
    header["tenant"] = tenantDomain ? Json(utf8(*tenantDomain)) : Json();

    auto db = _database();
    if (!db)
        throw std::runtime_error("SyncSnapshot: no database");
    auto discovered = _discoverSchema(db);
    const std::map<QString, _TableSchema> schema = co_await discovered;
    auto built = _buildLocalSnapshot(db, schema);
    const std::map<QString, _EntityDigest> localDigests = co_await built;

    Json discovery = Json::object();
    for (const auto &spec : entitySpecs()) {
        const _TableSchema &t = schema.at(spec.entity);
        discovery[utf8(spec.entity)] = Json{{"all_columns", stringList(t.allColumns)},
                                            {"hashed_columns", stringList(t.hashedColumns)},
                                            {"excluded_fk_columns", stringList(t.excludedFkColumns)},
                                            {"exists", t.exists}};
    }
    Json localFile = header;
    localFile["source"] = utf8(kLocalSource);
    localFile["schema_discovery"] = std::move(discovery);
    localFile["entities"] = entitiesBlock(entitySpecs(), localDigests);

    SyncSnapshotResult result;
    result.generatedAt = startedAt.toLocalTime();
    result.localFile = dir.filePath(fileName(QStringLiteral("local_snapshot_"), deviceId, startedAt));
    // Written before the server is contacted, so the local snapshot is there even if the rest
    // fails.
    auto wroteLocal = writeJson(result.localFile, std::move(localFile));
    co_await wroteLocal;

    if (!includeServer)
        co_return result;

    std::optional<std::map<QString, _EntityDigest>> serverDigests;
    try {
        auto client = _client();
        if (!client)
            throw std::runtime_error("no tenant client");
        // Passes the local schema along, so the server's records are hashed over just the columns
        // the local tables have.
        auto fetched = _fetchServerSnapshot(client, schema);
        serverDigests = co_await fetched;
        if (serverDigests) {
            Json serverFile = header;
            serverFile["source"] = utf8(kServerSource);
            serverFile["entities"] = entitiesBlock(entitySpecs(), *serverDigests);
            const QString path = dir.filePath(fileName(QStringLiteral("server_snapshot_"), deviceId, startedAt));
            auto wroteServer = writeJson(path, std::move(serverFile));
            co_await wroteServer;
            // Set only once the file is on disk, so the result never names a file that was not
            // written.
            result.serverFile = path;
        }
    } catch (...) {
        debugLog(kComponent, QStringLiteral("server snapshot failed: ") + exceptionText(std::current_exception()));
        // The digests may have been complete when writing the file failed; clearing them also
        // skips the diff, as after a failed fetch.
        serverDigests.reset();
    }
    if (!serverDigests)
        co_return result;

    const auto diffs = _computeDiff(localDigests, *serverDigests);
    int totalLocal = 0;
    int totalServer = 0;
    int drifting = 0;
    Json entities = Json::object();
    for (const auto &[entity, diff] : diffs) {
        totalLocal += diff.localCount;
        totalServer += diff.serverCount;
        // Counts entities, not rows: one with a single differing row adds as much as one with
        // hundreds.
        drifting += diff.diverges() ? 1 : 0;
        Json entry = Json::object();
        entry["local_count"] = diff.localCount;
        entry["server_count"] = diff.serverCount;
        entry["only_local"] = stringList(diff.onlyLocal);
        entry["only_server"] = stringList(diff.onlyServer);
        entry["hash_mismatch"] = stringList(diff.hashMismatch);
        if (diff.localError)
            entry["local_error"] = utf8(*diff.localError);
        if (diff.serverError)
            entry["server_error"] = utf8(*diff.serverError);
        if (!diff.sampleMismatches.empty()) {
            // Samples copy whole server records; a record may carry a credential of its own.
            entry["sample_mismatches"] = scrubTraceSecrets(Json(diff.sampleMismatches));
        }
        entities[utf8(entity)] = std::move(entry);
    }
    Json diffFile = header;
    diffFile["summary"] =
        Json{{"total_local_rows", totalLocal}, {"total_server_rows", totalServer}, {"entities_with_drift", drifting}};
    diffFile["server_fetch_stats"] = _serverFetchStats;
    diffFile["entities"] = std::move(entities);
    const QString diffPath = dir.filePath(fileName(QStringLiteral("diff_"), deviceId, startedAt));
    auto wroteDiff = writeJson(diffPath, std::move(diffFile));
    co_await wroteDiff;
    result.diffFile = diffPath;
    co_return result;
}

// Scanning the folder may be slow, so it runs in the pool, with the path copied into the task.
QCoro::Task<QStringList> SyncSnapshotService::listFiles()
{
    const QString folder = folderPath();
    auto listed = QtConcurrent::run(QThreadPool::globalInstance(),
                                    [folder] { return diagnosticFilesIn(folder, QStringLiteral(".json")); });
    co_return co_await listed;
}

QCoro::Task<void> SyncSnapshotService::purge()
{
    const QString folder = folderPath();
    // Removes the folder along with its files; generate() creates it again when needed. A missing
    // folder is fine, and a failure is not passed on, so the caller learns only that the attempt
    // is over.
    auto removed = QtConcurrent::run(QThreadPool::globalInstance(), [folder] {
        try {
            QDir dir(folder);
            if (dir.exists())
                dir.removeRecursively();
        } catch (...) {
        }
    });
    co_await removed;
}

// Hands over readers for the database and the client, which generate() calls on each run, so a
// service that lives long is not tied to the ones present when it was made. The clock is read
// once.
std::shared_ptr<SyncSnapshotService> makeSyncSnapshotService(Ref &ref)
{
    return std::make_shared<SyncSnapshotService>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, tenantClientProvider),
                                                 ref.read(clockProvider));
}

} // namespace velmora
