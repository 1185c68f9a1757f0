#pragma once

// The file an export writes: it appears under its name only once it is complete, so a full disk
// or a killed process never leaves half a file where an earlier one stood.

#include <QByteArray>
#include <QString>

namespace velmora {

// Empty on success, else why the file could not be written ("Could not write <path>: <reason>").
QString writeWholeFile(const QString &path, const QByteArray &bytes);

} // namespace velmora
