/*
 * Registers a regular and a bold face from bytes the caller supplies and returns them with their
 * font database ids. Each face is read, registered, resolved to its first family, then weighted
 * and tuned. The caller owns the registrations until unregister().
 */
#include "core/print/embedded_font_pair.h"

#include <QFontDatabase>
#include <QStringList>

#include <stdexcept>

namespace velmora {

EmbeddedFontPair EmbeddedFontPair::load(const std::function<QByteArray(const QString &)> &read, const QString &regularPath,
                                        const QString &boldPath, const std::function<void(QFont &)> &tune,
                                        const std::function<void(const QString &path)> &unusable)
{
    EmbeddedFontPair pair;
    const auto face = [&](const QString &path, QFont::Weight weight) -> QFont {
        const int id = QFontDatabase::addApplicationFontFromData(read(path));
        // A negative id means the data was rejected. A valid id is recorded before the family
        // check, so a face without families is also removed on failure.
        if (id >= 0)
            pair.ids.append(id);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            unusable(path);
            // Reached only if unusable returns, so load still fails.
            throw std::runtime_error(QString(QStringLiteral("Not a usable font: ") + path).toStdString());
        }
        QFont font(families.first());
        font.setWeight(weight);
        if (tune)
            tune(font);
        return font;
    };
    try {
        pair.regular = face(regularPath, QFont::Normal);
        pair.bold = face(boldPath, QFont::Bold);
    } catch (...) {
        // Nothing of a failed load stays registered; the next document loads both afresh.
        pair.unregister();
        throw;
    }
    return pair;
}

void EmbeddedFontPair::unregister() const
{
    // Copies of the pair share these registrations, so one call ends them for all copies.
    for (int id : ids)
        QFontDatabase::removeApplicationFont(id);
}

} // namespace velmora
