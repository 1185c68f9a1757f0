#pragma once

#include "core/l10n/locale.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"

#include <QString>

#include <memory>

class QTranslator;

namespace velmora {

// The toolkit's own texts (standard dialog buttons, the context menus of text fields) in the
// language in force: Qt's translation of its base module for that language is installed on the
// application, and replaced when the language changes. English needs none.
class ToolkitTranslations {
public:
    ToolkitTranslations();
    ~ToolkitTranslations();
    ToolkitTranslations(const ToolkitTranslations &) = delete;
    ToolkitTranslations &operator=(const ToolkitTranslations &) = delete;

    // Installs the translation for the locale's language in place of the one before. False when
    // the language has no translation to load (English, or the file is missing).
    bool apply(const Locale &locale);
    // The language whose translation is installed; empty when none is.
    QString installedLanguage() const { return _language; }

    // Where the translation files are looked for: beside the program first, then Qt's own folder.
    static QStringList searchPaths();

private:
    void _remove();

    std::unique_ptr<QTranslator> _translator;
    QString _language;
};

// Follows the language in force for the whole run once read.
inline const Provider<std::shared_ptr<ToolkitTranslations>> toolkitTranslationsProvider{
    "toolkitTranslationsProvider", [](Ref &ref) {
        auto translations = std::make_shared<ToolkitTranslations>();
        std::weak_ptr<ToolkitTranslations> weak = translations;
        ref.listen(
            resolvedLocaleProvider,
            [weak](const std::optional<Locale> &, const Locale &next) {
                if (auto t = weak.lock())
                    t->apply(next);
            },
            true);
        return translations;
    }};

} // namespace velmora
