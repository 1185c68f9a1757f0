/*
 * Installs Qt's own translation for the current language and holds at most one at a time. apply
 * removes the old translator before it looks for the next, and the destructor removes the last.
 */
#include "core/l10n/toolkit_translations.h"

#include "core/platform/debug_log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velmora {

ToolkitTranslations::ToolkitTranslations() = default;

ToolkitTranslations::~ToolkitTranslations()
{
    _remove();
}

QStringList ToolkitTranslations::searchPaths()
{
    QStringList paths;
    // Listed first, so a translation shipped beside the program wins over the one in the Qt
    // installation.
    if (QCoreApplication::instance())
        paths << QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    paths << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    return paths;
}

void ToolkitTranslations::_remove()
{
    // Uninstalled before the reset below deletes it, so the application holds no pointer to a dead
    // translator.
    if (_translator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(_translator.get());
    _translator.reset();
    _language.clear();
}

bool ToolkitTranslations::apply(const Locale &locale)
{
    const QString language = locale.languageCode;
    if (language == _language && _translator)
        return true;
    // Needed even when nothing follows: going from "ar" to "en" must drop the Arabic texts, and
    // then returns false because no translator is installed.
    _remove();
    // The toolkit's texts are English already.
    if (language.isEmpty() || language == QLatin1String("en"))
        return false;
    auto translator = std::make_unique<QTranslator>();
    for (const QString &path : searchPaths()) {
        if (translator->load(QStringLiteral("qtbase_") + language, path)) {
            if (QCoreApplication::instance())
                QCoreApplication::installTranslator(translator.get());
            _translator = std::move(translator);
            _language = language;
            return true;
        }
    }
    debugLog(QStringLiteral("ToolkitTranslations"), QStringLiteral("no toolkit translation for ") + language);
    return false;
}

} // namespace velmora
