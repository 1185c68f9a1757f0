// The readers of the server's values. Servers send the same field as a number, a text or a
// localized object from one version to the next; the readers take each of these and never throw.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/debug_log.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace velmora {

// Null gives none, but an empty text is a value and comes back as one, so callers that can't use
// it test for it themselves. Whatever is neither null nor text becomes its JSON text: the number
// 12 gives "12".
std::optional<QString> EntityPullService::_textForm(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return jsonString(value);
    return toJsonText(value);
}

// Looks for the rows under the key, then under "data" → key, then in "data" itself, and copies
// them out of the first list found. None means no list was found, while an empty vector means a
// list without records. `malformed`, when given, tells the caller that entries which are not
// objects were dropped from the list.
std::optional<std::vector<Json>> EntityPullService::_extractList(const Json &body, const char *key, bool *malformed)
{
    if (malformed)
        *malformed = false;
    if (!body.is_object())
        return std::nullopt;
    const auto objectsOf = [malformed](const Json &list) {
        std::vector<Json> rows;
        rows.reserve(list.size());
        for (const Json &element : list) {
            if (element.is_object())
                rows.push_back(element);
            else if (malformed)
                *malformed = true;
        }
        return rows;
    };
    // A key that holds something other than a list doesn't end the search; the places under "data"
    // are still tried.
    const auto direct = body.find(key);
    if (direct != body.end() && direct->is_array())
        return objectsOf(*direct);
    const auto data = body.find("data");
    if (data != body.end() && data->is_object()) {
        const auto nested = data->find(key);
        if (nested != data->end() && nested->is_array())
            return objectsOf(*nested);
    }
    if (data != body.end() && data->is_array())
        return objectsOf(*data);
    return std::nullopt;
}

// Searches in the same order as _extractList, but moves the records out instead of copying them.
// The list in `body` keeps its length while its records are gone, so the rows must be read from
// the result afterwards.
std::optional<std::vector<Json>> EntityPullService::_takeList(Json &body, const char *key, bool *malformed)
{
    if (malformed)
        *malformed = false;
    if (!body.is_object())
        return std::nullopt;
    const auto objectsOf = [malformed](Json &list) {
        std::vector<Json> rows;
        rows.reserve(list.size());
        for (Json &element : list) {
            if (element.is_object())
                rows.push_back(std::move(element));
            else if (malformed)
                *malformed = true;
        }
        return rows;
    };
    const auto direct = body.find(key);
    if (direct != body.end() && direct->is_array())
        return objectsOf(*direct);
    const auto data = body.find("data");
    if (data != body.end() && data->is_object()) {
        const auto nested = data->find(key);
        if (nested != data->end() && nested->is_array())
            return objectsOf(*nested);
    }
    if (data != body.end() && data->is_array())
        return objectsOf(*data);
    return std::nullopt;
}

// Reads a field as one text. A localized object gives its "en", else its "ar", else its first
// member: {"en": null, "ar": "x"} gives "x". An "en" that is an empty text still wins, since only
// null is passed over.
std::optional<QString> EntityPullService::_str(const Json &row, const char *key)
{
    const auto it = row.is_object() ? row.find(key) : row.end();
    if (!row.is_object() || it == row.end() || it->is_null())
        return std::nullopt;
    const Json &value = *it;
    if (value.is_object()) {
        for (const char *language : {"en", "ar"}) {
            const auto name = value.find(language);
            if (name != value.end() && !name->is_null())
                return _textForm(*name);
        }
        // An empty object has no first member to read, so it has to leave before begin() is used.
        if (value.empty())
            return std::nullopt;
        return _textForm(value.begin().value());
    }
    return _textForm(value);
}

std::optional<double> EntityPullService::_double(const Json &row, const char *key)
{
    const auto it = row.is_object() ? row.find(key) : row.end();
    if (!row.is_object() || it == row.end())
        return std::nullopt;
    if (it->is_number_float() || it->is_number_integer() || it->is_number_unsigned())
        return it->get<double>();
    if (!it->is_string())
        return std::nullopt;
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString text = jsonString(*it).trimmed();
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

// A time with a zone comes back in UTC, one without a zone (or a date alone) in local time.
// Anything that doesn't fit the pattern, including a plain number, gives none.
std::optional<QDateTime> EntityPullService::_parseDate(const Json &value)
{
    const std::optional<QString> text = _textForm(value);
    if (!text || text->isEmpty())
        return std::nullopt;
    static const QRegularExpression iso(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?(Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    const QRegularExpressionMatch m = iso.match(text->trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only the digits' layout; a day such as 2024-02-30 is refused here, and an
    // hour such as 25 by the time's own check below.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    if (!m.captured(4).isEmpty()) {
        const QString fraction = m.captured(7);
        // Padding and cutting to three digits turns any fraction into milliseconds: "5" becomes
        // "500", and "123456" becomes 123, cut and not rounded.
        const int ms = fraction.isEmpty() ? 0 : QString(fraction + QStringLiteral("00")).left(3).toInt();
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(), ms);
        if (!time.isValid())
            return std::nullopt;
    }
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time); // local
    int offset = 0;
    if (zone != QLatin1String("Z")) {
        // Without the colon, "+05:30" and "+0530" both leave "0530", which gives 5 * 3600 + 30 *
        // 60 = 19800 seconds; "+05" has no minutes and gives 18000. So 12:00+05:30 becomes 06:30
        // UTC.
        const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
        offset = digits.left(2).toInt() * 3600 + (digits.size() > 2 ? digits.mid(2, 2).toInt() * 60 : 0);
        if (zone.startsWith(QLatin1Char('-')))
            offset = -offset;
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

std::optional<Json> EntityPullService::_tryParseJsonMap(const QString &text)
{
    std::optional<Json> parsed = parseJson(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

// Keeps the two languages apart where _str picks one. An object fills only the languages it holds,
// without falling back from one to the other; a plain value goes to `en` alone.
LocalizedNames EntityPullService::_localizedNames(const Json &row, const char *key)
{
    const auto it = row.is_object() ? row.find(key) : row.end();
    if (!row.is_object() || it == row.end() || it->is_null())
        return {};
    const auto fromObject = [](const Json &object) {
        LocalizedNames names;
        if (const auto en = object.find("en"); en != object.end())
            names.en = _textForm(*en);
        if (const auto ar = object.find("ar"); ar != object.end())
            names.ar = _textForm(*ar);
        return names;
    };
    if (it->is_object())
        return fromObject(*it);
    if (!it->is_string())
        return {_textForm(*it), std::nullopt};
    const QString text = jsonString(*it);
    // A name may arrive as an object encoded in a text. If a text that looks like one doesn't
    // parse as an object, it is kept whole as the `en` name.
    if (text.startsWith(QLatin1Char('{')) && text.contains(QLatin1Char(':'))) {
        if (const std::optional<Json> object = _tryParseJsonMap(text))
            return fromObject(*object);
    }
    return {text, std::nullopt};
}

// The row's time exactly as the server wrote it, for the cursor helpers below, which compare these
// texts without parsing them. "created_at" stands in only when "updated_at" is absent or null; an
// empty "updated_at" gives none.
std::optional<QString> EntityPullService::_rowTime(const Json &row)
{
    if (!row.is_object())
        return std::nullopt;
    auto it = row.find("updated_at");
    if (it == row.end() || it->is_null())
        it = row.find("created_at");
    if (it == row.end() || it->is_null())
        return std::nullopt;
    std::optional<QString> text = EntityPullService::_textForm(*it);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// The greatest time strictly below `bound`, or none; a time equal to the bound doesn't count. Text
// order matches time order only while the times share one format and zone.
std::optional<QString> EntityPullService::_newestBefore(const std::vector<QString> &times, const QString &bound)
{
    std::optional<QString> newest;
    for (const QString &time : times) {
        if (time < bound && (!newest || *newest < time))
            newest = time;
    }
    return newest;
}

bool EntityPullService::_answerIsObject(const HttpResponse &answer, const QString &what)
{
    if (answer.data.is_object())
        return true;
    // Only the first 80 bytes are shown, with line breaks and runs of spaces collapsed, so that an
    // HTML page stays one short log line.
    QString shown = QString::fromUtf8(answer.rawBody.left(80)).simplified();
    debugLog(QStringLiteral("DataSync"), what + QStringLiteral(": the answer is not JSON (status ") + QString::number(answer.statusCode)
                                             + QStringLiteral(", \"") + shown + QStringLiteral("\"); nothing stored from it"));
    return false;
}

// Starting from `lowerBound` means the result never falls below it, and comes back unchanged when
// no row has a later time. Rows without a time are ignored.
std::optional<QString> EntityPullService::_maxUpdatedAt(const std::vector<Json> &rows, std::optional<QString> lowerBound)
{
    std::optional<QString> result = std::move(lowerBound);
    for (const Json &row : rows) {
        std::optional<QString> time = _rowTime(row);
        if (time && (!result || *time > *result))
            result = std::move(time);
    }
    return result;
}

// Takes no bound, so it gives none when no row has a time.
std::optional<QString> EntityPullService::_minUpdatedAt(const std::vector<Json> &rows)
{
    std::optional<QString> result;
    for (const Json &row : rows) {
        std::optional<QString> time = _rowTime(row);
        if (time && (!result || *time < *result))
            result = std::move(time);
    }
    return result;
}

std::optional<qint64> EntityPullService::_int(const Json &value)
{
    if (value.is_number_integer() || value.is_number_unsigned())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Converting a double outside the range of qint64 is undefined, so such values give none.
        // Written as a negation, the test also catches NaN, for which both comparisons are false.
        if (!(d > -9.2e18 && d < 9.2e18))
            return std::nullopt;
        // 2.9 gives 2 and -2.9 gives -2. A text gets no such cut: "2.9" fails toLongLong and gives
        // none.
        return qint64(d); // toward zero
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = jsonString(value).toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

// A version that is absent, null or not a whole number counts as 1, so callers always get a
// number. The number 3 and the text "3" both give 3.
qint64 EntityPullService::_version(const Json &row)
{
    const auto it = row.is_object() ? row.find("version") : row.end();
    if (!row.is_object() || it == row.end())
        return 1;
    const std::optional<QString> text = _textForm(*it);
    bool ok = false;
    const qint64 version = text ? text->toLongLong(&ok, 10) : 0;
    return ok ? version : 1;
}

std::optional<qint64> EntityPullService::_intAt(const Json &row, const char *key)
{
    const auto it = row.is_object() ? row.find(key) : row.end();
    if (!row.is_object() || it == row.end())
        return std::nullopt;
    return _int(*it);
}

// Brings both results of _parseDate to local time: a zoned time is converted from UTC, one without
// a zone stays as it is. The text is wrapped as JSON again because _parseDate takes a JSON value.
std::optional<QDateTime> EntityPullService::_localDateAt(const Json &row, const char *key)
{
    const std::optional<QString> text = _str(row, key);
    const std::optional<QDateTime> at = text ? _parseDate(toJson(*text)) : std::nullopt;
    return at ? std::optional<QDateTime>(at->toLocalTime()) : std::nullopt;
}

// True for a JSON true or a number equal to 1; 2 is false, as are null and an absent key. The text
// "1" counts only when the caller sets `textOne`, and the text "true" never does.
bool EntityPullService::_flag(const Json &row, const char *key, bool textOne)
{
    const auto it = row.is_object() ? row.find(key) : row.end();
    if (!row.is_object() || it == row.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() == 1.0;
    return textOne && it->is_string() && jsonString(*it) == QLatin1String("1");
}

} // namespace velmora
