#pragma once

#include <QFont>
#include <QString>

namespace velmora {

// The embedded typefaces. Every text uses Tajawal; counts and amounts in mono-figure controls use
// IBM Plex Mono, whose figures all have the same width.
class AppFonts {
public:
    static inline const QString family = QStringLiteral("Tajawal");
    // The theme's name for the mono family; it resolves to the embedded "IBM Plex Mono".
    static inline const QString monoFamily = QStringLiteral("IBMPlexMono");

    // Registers the embedded font files with the font database, once. Needs a QGuiApplication;
    // returns false (after a debug line) when a file could not be loaded.
    static bool ensureRegistered();

    // The face of `family` nearest to `weight` at a size given in logical pixels.
    static QFont font(const QString &family, qreal pixelSize, int weight = 400, qreal letterSpacing = 0);
    static QFont mono(qreal pixelSize, int weight = 400) { return font(monoFamily, pixelSize, weight); }
};

} // namespace velmora
