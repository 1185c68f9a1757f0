// The toolkit's own texts (standard buttons, the context menu of a text field) follow the
// language in force.
#include "core/l10n/toolkit_translations.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QTest>

using namespace velmora;

namespace {

// What a standard dialog button and a text field's menu read.
QString cancelText()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

QString copyText()
{
    return QCoreApplication::translate("QWidgetTextControl", "&Copy");
}

bool isArabic(const QString &text)
{
    return !text.isEmpty() && text.at(0).script() == QChar::Script_Arabic;
}

} // namespace

class ToolkitTranslationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheLanguageInForce()
    {
        test::TestEnvironment env;
        {
            ProviderScope scope;
            QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("ar"))));
            auto translations = scope.read(toolkitTranslationsProvider);
            QCOMPARE(translations->installedLanguage(), QStringLiteral("ar"));
            QVERIFY2(isArabic(cancelText()), qPrintable(cancelText()));
            QVERIFY2(isArabic(copyText()), qPrintable(copyText()));

            QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("en"))));
            QCOMPARE(translations->installedLanguage(), QString());
            QCOMPARE(cancelText(), QStringLiteral("Cancel"));

            QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("ar"))));
            QVERIFY(isArabic(cancelText()));
        }
        // Gone with the run's scope.
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));
    }
};

VELMORA_TEST_GUILESS_MAIN(ToolkitTranslationsTest)
#include "tst_toolkit_translations.moc"
