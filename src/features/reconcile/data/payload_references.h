#pragma once

// The device-made ids a queued payload names under its reference keys, read in one pass over the
// payload's text. The fix-all plan reads every payload of a large queue only to learn whether its
// references resolve: building each payload as a JSON value (every member and text allocated, then
// freed) was most of its cost. The text is checked as strictly as a full decode checks it, so a
// payload that does not decode is still told apart from one that does.

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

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

struct PayloadReference {
    int key = 0;      // a PayloadReferenceKeys position
    int item = -1;    // the element of "items" for a line key, -1 at the top
    QByteArray localId; // UTF-8
};

struct PayloadReferences {
    bool decodes = true; // false: the text is not JSON
    // The top-level references in key order, then those of the lines in element and key order;
    // "parent_id" is kept apart (its table, and whether it counts at all, depend on the entity
    // type).
    std::vector<PayloadReference> references;
    QByteArray parentId; // empty: none
};

// Only a 36-character text with a "-" is a device-made id (characters counted as a QString counts
// them); numbers and other texts are the server's own.
bool isDeviceMadeId(const std::string &text);

// Only a JSON object names references; any other JSON value names none. A key given twice counts
// by its last value, as a decoded object keeps it. A value counts as a device-made id only when it
// is a text of 36 characters holding a "-".
PayloadReferences scanPayloadReferences(const QByteArray &utf8);

// The label a reference is reported under: the key, or "items[" + element + "]." + the key.
QString payloadReferenceLabel(const PayloadReference &reference);

} // namespace velmora
