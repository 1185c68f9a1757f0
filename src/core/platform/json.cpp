/*
 * Parses and writes JSON text, converts values to and from QVariant, and reads single members
 * leniently. The QString versions go through the UTF-8 byte versions, and both converters call
 * themselves for the items of lists and maps. The member readers share member(), which turns a
 * non-object, an absent key and a null into one null pointer; the two number readers then fall
 * back on numberInText().
 */
#include "core/platform/json.h"

#include <QVariantList>
#include <QVariantMap>

namespace velmora {

std::optional<Json> parseJson(const QByteArray &text)
{
    // The last argument turns exceptions off: bad text gives a discarded value, which the next
    // line tests.
    Json j = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

std::optional<Json> parseJson(const QString &text)
{
    return parseJson(text.toUtf8());
}

QByteArray toJsonBytes(const Json &value)
{
    // Replace invalid UTF-8 rather than throw: diagnostics must never take the program down.
    const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QString toJsonText(const Json &value)
{
    return QString::fromUtf8(toJsonBytes(value));
}

Json variantToJson(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return nullptr;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
        return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        // Kept apart from the signed types, because 18446744073709551615 would turn into -1 as a
        // signed number.
        return v.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QString:
        return v.toString().toStdString();
    case QMetaType::QByteArray:
        // The bytes go in unchecked and not encoded; toJsonBytes() replaces what is not valid
        // UTF-8 when the value is written.
        return v.toByteArray().toStdString();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json arr = Json::array();
        // toList() also converts a QStringList, so both types can share this branch.
        for (const auto &item : v.toList())
            arr.push_back(variantToJson(item));
        return arr;
    }
    case QMetaType::QVariantMap: {
        Json obj = Json::object();
        // Held in a local so that begin() and end() belong to the same map; each toMap() call
        // returns its own object.
        const auto map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            obj[it.key().toStdString()] = variantToJson(it.value());
        return obj;
    }
    default:
        // Types without a case go out in their text form, a date as ISO text for example.
        return v.toString().toStdString();
    }
}

QVariant jsonToVariant(const Json &j)
{
    switch (j.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::boolean:
        return j.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue<qlonglong>(j.get<qint64>());
    case Json::value_t::number_unsigned:
        // The parser stores a number without a minus sign as unsigned: 5 arrives here, -5 in the
        // case above.
        return QVariant::fromValue<qulonglong>(j.get<quint64>());
    case Json::value_t::number_float:
        return j.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(j.get<std::string>());
    case Json::value_t::array: {
        QVariantList list;
        for (const auto &item : j)
            list.append(jsonToVariant(item));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = j.begin(); it != j.end(); ++it)
            map.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
        return map;
    }
    case Json::value_t::binary:
        return {};
    }
    return {};
}

namespace {
// The pointer leads into the object itself, so it holds only while that object lives and is not
// changed.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A number the server wrote as text (" 12 "); none when the member is no text or the text no number.
template <typename T, typename Parse> std::optional<T> numberInText(const Json &m, Parse parse)
{
    if (!m.is_string())
        return std::nullopt;
    bool ok = false;
    // ok tells a real "0" from the 0 that a failed conversion returns. Blanks are trimmed first,
    // so " 12 " gives 12.
    const T v = parse(QString::fromStdString(m.get<std::string>()).trimmed(), &ok);
    if (ok)
        return v;
    return std::nullopt;
}
} // namespace

std::optional<QString> jsonStringAt(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m || !m->is_string())
        return std::nullopt;
    return QString::fromStdString(m->get<std::string>());
}

std::optional<QString> jsonTextAt(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m)
        return std::nullopt;
    // The text "a" comes back without its quotes, the number 12 as 12 and the list [1,2] as [1,2].
    return m->is_string() ? jsonString(*m) : toJsonText(*m);
}

std::optional<qint64> jsonIntAt(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m)
        return std::nullopt;
    if (m->is_number_integer())
        return m->get<qint64>();
    if (m->is_number_unsigned())
        return static_cast<qint64>(m->get<quint64>());
    // Nothing is rounded: 12.5 gives none, both as a number, which is neither an integer nor a
    // text, and as the text "12.5", which toLongLong() refuses.
    return numberInText<qint64>(*m, [](const QString &text, bool *ok) { return text.toLongLong(ok); });
}

std::optional<double> jsonNumberAt(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m)
        return std::nullopt;
    // Integers pass here too; beyond 2^53 a double can no longer hold each of them exactly.
    if (m->is_number())
        return m->get<double>();
    return numberInText<double>(*m, [](const QString &text, bool *ok) { return text.toDouble(ok); });
}

std::optional<bool> jsonBoolAt(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m)
        return std::nullopt;
    if (m->is_boolean())
        return m->get<bool>();
    // Zero is false and any other integer true. Texts such as "true" and decimals such as 1.0 give
    // none.
    if (m->is_number_integer())
        return m->get<qint64>() != 0;
    return std::nullopt;
}

} // namespace velmora
