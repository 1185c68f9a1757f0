/*
 * Normalises language and region codes and converts them to and from text, so that plain string
 * comparison is enough elsewhere. The constructor fixes the case and replaces old codes, and both
 * conversions into a Locale end in it.
 */
#include "core/l10n/locale.h"

#include <QStringList>

namespace velmora {

namespace {
// Deprecated language subtags read as their replacements (as locale identifiers do).
QString canonicalLanguage(const QString &code)
{
    const QString c = code.toLower();
    static const std::pair<const char *, const char *> replaced[] = {
        {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}
    };
    for (const auto &[from, to] : replaced) {
        if (c == QLatin1String(from))
            return QString::fromLatin1(to);
    }
    return c;
}
} // namespace

Locale::Locale(QString language, QString country)
    : languageCode(canonicalLanguage(language)), countryCode(country.toUpper())
{
}

// Hyphens and underscores count alike. "zh-Hant-TW" gives "zh" and "TW"; "zh_Hant" gives "zh"
// alone, since four letters are too long for a region.
Locale Locale::fromString(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QStringList parts = t.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return Locale();
    // A script subtag ("zh_Hant_TW") sits between language and region; the region is last.
    return Locale(parts.first(), parts.size() > 1 && parts.last().size() <= 3 ? parts.last() : QString());
}

Locale Locale::fromQLocale(const QLocale &locale)
{
    return fromString(locale.name());
}

QString Locale::toString() const
{
    if (countryCode.isEmpty())
        return languageCode;
    return languageCode + QLatin1Char('_') + countryCode;
}

bool Locale::isRightToLeft() const
{
    // Canonical codes are enough: the constructor has already turned "iw" into "he" and "ji" into
    // "yi".
    static const QStringList rtl = {QStringLiteral("ar"), QStringLiteral("he"), QStringLiteral("fa"),
                                    QStringLiteral("ur"), QStringLiteral("ps"), QStringLiteral("yi")};
    return rtl.contains(languageCode);
}

} // namespace velmora
