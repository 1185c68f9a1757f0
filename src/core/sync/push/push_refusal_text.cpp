/*
 * Builds the error texts of refused or waiting queue entries and recognises them again from the
 * stored string alone. The builders and the readers share the constants below, so a changed
 * wording must still match the prefix tests and the pattern in permanentStatus, or entries stored
 * earlier stop being recognised.
 */
#include "core/sync/push/push_refusal_text.h"

#include <QRegularExpression>

namespace velmora {

namespace {

// Plain literals, not QString objects: other files make their own constants of these texts while
// the program's statics are built, in no order this file could rely on.
constexpr QLatin1String kHttp("HTTP ");
constexpr QLatin1String kPermanentMark(" (permanent)");
constexpr QLatin1String kCorrupt("Corrupt payload: ");
constexpr QLatin1String kUnresolved("FK unresolved");

} // namespace

QString PushRefusalText::permanent(int status)
{
    return retried(status) + kPermanentMark;
}

QString PushRefusalText::retried(int status)
{
    return kHttp + QString::number(status);
}

std::optional<int> PushRefusalText::permanentStatus(const QString &error)
{
    // Spells out what permanent() builds from kHttp and kPermanentMark, so the three change
    // together. "HTTP 422 (permanent)" gives 422; "HTTP 500" lacks the mark and gives none.
    static const QRegularExpression pattern(QStringLiteral("^HTTP (\\d{3}) \\(permanent\\)$"));
    const QRegularExpressionMatch match = pattern.match(error.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

QString PushRefusalText::rejectionReason(int status, const QString &message)
{
    // Zero or a negative number means there is no HTTP status to show.
    if (status <= 0)
        return message;
    return kHttp + QString::number(status) + QStringLiteral(": ") + message;
}

QString PushRefusalText::corruptPayload(const QString &why)
{
    return kCorrupt + why;
}

QString PushRefusalText::invalidJson()
{
    return QStringLiteral("payload is not valid JSON");
}

bool PushRefusalText::isDamagedPayload(const QString &error)
{
    return error.startsWith(kCorrupt) || error == invalidJson();
}

QString PushRefusalText::unresolvedReference()
{
    return kUnresolved + QStringLiteral(" (parent not yet synced)");
}

QString PushRefusalText::unresolvedTooLong(const QString &why)
{
    return kUnresolved + QStringLiteral(" >2h: ") + why;
}

QString PushRefusalText::placeholderPending()
{
    return QStringLiteral("LOCAL placeholder unresolved (parent create pending)");
}

QString PushRefusalText::placeholderTooLong()
{
    return QStringLiteral("LOCAL placeholder unresolved >2h (parent create dead)");
}

bool PushRefusalText::isUnresolvedReference(const QString &error)
{
    // The second prefix covers both placeholder texts, pending and too long; kUnresolved covers
    // the other two.
    return error.startsWith(kUnresolved) || error.startsWith(QLatin1String("LOCAL placeholder unresolved"));
}

} // namespace velmora
