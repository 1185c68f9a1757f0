/*
 * Checks how a locale becomes a table of texts and what the English and Arabic tables hold. A
 * locale string is parsed, its language picks the table, and an unsupported one ends in a load
 * error that names it. The tables are then read by key, by named getter and through the two texts
 * given at the point of use. A last group covers which language is resolved from a user's choice
 * and a list of preferences. The tests share no state, so they can run in any order.
 */
#include "core/l10n/app_localizations.h"
#include "core/l10n/locale_provider.h"
#include "support/test_main.h"

#include <QSet>
#include <QTest>

using namespace velmora;

class AppLocalizationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty language stands for an unsupported locale, so one column drives both the expected
    // support answer and the expected exception.
    void lookupByLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language"); // empty: the load fails
        QTest::newRow("arabic") << "ar" << "ar";
        QTest::newRow("arabic, any region") << "ar_EG" << "ar";
        QTest::newRow("english") << "en" << "en";
        QTest::newRow("english, region") << "en_US" << "en";
        QTest::newRow("french") << "fr" << "";
        QTest::newRow("hebrew under its old code") << "iw_IL" << "";
    }

    void lookupByLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        const Locale l = Locale::fromString(locale);
        // The support check and the lookup must agree: a locale reported as supported but refused
        // by the lookup, or the reverse, fails here.
        QCOMPARE(AppLocalizations::delegate().isSupported(l), !language.isEmpty());
        if (language.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(AppLocalizationsLoadError, lookupAppLocalizations(l));
            return;
        }
        const auto table = lookupAppLocalizations(l);
        QCOMPARE(table->languageCode(), language);
        QCOMPARE(table->isEnglish(), language == QLatin1String("en"));
    }

    void loadErrorNamesTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("language only") << "fr" << "\"fr\"";
        QTest::newRow("with region") << "fr-CA" << "\"fr_CA\"";
        // Parsing turns the old code iw into he, so the message quotes the replaced form and not
        // what was passed in. The row above likewise shows a hyphen becoming an underscore.
        QTest::newRow("deprecated code is replaced") << "iw_IL" << "\"he_IL\"";
    }

    void loadErrorNamesTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, quoted);
        try {
            lookupAppLocalizations(Locale::fromString(locale));
            // Reached when the lookup did not throw. The handler below catches the load error
            // alone, so it cannot hide this failure.
            QFAIL("no error");
        } catch (const AppLocalizationsLoadError &e) {
            const QString prefix = QStringLiteral("AppLocalizations.delegate failed to load unsupported locale ") + quoted + QStringLiteral(". ");
            QVERIFY2(e.message().startsWith(prefix), qPrintable(e.message()));
            QVERIFY(e.message().contains(QStringLiteral("generator")));
        }
    }

    void tablesHoldEveryText()
    {
        const AppLocalizationsEn en;
        const AppLocalizationsAr ar;
        // The count is pinned, so adding or removing a text means changing this number too. The
        // loop also relies on the keys running without gaps from 0 to 91.
        QCOMPARE(kL10nTextCount, 92);
        QSet<QString> arabicTexts;
        for (int i = 0; i < kL10nTextCount; ++i) {
            const auto key = static_cast<L10nKey>(i);
            QVERIFY2(!en.text(key).isEmpty(), qPrintable(QString::number(i)));
            QVERIFY2(!ar.text(key).isEmpty(), qPrintable(QString::number(i)));
            // Equal texts in both languages would suggest an entry left untranslated.
            QVERIFY2(en.text(key) != ar.text(key), qPrintable(en.text(key)));
            arabicTexts.insert(ar.text(key));
        }
        // Two Arabic getters share one text; all others are distinct.
        QCOMPARE(arabicTexts.size(), kL10nTextCount - 1);
    }

    // Besides the first and last keys, the rows pick pairs that share a text in one language and
    // differ in the other. A lookup that went by the text instead of the key would mix those up.
    void gettersReturnTheirLanguagesText_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("arabic");
        QTest::addColumn<int>("key");
        QTest::newRow("first") << "Cancel" << QStringLiteral("إلغاء") << int(L10nKey::cancel);
        QTest::newRow("lower-case text") << "suppliers with dues" << QStringLiteral("موردون بمستحقات") << int(L10nKey::suppliersWithDues);
        QTest::newRow("payment") << "Payment" << QStringLiteral("الدفع") << int(L10nKey::payment);
        QTest::newRow("payment voucher, same English") << "Payment" << QStringLiteral("سند صرف") << int(L10nKey::paymentVoucher);
        QTest::newRow("journal entry") << "Journal Entry" << QStringLiteral("قيد يومية") << int(L10nKey::journalEntry);
        // Together with the row above, this is the one Arabic text that two keys share.
        QTest::newRow("journal voucher, same Arabic") << "Journal" << QStringLiteral("قيد يومية") << int(L10nKey::journalVoucher);
        QTest::newRow("multiplication sign") << QStringLiteral("Total = Unit Price × Quantity.") << QStringLiteral("الإجمالي = سعر الوحدة × الكمية.") << int(L10nKey::quantityFirstNote);
        QTest::newRow("last") << "By Product" << QStringLiteral("حسب المنتج") << int(L10nKey::countByProduct);
    }

    void gettersReturnTheirLanguagesText()
    {
        QFETCH(QString, english);
        QFETCH(QString, arabic);
        // The key travels as a plain int, which Qt Test can store without registering the enum.
        QFETCH(int, key);
        QCOMPARE(AppLocalizationsEn().text(static_cast<L10nKey>(key)), english);
        QCOMPARE(AppLocalizationsAr().text(static_cast<L10nKey>(key)), arabic);
    }

    void namedGettersReadTheTable()
    {
        QCOMPARE(AppLocalizationsEn().grandTotal(), QStringLiteral("Grand Total"));
        QCOMPARE(AppLocalizationsAr().loading(), QStringLiteral("جاري التحميل..."));
    }

    // The plural word is used even for 1, and the number is written without a grouping separator:
    // 12500, not 12,500.
    void itemsHasNoSingular_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("arabic");
        QTest::newRow("one") << qint64(1) << "1 items" << QStringLiteral("1 منتجات");
        QTest::newRow("none") << qint64(0) << "0 items" << QStringLiteral("0 منتجات");
        QTest::newRow("many, plain digits") << qint64(12500) << "12500 items" << QStringLiteral("12500 منتجات");
    }

    void itemsHasNoSingular()
    {
        QFETCH(qint64, count);
        QFETCH(QString, english);
        QFETCH(QString, arabic);
        QCOMPARE(AppLocalizationsEn().items(count), english);
        QCOMPARE(AppLocalizationsAr().items(count), arabic);
    }

    // Both texts are passed in the order English, Arabic, and the table's language decides which
    // comes back.
    void textsAtThePointOfUseFollowTheTable()
    {
        QCOMPARE(AppLocalizationsEn().choose(QStringLiteral("Orders"), QStringLiteral("الطلبات")), QStringLiteral("Orders"));
        QCOMPARE(AppLocalizationsAr().choose(QStringLiteral("Orders"), QStringLiteral("الطلبات")), QStringLiteral("الطلبات"));
    }

    void resolvedLanguage_data()
    {
        QTest::addColumn<QString>("chosen"); // empty: none chosen
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the choice wins") << "en" << QStringList{"ar-SA"} << "en";
        // French is skipped and en-GB gives en, ahead of the later ar: the order of the list
        // decides, and the region is dropped.
        QTest::newRow("first supported preference") << "" << QStringList{"fr-FR", "en-GB", "ar"} << "en";
        QTest::newRow("region dropped") << "" << QStringList{"ar-EG"} << "ar";
        // Neither entry names a supported language, so the result is Arabic, the same as for an
        // empty list.
        QTest::newRow("nothing supported falls to arabic") << "" << QStringList{"de-DE", "C"} << "ar";
        QTest::newRow("no preferences") << "" << QStringList{} << "ar";
    }

    void resolvedLanguage()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, preferred);
        QFETCH(QString, expected);
        // An empty string becomes no choice at all instead of a locale with an empty name, so the
        // preferences get their turn.
        const std::optional<Locale> choice = chosen.isEmpty() ? std::nullopt : std::optional<Locale>(Locale(chosen));
        QCOMPARE(resolveAppLocale(choice, preferred).toString(), expected);
    }

    // The order is checked as well as the contents, with Arabic, the fallback language, first.
    void supportedLocalesAreArabicThenEnglish()
    {
        const auto locales = AppLocalizations::supportedLocales();
        QCOMPARE(locales.size(), 2);
        QCOMPARE(locales.at(0).toString(), QStringLiteral("ar"));
        QCOMPARE(locales.at(1).toString(), QStringLiteral("en"));
    }
};

VELMORA_TEST_GUILESS_MAIN(AppLocalizationsTest)
#include "tst_app_localizations.moc"
