#pragma once

// Small types the push shares with the upkeep of the queue: the verdict of the push's error
// handler and the failure of a server-id write-back whose answer carried no id.

#include "core/platform/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace velmora {

enum class _PushOutcome {
    next,      // go on with the next claimed entry
    stopCycle, // stop this push now (a rate limit); unsent claims go back to pending at its end
};

// "_PushOutcome.next" / "_PushOutcome.stopCycle".
QString pushOutcomeText(_PushOutcome outcome);

// An accepted create whose answer yields no server id: the entry stays pending and is retried, and
// the record is not marked synced.
class ServerIdExtractionException : public std::runtime_error {
public:
    static constexpr int kMaxPreviewChars = 800;

    ServerIdExtractionException(QString entityType, QString localId, std::optional<QString> preview);

    const QString &entityType() const { return _entityType; }
    const QString &localId() const { return _localId; }
    const std::optional<QString> &preview() const { return _preview; }
    QString text() const;

    // The answer as text for the message: a text as it is, a list or object encoded, anything else
    // in its text form; past 800 characters cut and marked "…[truncated]"; none without an answer.
    static std::optional<QString> previewOf(const std::optional<Json> &answer);

private:
    QString _entityType;
    QString _localId;
    std::optional<QString> _preview;
};

} // namespace velmora
