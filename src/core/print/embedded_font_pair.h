#pragma once

// The regular and bold faces a printed document is set in, read from the program's own files and
// registered with the font database, so that the document looks the same on every machine and
// embeds only them. Both or neither: a face that cannot be used unregisters what was added.
//
//     _fonts = EmbeddedFontPair::load(readAsset, regularPath, boldPath, tune, [](const QString &path) {
//         throw PrintException(QStringLiteral("Not a usable font: ") + path);
//     });
//     ...
//     _fonts->unregister(); // when the document's service goes

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>

#include <functional>

namespace velmora {

struct EmbeddedFontPair {
    QFont regular;
    QFont bold;
    QList<int> ids; // in the font database

    // `read` gives a file's bytes (and may throw); `tune` sets what the document wants of both
    // faces; `unusable` throws the caller's failure for a file that holds no font.
    static EmbeddedFontPair load(const std::function<QByteArray(const QString &)> &read, const QString &regularPath,
                                 const QString &boldPath, const std::function<void(QFont &)> &tune,
                                 const std::function<void(const QString &path)> &unusable);
    void unregister() const;
};

} // namespace velmora
