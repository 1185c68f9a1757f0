#include "core/theme/app_fonts.h"

#include "core/platform/debug_log.h"
#include "core/theme/theme_data.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>
#include <vector>

namespace velmora {

namespace {

struct Face {
    QString family;     // the theme's family name
    int weight;         // the file's weight
    QString registered; // the family name the font database knows the file by
};

struct FontFile {
    const char *path;
    const QString &family;
    int weight;
};

bool g_tried = false;
bool g_ok = false;
std::vector<Face> g_faces;

const QString kPlexRegistered = QStringLiteral("IBM Plex Mono");

// CSS font matching: for 400 try 500 first, for 500 try 400 first; lighter wishes look lighter
// first, heavier wishes (above 500) look heavier first.
const Face *nearestFace(const QString &family, int weight)
{
    const Face *best = nullptr;
    auto rank = [weight](int w) -> std::pair<int, int> {
        if (w == weight)
            return {0, 0};
        if (weight == 400 && w == 500)
            return {1, 0};
        if (weight == 500 && w == 400)
            return {1, 0};
        const bool lighterFirst = weight <= 500;
        const bool isLighter = w < weight;
        const int group = isLighter == lighterFirst ? 2 : 3;
        return {group, std::abs(w - weight)};
    };
    for (const Face &f : g_faces) {
        if (f.family != family)
            continue;
        if (!best || rank(f.weight) < rank(best->weight))
            best = &f;
    }
    return best;
}

} // namespace

bool AppFonts::ensureRegistered()
{
    if (g_tried)
        return g_ok;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        debugLog(QStringLiteral("AppFonts"), QStringLiteral("no GUI application; fonts not registered"));
        return false;
    }
    g_tried = true;
    g_ok = true;
    const FontFile files[] = {
        {":/fonts/Tajawal-Regular.ttf", family, 400},      {":/fonts/Tajawal-Medium.ttf", family, 500},
        {":/fonts/Tajawal-Bold.ttf", family, 700},         {":/fonts/Tajawal-ExtraBold.ttf", family, 800},
        {":/fonts/IBMPlexMono-Regular.ttf", monoFamily, 400}, {":/fonts/IBMPlexMono-Medium.ttf", monoFamily, 500},
        {":/fonts/IBMPlexMono-SemiBold.ttf", monoFamily, 600}, {":/fonts/IBMPlexMono-Bold.ttf", monoFamily, 700},
    };
    for (const FontFile &file : files) {
        const QString path = QString::fromLatin1(file.path);
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList names = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (names.isEmpty()) {
            debugLog(QStringLiteral("AppFonts"), QStringLiteral("could not load ") + path);
            g_ok = false;
            continue;
        }
        // Some font back ends name a face by its legacy family ("Tajawal Medium"); keep the name
        // they gave so that weight is still reachable.
        g_faces.push_back({file.family, file.weight, names.first()});
    }
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf")) < 0) {
        debugLog(QStringLiteral("AppFonts"), QStringLiteral("could not load :/fonts/MaterialIcons-Regular.ttf"));
        g_ok = false;
    }
    // Lets style sheets and fonts name the mono family as the theme does.
    QFont::insertSubstitution(monoFamily, kPlexRegistered);
    return g_ok;
}

QFont AppFonts::font(const QString &family, qreal pixelSize, int weight, qreal letterSpacing)
{
    QFont f;
    const Face *face = nearestFace(family, weight);
    if (face) {
        f.setFamily(face->registered);
        f.setWeight(static_cast<QFont::Weight>(face->weight));
    } else {
        f.setFamily(family == monoFamily ? kPlexRegistered : family);
        f.setWeight(static_cast<QFont::Weight>(weight));
    }
    if (family == monoFamily) {
        f.setStyleHint(QFont::Monospace);
        f.setFixedPitch(true);
    }
    // Logical pixels to points at the 96-dpi reference the desktop uses for logical pixels; a
    // point size keeps the half-pixel sizes of the type scale (12.5) that pixel sizes would round.
    f.setPointSizeF(pixelSize * 72.0 / 96.0);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

QFont TextStyle::font() const
{
    return AppFonts::font(fontFamily, fontSize, fontWeight, letterSpacing);
}

} // namespace velmora
