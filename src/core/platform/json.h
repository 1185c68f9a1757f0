#pragma once

// JSON that keeps member order and tells integers from decimals. Wire payloads, stored JSON and
// diagnostics are compared as text, so QJsonObject (which sorts keys and keeps only doubles) is not
// used for them.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace velmora {

using Json = nlohmann::ordered_json;

// Parses text; nullopt when it is not JSON.
std::optional<Json> parseJson(const QByteArray &text);
std::optional<Json> parseJson(const QString &text);

// Compact text form, UTF-8.
QByteArray toJsonBytes(const Json &value);
QString toJsonText(const Json &value);

inline Json toJson(const QString &s) { return s.toStdString(); }
inline QString jsonString(const Json &j) { return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString(); }

// Conversions to and from QVariant (maps keep insertion order only one way: QVariantMap sorts).
Json variantToJson(const QVariant &v);
QVariant jsonToVariant(const Json &j);

// Lenient readers for server answers of uncertain shape: absent, null or the wrong type give nullopt.
std::optional<QString> jsonStringAt(const Json &object, const char *key);
// A member in text form whatever its type: a text as it is, anything else in its JSON form.
std::optional<QString> jsonTextAt(const Json &object, const char *key);
std::optional<qint64> jsonIntAt(const Json &object, const char *key);
std::optional<double> jsonNumberAt(const Json &object, const char *key);
std::optional<bool> jsonBoolAt(const Json &object, const char *key);

} // namespace velmora
