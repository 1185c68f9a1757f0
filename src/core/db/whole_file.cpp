/*
 * Writes the bytes to QSaveFile's temporary file and renames it over the target on commit; the
 * first step that fails ends the call with its message.
 */
#include "core/db/whole_file.h"

#include <QSaveFile>

namespace velmora {

QString writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString();
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelWriting, so the text describes the failed write.
        const QString error = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Could not write ") + path + QStringLiteral(": ") + error;
    }
    if (!file.commit())
        return QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString();
    return QString();
}

} // namespace velmora
