/*
 * Builds the English and Arabic string tables at compile time and hands them out by locale. Each
 * strings file is included twice here under different macros, once for the keyed texts and once
 * for the items word. The entries are checked against the order of L10nKey, then flattened into
 * plain arrays that the two concrete classes refer to. A lookup by object goes through its
 * provider scope, a lookup by locale through the delegate.
 */
#include "core/l10n/app_localizations.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"

#include <string_view>

namespace velmora {

namespace {

struct Entry {
    L10nKey key;
    const char *text;
};

constexpr Entry kEnglishEntries[] = {
#define L10N_TEXT(key, value) {L10nKey::key, value},
#define L10N_ITEMS(value)
#include "core/l10n/strings_en.inc"
#undef L10N_TEXT
#undef L10N_ITEMS
};

constexpr Entry kArabicEntries[] = {
#define L10N_TEXT(key, value) {L10nKey::key, value},
#define L10N_ITEMS(value)
#include "core/l10n/strings_ar.inc"
#undef L10N_TEXT
#undef L10N_ITEMS
};

// Entry i must carry the key whose value is i, because tableOf drops the keys and text() indexes
// by key alone. With the second and third entries swapped the check fails at i = 1; with one entry
// missing at the end it fails on the final count.
template <std::size_t N> constexpr bool inTableOrder(const Entry (&entries)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(entries[i].key) != i)
            return false;
    }
    return N == static_cast<std::size_t>(kL10nTextCount);
}

static_assert(inTableOrder(kEnglishEntries));
static_assert(inTableOrder(kArabicEntries), "the Arabic table must hold every key of the English table, in its order");

template <std::size_t N> constexpr StringTable tableOf(const Entry (&entries)[N], const char *itemsWord)
{
    StringTable t{};
    for (std::size_t i = 0; i < N; ++i)
        t.texts[i] = entries[i].text;
    t.itemsWord = itemsWord;
    return t;
}

// The keyed texts expand to nothing here, which leaves the literal given to L10N_ITEMS as the
// initializer.
constexpr const char *kEnglishItems =
#define L10N_TEXT(key, value)
#define L10N_ITEMS(value) value
#include "core/l10n/strings_en.inc"
#undef L10N_TEXT
#undef L10N_ITEMS
    ;

constexpr const char *kArabicItems =
#define L10N_TEXT(key, value)
#define L10N_ITEMS(value) value
#include "core/l10n/strings_ar.inc"
#undef L10N_TEXT
#undef L10N_ITEMS
    ;

// AppLocalizations keeps a reference to its table, not a copy, so the tables need static storage
// to outlive the objects.
constexpr StringTable kEnglish = tableOf(kEnglishEntries, kEnglishItems);
constexpr StringTable kArabic = tableOf(kArabicEntries, kArabicItems);

} // namespace

QString AppLocalizations::items(qint64 count) const
{
    return QString::number(count) + QString::fromUtf8(_table.itemsWord);
}

bool AppLocalizations::isEnglish() const
{
    // Decided by the concrete class, not by languageCode(), and choose() depends on it.
    return dynamic_cast<const AppLocalizationsEn *>(this) != nullptr;
}

std::shared_ptr<const AppLocalizations> AppLocalizations::of(const QObject *object)
{
    auto *scope = ProviderScope::of(object);
    if (!scope)
        return nullptr;
    return scope->read(appLocalizationsProvider);
}

bool AppLocalizations::englishAt(const QObject *object)
{
    const auto table = of(object);
    return table && table->isEnglish();
}

const AppLocalizationsDelegate &AppLocalizations::delegate()
{
    static const AppLocalizationsDelegate d;
    return d;
}

QList<Locale> AppLocalizations::supportedLocales()
{
    // resolveAppLocale falls back to the first entry, so this order sets the default language.
    return {Locale(QStringLiteral("ar")), Locale(QStringLiteral("en"))};
}

AppLocalizationsEn::AppLocalizationsEn() : AppLocalizations(kEnglish) {}
AppLocalizationsAr::AppLocalizationsAr() : AppLocalizations(kArabic) {}

AppLocalizationsLoadError::AppLocalizationsLoadError(const Locale &locale)
    : std::runtime_error(QString(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"") + locale.toString()
                          + QStringLiteral("\". This is likely an issue with the string-table generator. Please file a problem "
                            "report with a reproducible sample and the generator configuration that was used."))
                             .toStdString())
{
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale &locale)
{
    if (locale.languageCode == QLatin1String("ar"))
        return std::make_unique<AppLocalizationsAr>();
    if (locale.languageCode == QLatin1String("en"))
        return std::make_unique<AppLocalizationsEn>();
    throw AppLocalizationsLoadError(locale);
}

// Must accept the same codes as lookupAppLocalizations: one accepted here but absent there would
// make load throw.
bool AppLocalizationsDelegate::isSupported(const Locale &locale) const
{
    return locale.languageCode == QLatin1String("ar") || locale.languageCode == QLatin1String("en");
}

std::shared_ptr<const AppLocalizations> AppLocalizationsDelegate::load(const Locale &locale) const
{
    // Each call makes a new object over the shared static texts; an unsupported language throws
    // instead of falling back.
    return lookupAppLocalizations(locale);
}

} // namespace velmora
