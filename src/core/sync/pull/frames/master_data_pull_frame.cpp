#include "core/sync/pull/frames/master_data_pull_frame.h"

#include <stdexcept>

namespace velmora::masterData {

std::optional<QString> text(const Json &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (std::optional<QString> value = EntityPullService::_str(row, key))
            return value;
    }
    return std::nullopt;
}

std::optional<double> real(const Json &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (std::optional<double> value = EntityPullService::_double(row, key))
            return value;
    }
    return std::nullopt;
}

std::optional<QDateTime> date(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() ? std::nullopt : EntityPullService::_parseDate(*it);
}

std::optional<double> strictReal(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    return it->get<double>();
}

std::optional<qint64> strictInteger(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer() && !it->is_number_unsigned())
        throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
    return it->get<qint64>();
}

std::optional<QString> jsonText(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() || it->is_null() ? std::nullopt : std::optional<QString>(toJsonText(*it));
}

bool statusActive(const Json &row)
{
    const auto status = row.find("status");
    return status == row.end() || !status->is_number() || status->get<double>() != 0.0;
}

QString refOrEmpty(const IdCache &cache, const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end())
        return QString();
    const std::optional<QString> serverId = EntityPullService::_textForm(*it);
    return serverId ? cache.value(*serverId) : QString();
}

QString summaryLine(const char *summary, int rows, bool delta, int written, qsizetype seen)
{
    QString line = QString::fromUtf8(summary);
    line.replace(QStringLiteral("{rows}"), QString::number(rows));
    line.replace(QStringLiteral("{written}"), QString::number(written));
    line.replace(QStringLiteral("{seen}"), QString::number(seen));
    line.replace(QStringLiteral("{delta}"), delta ? QStringLiteral("true") : QStringLiteral("false"));
    return line;
}

std::optional<std::vector<Json>> unifiedRows(const Json &body, const char *entity)
{
    const auto data = body.is_object() ? body.find("data") : body.end();
    if (!body.is_object() || data == body.end() || !data->is_object())
        return std::nullopt;
    const auto list = data->find(entity);
    if (list == data->end() || !list->is_object())
        return std::nullopt;
    const auto items = list->find("items");
    if (items == list->end() || items->is_null())
        return std::vector<Json>{};
    if (!items->is_array())
        throw std::runtime_error(std::string(entity) + ": \"items\" is not a list");
    std::vector<Json> rows;
    // Entries that are not records are passed over: the answer holds one page of one entity.
    for (const Json &item : *items) {
        if (item.is_object())
            rows.push_back(item);
    }
    return rows;
}

std::optional<std::vector<Json>> strictRows(const Json &data, const std::vector<const char *> &keys)
{
    Json body = data;
    if (data.is_string()) {
        const QString text = jsonString(data);
        if (text.trimmed().startsWith(QLatin1Char('<')))
            return std::nullopt;
        std::optional<Json> parsed = parseJson(text);
        if (!parsed)
            return std::nullopt;
        body = std::move(*parsed);
    }
    if (!body.is_object())
        return std::nullopt;
    std::vector<Json> rows;
    for (const char *key : keys) {
        const auto found = body.find(key);
        if (found == body.end())
            continue;
        if (!found->is_array())
            throw std::runtime_error(std::string("\"") + key + "\" is not a list");
        for (const Json &element : *found) {
            if (!element.is_object())
                throw std::runtime_error(std::string("an element of \"") + key + "\" is not an object");
            rows.push_back(element);
        }
        break;
    }
    return rows;
}

bool wholeList(const Json &body, qsizetype kept, qsizetype listed, int limit)
{
    // One request brings at most the limit: the list is whole only when it says so or ends short.
    std::optional<qint64> total;
    for (const char *key : {"total", "total_size"}) {
        if (!total && body.contains(key))
            total = EntityPullService::_int(body[key]);
    }
    if (total)
        return *total <= qint64(kept);
    return limit <= 0 || listed < limit;
}

QString adoptedOrphan(MasterDataRow &row, QString localId, const char *pullName, const QString &what)
{
    row.map.insert(row.serverId, localId);
    debugLog(QString::fromLatin1(pullName), QStringLiteral("reclaimed orphan ") + what + QStringLiteral(" → server_id=") + row.serverId);
    return localId;
}

} // namespace velmora::masterData
