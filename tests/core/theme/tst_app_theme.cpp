/*
 * Checks the theme's values against fixed colours and sizes: the status colour lookup, the light
 * and dark themes, the text styles, the shadows and the corner shapes. The two table-driven tests
 * take their cases from the _data function of the same name. For the theme comparison a row names
 * a probe, a small function that reads one colour out of a theme, and that probe is applied to
 * both variants. The tests share no state, so they can run in any order.
 */
#include "core/theme/app_theme.h"
#include "core/theme/design_constants.h"
#include "core/theme/status_colors.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

// Lets Brightness be a column of a QTest data table, whose values travel as QVariant. The macro
// belongs outside any namespace, hence the full name.
Q_DECLARE_METATYPE(velmora::Brightness)

namespace {

// Keeps the alpha byte. QColor's own constructor from a QRgb ignores it and would turn a
// translucent 0x33 value opaque.
QColor argb(QRgb v)
{
    return QColor::fromRgba(v);
}

// Settings that must differ between the variants only because the component table says so, and
// settings that must not differ at all.
struct Probe {
    const char *name;
    // A plain function pointer, so the entries below can be lambdas as long as they capture
    // nothing.
    QColor (*read)(const ThemeData &);
};

// The names are the keys the data rows use, so a renamed probe has to be renamed there too. They
// must stay unique, since the search stops at the first match.
const Probe kProbes[] = {
    {"input hint", [](const ThemeData &t) { return t.inputDecorationTheme.hintStyle.color; }},
    {"bottom navigation selection", [](const ThemeData &t) { return t.bottomNavigationBarTheme.selectedItemColor; }},
    {"navigation indicator", [](const ThemeData &t) { return t.navigationBarTheme.indicatorColor; }},
    {"chip selection", [](const ThemeData &t) { return t.chipTheme.selectedColor; }},
    {"snack bar", [](const ThemeData &t) { return t.snackBarTheme.backgroundColor; }},
    {"primary", [](const ThemeData &t) { return t.colorScheme.primary; }},
    {"tertiary", [](const ThemeData &t) { return t.colorScheme.tertiary; }},
    {"primary container", [](const ThemeData &t) { return t.colorScheme.primaryContainer; }},
    {"secondary container", [](const ThemeData &t) { return t.colorScheme.secondaryContainer; }},
    {"error container", [](const ThemeData &t) { return t.colorScheme.errorContainer; }},
    {"input fill", [](const ThemeData &t) { return t.inputDecorationTheme.fillColor; }},
    {"dialog content", [](const ThemeData &t) { return t.dialogTheme.contentTextStyle.color; }},
    {"scaffold", [](const ThemeData &t) { return t.scaffoldBackgroundColor; }},
};

// Returns -1 for an unknown name, which the caller has to check before indexing the table.
int probeIndex(const QString &name)
{
    for (int i = 0; i < int(std::size(kProbes)); ++i)
        if (name == QLatin1String(kProbes[i].name))
            return i;
    return -1;
}

} // namespace

class AppThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In dark mode a known family gets a translucent background, alpha 0x33 or 20 %, over the tone
    // that is its light foreground: violet has 6B5B8F in both places. An unknown colour falls back
    // to a neutral pair, which is opaque in both modes.
    void statusColors_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("foreground");
        QTest::newRow("teal family, light") << argb(0xFF10B981) << Brightness::light << argb(0xFFE4F2F0) << argb(0xFF0A6E62);
        QTest::newRow("brand primary, dark") << argb(0xFF0E8C7C) << Brightness::dark << argb(0x332E7A6F) << argb(0xFF5BC4B4);
        QTest::newRow("terracotta, dark, translucent") << argb(0xFFEF4444) << Brightness::dark << argb(0x33A04A38) << argb(0xFFDC8676);
        QTest::newRow("ochre, light") << argb(0xFFF97316) << Brightness::light << argb(0xFFF6EDD4) << argb(0xFFB48A14);
        QTest::newRow("blue, dark") << argb(0xFF3B82F6) << Brightness::dark << argb(0x333C6FA8) << argb(0xFF7EA5D1);
        QTest::newRow("violet, light") << argb(0xFFEC4899) << Brightness::light << argb(0xFFEDE7F4) << argb(0xFF6B5B8F);
        QTest::newRow("violet, dark") << argb(0xFFEC4899) << Brightness::dark << argb(0x336B5B8F) << argb(0xFF9F91BD);
        QTest::newRow("unknown, light") << argb(0xFF123456) << Brightness::light << argb(0xFFF3EFE9) << argb(0xFF57514C);
        QTest::newRow("unknown, dark is opaque") << argb(0xFF123456) << Brightness::dark << argb(0xFF2C2823) << argb(0xFFBDB6AD);
        // Same red, green and blue as the first row but with alpha 0x80. It gets the neutral pair,
        // so the lookup compares the whole value and not the hue alone.
        QTest::newRow("family hue at another alpha is neutral") << argb(0x8010B981) << Brightness::light << argb(0xFFF3EFE9) << argb(0xFF57514C);
    }

    void statusColors()
    {
        QFETCH(QColor, color);
        QFETCH(Brightness, brightness);
        QFETCH(QColor, background);
        QFETCH(QColor, foreground);
        const StatusColorPair pair = StatusColors::resolve(color, brightness);
        // Compared as 8-bit values, because QColor's own equality also looks at the colour model
        // and at finer component values.
        QCOMPARE(pair.background.rgba(), background.rgba());
        QCOMPARE(pair.foreground.rgba(), foreground.rgba());
    }

    // Rows with two equal colours are as much a part of the test as the others: they fail if a
    // setting starts to follow the variant. The last three take their colours from the palette and
    // so have to change with it.
    void variantsDifferOnlyWhereTheyShould_data()
    {
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::newRow("input hint") << "input hint" << argb(0xFFC8C2BC) << argb(0xFF8A847E);
        QTest::newRow("bottom navigation") << "bottom navigation selection" << argb(0xFF1A1613) << argb(0xFF0E8C7C);
        QTest::newRow("navigation indicator") << "navigation indicator" << argb(0xFFE4F2F0) << argb(0xFF1C3A36);
        QTest::newRow("chip selection") << "chip selection" << argb(0xFF1A1613) << argb(0xFF0E8C7C);
        // Stays dark in both variants, unlike the chip selection above, which starts from the same
        // ink colour and turns to the primary in dark.
        QTest::newRow("snack bar stays ink") << "snack bar" << argb(0xFF1A1613) << argb(0xFF1A1613);
        QTest::newRow("primary") << "primary" << argb(0xFF0E8C7C) << argb(0xFF0E8C7C);
        QTest::newRow("tertiary") << "tertiary" << argb(0xFFB48A14) << argb(0xFFB48A14);
        QTest::newRow("primary container") << "primary container" << argb(0xFFE4F2F0) << argb(0xFFE4F2F0);
        QTest::newRow("secondary container") << "secondary container" << argb(0xFFF3EFE9) << argb(0xFFF3EFE9);
        QTest::newRow("error container") << "error container" << argb(0xFFF5E6E1) << argb(0xFFF5E6E1);
        QTest::newRow("input fill follows card") << "input fill" << argb(0xFFFFFFFF) << argb(0xFF26231F);
        QTest::newRow("dialog content follows textMuted") << "dialog content" << argb(0xFF57514C) << argb(0xFFBDB6AD);
        QTest::newRow("scaffold follows background") << "scaffold" << argb(0xFFFBF9F6) << argb(0xFF141210);
    }

    void variantsDifferOnlyWhereTheyShould()
    {
        QFETCH(QString, probe);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        const int i = probeIndex(probe);
        // Stops at a misspelt probe name and prints it; going on with -1 would read outside the
        // table.
        QVERIFY2(i >= 0, qPrintable(probe));
        QCOMPARE(kProbes[i].read(AppTheme::light()).rgba(), light.rgba());
        QCOMPARE(kProbes[i].read(AppTheme::dark()).rgba(), dark.rgba());
    }

    void everyTextStyleIsTajawalInThePaletteColours()
    {
        // The braced list holds both themes for the length of the loop, so the references and
        // pointers taken below stay valid.
        for (const ThemeData &t : {AppTheme::light(), AppTheme::dark()}) {
            const TextTheme &tt = t.textTheme;
            // A sample of five styles from the largest to the smallest, taken by address so that
            // none is copied.
            for (const TextStyle *s : {&tt.displayLarge, &tt.headlineMedium, &tt.titleSmall, &tt.bodyMedium, &tt.labelSmall})
                QCOMPARE(s->fontFamily, QStringLiteral("Tajawal"));
            QCOMPARE(tt.bodyLarge.color, t.palette.text);
            QCOMPARE(tt.labelMedium.color, t.palette.textMuted);
            // One fixed colour for both variants, unlike the two styles above, which follow the
            // palette.
            QCOMPARE(tt.bodySmall.color.rgba(), argb(0xFF8A847E).rgba());
            QCOMPARE(tt.displayLarge.fontWeight, 900);
            QCOMPARE(tt.displayLarge.letterSpacing, -1.4);
            QVERIFY(t.primaryTextTheme == t.textTheme);
        }
    }

    // Opacity is checked as an 8-bit alpha: 0.04 of 255 is 10.2 and gives 10, 0.4 gives 102, and
    // the toast's 51 is 0.2.
    void cardShadowIsFaintInLightAndStrongInDark()
    {
        const auto light = AppShadows::sh1(Brightness::light);
        const auto dark = AppShadows::sh1(Brightness::dark);
        QCOMPARE(light.size(), 1);
        // rgb() leaves the alpha out, so the ink colour is checked apart from its opacity.
        QCOMPARE(light.first().color.rgb(), argb(0xFF1A1613).rgb());
        QCOMPARE(light.first().color.alpha(), 10); // 0.04
        QCOMPARE(dark.first().color.alpha(), 102); // 0.4
        QCOMPARE(light.first().offset, QPointF(0, 1));
        QCOMPARE(light.first().blurRadius, 2.0);
        QCOMPARE(AppShadows::toast().first().color.alpha(), 51);
        QCOMPARE(AppShadows::toast().first().blurRadius, 30.0);
    }

    void cornerShapesAreSharedAndUniform()
    {
        // Compares addresses, not values: two calls must return the same object, so callers can
        // hold the reference without a copy being made each time.
        QCOMPARE(&AppRadius::cardBorder(), &AppRadius::cardBorder());
        QCOMPARE(AppRadius::cardBorder(), BorderRadius::circular(14));
        QCOMPARE(AppRadius::listItemBorder(), BorderRadius::circular(14));
        QCOMPARE(AppRadius::inputBorder(), BorderRadius::circular(10));
        // A radius larger than the box is clamped, so a pill never folds over itself.
        const QPainterPath pill = BorderRadius::circular(9999).toPath(QRectF(0, 0, 80, 24));
        // Half the shorter side of this box is 12, so a radius of 9999 has to be cut down for the
        // outline to stay exactly within 80 by 24.
        QCOMPARE(pill.boundingRect(), QRectF(0, 0, 80, 24));
    }
};

VELMORA_TEST_GUILESS_MAIN(AppThemeTest)
#include "tst_app_theme.moc"
