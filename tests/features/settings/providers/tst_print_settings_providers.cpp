// The print settings: defaults on a fresh device, how stored texts are read back, and that every
// change is in effect at once and survives a restart of the program.
#include "core/platform/preference_store.h"
#include "features/settings/providers/print_settings_providers.h"
#include "features/settings/providers/settings_providers.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace velmora;

namespace {

// Seeds the store before a scope or holder exists, so the code under test finds the text on its
// first read. The write is awaited and must report success; otherwise a test could see a default
// and take it for the outcome of its own text.
void store(const QString &key, const QString &text)
{
    QVERIFY(QCoro::waitFor(PreferenceStore::instance().setString(key, text)));
}

// What a later start of the program reads: the store's file loaded afresh.
void restart()
{
    // Writes still pending must reach the file first, because the next line loads the store again
    // from that same file.
    QVERIFY(QCoro::waitFor(PreferenceStore::instance().flush()));
    // Callers dispose their old scope before this and read through a new one, so that no value
    // still held by a provider stands in for what the file says.
    PreferenceStore::useFile(PreferenceStore::instance().filePath());
}

} // namespace

// Tests that touch the store build a TestEnvironment before any scope or holder and dispose their
// scopes while it is still alive. Qt Test calls a slot named with _data first, then runs its
// partner once per row.
class PrintSettingsProvidersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Nothing is stored here, so each value is the one its provider gives for a missing key.
    void aFreshDeviceHasTheDefaults()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        QCOMPARE(scope.read(printerTypeProvider), PrinterType::bluetooth);
        QCOMPARE(scope.read(autoPrintProvider), false);
        QCOMPARE(scope.read(paperSizeProvider), ThermalPaperSize::mm58);
        QCOMPARE(scope.read(receiptLanguageProvider), ReceiptLanguage::followApp);
        // The four texts default to an empty string, whereas the logo further down has no value at
        // all. The loop goes over pointers, so the providers themselves are not copied.
        for (const auto *text : {&receiptHeaderProvider, &receiptFooterProvider, &currencySymbolProvider, &taxRegNumberProvider})
            QCOMPARE(scope.read(*text), QString());
        QCOMPARE(scope.read(logoProvider), std::nullopt);
        for (const auto *on : {&showLogoProvider, &showOrderNumberProvider, &showDateProvider, &showCustomerNameProvider,
                               &showTaxNumberProvider, &showPaymentDetailsProvider})
            QCOMPARE(scope.read(*on), true);
        scope.disposeAll();
    }

    void storedChoicesAreReadByExactName_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read"); // the name of the value the holder takes
        QTest::newRow("paper 80") << "print_paper_size" << "mm80" << "mm80";
        // Matching respects letter case: "MM80" names no paper size and falls back to mm58, the
        // same value as on a fresh device.
        QTest::newRow("paper in capitals") << "print_paper_size" << "MM80" << "mm58";
        QTest::newRow("paper as a number") << "print_paper_size" << "80" << "mm58";
        QTest::newRow("always English") << "print_receipt_language" << "alwaysEnglish" << "alwaysEnglish";
        QTest::newRow("always Arabic") << "print_receipt_language" << "alwaysArabic" << "alwaysArabic";
        // Only the full value name counts. "English" is part of alwaysEnglish but does not select
        // it.
        QTest::newRow("the plain word") << "print_receipt_language" << "English" << "followApp";
        QTest::newRow("network printer") << "printer_type" << "network" << "network";
        QTest::newRow("printer in capitals") << "printer_type" << "USB" << "bluetooth";
        // An empty text is a stored value, not a missing key, yet it reads as the default too.
        QTest::newRow("printer empty") << "printer_type" << "" << "bluetooth";
    }

    void storedChoicesAreReadByExactName()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, read);
        test::TestEnvironment env;
        store(key, stored);
        ProviderScope scope;
        // The key picks the provider to read, and the last branch takes whatever is left. A row
        // for a fourth setting therefore needs a branch of its own, or it would be compared with
        // the printer type.
        if (key == printSettingKeys::paperSize)
            QCOMPARE(paperSizeName(scope.read(paperSizeProvider)), read);
        else if (key == printSettingKeys::receiptLanguage)
            QCOMPARE(receiptLanguageName(scope.read(receiptLanguageProvider)), read);
        else
            QCOMPARE(printerTypeName(scope.read(printerTypeProvider)), read);
        // A text that names no value stays stored until a change overwrites it.
        QCOMPARE(PreferenceStore::instance().string(key), std::optional<QString>(stored));
        scope.disposeAll();
    }

    void theLogoIsReadAsStandardBase64_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("logo"); // empty: none
        // The six bytes encode to the eight characters "iVBORw0K" and must come back unchanged,
        // including the first one, which is outside ASCII.
        QTest::newRow("image bytes") << QString::fromLatin1(QByteArray("\x89PNG\r\n").toBase64()) << QByteArray("\x89PNG\r\n");
        QTest::newRow("empty text") << "" << QByteArray();
        // Spaces, asterisks and the exclamation mark are outside the Base64 alphabet. Qt's default
        // decoding skips such characters and would return some bytes, so the expected result calls
        // for a strict reading.
        QTest::newRow("not Base64") << "this is *not* base64!" << QByteArray();
        // The first four characters are valid Base64 on their own. The euro sign after them spoils
        // the whole text; the readable part is not kept.
        QTest::newRow("letters beyond Latin-1") << "QUJD€" << QByteArray();
    }

    void theLogoIsReadAsStandardBase64()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, logo);
        test::TestEnvironment env;
        store(printSettingKeys::logo, stored);
        // Built directly, without a scope, and only after the text is stored, so its state
        // reflects that text.
        LogoNotifier holder;
        // Empty bytes in the table stand for no logo, so a row cannot ask for a logo that is
        // present but empty.
        QCOMPARE(holder.state(), logo.isEmpty() ? std::nullopt : std::optional<QByteArray>(logo));
    }

    void changesApplyAtOnceAndOutliveARestart()
    {
        test::TestEnvironment env;
        // The length is given because the literal starts with a zero byte; without it QByteArray
        // would stop there and be empty. The bytes 0xfe and 0xff would also be damaged if the
        // image were stored as plain text.
        const QByteArray image("\x00\x01\xfe\xff logo", 9);
        {
            // This scope ends before the restart, so the second scope can get its values only from
            // the reloaded file.
            ProviderScope scope;
            auto language = scope.notifier(receiptLanguageProvider);
            auto type = scope.notifier(printerTypeProvider);
            auto paper = scope.notifier(paperSizeProvider);
            auto header = scope.notifier(receiptHeaderProvider);
            auto logo = scope.notifier(logoProvider);
            auto autoPrint = scope.notifier(autoPrintProvider);
            auto showLogo = scope.notifier(showLogoProvider);
            // Each change is in effect before its write has finished.
            auto l = language->setLanguage(ReceiptLanguage::alwaysEnglish);
            QCOMPARE(scope.read(receiptLanguageProvider), ReceiptLanguage::alwaysEnglish);
            auto t = type->setType(PrinterType::usb);
            auto p = paper->setSize(ThermalPaperSize::mm80);
            // Trimming is the caller's: the spaces are stored.
            auto h = header->setValue(QStringLiteral("  Corner Shop  "));
            auto g = logo->setLogo(image);
            auto a = autoPrint->toggle();
            QCOMPARE(scope.read(autoPrintProvider), true);
            // Two writes to the same key are in flight together. From the default true the state
            // goes to false and back to true, and the later write has to be the one that lasts.
            auto s1 = showLogo->toggle();
            auto s2 = showLogo->toggle();
            // The tasks are awaited before the scope goes and before the file is read again, so no
            // change is still under way at the restart.
            for (auto *task : {&l, &t, &p, &h, &g, &a, &s1, &s2})
                QCoro::waitFor(*task);
            scope.disposeAll();
        }
        restart();
        ProviderScope scope;
        QCOMPARE(scope.read(receiptLanguageProvider), ReceiptLanguage::alwaysEnglish);
        QCOMPARE(scope.read(printerTypeProvider), PrinterType::usb);
        QCOMPARE(scope.read(paperSizeProvider), ThermalPaperSize::mm80);
        QCOMPARE(scope.read(receiptHeaderProvider), QStringLiteral("  Corner Shop  "));
        QCOMPARE(scope.read(logoProvider), std::optional<QByteArray>(image));
        QCOMPARE(scope.read(autoPrintProvider), true);
        // Toggled twice: back on, and stored so.
        QCOMPARE(scope.read(showLogoProvider), true);
        // True is also the default, so the read above would pass with nothing stored. Asking the
        // store itself tells a saved true from a missing key.
        QCOMPARE(PreferenceStore::instance().boolean(printSettingKeys::showLogo), std::optional<bool>(true));
        scope.disposeAll();
    }

    void removingTheLogoClearsItNowAndAfterARestart()
    {
        test::TestEnvironment env;
        store(printSettingKeys::logo, QString::fromLatin1(QByteArray("logo").toBase64()));
        {
            ProviderScope scope;
            // Proves that the seeded logo was really there; without this the checks for its
            // absence could pass for the wrong reason.
            QVERIFY(scope.read(logoProvider).has_value());
            QCoro::waitFor(scope.notifier(logoProvider)->removeLogo());
            QCOMPARE(scope.read(logoProvider), std::nullopt);
            scope.disposeAll();
        }
        restart();
        // The key itself must be gone. An empty text would also read as no logo, so the holder's
        // state alone would not show the difference.
        QVERIFY(!PreferenceStore::instance().contains(printSettingKeys::logo));
        QCOMPARE(LogoNotifier().state(), std::nullopt);
    }

    void aRefusedWriteIsReportedAndTheTextStaysInEffect()
    {
        test::TestEnvironment env;
        // A folder that cannot be made: its parent is a plain file.
        const QString blocker = QDir(env.documentsDir()).filePath(QStringLiteral("blocker"));
        {
            // The block closes the file at its end, leaving a plain file where the store would
            // need a folder.
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString original = PreferenceStore::instance().filePath();
        PreferenceStore::useFile(blocker + QStringLiteral("/preferences.json"));
        ProviderScope scope;
        auto header = scope.notifier(receiptHeaderProvider);
        // Write gives back whether the text was saved. False here must not undo the change: the
        // next read still returns the new text.
        QCOMPARE(QCoro::waitFor(header->write(QStringLiteral("Corner Shop"))), false);
        QCOMPARE(scope.read(receiptHeaderProvider), QStringLiteral("Corner Shop"));
        PreferenceStore::useFile(original);
        // The same text is written again once the path is usable. The holder already has it in
        // effect, so this shows that a retry after a failure reports success.
        QCOMPARE(QCoro::waitFor(header->write(QStringLiteral("Corner Shop"))), true);
        scope.disposeAll();
    }

    void theReceiptDirectionFollowsTheLanguageSetting_data()
    {
        QTest::addColumn<ReceiptLanguage>("language");
        QTest::addColumn<bool>("screenIsRtl");
        QTest::addColumn<bool>("rtl");
        QTest::newRow("follow an Arabic screen") << ReceiptLanguage::followApp << true << true;
        QTest::newRow("follow an English screen") << ReceiptLanguage::followApp << false << false;
        QTest::newRow("always Arabic on an English screen") << ReceiptLanguage::alwaysArabic << false << true;
        QTest::newRow("always English on an Arabic screen") << ReceiptLanguage::alwaysEnglish << true << false;
    }

    // Only followApp looks at the screen's direction. The two fixed languages are tested against a
    // screen of the opposite direction, so a result copied from the screen would fail.
    void theReceiptDirectionFollowsTheLanguageSetting()
    {
        QFETCH(ReceiptLanguage, language);
        QFETCH(bool, screenIsRtl);
        QFETCH(bool, rtl);
        QCOMPARE(receiptIsRtl(language, screenIsRtl), rtl);
        QCOMPARE(receiptLanguageText(language).startsWith(QStringLiteral("ReceiptLanguage.")), true);
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file; it
// brings in the meta-object code that lets Qt Test find the slots.
VELMORA_TEST_GUILESS_MAIN(PrintSettingsProvidersTest)
#include "tst_print_settings_providers.moc"
