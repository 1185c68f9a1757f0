/*
 * Checks that icons used in the shell have a glyph in the font the app registers itself, one data
 * row per icon.
 */
#include "core/theme/app_fonts.h"
#include "shared/widgets/material_icon.h"
#include "support/test_main.h"

#include <QFontMetrics>
#include <QTest>

using namespace velmora;

// A wrong code point draws an empty box (or nothing) without any other sign.
class ShellIconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The values are cast to uint because a row's type must match its column exactly.
    void everyIconIsInTheEmbeddedFont_data()
    {
        QTest::addColumn<uint>("codePoint");
        QTest::newRow("point of sale") << uint(MaterialIcon::pointOfSale.codePoint());
        QTest::newRow("account balance") << uint(MaterialIcon::accountBalance.codePoint());
        QTest::newRow("wifi off") << uint(MaterialIcon::wifiOff.codePoint());
        QTest::newRow("devices") << uint(MaterialIcon::devices.codePoint());
        QTest::newRow("dashboard") << uint(MaterialIcon::dashboard.codePoint());
        QTest::newRow("receipt") << uint(MaterialIcon::receipt.codePoint());
        QTest::newRow("grid view") << uint(MaterialIcon::gridView.codePoint());
        QTest::newRow("no photography") << uint(MaterialIcon::noPhotography.codePoint());
    }

    void everyIconIsInTheEmbeddedFont()
    {
        QFETCH(uint, codePoint);
        // The font has to be registered first, or the family name could resolve to some other
        // font.
        QVERIFY(AppFonts::ensureRegistered());
        QFont font(MaterialIcon::family());
        // Without this Qt may take a missing glyph from another installed font and hide the gap.
        font.setStyleStrategy(QFont::NoFontMerging);
        QVERIFY(QFontMetrics(font).inFontUcs4(codePoint));
    }
};

VELMORA_TEST_MAIN(ShellIconsTest)
#include "tst_shell_icons.moc"
