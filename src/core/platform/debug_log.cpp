/*
 * Builds each diagnostic line, adds it to a shared list while at least one capture object is
 * alive, and then passes it to Qt's logging.
 */
#include "core/platform/debug_log.h"

#include <QMutex>
#include <QStringList>

namespace velmora {

Q_LOGGING_CATEGORY(lcVelmora, "velmora")

namespace {
QMutex g_captureMutex;
int g_captureDepth = 0;
QStringList g_captured;
} // namespace

void debugLog(const QString &component, const QString &message)
{
    const QString line = component + QStringLiteral(": ") + message;
    {
        QMutexLocker lock(&g_captureMutex);
        if (g_captureDepth > 0)
            g_captured.append(line);
    }
    qCDebug(lcVelmora).noquote() << line;
}

DebugLogCapture::DebugLogCapture()
{
    QMutexLocker lock(&g_captureMutex);
    // Captures nest by count: only the outermost one clears the list, so an inner one also sees
    // the lines from before it.
    if (g_captureDepth++ == 0)
        g_captured.clear();
}

DebugLogCapture::~DebugLogCapture()
{
    QMutexLocker lock(&g_captureMutex);
    if (--g_captureDepth == 0)
        g_captured.clear();
}

QStringList DebugLogCapture::lines() const
{
    QMutexLocker lock(&g_captureMutex);
    return g_captured;
}

} // namespace velmora
