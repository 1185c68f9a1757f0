/*
 * Carries two flags, dark and arabic, from a test's data rows to the running application. The row
 * names in lookRows() equal what Look::name() builds from the same flags, so both must change
 * together. applyLook() sets the scope's providers first, waiting for each, and then styles the
 * application.
 */
#include "support/ui/gallery_look.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/theme/theme_provider.h"
#include "core/theme/ui/app_appearance.h"

#include <QCoroTask>
#include <QTest>

namespace velmora::test {

QString Look::name() const
{
    return QStringLiteral("%1-%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                       arabic ? QStringLiteral("ar") : QStringLiteral("en"));
}

QString Look::t(const char *english, const char *arabicText) const
{
    return arabic ? QString::fromUtf8(arabicText) : QString::fromUtf8(english);
}

void lookRows()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("arabic");
    QTest::newRow("light-en") << false << false;
    QTest::newRow("light-ar") << false << true;
    QTest::newRow("dark-en") << true << false;
    QTest::newRow("dark-ar") << true << true;
}

void applyLook(ProviderScope &scope, const Look &look)
{
    QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(look.dark ? ThemeMode::dark : ThemeMode::light));
    const Locale locale(look.arabic ? QStringLiteral("ar") : QStringLiteral("en"));
    QCoro::waitFor(scope.notifier(localeProvider)->setLocale(locale));
    // Read after setMode() has finished, so the theme applied is the new mode's and not the one
    // before it.
    ThemeApplier::apply(*scope.read(appThemeProvider));
    ThemeApplier::applyLocale(locale);
}

} // namespace velmora::test
