#pragma once

// The texts the push stores when an entry cannot go or the server refuses it: the entry's
// error_message (kept when the entry moves to the archive) and a refused record's
// rejection_reason. The sync log shows them, the queue's clean-up and the divergence scan read
// them back, so each is written and recognised here and nowhere else.
//
//     queue->setRetryState(entry.id, PushRefusalText::permanent(422), kSyncMaxRetries, SyncQueueStatus::Failed);
//     if (PushRefusalText::permanentStatus(entry.errorMessage)) ... // refused for good

#include <QString>

#include <optional>

namespace velmora {

class PushRefusalText {
public:
    PushRefusalText() = delete;

    // A refusal no retry can change (the entry is given up at once): "HTTP 422 (permanent)".
    static QString permanent(int status);
    // A refused answer the push tries again later: "HTTP 500".
    static QString retried(int status);
    // The status of a refusal for good, read from the entry's error text; none for any other text.
    static std::optional<int> permanentStatus(const QString &error);

    // What a record the server refused for good keeps: "HTTP 422: " + the server's message (the
    // message alone without a status).
    static QString rejectionReason(int status, const QString &message);

    // A payload the push will not send as it stands.
    static QString corruptPayload(const QString &why); // "Corrupt payload: " + why
    static QString invalidJson();                      // "payload is not valid JSON"
    // Whether the error says the entry's payload is damaged (either text above).
    static bool isDamagedPayload(const QString &error);

    // A reference the push cannot turn into a server id yet, and the same once the entry has
    // waited too long for it.
    static QString unresolvedReference();                  // "FK unresolved (parent not yet synced)"
    static QString unresolvedTooLong(const QString &why);  // "FK unresolved >2h: " + why
    static QString placeholderPending();                   // the endpoint's %LOCAL_…% placeholder
    static QString placeholderTooLong();
    // Whether the error says a reference of the entry never resolved (any text above).
    static bool isUnresolvedReference(const QString &error);
};

} // namespace velmora
