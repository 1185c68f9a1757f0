/*
 * Turns push verdicts and failed server-id extractions into text; one private helper builds the
 * exception's message both for what() and for text(), so the two agree.
 */
#include "core/sync/push/sync_push_types.h"

namespace velmora {

QString pushOutcomeText(_PushOutcome outcome)
{
    return outcome == _PushOutcome::stopCycle ? QStringLiteral("_PushOutcome.stopCycle")
                                              : QStringLiteral("_PushOutcome.next");
}

namespace {

QString messageOf(const QString &type, const QString &id, const std::optional<QString> &preview)
{
    return QStringLiteral("ServerIdExtractionException(") + type + QLatin1Char('/') + id
         + QStringLiteral("): no id in response body — row kept pending. Preview: ")
         + (preview ? *preview : QStringLiteral("<null>"));
}

} // namespace

// The base class is initialised before the members, so the message is built while the parameters
// still hold their values; the moves come after it.
ServerIdExtractionException::ServerIdExtractionException(QString entityType, QString localId,
                                                         std::optional<QString> preview)
    : std::runtime_error(messageOf(entityType, localId, preview).toStdString()), _entityType(std::move(entityType)),
      _localId(std::move(localId)), _preview(std::move(preview))
{
}

QString ServerIdExtractionException::text() const
{
    return messageOf(_entityType, _localId, _preview);
}

std::optional<QString> ServerIdExtractionException::previewOf(const std::optional<Json> &answer)
{
    if (!answer || answer->is_null())
        return std::nullopt;
    QString text;
    if (answer->is_string())
        text = jsonString(*answer);
    else
        text = toJsonText(*answer);
    // The marker comes on top of the limit: a text of 801 characters becomes its first 800 plus
    // the marker, while one of exactly 800 stays whole.
    if (text.size() > kMaxPreviewChars)
        text = text.left(kMaxPreviewChars) + QStringLiteral("…[truncated]");
    return text;
}

} // namespace velmora
