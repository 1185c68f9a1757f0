// The currency screen in the shell: the cards and their rules, the search, the converter and the
// history, the add and edit sheet with its checks, the owner's rate dialog with its outcomes, and
// the "focus" that opens that dialog only for the owner while online.
#include "core/router/ui/router_view.h"
#include "features/currency/ui/screens/currency_screen.h"
#include "features/currency/ui/widgets/currency_card.h"
#include "features/currency/ui/widgets/currency_converter_tab.h"
#include "features/currency/ui/widgets/currency_history_tab.h"
#include "features/currency/ui/widgets/currency_rate_dialog.h"
#include "features/currency/ui/widgets/currency_sheet.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "support/ui/box_bevel.h"
#include "support/test_main.h"
#include "../currency_session.h"

#include <QComboBox>
#include <QTabBar>
#include <QTest>

using namespace velmora;
using velmora::test::CurrencySession;
using velmora::test::InjectedFailure;

// Each test builds its own CurrencySession and so starts from the same four rows; a slot ending in
// _data supplies the rows for the test it is named after. Some tests click through the widgets,
// others call the screen's own coroutines. Those follow one pattern: start the task, settle until
// the dialog is open, act on it, then finish the task.
class CurrencyScreenTest : public QObject {
    Q_OBJECT

    static QList<CurrencyCard *> cards(CurrencyScreen *screen)
    {
        // Takes only the items the grid has built, in the order the grid gives them. With the
        // seeded rows that is IQD, USD, EUR, which is why the tests take USD from position 1.
        QList<CurrencyCard *> out;
        for (int index : screen->grid()->builtIndexes())
            if (auto *card = qobject_cast<CurrencyCard *>(screen->grid()->itemWidget(index)))
                out << card;
        return out;
    }
    static QStringList codes(CurrencyScreen *screen)
    {
        QStringList out;
        for (CurrencyCard *card : cards(screen))
            out << card->currency().code;
        return out;
    }
    static void type(VTextField *field, const QString &text)
    {
        // Emptied first, so the keys replace what the field already held: 14000 typed into the
        // rate dialog must not mix with its prefilled 13000.00. The keys go to the inner editor,
        // as a user's would.
        field->setText(QString());
        QTest::keyClicks(field->editor(), text);
    }

private Q_SLOTS:
    void listConverterAndHistory_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void listConverterAndHistory()
    {
        // One session walks through tabs 0, 1 and 2, and the steps build on each other: the
        // history part at the end expects the 13000 the list was loaded with.
        QFETCH(QString, language);
        const bool arabic = language == QLatin1String("ar");
        CurrencySession s({.language = language});
        s.go(QStringLiteral("/currency"));
        CurrencyScreen *screen = s.screen();
        QVERIFY(screen);
        QCOMPARE(screen->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);

        // The inactive TRY is never listed here.
        QCOMPARE(codes(screen), QStringList({"IQD", "USD", "EUR"}));
        // These pointers are used only up to the search below, which changes the cards the grid
        // shows.
        const QList<CurrencyCard *> shown = cards(screen);
        QVERIFY(shown[0]->baseBadge());
        QCOMPARE(shown[0]->baseBadge()->label(), arabic ? QStringLiteral("العملة الأساسية") : QStringLiteral("Base Currency"));
        QVERIFY(!shown[0]->updateRateButton() && !shown[0]->deleteButton());
        // The base currency's own code, whichever it is.
        QCOMPARE(shown[1]->rateText(), QStringLiteral("1 USD = 13,000 IQD"));
        QCOMPARE(shown[1]->nameText(), arabic ? QStringLiteral("دولار") : QStringLiteral("Dollar"));
        QVERIFY(shown[1]->updateRateButton() && shown[1]->updateRateButton()->isEnabled());
        QVERIFY(shown[1]->deleteButton());
        s.screenshot(QStringLiteral("currency-list-") + language);

        // Set on the provider, without the search field. Both searches find EUR by part of its
        // name in the screen's language, and "eu" also shows that case does not matter. "iq" is in
        // the code alone, so the code is searched in both languages.
        s.scope().notifier(currencySearchProvider)->set(arabic ? QStringLiteral("يور") : QStringLiteral("eu"));
        test::settle(2);
        QCOMPARE(codes(screen), QStringList{"EUR"});
        s.scope().notifier(currencySearchProvider)->set(QStringLiteral("iq"));
        test::settle(2);
        QCOMPARE(codes(screen), QStringList{"IQD"});
        s.scope().notifier(currencySearchProvider)->set(QString());
        test::settle(2);

        // The converter starts on the first two currencies; swapped, 100 dollars into the base.
        screen->tabBar()->setCurrentIndex(1);
        test::settle(2);
        CurrencyConverterTab *converter = screen->converter();
        QCOMPARE(s.scope().read(converterFromCurrencyProvider), std::optional<QString>(QStringLiteral("cur-iqd")));
        QCOMPARE(s.scope().read(converterToCurrencyProvider), std::optional<QString>(QStringLiteral("cur-usd")));
        // Two chosen currencies are not enough for a result: no amount has been entered yet.
        QVERIFY(!converter->showsResult());
        // The swap turns IQD to USD into USD to IQD. With a rate of 13000 for USD and 1 for the
        // base, 100 becomes 100 × 13000 / 1 = 1,300,000.
        QTest::mouseClick(converter->swapButton(), Qt::LeftButton);
        type(converter->amountField(), QStringLiteral("100"));
        test::settle(2);
        QCOMPARE(converter->fromBox()->currentText(), arabic ? QStringLiteral("USD - دولار") : QStringLiteral("USD - Dollar"));
        // In the target currency's own places: the dinar has none.
        QCOMPARE(converter->resultText(), QStringLiteral("1,300,000"));
        s.screenshot(QStringLiteral("currency-converter-") + language);
        // USD on both sides leaves the amount as it is, now written with the two places USD has in
        // the table.
        s.scope().notifier(converterToCurrencyProvider)->set(QStringLiteral("cur-usd"));
        test::settle(2);
        QCOMPARE(converter->resultText(), QStringLiteral("100.00"));

        // The history starts on the first foreign currency: its rate when the list loaded, then the
        // one the owner set since, newest first.
        test::finish(s.repository()->updateRateOnline(QStringLiteral("cur-usd"), 13500));
        screen->tabBar()->setCurrentIndex(2);
        test::settle(2);
        QCOMPARE(s.scope().read(selectedCurrencyForHistoryProvider), std::optional<QString>(QStringLiteral("cur-usd")));
        QCOMPARE(screen->history()->rateTexts(), QStringList({"13,500.00", "13,000.00"}));
        s.screenshot(QStringLiteral("currency-history-") + language);
    }

    // The converter's and the history's currency boxes are the app's rounded boxes alone: no
    // platform drop-down paints its bevel, a dark edge, along a box's end, in either direction.
    void currencyBoxesDrawNoPlatformBevel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void currencyBoxesDrawNoPlatformBevel()
    {
        QFETCH(QString, language);
        CurrencySession s({.language = language});
        s.go(QStringLiteral("/currency"));
        CurrencyScreen *screen = s.screen();
        QVERIFY(screen);
        // The check reads drawn pixels, so the tab holding the boxes is brought to the front and
        // settled first.
        screen->tabBar()->setCurrentIndex(1);
        test::settle(2);
        // Compared as text and not as a flag, so that a failure prints whatever the helper
        // reports.
        QCOMPARE(test::darkPixelAtBoxEnd(screen->converter()->fromBox()), QString());
        QCOMPARE(test::darkPixelAtBoxEnd(screen->converter()->toBox()), QString());
        screen->tabBar()->setCurrentIndex(2);
        test::settle(2);
        QCOMPARE(test::darkPixelAtBoxEnd(screen->history()->currencyBox()), QString());
    }

    // The currency the user picks in a box is the one its tab then works with.
    void aPickedCurrencyIsRemembered_data()
    {
        // "tab" is the index in the tab bar, and "box" is the object name by which the combo box
        // is found.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("box");
        QTest::newRow("converter from") << 1 << "converterFrom";
        QTest::newRow("converter to") << 1 << "converterTo";
        QTest::newRow("history") << 2 << "historyCurrency";
    }
    void aPickedCurrencyIsRemembered()
    {
        QFETCH(int, tab);
        QFETCH(QString, box);
        // Picks the provider the box is expected to write to, so the same steps serve all three
        // rows.
        const auto &chosen = box == QLatin1String("converterFrom") ? converterFromCurrencyProvider
                             : box == QLatin1String("converterTo") ? converterToCurrencyProvider
                                                                   : selectedCurrencyForHistoryProvider;
        CurrencySession s({});
        s.go(QStringLiteral("/currency"));
        s.screen()->tabBar()->setCurrentIndex(tab);
        test::settle(2);
        auto *combo = s.screen()->findChild<QComboBox *>(box);
        QVERIFY(combo);
        const std::optional<QString> before = s.scope().read(chosen);
        QVERIFY(before);
        // Key Down on a closed combo box moves to the next entry and counts as the user's own
        // choice, which a call to setCurrentIndex() would not. There must be an entry below the
        // current one: a box that starts on USD, for example, still has EUR to move to.
        QTest::keyClick(combo, Qt::Key_Down);
        test::settle(2);
        const std::optional<QString> after = s.scope().read(chosen);
        QVERIFY(after && *after != *before);
        // The entries carry the currency's id as their data, and that id is what the provider must
        // remember, not the text shown.
        QCOMPARE(*after, combo->currentData().toString());
    }

    // A currency id remembered from before a reload names nothing: no result, no crash.
    void converterIgnoresAGoneCurrency()
    {
        CurrencySession s({});
        // Set before the screen is opened, so the converter meets a choice already made and does
        // not start on the first two currencies.
        s.scope().notifier(converterFromCurrencyProvider)->set(QStringLiteral("gone"));
        s.scope().notifier(converterToCurrencyProvider)->set(QStringLiteral("cur-usd"));
        s.scope().notifier(converterAmountProvider)->set(100);
        // Read without any widget first: with a valid target and an amount of 100, the unknown
        // source alone brings the result down to 0.
        QCOMPARE(s.scope().read(convertedAmountProvider), 0.0);
        s.go(QStringLiteral("/currency"));
        s.screen()->tabBar()->setCurrentIndex(1);
        test::settle(2);
        // An index of -1 means the box has nothing selected, as no entry carries the id "gone".
        // The bad id is not quietly replaced by the first currency.
        QCOMPARE(s.screen()->converter()->fromBox()->currentIndex(), -1);
        QVERIFY(!s.screen()->converter()->showsResult());
    }

    void focusOpensTheRateDialogOnlyForTheOwnerOnline_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<qint64>("roleId");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("opens");
        // The one row that opens the dialog; the others differ from it in a single thing, the
        // role, the connection or the code. The role is written as qint64(1) because the value
        // must have the column's exact type, and a plain 1 would be an int.
        QTest::newRow("owner, online, lower case") << "usd" << qint64(1) << true << true;
        QTest::newRow("a cashier") << "usd" << qint64(4) << true << false;
        QTest::newRow("offline") << "usd" << qint64(1) << false << false;
        QTest::newRow("the base currency") << "iqd" << qint64(1) << true << false;
        QTest::newRow("an inactive currency") << "try" << qint64(1) << true << false;
        QTest::newRow("no such code") << "gbp" << qint64(1) << true << false;
    }
    void focusOpensTheRateDialogOnlyForTheOwnerOnline()
    {
        QFETCH(QString, focus);
        QFETCH(qint64, roleId);
        QFETCH(bool, online);
        QFETCH(bool, opens);
        CurrencySession s({.roleId = roleId, .online = online});
        // The code travels in the address as a query, so this goes through the router just as a
        // link to the screen would.
        s.go(QStringLiteral("/currency?focus=") + focus);
        CurrencyScreen *screen = s.screen();
        QVERIFY(screen);
        // The code is kept as it came, in lower case, and it counts as handled even in the rows
        // where no dialog opens.
        QCOMPARE(screen->focusCode(), std::optional<QString>(focus));
        QVERIFY(screen->focusHandled());
        const QList<CurrencyRateDialog *> dialogs = s.openModals<CurrencyRateDialog>();
        QCOMPARE(dialogs.size(), opens ? 1 : 0);
        // Nothing is said when the focus leads nowhere.
        QVERIFY(s.window()->findChildren<VToast *>().isEmpty());
        if (!opens)
            return;
        // The title shows the stored code USD, although the address said "usd".
        QCOMPARE(dialogs[0]->title(), QStringLiteral("Update USD Rate"));
        QCOMPARE(dialogs[0]->rateField()->text(), QStringLiteral("13000.00"));
        s.screenshotShown(dialogs[0], QStringLiteral("currency-rate-dialog-en"));
        // Handled once: showing the screen again opens nothing more.
        QTest::mouseClick(dialogs[0]->cancelButton(), Qt::LeftButton);
        // Hiding and showing gives the screen a second chance to act on the focus code it still
        // holds. Without the handled mark the dialog would come back after the user had cancelled
        // it.
        screen->hide();
        screen->show();
        test::settle(3);
        QVERIFY(s.openModals<CurrencyRateDialog>().isEmpty());
    }

    void rateDialogReportsTheOutcome_data()
    {
        QTest::addColumn<QString>("language");
        // Any other value is the HTTP status the tenant is told to fail with.
        QTest::addColumn<int>("status"); // 0: the server's own answer
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("kind");
        // Only the beginning of the toast's text, so that "Error: " can stand for a failure whose
        // full wording the row does not spell out.
        QTest::addColumn<QString>("message");
        // What the list must hold afterwards: 14000 when the update was accepted, the old 13000 in
        // the rows where it was not.
        QTest::addColumn<double>("rate");
        QTest::newRow("accepted") << "en" << 0 << true << int(VToastKind::neutral) << "USD rate updated" << 14000.0;
        QTest::newRow("accepted, Arabic") << "ar" << 0 << true << int(VToastKind::neutral) << "تم تحديث سعر USD بنجاح"
                                          << 14000.0;
        QTest::newRow("owner only: red") << "en" << 403 << true << int(VToastKind::danger) << RateUpdateForbiddenException::text()
                                         << 13000.0;
        QTest::newRow("offline: orange") << "en" << 0 << false << int(VToastKind::warn) << RateUpdateOfflineException::text()
                                         << 13000.0;
        QTest::newRow("refused: the failure's text") << "en" << 422 << true << int(VToastKind::danger) << "Error: " << 13000.0;
    }
    void rateDialogReportsTheOutcome()
    {
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(bool, online);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(double, rate);
        CurrencySession s({.language = language});
        s.go(QStringLiteral("/currency"));
        CurrencyScreen *screen = s.screen();
        // Switched only now, with the screen already open. The dialog is opened by a direct call
        // below, so the offline row gets past the card's greyed button and reaches the refusal on
        // saving.
        s.monitor->setOnline(online);
        // The failure has to be in place before save() sends its request. The pattern ends in a
        // wildcard because the path goes on after "update-rate/".
        if (status)
            s.tenant.failNext(InjectedFailure::withStatus(status), QStringLiteral("/api/v1/currency/update-rate/*"));
        // The task runs for as long as the dialog is open, so it is kept and not awaited here:
        // waiting now would never end, as nobody would have pressed anything.
        auto showing = screen->_showRateDialog(*s.currency(QStringLiteral("cur-usd")));
        test::settle(2);
        QList<CurrencyRateDialog *> dialogs = s.openModals<CurrencyRateDialog>();
        QCOMPARE(dialogs.size(), 1);
        type(dialogs[0]->rateField(), QStringLiteral("14000"));
        dialogs[0]->save();
        // Waits for the whole course, from the save to the dialog's closing. The dialog closes in
        // the failing rows as well, and the toast is then the only sign of the outcome.
        test::finish(std::move(showing));
        QVERIFY(s.openModals<CurrencyRateDialog>().isEmpty());

        const QList<VToast *> toasts = s.window()->findChildren<VToast *>();
        QCOMPARE(toasts.size(), 1);
        QVERIFY2(toasts[0]->message().startsWith(message), qPrintable(toasts[0]->message()));
        // Compared as int because the data column holds the kind as an int.
        QCOMPARE(int(toasts[0]->options().kind), kind);
        // Looked up again, because currency() returns a copy and an earlier one would still show
        // the old rate.
        QCOMPARE(s.currency(QStringLiteral("cur-usd"))->exchangeRate, rate);
        if (status == 403) {
            // The toast fades in, so the picture waits until it is fully there.
            QTRY_COMPARE(toasts[0]->appearance(), 1.0);
            s.screenshot(QStringLiteral("currency-rate-refused-en"));
        }
    }

    // A rate keeps every place it has: on the card, in the dialog's first text, and through a save
    // of that text unchanged (once 3.76 and "1 USD = 4").
    void aRateKeepsItsPlaces()
    {
        CurrencySession s({});
        // Written straight to the table, so the reload that follows is needed before the screen
        // can show it.
        test::finish(s.scope().read(appDatabaseProvider)->customStatement(
            QStringLiteral("UPDATE currencies SET exchange_rate = 3.7625 WHERE id = 'cur-usd'")));
        test::finish(s.repository()->_loadFromDb());
        s.go(QStringLiteral("/currency"));
        CurrencyScreen *screen = s.screen();
        QVERIFY(screen);
        QCOMPARE(cards(screen)[1]->rateText(), QStringLiteral("1 USD = 3.7625 IQD"));
        auto showing = screen->_showRateDialog(*s.currency(QStringLiteral("cur-usd")));
        test::settle(2);
        QList<CurrencyRateDialog *> dialogs = s.openModals<CurrencyRateDialog>();
        QCOMPARE(dialogs.size(), 1);
        // USD has two decimal places in the table, yet the rate shows four. Two are the least a
        // rate is written with, as in 13000.00, and not a limit to cut 3.7625 down to.
        QCOMPARE(dialogs[0]->rateField()->text(), QStringLiteral("3.7625"));
        // Nothing was typed, so the text itself is read back as the rate. Any place lost in the
        // text would now be lost in the stored rate as well.
        dialogs[0]->save();
        test::finish(std::move(showing));
        QCOMPARE(s.currency(QStringLiteral("cur-usd"))->exchangeRate, 3.7625);
    }

    void rateDialogRefusesBadRates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // Blanks alone count as an empty field and get the "required" message. Zero and -5 are
        // readable numbers but are refused all the same, because a rate must be above 0.
        QTest::newRow("empty") << "  " << "This field is required";
        QTest::newRow("not a number") << "abc" << "Invalid";
        QTest::newRow("zero") << "0" << "Invalid";
        QTest::newRow("negative") << "-5" << "Invalid";
    }
    void rateDialogRefusesBadRates()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        CurrencySession s({});
        s.go(QStringLiteral("/currency"));
        auto showing = s.screen()->_showRateDialog(*s.currency(QStringLiteral("cur-usd")));
        test::settle(2);
        CurrencyRateDialog *dialog = s.openModals<CurrencyRateDialog>().value(0);
        QVERIFY(dialog);
        // Set directly and not typed, so that the check in save() meets the text exactly as it
        // stands.
        dialog->rateField()->setText(text);
        dialog->save();
        QCOMPARE(dialog->rateField()->errorText(), std::optional<QString>(error));
        QCOMPARE(s.openModals<CurrencyRateDialog>().size(), 1);
        // A bad rate is stopped in the dialog: no request for it reaches the server.
        QVERIFY(s.tenant.requestsMatching(QStringLiteral("/api/v1/currency/update-rate/*")).isEmpty());
        // The refused save left the dialog open, so it has to be cancelled for the task to end;
        // otherwise the finish below would wait on it.
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        test::finish(std::move(showing));
    }

    void sheetChecksItsFields_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // One length on each side of the allowed 2 to 4: "U" has one character, "USDXX" has five.
        // A single blank counts as no code at all and gets the "required" message, not the one
        // about length.
        QTest::newRow("one letter") << "en" << "code" << "U" << "2-4 characters";
        QTest::newRow("five letters") << "en" << "code" << "USDXX" << "2-4 characters";
        QTest::newRow("five letters, Arabic") << "ar" << "code" << "USDXX" << "2-4 أحرف";
        QTest::newRow("no code") << "en" << "code" << " " << "This field is required";
        // 5 and -1 lie just outside 0 to 4. 1.5 lies inside but gets the same message, so only
        // whole numbers pass.
        QTest::newRow("five decimals") << "en" << "decimals" << "5" << "0-4";
        QTest::newRow("negative decimals") << "en" << "decimals" << "-1" << "0-4";
        QTest::newRow("fractional decimals") << "en" << "decimals" << "1.5" << "0-4";
        QTest::newRow("zero rate") << "en" << "rate" << "0" << "Must be > 0";
        QTest::newRow("zero rate, Arabic") << "ar" << "rate" << "0" << "يجب أن يكون > 0";
        QTest::newRow("no name") << "en" << "name" << "  " << "This field is required";
        QTest::newRow("no name, Arabic") << "ar" << "name" << "" << "هذا الحقل مطلوب";
        QTest::newRow("no symbol") << "en" << "symbol" << "" << "This field is required";
    }
    void sheetChecksItsFields()
    {
        QFETCH(QString, language);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, error);
        CurrencySession s({.language = language});
        s.go(QStringLiteral("/currency"));
        QTest::mouseClick(s.screen()->addButton(), Qt::LeftButton);
        test::settle(2);
        CurrencySheet *sheet = s.openModals<CurrencySheet>().value(0);
        QVERIFY(sheet);
        // A new currency starts with two decimal places, which is why the steps below fill in the
        // other fields only.
        QCOMPARE(sheet->decimalsField()->text(), QStringLiteral("2"));
        // Everything is filled in validly first and one field is spoiled afterwards, so that field
        // alone can be what stops the save.
        sheet->codeField()->setText(QStringLiteral("GBP"));
        sheet->nameField()->setText(QStringLiteral("Pound"));
        sheet->symbolField()->setText(QStringLiteral("£"));
        sheet->rateField()->setText(QStringLiteral("16000"));
        const QHash<QString, VTextField *> fields{{"code", sheet->codeField()},
                                                  {"name", sheet->nameField()},
                                                  {"symbol", sheet->symbolField()},
                                                  {"rate", sheet->rateField()},
                                                  {"decimals", sheet->decimalsField()}};
        fields[field]->setText(text);
        sheet->save();
        // Read right after save() without waiting, so the checks must have run before save() first
        // suspends.
        QCOMPARE(fields[field]->errorText(), std::optional<QString>(error));
        QCOMPARE(s.openModals<CurrencySheet>().size(), 1);
        // Still the four seeded currencies: the repository's list holds the inactive TRY too,
        // unlike the cards on the screen.
        QCOMPARE(s.scope().read(currencyRepositoryProvider).size(), size_t(4));
    }

    void sheetAddsTheTrimmedUpperCaseCode_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void sheetAddsTheTrimmedUpperCaseCode()
    {
        QFETCH(QString, language);
        CurrencySession s({.language = language});
        s.go(QStringLiteral("/currency"));
        QTest::mouseClick(s.screen()->addButton(), Qt::LeftButton);
        test::settle(2);
        CurrencySheet *sheet = s.openModals<CurrencySheet>().value(0);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), language == QLatin1String("ar") ? QStringLiteral("إضافة عملة جديدة") : QStringLiteral("Add New Currency"));
        // The note about where to change the rate belongs to editing; editSheetKeepsTheCodeAndRate
        // expects it there.
        QVERIFY(!sheet->rateNote());
        // Typed with blanks around it and in lower case, and stored as "GBP"; " Pound " likewise
        // loses its blanks. The decimals and the Arabic name are left alone, to show what is
        // stored for them.
        type(sheet->codeField(), QStringLiteral(" gbp "));
        type(sheet->nameField(), QStringLiteral(" Pound "));
        type(sheet->symbolField(), QStringLiteral("£"));
        type(sheet->rateField(), QStringLiteral("16500.5"));
        s.screenshotShown(sheet, QStringLiteral("currency-add-sheet-") + language);
        test::finish(sheet->save());
        QVERIFY(s.openModals<CurrencySheet>().isEmpty());
        const auto db = s.scope().read(appDatabaseProvider);
        // Waits until exactly one such row exists, since getSingle() below expects just one.
        // COALESCE is needed because in SQL joining text with a NULL makes the whole result NULL.
        QTRY_COMPARE(test::result(db->customSelect(QStringLiteral("SELECT currency_code || '|' || name || '|' || exchange_rate "
                                                            "|| '|' || decimal_places || '|' || COALESCE(name_ar, 'null') "
                                                            "FROM currencies WHERE currency_code = 'GBP'"))
                                .get())
                         .size(),
                     size_t(1));
        const QueryRow row = test::result(db->customSelect(QStringLiteral("SELECT currency_code || '|' || name || '|' || exchange_rate "
                                                                    "|| '|' || decimal_places || '|' || COALESCE(name_ar, 'null') AS v "
                                                                    "FROM currencies WHERE currency_code = 'GBP'"))
                                        .getSingle());
        // 16500.5 is stored as typed, the decimals are the sheet's starting 2, and the Arabic name
        // nobody filled in is a real NULL and not an empty text.
        QCOMPARE(row.read<QString>(u"v"), QStringLiteral("GBP|Pound|16500.5|2|null"));
        test::settle(2);
        // The list follows the save without a reload by the test, and the new currency comes last.
        QCOMPARE(codes(s.screen()).last(), QStringLiteral("GBP"));
    }

    void editSheetKeepsTheCodeAndRate()
    {
        CurrencySession s({.language = QStringLiteral("ar")});
        s.go(QStringLiteral("/currency"));
        // value(1) gives null when there is no second card, so the check below fails cleanly where
        // an index would go out of range.
        CurrencyCard *usd = cards(s.screen()).value(1);
        QVERIFY(usd);
        // Entry 0 of the card's actions opens the sheet for editing, as the title checked below
        // confirms.
        usd->trigger(0);
        test::settle(2);
        CurrencySheet *sheet = s.openModals<CurrencySheet>().value(0);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("تعديل عملة"));
        // Disabled but still filled in: the code and the rate are shown for reading, and the rate
        // is changed only in the rate dialog.
        QVERIFY(!sheet->codeField()->isEnabled());
        QVERIFY(!sheet->rateField()->isEnabled());
        QCOMPARE(sheet->codeField()->text(), QStringLiteral("USD"));
        QCOMPARE(sheet->rateField()->text(), QStringLiteral("13000.00"));
        QVERIFY(sheet->rateNote());
        QCOMPARE(sheet->rateNote()->text(), QStringLiteral("تحديث السعر يتم من زر \"تحديث السعر\" — أونلاين وللمالك فقط"));
        s.screenshotShown(sheet, QStringLiteral("currency-edit-sheet-ar"));
        // The Arabic name cleared: the old one stays.
        sheet->nameField()->setText(QStringLiteral("US Dollar"));
        sheet->nameArField()->setText(QString());
        sheet->decimalsField()->setText(QStringLiteral("3"));
        test::finish(sheet->save());
        QVERIFY(s.openModals<CurrencySheet>().isEmpty());
        // Read from the list after the save. The rate is compared as well, because its field held
        // the text "13000.00" and saving the sheet must not alter it.
        const CurrencyItem edited = *s.currency(QStringLiteral("cur-usd"));
        QCOMPARE(edited.name, QStringLiteral("US Dollar"));
        QCOMPARE(edited.nameAr, std::optional<QString>(QStringLiteral("دولار")));
        QCOMPARE(edited.decimalPlaces, 3);
        QCOMPARE(edited.exchangeRate, 13000.0);
    }

    // The fixed fields are checked too: a stored code the rules refuse cannot be saved from here.
    void editSheetChecksTheFixedFields()
    {
        CurrencySession s({});
        // A changed copy: the repository's own EUR stays valid, so the last check can tell whether
        // the sheet wrote anything.
        CurrencyItem odd = *s.currency(QStringLiteral("cur-eur"));
        odd.code = QStringLiteral("E");
        odd.exchangeRate = 0;
        // Built directly, without screen or dialog, because the sheet is only asked for its checks
        // here.
        CurrencySheet sheet(odd, s.repository(), false);
        sheet.save();
        QCOMPARE(sheet.codeField()->errorText(), std::optional<QString>(QStringLiteral("2-4 characters")));
        QCOMPARE(sheet.rateField()->errorText(), std::optional<QString>(QStringLiteral("Must be > 0")));
        // Waits for any write under way first; otherwise a wrongly started save could land after
        // the check and go unseen.
        test::finish(s.repository()->persisted());
        QCOMPARE(s.currency(QStringLiteral("cur-eur"))->code, QStringLiteral("EUR"));
    }

    // A write the table refuses is said on the sheet, in the screen's language; the sheet stays
    // open with what was typed, the list keeps what the table holds, and a second try stores it once.
    void failedSaveKeepsTheSheetOpen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("editing");
        QTest::newRow("adding") << "en" << false;
        QTest::newRow("adding, Arabic") << "ar" << false;
        QTest::newRow("editing") << "en" << true;
        QTest::newRow("editing, Arabic") << "ar" << true;
    }
    void failedSaveKeepsTheSheetOpen()
    {
        QFETCH(QString, language);
        QFETCH(bool, editing);
        CurrencySession s({.language = language});
        s.go(QStringLiteral("/currency"));
        const auto db = s.scope().read(appDatabaseProvider);
        // Makes SQLite refuse the write with a text of its own, which can then be recognised in
        // the toast. The trigger comes after the session is built, as it would otherwise refuse
        // the seeded rows too, and it covers only the kind of write the row is about.
        test::finish(db->customStatement(QStringLiteral("CREATE TRIGGER refuse_currency BEFORE %1 ON currencies "
                                                        "BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                                             .arg(editing ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"))));
        if (editing)
            cards(s.screen()).value(1)->trigger(0);
        else
            QTest::mouseClick(s.screen()->addButton(), Qt::LeftButton);
        test::settle(2);
        CurrencySheet *sheet = s.openModals<CurrencySheet>().value(0);
        QVERIFY(sheet);
        // When editing, the sheet comes filled in, so only the name is changed.
        if (!editing) {
            sheet->codeField()->setText(QStringLiteral("GBP"));
            sheet->symbolField()->setText(QStringLiteral("£"));
            sheet->rateField()->setText(QStringLiteral("16000"));
        }
        sheet->nameField()->setText(QStringLiteral("Pound Sterling"));

        test::finish(sheet->save());
        test::settle(2);
        QCOMPARE(s.openModals<CurrencySheet>().size(), 1);
        // The button must have left its loading state, or the user could not try again.
        QVERIFY(!sheet->saveButton()->isLoading());
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Pound Sterling"));
        const QList<VToast *> toasts = s.window()->findChildren<VToast *>();
        QVERIFY(!toasts.isEmpty());
        // The latest toast is the one about this save, whatever else may have been said before.
        const QString said = toasts.last()->message();
        QVERIFY2(said.startsWith(language == QLatin1String("ar") ? QStringLiteral("خطأ: ") : QStringLiteral("Error: ")),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("disk is full")), qPrintable(said));
        // Reads the repository's list and not the cards, so the inactive Lira is included. It is a
        // function because the names are compared twice, after the refused save and after the
        // accepted one.
        const auto named = [&s] {
            QStringList names;
            for (const CurrencyItem &c : s.scope().read(currencyRepositoryProvider))
                names << c.name;
            return names;
        };
        // The same in both cases: neither the new currency nor the changed name may show while the
        // table does not have it.
        QCOMPARE(named(), QStringList({"Dinar", "Dollar", "Euro", "Lira"}));

        // With the trigger gone, the same open sheet is saved again with nothing retyped. Editing
        // changes "Dollar" in its place; adding puts one "Pound Sterling" at the end, so the first
        // try must have left nothing behind.
        test::finish(db->customStatement(QStringLiteral("DROP TRIGGER refuse_currency")));
        test::finish(sheet->save());
        QVERIFY(s.openModals<CurrencySheet>().isEmpty());
        QCOMPARE(named(), editing ? QStringList({"Dinar", "Pound Sterling", "Euro", "Lira"})
                                  : QStringList({"Dinar", "Dollar", "Euro", "Lira", "Pound Sterling"}));
    }

    void deleteAsksFirstAndTheBaseHasNoButton()
    {
        CurrencySession s({});
        s.go(QStringLiteral("/currency"));
        CurrencyScreen *screen = s.screen();
        // Called directly, as the card's button is not what is tested here. The missing button on
        // the base currency is checked in listConverterAndHistory.
        auto asking = screen->_confirmDelete(*s.currency(QStringLiteral("cur-eur")));
        test::settle(2);
        VConfirmDialog *dialog = s.openModals<VConfirmDialog>().value(0);
        QVERIFY(dialog);
        QCOMPARE(dialog->headingText()->text(), QStringLiteral("Delete"));
        QCOMPARE(dialog->bodyText()->text(), QStringLiteral("Delete EUR?"));
        s.screenshotShown(dialog, QStringLiteral("currency-delete-en"));
        // The answer has to come before the finish below, because the task waits for the dialog.
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        test::finish(std::move(asking));
        test::settle(2);
        // EUR is gone from the cards, and the other two keep their order.
        QCOMPARE(codes(screen), QStringList({"IQD", "USD"}));
    }

    void cashierSeesNoRateButton()
    {
        // The session gives role 4 the same permissions as the owner, so the role alone takes the
        // rate button away. Deleting stays possible, as the card still has that button.
        CurrencySession s({.roleId = 4});
        s.go(QStringLiteral("/currency"));
        CurrencyCard *usd = cards(s.screen()).value(1);
        QVERIFY(usd);
        QVERIFY(!usd->updateRateButton());
        QVERIFY(usd->deleteButton());
    }

    void offlineGreysTheRateButton()
    {
        CurrencySession s({.online = false});
        s.go(QStringLiteral("/currency"));
        CurrencyCard *usd = cards(s.screen()).value(1);
        QVERIFY(usd && usd->updateRateButton());
        // Offline the owner keeps the button but cannot press it, unlike the cashier, who does not
        // get one at all.
        QVERIFY(!usd->updateRateButton()->isEnabled());
        QCOMPARE(usd->updateRateButton()->toolTip(), QStringLiteral("تحديث الأسعار متاح أونلاين فقط"));
        // The screen is not opened again: the change in the shared monitor alone has to bring the
        // button back.
        s.monitor->setOnline(true);
        test::settle(2);
        // The card is fetched anew because the grid may have rebuilt it when the connection
        // changed, and the old pointer would then no longer be valid.
        usd = cards(s.screen()).value(1);
        QVERIFY(usd->updateRateButton()->isEnabled());
        QCOMPARE(usd->updateRateButton()->toolTip(), QStringLiteral("Update Rate"));
    }
};

// The .moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file,
// so its generated code has to be compiled in here.
VELMORA_TEST_MAIN(CurrencyScreenTest)
#include "tst_currency_screen.moc"
