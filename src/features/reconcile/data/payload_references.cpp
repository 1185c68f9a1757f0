#include "features/reconcile/data/payload_references.h"

#include "core/platform/json.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace velmora {

namespace {

struct KeyTable {
    const char *key;
    const char *table;
};

// In walking order; see PayloadReferenceKeys.
constexpr KeyTable kKeys[PayloadReferenceKeys::kCount] = {
    {"contact_id", "contacts"},          {"supplier_id", "contacts"},        {"customer_id", "contacts"},
    {"admin_id", "contacts"},            {"user_id", "contacts"},            {"account_id", "accounts"},
    {"contra_account_id", "accounts"},   {"payment_account_id", "accounts"}, {"product_id", "products"},
    {"variant_id", "product_variants"},  {"unit_id", "units"},               {"from_unit_id", "units"},
    {"to_unit_id", "units"},             {"primary_unit_id", "units"},       {"category_id", "categories"},
    {"brand_id", "brands"},              {"cost_center_id", "cost_centers"}, {"warehouse_id", "warehouses"},
    {"from_warehouse_id", "warehouses"}, {"to_warehouse_id", "warehouses"},
    {"parent_id", ""},
    {"product_id", "products"},          {"account_id", "accounts"},         {"variant_id", "product_variants"},
    {"unit_id", "units"},                {"cost_center_id", "cost_centers"},
};

constexpr KeyTable kParentTables[] = {
    {"account", "accounts"}, {"category", "categories"},    {"subcategory", "categories"},
    {"brand", "brands"},     {"cost_center", "cost_centers"},
};

bool named(const std::string &text, const char *name)
{
    const size_t n = std::strlen(name);
    return text.size() == n && std::memcmp(text.data(), name, n) == 0;
}

// The top-level position of a key (a reference key, "parent_id" or "items"), -1 for any other.
constexpr int kItems = PayloadReferenceKeys::kCount;
int topKeyOf(const std::string &text)
{
    // Every reference key ends in "_id"; "items" is the one other key that counts.
    if (text.size() < 5)
        return -1;
    if (text.size() == 5)
        return named(text, "items") ? kItems : -1;
    if (text.compare(text.size() - 3, 3, "_id") != 0)
        return -1;
    for (int k = 0; k < PayloadReferenceKeys::kFirstLine; ++k) {
        if (named(text, kKeys[k].key))
            return k;
    }
    return -1;
}

int lineKeyOf(const std::string &text)
{
    if (text.size() < 7 || text.compare(text.size() - 3, 3, "_id") != 0)
        return -1;
    for (int k = PayloadReferenceKeys::kFirstLine; k < PayloadReferenceKeys::kCount; ++k) {
        if (named(text, kKeys[k].key))
            return k;
    }
    return -1;
}

QByteArray idOf(const std::string *text)
{
    if (!text || !isDeviceMadeId(*text))
        return {};
    return QByteArray(text->data(), qsizetype(text->size()));
}

// Follows the parser's events and keeps only what the walk reads: the reference keys at the top,
// and those of the objects directly inside the top-level "items" list. A later value of a key
// replaces an earlier one, whatever either is.
class ReferenceCollector {
public:
    using string_t = Json::string_t;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using binary_t = Json::binary_t;

    bool null() { return value(nullptr, false, false); }
    bool boolean(bool) { return value(nullptr, false, false); }
    bool number_integer(number_integer_t) { return value(nullptr, false, false); }
    bool number_unsigned(number_unsigned_t) { return value(nullptr, false, false); }
    bool number_float(number_float_t, const string_t &) { return value(nullptr, false, false); }
    bool string(string_t &text) { return value(&text, false, false); }
    bool binary(binary_t &) { return value(nullptr, false, false); }
    bool start_object(std::size_t)
    {
        value(nullptr, true, false);
        ++_depth;
        return true;
    }
    bool start_array(std::size_t)
    {
        value(nullptr, false, true);
        ++_depth;
        return true;
    }
    bool end_object() { return end(); }
    bool end_array() { return end(); }
    bool key(string_t &text)
    {
        if (_depth == 1 && _topIsObject)
            _topKey = topKeyOf(text);
        else if (_depth == 3 && _inLine)
            _lineKey = lineKeyOf(text);
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    PayloadReferences result() const
    {
        PayloadReferences out;
        for (int k = 0; k < PayloadReferenceKeys::kTopCount; ++k) {
            if (!_top[size_t(k)].isEmpty())
                out.references.push_back(PayloadReference{k, -1, _top[size_t(k)]});
        }
        out.parentId = _top[size_t(PayloadReferenceKeys::kParent)];
        for (const Line &line : _lines) {
            for (int k = 0; k < PayloadReferenceKeys::kLineCount; ++k) {
                if (!line.ids[size_t(k)].isEmpty())
                    out.references.push_back(PayloadReference{PayloadReferenceKeys::kFirstLine + k, line.index, line.ids[size_t(k)]});
            }
        }
        return out;
    }

private:
    struct Line {
        int index = 0;
        std::array<QByteArray, PayloadReferenceKeys::kLineCount> ids;
    };

    // A value begins at the current depth (a container before it is entered).
    bool value(const std::string *text, bool object, bool array)
    {
        switch (_depth) {
        case 0:
            _topIsObject = object;
            break;
        case 1:
            if (!_topIsObject)
                break;
            if (_topKey == kItems) {
                _lines.clear();
                _itemIndex = -1;
                _inItems = array;
            } else if (_topKey >= 0) {
                _top[size_t(_topKey)] = idOf(text);
            }
            break;
        case 2:
            if (!_inItems)
                break;
            ++_itemIndex;
            if (object) {
                _lines.push_back(Line{_itemIndex, {}});
                _inLine = true;
                _lineKey = -1;
            }
            break;
        case 3:
            if (_inLine && _lineKey >= 0)
                _lines.back().ids[size_t(_lineKey - PayloadReferenceKeys::kFirstLine)] = idOf(text);
            break;
        default:
            break;
        }
        return true;
    }

    bool end()
    {
        --_depth;
        if (_depth == 1)
            _inItems = false; // the value of a top-level key ends
        else if (_depth == 2)
            _inLine = false; // an element of a list at the top ends
        return true;
    }

    int _depth = 0;
    bool _topIsObject = false;
    int _topKey = -1;
    std::array<QByteArray, PayloadReferenceKeys::kFirstLine> _top;
    bool _inItems = false;
    int _itemIndex = -1;
    bool _inLine = false;
    int _lineKey = -1;
    std::vector<Line> _lines;
};

} // namespace

bool isDeviceMadeId(const std::string &text)
{
    if (text.find('-') == std::string::npos)
        return false;
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    return ascii ? text.size() == 36 : QString::fromStdString(text).size() == 36;
}

const char *PayloadReferenceKeys::name(int key)
{
    return kKeys[key].key;
}

const char *PayloadReferenceKeys::table(int key)
{
    return kKeys[key].table;
}

const char *PayloadReferenceKeys::parentTable(const QString &entityType)
{
    for (const KeyTable &p : kParentTables) {
        if (entityType == QLatin1String(p.key))
            return p.table;
    }
    return nullptr;
}

PayloadReferences scanPayloadReferences(const QByteArray &utf8)
{
    ReferenceCollector collector;
    const bool decodes = Json::sax_parse(utf8.constBegin(), utf8.constEnd(), &collector);
    if (!decodes) {
        PayloadReferences failed;
        failed.decodes = false;
        return failed;
    }
    return collector.result();
}

QString payloadReferenceLabel(const PayloadReference &reference)
{
    const QString key = QString::fromLatin1(PayloadReferenceKeys::name(reference.key));
    if (reference.item < 0)
        return key;
    return QStringLiteral("items[") + QString::number(reference.item) + QStringLiteral("].") + key;
}

} // namespace velmora
