#pragma once

#include "core/l10n/locale.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <stdexcept>

class QObject;

namespace velmora {

// Names of the string table's texts, in table order.
enum class L10nKey : int {
#define L10N_TEXT(key, value) key,
#define L10N_ITEMS(value)
#include "core/l10n/strings_en.inc"
#undef L10N_TEXT
#undef L10N_ITEMS
};

inline constexpr int kL10nTextCount = 0
#define L10N_TEXT(key, value) +1
#define L10N_ITEMS(value)
#include "core/l10n/strings_en.inc"
#undef L10N_TEXT
#undef L10N_ITEMS
    ;

// One language's texts, indexed by L10nKey.
struct StringTable {
    std::array<const char *, kL10nTextCount> texts; // UTF-8
    const char *itemsWord;                          // UTF-8, with its leading blank
};

// The string table the user interface reads its texts from. The getters are the same for every
// language; a concrete table only supplies the texts.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;
    AppLocalizations(const AppLocalizations &) = delete;
    AppLocalizations &operator=(const AppLocalizations &) = delete;

#define L10N_TEXT(key, value) \
    QString key() const { return text(L10nKey::key); }
#define L10N_ITEMS(value)
#include "core/l10n/strings_en.inc"
#undef L10N_TEXT
#undef L10N_ITEMS

    QString text(L10nKey key) const { return QString::fromUtf8(_table.texts[static_cast<int>(key)]); }
    // The count in plain digits and the word for items; no singular form.
    QString items(qint64 count) const;

    virtual QString languageCode() const = 0;
    bool isEnglish() const;

    // Texts written at the point of use: the English one under the English table, the Arabic one
    // under any other.
    QString choose(const QString &english, const QString &arabic) const { return isEnglish() ? english : arabic; }

    // The table for an object's provider scope (from the chosen language), or null when the object
    // belongs to no scope.
    static std::shared_ptr<const AppLocalizations> of(const QObject *object);
    // Whether the object's scope reads English; an object outside any scope reads Arabic, as the
    // table does when no language is chosen.
    static bool englishAt(const QObject *object);
    static const class AppLocalizationsDelegate &delegate();
    // Arabic first, then English.
    static QList<Locale> supportedLocales();

protected:
    explicit AppLocalizations(const StringTable &table) : _table(table) {}

private:
    const StringTable &_table;
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    AppLocalizationsEn();
    QString languageCode() const override { return QStringLiteral("en"); }
};

class AppLocalizationsAr final : public AppLocalizations {
public:
    AppLocalizationsAr();
    QString languageCode() const override { return QStringLiteral("ar"); }
};

// Raised for a locale whose language has no table.
class AppLocalizationsLoadError : public std::runtime_error {
public:
    explicit AppLocalizationsLoadError(const Locale &locale);
    QString message() const { return QString::fromUtf8(what()); }
};

// A new table for the locale's language ("ar" or "en"; the region does not matter). Throws
// AppLocalizationsLoadError for any other language.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale &locale);

// Installs the right table for a locale; loading never waits.
class AppLocalizationsDelegate {
public:
    bool isSupported(const Locale &locale) const;
    std::shared_ptr<const AppLocalizations> load(const Locale &locale) const;
    bool shouldReload(const AppLocalizationsDelegate &) const { return false; }
};

} // namespace velmora
