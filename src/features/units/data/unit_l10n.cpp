/*
 * Chooses the text shown for a unit's name, using a table that maps common English unit words to
 * Arabic ones. The table is consulted only for a right-to-left layout, and a word it lacks falls
 * through to the stored name. Look-ups are trimmed and lower-cased first, so a word added to the
 * table must be in lower case to be found.
 */
#include "features/units/data/unit_l10n.h"

#include <QHash>

namespace velmora {

namespace {

const QHash<QString, QString> &unitWords()
{
    // Built on the first call and kept from then on. Each group is flattened to one entry per
    // English form, so "pcs" and "piece" both give قطعة.
    static const QHash<QString, QString> words = [] {
        const struct {
            QStringList english;
            const char *arabic;
        } groups[] = {
            {{"piece", "pieces", "pc", "pcs"}, "قطعة"},
            {{"unit", "units"}, "وحدة"},
            {{"kg"}, "كجم"},
            {{"kilogram", "kilograms"}, "كيلوغرام"},
            {{"g", "gram", "grams"}, "غرام"},
            {{"mg", "milligram"}, "ملغ"},
            {{"l", "liter", "litre"}, "لتر"},
            {{"ml", "milliliter"}, "مل"},
            {{"box", "boxes"}, "صندوق"},
            {{"carton", "cartons"}, "كرتون"},
            {{"pack", "packs", "package"}, "عبوة"},
            {{"bag", "bags"}, "كيس"},
            {{"bottle", "bottles"}, "زجاجة"},
            {{"can", "cans"}, "علبة"},
            {{"dozen"}, "دزينة"},
            {{"pair", "pairs"}, "زوج"},
            {{"set", "sets"}, "طقم"},
            {{"roll", "rolls"}, "لفة"},
            {{"meter", "meters", "m"}, "متر"},
            {{"cm", "centimeter"}, "سم"},
            {{"mm", "millimeter"}, "ملم"},
            {{"inch", "inches"}, "إنش"},
            {{"foot", "feet"}, "قدم"},
            {{"yard"}, "ياردة"},
            {{"hour", "hours"}, "ساعة"},
            {{"day", "days"}, "يوم"},
            {{"month", "months"}, "شهر"},
            {{"year", "years"}, "سنة"},
        };
        QHash<QString, QString> map;
        for (const auto &group : groups) {
            // insert() replaces the value of an existing key, so a word put in two groups would
            // take the Arabic of the later one.
            for (const QString &word : group.english)
                map.insert(word, QString::fromUtf8(group.arabic));
        }
        return map;
    }();
    return words;
}

} // namespace

std::optional<QString> unitArabicFallback(const QString &name)
{
    // The whole name has to match: " Boxes " becomes "boxes" and is found, while "box of 6" is
    // not.
    const auto it = unitWords().constFind(name.trimmed().toLower());
    if (it == unitWords().constEnd())
        return std::nullopt;
    return *it;
}

QString localizedUnitName(bool isRtl, const QString &name)
{
    if (isRtl) {
        if (auto arabic = unitArabicFallback(name))
            return *arabic;
    }
    return name;
}

namespace UnitL10n {

QString localizedName(const Unit &unit, bool isRtl)
{
    if (isRtl) {
        // Trimming is only for the blank test; the Arabic name is returned as stored.
        if (unit.nameAr && !unit.nameAr->trimmed().isEmpty())
            return *unit.nameAr;
        if (auto arabic = unitArabicFallback(unit.name))
            return *arabic;
    }
    return unit.name;
}

} // namespace UnitL10n

} // namespace velmora
