// The print settings as a sale's receipt takes them: empty texts left off, the logo only behind
// its switch, the direction from the receipt language.
#include "core/platform/preference_store.h"
#include "features/pos/providers/receipt_settings.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {
// Waits for the write to finish, so that the settings read later in the test see the stored text.
void store(const QString &key, const QString &text)
{
    QVERIFY(QCoro::waitFor(PreferenceStore::instance().setString(key, text)));
}
} // namespace

class ReceiptSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theStoredSettingsFillTheReceipt_data()
    {
        QTest::addColumn<bool>("showLogo");
        QTest::addColumn<QString>("header");
        QTest::newRow("logo shown, header set") << true << "Corner Shop";
        QTest::newRow("logo switched off, empty header") << false << "";
    }

    void theStoredSettingsFillTheReceipt()
    {
        QFETCH(bool, showLogo);
        QFETCH(QString, header);
        test::TestEnvironment env;
        store(printSettingKeys::header, header);
        // The footer is stored as an empty text, not left unset, and must still come back as no
        // footer.
        store(printSettingKeys::footer, QString());
        store(printSettingKeys::taxRegNumber, QStringLiteral("300123456700003"));
        store(printSettingKeys::currencySymbol, QStringLiteral("ر.س"));
        // The logo is kept as Base64 text: the four bytes "logo" are stored as "bG9nbw==" and must
        // be decoded again on reading.
        store(printSettingKeys::logo, QString::fromLatin1(QByteArray("logo").toBase64()));
        store(printSettingKeys::receiptLanguage, QStringLiteral("alwaysArabic"));
        // The logo is stored in both rows, so in the second one it can be missing only because of
        // this switch.
        QVERIFY(QCoro::waitFor(PreferenceStore::instance().setBool(printSettingKeys::showLogo, showLogo)));
        ProviderScope scope;

        const ReceiptPrintSettings settings = readReceiptPrintSettings(scope);
        // An empty header becomes no value, so the receipt gets no blank line's worth of text to
        // print.
        QCOMPARE(settings.header, header.isEmpty() ? std::nullopt : std::optional<QString>(header));
        QCOMPARE(settings.footer, std::nullopt);
        QCOMPARE(settings.taxNumber, std::optional<QString>(QStringLiteral("300123456700003")));
        QCOMPARE(settings.currencySymbol, QStringLiteral("ر.س"));
        QCOMPARE(settings.logo, showLogo ? std::optional<QByteArray>(QByteArray("logo")) : std::nullopt);

        // English labels are paired with the receipt language alwaysArabic on purpose: the
        // captions come from the input, the direction from the setting.
        SaleReceiptInput input{.orderId = QStringLiteral("abcdef12"), .labels = ReceiptLabels::english()};
        settings.applyTo(input, false);
        // Building the receipt takes the settings the whole way, from the store through applyTo to
        // the data that is printed.
        const ReceiptData r = ReceiptBuilder::fromCart(input);
        // English captions, laid out right to left as the receipt language asks.
        QVERIFY(r.isRtl);
        QCOMPARE(r.labels.receipt, QStringLiteral("Receipt"));
        QCOMPARE(r.header, settings.header);
        QCOMPARE(r.logo, settings.logo);
        QCOMPARE(r.currencySymbol, settings.currencySymbol);
        scope.disposeAll();
    }
};

VELMORA_TEST_GUILESS_MAIN(ReceiptSettingsTest)
#include "tst_receipt_settings.moc"
