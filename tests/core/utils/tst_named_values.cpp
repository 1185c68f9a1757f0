// An enum's names read both ways from one table; the scanner's modes and the theme's modes stand on it.
#include "core/scanner/scan_mode.h"
#include "core/theme/theme_provider.h"
#include "core/utils/named_values.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

enum class Tint { plain, warm, cold };

// The order of the rows matters: nameOf() falls back to the first one for a value that no row
// holds, so plain has to stay on top.
constexpr NamedValue<Tint> kTints[] = {
    {Tint::plain, QLatin1String("plain")},
    {Tint::warm, QLatin1String("warm")},
    {Tint::cold, QLatin1String("cold")},
};

} // namespace

class NamedValuesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachNameReadsBackAsItsValue()
    {
        for (const auto &row : kTints) {
            QCOMPARE(nameOf(kTints, row.value), QString(row.name));
            QCOMPARE(valueNamed(kTints, nameOf(kTints, row.value)), std::optional<Tint>(row.value));
        }
        // The modes are listed by hand, so a value added to either enum is covered only once it is
        // added here.
        for (ScanMode mode : {ScanMode::pos, ScanMode::productSearch, ScanMode::stockTake})
            QCOMPARE(scanModeFromName(scanModeName(mode)), std::optional<ScanMode>(mode));
        for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark})
            QCOMPARE(themeModeFromName(themeModeName(mode)), std::optional<ThemeMode>(mode));
        // A round trip passes with any set of distinct names, so one name of each enum is also
        // compared with its literal text.
        QCOMPARE(scanModeName(ScanMode::productSearch), QStringLiteral("productSearch"));
        QCOMPARE(themeModeName(ThemeMode::dark), QStringLiteral("dark"));
    }

    void onlyAnExactNameIsRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("another case") << QStringLiteral("Warm");
        QTest::newRow("spaced") << QStringLiteral(" warm");
        QTest::newRow("a longer word") << QStringLiteral("warmer");
        QTest::newRow("empty") << QString();
    }

    void onlyAnExactNameIsRead()
    {
        QFETCH(QString, name);
        // The whole text must match, case included. No match gives nullopt, which leaves the
        // fallback to the caller.
        QCOMPARE(valueNamed(kTints, name), std::optional<Tint>());
    }

    // A value outside the enum (read from a corrupt number) still has a name: the first row's.
    void aValueOutsideTheTableReadsAsTheFirst()
    {
        // An enum class has a fixed underlying type, so casting a 7 that no enumerator has is well
        // defined.
        QCOMPARE(nameOf(kTints, static_cast<Tint>(7)), QStringLiteral("plain"));
        QCOMPARE(scanModeName(static_cast<ScanMode>(7)), QStringLiteral("pos"));
        QCOMPARE(themeModeName(static_cast<ThemeMode>(7)), QStringLiteral("system"));
        // Unlike valueNamed(), this reader falls back to pos for an unknown name.
        QCOMPARE(scanModeFromQuery(QStringLiteral("nothing")), ScanMode::pos);
    }
};

VELMORA_TEST_GUILESS_MAIN(NamedValuesTest)
#include "tst_named_values.moc"
