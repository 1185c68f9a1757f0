#pragma once

// One saved filter preset of a list screen, with the icon and colour choices a preset can carry.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velmora {

// An icon a preset can carry. The code point is what the database stores (the values other builds
// of the program write); the glyph is what the embedded Material icon font draws for it.
struct SavedFilterIcon {
    int codePoint = 0;
    char16_t glyph = 0;
    const char *name = "";

    bool operator==(const SavedFilterIcon &other) const { return codePoint == other.codePoint; }
};

// The twelve icon choices, in the order they are offered; the first (the filter) is the default.
const QList<SavedFilterIcon> &savedFilterIconChoices();
// The choice with this code point, or none.
std::optional<SavedFilterIcon> savedFilterIconFor(std::optional<qint64> codePoint);

// The eight colour choices as 32-bit ARGB values, in the order they are offered.
const QList<QRgb> &savedFilterColorChoices();

struct SavedFilter {
    QString id;
    QString name;
    std::optional<qint64> iconCodePoint;
    // 32-bit ARGB, alpha in the top byte.
    std::optional<qint64> colorValue;
    QString filterJson;
    bool isPinned = false;
    std::optional<QDateTime> lastUsedAt;

    // The chosen icon; the filter icon when none or an unknown one is stored.
    SavedFilterIcon icon() const;
    // None when no colour is stored; users then show the theme's primary colour.
    std::optional<QColor> color() const;

    bool operator==(const SavedFilter &) const = default;
};

} // namespace velmora

namespace velmora {

// How long ago a preset was last applied, as its manage row says it: "Not used yet", "moments
// ago", minutes, hours, days (under 30), then the date as year-month-day.
QString savedFilterLastUseText(const std::optional<QDateTime> &lastUsedAt, const QDateTime &now, bool arabic);

} // namespace velmora
