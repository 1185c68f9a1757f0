#pragma once

// Turns a refused push (an HTTP status and the server's answer) into the short explanation the sync
// log shows beside a queue entry, in both languages, and labels the queue's entity types and
// operations. Pure functions: no state, nothing raises.

#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

enum class SyncErrorType {
    fixable,   // expected to clear by itself (a retry, a pull)
    permanent, // the data or the user's rights must change first
};

// "SyncErrorType.fixable" or "SyncErrorType.permanent".
QString syncErrorTypeText(SyncErrorType type);

struct SyncErrorInfo {
    SyncErrorType type = SyncErrorType::permanent;
    QString messageEn;
    QString messageAr;
    QString code; // stable: "network_error", "timeout", "validation_error", …

    friend bool operator==(const SyncErrorInfo &, const SyncErrorInfo &) = default;
};

class SyncErrorClassifier {
public:
    SyncErrorClassifier() = delete;

    // status 0 or -1 means the request got no answer.
    static SyncErrorInfo classify(int status, const QString &body);

    static QString entityIcon(const QString &entityType);
    static QString entityNameEn(const QString &entityType);
    static QString entityNameAr(const QString &entityType);
    static QString operationNameEn(const QString &operation);
    static QString operationNameAr(const QString &operation);

private:
    // The server's "message" from a JSON-looking body, a short plain-text body itself, else none.
    static std::optional<QString> _extractMessage(const QString &body);
};

} // namespace velmora
