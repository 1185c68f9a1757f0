#pragma once

// The device-made ids a queued payload names under its reference keys, read in one pass over the
// payload's text. The fix-all plan reads every payload of a large queue only to learn whether its
// references resolve: building each payload as a JSON value (every member and text allocated, then
// freed) was most of its cost. The text is checked as strictly as a full decode checks it, so a
// payload that does not decode is still told apart from one that does.

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

// The reference keys, in the order a payload is walked: the 20 keys at the top of a payload, then
// "parent_id", then the 5 keys of each element of "items".
struct PayloadReferenceKeys {
    static constexpr int kTopCount = 20;
    static constexpr int kParent = kTopCount;
    static constexpr int kFirstLine = kParent + 1;
    static constexpr int kLineCount = 5;
    static constexpr int kCount = kFirstLine + kLineCount;

    static const char *name(int key);
    // The table a key points into; empty for "parent_id", whose table depends on the entity type.
    static const char *table(int key);
    // The table "parent_id" points into for a queue entity type; nullptr when it has none.
    static const char *parentTable(const QString &entityType);
};

// Only a 36-character text with a "-" is a device-made id (characters counted as a QString counts
// them); numbers and other texts are the server's own.
bool isDeviceMadeId(std::string_view text);

// A reference found: its key (a PayloadReferenceKeys position), the element of "items" it sits in
// (-1 at the top) and the id, UTF-8, valid only during the call.
using PayloadReferenceTake = std::function<void(int key, int item, std::string_view localId)>;

// Reads one payload after another, keeping its working space between them.
class PayloadReferenceReader {
public:
    PayloadReferenceReader();
    ~PayloadReferenceReader();
    PayloadReferenceReader(const PayloadReferenceReader &) = delete;
    PayloadReferenceReader &operator=(const PayloadReferenceReader &) = delete;

    // Hands each reference of the payload to take, in walking order: the top-level keys,
    // "parent_id", then the lines by element and key. Only a JSON object names references; any
    // other JSON value names none. A key given twice counts by its last value, as a decoded object
    // keeps it. False, with nothing handed over, when the text is not JSON.
    bool read(QByteArrayView utf8, const PayloadReferenceTake &take);

private:
    struct Work;
    std::unique_ptr<Work> _work;
};

// The label a reference is reported under: the key, or "items[" + element + "]." + the key.
QString payloadReferenceLabel(int key, int item);

} // namespace velmora
