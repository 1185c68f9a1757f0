/*
 * Finds the device-made ids in a payload by streaming its JSON through a small state machine
 * instead of building a document. A strict hand-written reader goes first; if it refuses the text,
 * the collector is reset and the JSON library reads the whole text again. Both send the same
 * events to one collector, which tracks depth and current key and hands its finds over only once
 * the text is accepted. The ids it holds are views into the payload or into the library adapter's
 * copies, so both must live until the hand-over ends.
 */
#include "features/reconcile/data/payload_references.h"

#include "core/platform/json.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <string>

namespace velmora {

namespace {

// A position in this table is a key's identity everywhere else. The same text can stand at two
// positions: "unit_id" is 10 at the top of a payload and 24 inside an element of "items".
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

// Two entity types may share a table: both "category" and "subcategory" lead to "categories".
constexpr KeyTable kParentTables[] = {
    {"account", "accounts"}, {"category", "categories"},    {"subcategory", "categories"},
    {"brand", "brands"},     {"cost_center", "cost_centers"},
};

bool named(std::string_view text, const char *name)
{
    return text == std::string_view(name);
}

// The top-level position of a key (a reference key, "parent_id" or "items"), -1 for any other.
constexpr int kItems = PayloadReferenceKeys::kCount;
// The position returned for "items" is one past the table, so it can never be mistaken for a
// reference key and must not be used to index kKeys.
int topKeyOf(std::string_view text)
{
    // Every reference key ends in "_id"; "items" is the one other key that counts.
    if (text.size() < 5)
        return -1;
    if (text.size() == 5)
        return named(text, "items") ? kItems : -1;
    // At least six characters are left here, so the subtraction cannot wrap. The suffix test
    // spares most other keys the table search.
    if (text.substr(text.size() - 3) != "_id")
        return -1;
    // Stops before the line keys, so a key that occurs in both groups gets its top-level position
    // here.
    for (int k = 0; k < PayloadReferenceKeys::kFirstLine; ++k) {
        if (named(text, kKeys[k].key))
            return k;
    }
    return -1;
}

int lineKeyOf(std::string_view text)
{
    // Seven is the length of "unit_id", the shortest line key. Testing the size first also keeps
    // the subtraction from wrapping.
    if (text.size() < 7 || text.substr(text.size() - 3) != "_id")
        return -1;
    for (int k = PayloadReferenceKeys::kFirstLine; k < PayloadReferenceKeys::kCount; ++k) {
        if (named(text, kKeys[k].key))
            return k;
    }
    return -1;
}

// Null stands for a value that is not a text. An empty view can mean "no reference" without
// ambiguity, since a device-made id has 36 characters.
std::string_view idOf(const std::string_view *text)
{
    if (!text || !isDeviceMadeId(*text))
        return {};
    return *text;
}

// Follows a payload's events and keeps only what the walk reads: the reference keys at the top, and
// those of the objects directly inside the top-level "items" list. A later value of a key replaces
// an earlier one, whatever either is. The texts it keeps must outlive the payload's reading.
class ReferenceCollector {
public:
    // Needed before every reading, also between the two readers, because a refused text may
    // already have left finds behind. Clearing the vector keeps its capacity for the next payload.
    void reset()
    {
        _depth = 0;
        _topIsObject = false;
        _topKey = -1;
        _top.fill({});
        _inItems = false;
        _itemIndex = -1;
        _inLine = false;
        _lineKey = -1;
        _lines.clear();
    }

    void scalar(const std::string_view *text) { value(text, false, false); }
    void startObject()
    {
        // Reported before the depth rises, so a container is judged as a value of its parent. For
        // {"items":[{"unit_id":"x"}]} the outer object arrives at depth 0, the list at 1, the
        // element at 2 and the text at 3.
        value(nullptr, true, false);
        ++_depth;
    }
    void startArray()
    {
        value(nullptr, false, true);
        ++_depth;
    }
    void end()
    {
        // The depth is now that of the parent. Closing an object nested in a line leaves depth 3,
        // so the line stays open and its later keys still count.
        --_depth;
        if (_depth == 1)
            _inItems = false; // the value of a top-level key ends
        else if (_depth == 2)
            _inLine = false; // an element of a list at the top ends
    }
    void key(std::string_view text)
    {
        // An unknown key stores -1, which keeps its value from being filed under the key before
        // it.
        if (_depth == 1 && _topIsObject)
            _topKey = topKeyOf(text);
        else if (_depth == 3 && _inLine)
            _lineKey = lineKeyOf(text);
    }

    void handOver(const PayloadReferenceTake &take) const
    {
        // Covers "parent_id" too, as it is the last position before the line keys. An empty slot
        // is a key that was absent or whose last value was no device-made id.
        for (int k = 0; k < PayloadReferenceKeys::kFirstLine; ++k) {
            if (!_top[size_t(k)].empty())
                take(k, -1, _top[size_t(k)]);
        }
        for (const Line &line : _lines) {
            for (int k = 0; k < PayloadReferenceKeys::kLineCount; ++k) {
                if (!line.ids[size_t(k)].empty())
                    take(PayloadReferenceKeys::kFirstLine + k, line.index, line.ids[size_t(k)]);
            }
        }
    }

private:
    // The index is the element's place in "items", not in _lines: for [5, {...}] the single Line
    // has index 1.
    struct Line {
        int index = 0;
        std::array<std::string_view, PayloadReferenceKeys::kLineCount> ids;
    };

    // A value begins at the current depth (a container before it is entered).
    void value(const std::string_view *text, bool object, bool array)
    {
        // The depth alone tells what a value can be: the payload itself, a top-level member, an
        // element of a list, or a member of an element. Anything deeper is ignored.
        switch (_depth) {
        case 0:
            _topIsObject = object;
            break;
        case 1:
            if (!_topIsObject)
                break;
            if (_topKey == kItems) {
                // A repeated "items" discards the lines of the earlier one even when the new value
                // is no list, so a list followed by "items": null names nothing.
                _lines.clear();
                _itemIndex = -1;
                _inItems = array;
            } else if (_topKey >= 0) {
                // Written even when the result is empty: an id followed by the same key with a
                // number must end up as no reference.
                _top[size_t(_topKey)] = idOf(text);
            }
            break;
        case 2:
            if (!_inItems)
                break;
            // Counts elements that are not objects too, so the index reported matches the place in
            // the payload.
            ++_itemIndex;
            if (object) {
                _lines.push_back(Line{_itemIndex, {}});
                _inLine = true;
                _lineKey = -1;
            }
            break;
        case 3:
            // The last line is the element being read, since it was added when its object began.
            // The subtraction turns a table position into a slot: "unit_id" at 24 goes to slot 3.
            if (_inLine && _lineKey >= 0)
                _lines.back().ids[size_t(_lineKey - PayloadReferenceKeys::kFirstLine)] = idOf(text);
            break;
        default:
            break;
        }
    }

    // Number of containers open at the moment.
    int _depth = 0;
    bool _topIsObject = false;
    int _topKey = -1;
    std::array<std::string_view, PayloadReferenceKeys::kFirstLine> _top;
    bool _inItems = false;
    int _itemIndex = -1;
    bool _inLine = false;
    int _lineKey = -1;
    std::vector<Line> _lines;
};

// The common payload read without the JSON library: strict JSON with none of escapes, exponents,
// very long numbers, a byte order mark or deep nesting. Whatever it does not accept (anything not
// JSON included) is left to the library's parser, which decides.
class PlainJsonReader {
public:
    PlainJsonReader(QByteArrayView text, ReferenceCollector &out)
        : _p(reinterpret_cast<const unsigned char *>(text.data())), _end(_p + text.size()), _out(out)
    {
    }

    // A false result may come after events were already sent, so the collector must then be reset.
    // Text left over after the first value also counts as refusal.
    bool read()
    {
        space();
        if (!value(0))
            return false;
        space();
        return _p == _end;
    }

private:
    // Bounds the recursion of value, object and array: 64 nested containers pass, the 65th is
    // refused.
    static constexpr int kMaxDepth = 64;
    static constexpr int kMaxDigits = 300; // far from a number too large for a double

    void space()
    {
        while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
            ++_p;
    }

    // Expects leading white space to be skipped already. Any character that starts no other kind
    // of value goes to number(), which refuses what is not a digit or a minus sign.
    bool value(int depth)
    {
        if (_p == _end)
            return false;
        switch (*_p) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"': {
            std::string_view text;
            if (!string(text))
                return false;
            // The view points into the payload itself, so nothing is copied on this path.
            _out.scalar(&text);
            return true;
        }
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    bool object(int depth)
    {
        if (depth >= kMaxDepth)
            return false;
        ++_p;
        _out.startObject();
        if (closesAtOnce('}'))
            return true;
        while (true) {
            std::string_view key;
            // Also refuses a trailing comma: after the comma in {"a":1,} a quote is required and
            // the bracket fails the test.
            if (_p == _end || *_p != '"' || !string(key))
                return false;
            _out.key(key);
            space();
            if (_p == _end || *_p != ':')
                return false;
            ++_p;
            space();
            if (!value(depth + 1))
                return false;
            const Next next = afterItem('}');
            if (next != Next::another)
                return next == Next::closed;
        }
    }

    bool array(int depth)
    {
        if (depth >= kMaxDepth)
            return false;
        ++_p;
        _out.startArray();
        if (closesAtOnce(']'))
            return true;
        while (true) {
            // For [1,] this call meets the bracket, which number() refuses.
            if (!value(depth + 1))
                return false;
            const Next next = afterItem(']');
            if (next != Next::another)
                return next == Next::closed;
        }
    }

    // An object or array with nothing in it.
    bool closesAtOnce(char close)
    {
        // The space stays skipped when the answer is false, which the first key or element relies
        // on.
        space();
        if (_p == _end || *_p != close)
            return false;
        ++_p;
        _out.end();
        return true;
    }

    enum class Next { another, closed, malformed };
    // After a member or an element: a comma before the next one, or the closing bracket.
    Next afterItem(char close)
    {
        space();
        if (_p == _end)
            return Next::malformed;
        if (*_p == ',') {
            ++_p;
            space();
            return Next::another;
        }
        if (*_p != close)
            return Next::malformed;
        ++_p;
        _out.end();
        return Next::closed;
    }

    // A text without escapes, of well-formed UTF-8 and no control character.
    bool string(std::string_view &text)
    {
        // Steps over the opening quote, which the caller has already seen.
        const unsigned char *from = ++_p;
        while (_p != _end) {
            const unsigned char c = *_p;
            if (c == '"') {
                text = std::string_view(reinterpret_cast<const char *>(from), size_t(_p - from));
                ++_p;
                return true;
            }
            // An escape would make the decoded text differ from its bytes, so a plain view could
            // not stand for it.
            if (c == '\\' || c < 0x20)
                return false;
            if (c < 0x80) {
                ++_p;
                continue;
            }
            if (!utf8Sequence())
                return false;
        }
        return false;
    }

    // One multi-byte sequence of well-formed UTF-8 (no overlong form, no surrogate, nothing above
    // U+10FFFF).
    bool utf8Sequence()
    {
        const unsigned char c = *_p;
        int more = 0;
        unsigned char low = 0x80, high = 0xBF;
        // The lead byte sets how many bytes follow. C0 and C1 are left out as they could only
        // begin overlong forms; the narrower limits for E0, ED, F0 and F4 apply to the second byte
        // alone.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The whole sequence takes more + 1 bytes, so a three-byte one is refused when only two
        // are left.
        if (_end - _p <= more)
            return false;
        if (_p[1] < low || _p[1] > high)
            return false;
        for (int i = 2; i <= more; ++i) {
            if (_p[i] < 0x80 || _p[i] > 0xBF)
                return false;
        }
        _p += more + 1;
        return true;
    }

    bool literal(const char *word)
    {
        const size_t n = std::strlen(word);
        if (size_t(_end - _p) < n || std::memcmp(_p, word, n) != 0)
            return false;
        _p += n;
        // Not an id, yet still reported: it may be an element to count or replace an earlier id
        // under the same key.
        _out.scalar(nullptr);
        return true;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)? and no exponent.
    bool number()
    {
        const unsigned char *from = _p;
        if (_p != _end && *_p == '-')
            ++_p;
        if (_p == _end || *_p < '0' || *_p > '9')
            return false;
        // Nothing may follow a leading zero but a fraction: in 01 the 1 is left unread and the
        // caller refuses it.
        if (*_p == '0') {
            ++_p;
        } else {
            while (_p != _end && *_p >= '0' && *_p <= '9')
                ++_p;
        }
        if (_p != _end && *_p == '.') {
            ++_p;
            const unsigned char *fraction = _p;
            while (_p != _end && *_p >= '0' && *_p <= '9')
                ++_p;
            if (_p == fraction)
                return false;
        }
        if (_p != _end && (*_p == 'e' || *_p == 'E'))
            return false;
        // The length includes the sign and the decimal point.
        if (_p - from > kMaxDigits)
            return false;
        _out.scalar(nullptr);
        return true;
    }

    const unsigned char *_p;
    const unsigned char *_end;
    ReferenceCollector &_out;
};

// The JSON library's parser, for what the plain reader leaves: its texts are copied, as the parser
// reuses its buffer.
class LibraryEvents {
public:
    using string_t = Json::string_t;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using binary_t = Json::binary_t;

    explicit LibraryEvents(ReferenceCollector &out) : _out(out) {}

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(number_integer_t) { return scalar(); }
    bool number_unsigned(number_unsigned_t) { return scalar(); }
    bool number_float(number_float_t, const string_t &) { return scalar(); }
    bool binary(binary_t &) { return scalar(); }
    bool string(string_t &text)
    {
        // The collector keeps a view, so an id must first move out of the parser's buffer.
        const std::string_view kept = keep(text);
        _out.scalar(&kept);
        return true;
    }
    bool start_object(std::size_t)
    {
        _out.startObject();
        return true;
    }
    bool start_array(std::size_t)
    {
        _out.startArray();
        return true;
    }
    bool end_object()
    {
        _out.end();
        return true;
    }
    bool end_array()
    {
        _out.end();
        return true;
    }
    bool key(string_t &text)
    {
        // Needs no copy, since the collector turns the key into a position at once.
        _out.key(text);
        return true;
    }
    // Returning false stops the parse and becomes the result of sax_parse.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    bool scalar()
    {
        _out.scalar(nullptr);
        return true;
    }
    std::string_view keep(const std::string &text)
    {
        // The collector applies the same test during the call and drops such a text, so a view of
        // the parser's buffer is enough.
        if (!isDeviceMadeId(text))
            return text; // read at once, never kept
        _kept.push_back(text);
        return _kept.back();
    }

    ReferenceCollector &_out;
    std::deque<std::string> _kept; // stable addresses
};

} // namespace

bool isDeviceMadeId(std::string_view text)
{
    if (text.find('-') == std::string::npos)
        return false;
    // In pure ASCII a byte is a character, so the conversion is needed only for other texts. With
    // 35 ASCII characters and one "é" the text has 37 bytes but counts as 36.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    return ascii ? text.size() == 36 : QString::fromUtf8(text.data(), qsizetype(text.size())).size() == 36;
}

// The key must be a table position, 0 to 25; it is used as an index unchecked.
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

struct PayloadReferenceReader::Work {
    ReferenceCollector collector;
};

PayloadReferenceReader::PayloadReferenceReader() : _work(std::make_unique<Work>()) {}

// Defined here because destroying the unique_ptr needs Work to be a complete type.
PayloadReferenceReader::~PayloadReferenceReader() = default;

bool PayloadReferenceReader::read(QByteArrayView utf8, const PayloadReferenceTake &take)
{
    ReferenceCollector &collector = _work->collector;
    collector.reset();
    PlainJsonReader plain(utf8, collector);
    // The finds go out only after the whole text is accepted, so a refused payload never reaches
    // take. As take runs while the collector is being walked, it must not call read on the same
    // reader.
    if (plain.read()) {
        collector.handOver(take);
        return true;
    }
    collector.reset();
    // Owns the copied ids the collector points to, so it has to outlive the hand-over below.
    LibraryEvents events(collector);
    if (!Json::sax_parse(utf8.begin(), utf8.end(), &events))
        return false;
    collector.handOver(take);
    return true;
}

// Position 24 with item 2 gives "items[2].unit_id"; position 10 with item -1 gives "unit_id".
QString payloadReferenceLabel(int key, int item)
{
    const QString name = QString::fromLatin1(PayloadReferenceKeys::name(key));
    if (item < 0)
        return name;
    return QStringLiteral("items[") + QString::number(item) + QStringLiteral("].") + name;
}

} // namespace velmora
