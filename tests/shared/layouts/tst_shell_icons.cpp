#include "core/theme/app_fonts.h"
#include "shared/layouts/shell_icons.h"

#include <QFontMetrics>
#include <QTest>

using namespace velmora;

// A wrong code point draws an empty box (or nothing) without any other sign.
class ShellIconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyIconIsInTheEmbeddedFont_data()
    {
        QTest::addColumn<uint>("codePoint");
        QTest::newRow("point of sale") << uint(ShellIcons::pointOfSale.codePoint());
        QTest::newRow("account balance") << uint(ShellIcons::accountBalance.codePoint());
        QTest::newRow("wifi off") << uint(ShellIcons::wifiOff.codePoint());
        QTest::newRow("devices") << uint(ShellIcons::devices.codePoint());
        QTest::newRow("dashboard") << uint(ShellIcons::dashboard.codePoint());
        QTest::newRow("receipt") << uint(ShellIcons::receipt.codePoint());
        QTest::newRow("grid view") << uint(ShellIcons::gridView.codePoint());
        QTest::newRow("no photography") << uint(ShellIcons::noPhotography.codePoint());
    }

    void everyIconIsInTheEmbeddedFont()
    {
        QFETCH(uint, codePoint);
        QVERIFY(AppFonts::ensureRegistered());
        QFont font(MaterialIcon::family());
        font.setStyleStrategy(QFont::NoFontMerging);
        QVERIFY(QFontMetrics(font).inFontUcs4(codePoint));
    }
};

QTEST_MAIN(ShellIconsTest)
#include "tst_shell_icons.moc"
