/*
 * Checks what a widget learns of its surroundings through ResponsiveContext: size class and
 * padding, string table, theme and reading direction. Sizes come from the width of the widget's
 * window, texts and theme from the ProviderScope found for the widget. A context answers afresh at
 * each call, so the tests keep one and change the window, the language or the mode under it.
 * Watchers hear of changes for as long as their widget lives.
 */
#include "core/l10n/locale_provider.h"
#include "core/theme/theme_provider.h"
#include "shared/extensions/responsive_context.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace velmora;

class ResponsiveContextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 600 is already a tablet and 599.9 is not, so the width is compared without rounding.
    void sizeClass_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<qreal>("padding");
        QTest::newRow("phone") << 360.0 << false << 16.0;
        QTest::newRow("just under") << 599.9 << false << 16.0;
        QTest::newRow("threshold") << 600.0 << true << 24.0;
        QTest::newRow("desktop") << 1280.0 << true << 24.0;
    }

    void sizeClass()
    {
        QFETCH(qreal, width);
        QFETCH(bool, tablet);
        QFETCH(qreal, padding);
        QCOMPARE(ResponsiveContext::isTabletWidth(width), tablet);
        QCOMPARE(ResponsiveContext::contentPaddingFor(width), padding);
    }

    // The label is 40 wide and its window 800, so a tablet answer can only come from the window.
    void sizeClassIsTheWindowsNotTheWidgets()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *small = new QLabel(QStringLiteral("x"));
        layout->addWidget(small);
        window.resize(800, 600);
        small->setFixedWidth(40);
        const ResponsiveContext ctx(small);
        QVERIFY(ctx.isTablet());
        QCOMPARE(ctx.contentPadding(), 24.0);
        // The same context is asked again: at 599, one below the threshold, it must give the phone
        // values.
        window.resize(599, 600);
        QVERIFY(!ctx.isTablet());
        QCOMPARE(ctx.contentPadding(), 16.0);
    }

    void tableAndThemeComeFromTheWidgetsScope()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        QWidget root;
        scope.bind(&root);
        // Only the root is bound; the child reaches the scope through its parent. It is declared
        // after the root so that it is destroyed first, since a QWidget deletes the children it
        // still has.
        QLabel child(&root);
        const ResponsiveContext ctx(&child);

        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("en"))));
        QCOMPARE(ctx.l10n()->save(), QStringLiteral("Save"));
        QCOMPARE(ctx.text(QStringLiteral("Orders"), QStringLiteral("الطلبات")), QStringLiteral("Orders"));
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("ar"))));
        QCOMPARE(ctx.l10n()->save(), QStringLiteral("حفظ"));
        QCOMPARE(ctx.text(QStringLiteral("Orders"), QStringLiteral("الطلبات")), QStringLiteral("الطلبات"));

        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::dark));
        QVERIFY(ctx.theme()->isDark());
        QCOMPARE(ctx.textTheme().bodyMedium.color, ThemePalette::dark().text);
        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::light));
        QVERIFY(!ctx.theme()->isDark());
    }

    void watchersHearEveryChange()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("en"))));
        // It has no parent and is bound to nothing, so the watchers have to find the scope made
        // above without its help. It lives on the heap because the test deletes it midway.
        auto *label = new QLabel;
        QStringList texts;
        int themes = 0;
        ResponsiveContext::watchL10n(label, [label, &texts](const AppLocalizations &l10n) {
            label->setText(l10n.cancel());
            texts << label->text();
        });
        ResponsiveContext::watchTheme(label, [&themes](const ThemeData &) { ++themes; });
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("ar"))));
        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::dark));
        // The first text comes from registering the watcher, the second from the change to Arabic.
        QCOMPARE(texts, (QStringList{QStringLiteral("Cancel"), QStringLiteral("إلغاء")}));
        QCOMPARE(themes, 2);
        // Nothing is called for a widget that is gone.
        delete label;
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("en"))));
        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::light));
        QCOMPARE(texts.size(), 2);
        QCOMPARE(themes, 2);
    }

    void directionIsTheWidgets()
    {
        QWidget w;
        w.setLayoutDirection(Qt::RightToLeft);
        QVERIFY(ResponsiveContext(&w).isRtl());
        w.setLayoutDirection(Qt::LeftToRight);
        QVERIFY(!ResponsiveContext(&w).isRtl());
    }

    void stringTableOutsideAnyScopeIsAProgrammingError()
    {
        QWidget w;
        // Makes sure that no scope left by another test could supply the table and keep the
        // exception away.
        QVERIFY(!ProviderScope::root());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ResponsiveContext(&w).l10n());
        // The theme has a fallback: the light one.
        QVERIFY(!ResponsiveContext(&w).theme()->isDark());
    }
};

VELMORA_TEST_MAIN(ResponsiveContextTest)
#include "tst_responsive_context.moc"
