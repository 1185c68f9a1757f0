// The inputs of the voucher forms: what the amount field lets through, which accounts the account
// sheet offers and what a choice hands back, and the entries of the currency picker.
#include "../voucher_ui_fixture.h"
#include "features/accounts/ui/widgets/account_search_field.h"
#include "features/currency/providers/currency_providers.h"
#include "features/vouchers/ui/widgets/amount_input_field.h"
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"
#include "features/vouchers/ui/widgets/voucher_currency_picker.h"
#include "shared/widgets/v_text_controller.h"
#include "support/ui/box_bevel.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace velmora;
using test::AccountRow;
using test::VoucherWidgetFixture;

namespace {

// Codes sort as text in the sheet: 11015 comes between 1101 and 4101, where a numeric order would
// put it last. The tests below count on these exact codes and names, so a new row changes their
// expected lists.
void addChart(const test::VoucherTables &t)
{
    t.account({.id = "assets", .code = "1000", .name = "Assets", .isParent = true}); // a parent without children
    t.account({.id = "misc", .code = "1", .name = "Sundry"});
    t.account({.id = "cash", .code = "1101", .name = "Cash box", .nameAr = QStringLiteral("الصندوق")});
    // Shares the start 110 with two active accounts, so a search for 110 would list it if inactive
    // accounts were not left out.
    t.account({.id = "old", .code = "1102", .name = "Old cash", .active = false});
    // The Arabic name is present but empty, unlike the rows that leave it unset; in Arabic the
    // sheet shows a blank name, not "Petty cash".
    t.account({.id = "petty", .code = "11015", .name = "Petty cash", .nameAr = QStringLiteral("")});
    t.account({.id = "sales", .code = "4101", .name = "Sales", .type = "revenue", .nameAr = QStringLiteral("المبيعات")});
    t.account({.id = "returns", .code = "4102", .name = "Sales returns", .type = "revenue"});
    t.account({.id = "rent", .code = "5101", .name = "Rent", .type = "expense"});
    // Heads an account without being marked as a parent: offered.
    t.account({.id = "utilities", .code = "5200", .name = "Utilities", .type = "expense"});
    t.account({.id = "water", .code = "5201", .name = "Water", .type = "expense"});
}

// Fills just the members that the entry labels and choices are checked by; the rest, the rate
// among them, keep their defaults.
CurrencyItem currencyItem(const QString &id, const QString &code, const QString &symbol, bool isBase)
{
    CurrencyItem c;
    c.id = id;
    c.code = code;
    c.symbol = symbol;
    c.isBase = isBase;
    return c;
}

} // namespace

// Qt Test runs each slot once per row of the _data slot of the same name. The tests that need
// widgets build a fixture of their own on every run, so no rows or choices carry over, while the
// cutting, entry and row model tests call the code directly without a window.
class VoucherInputsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cutAmountText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        // The surplus digit is cut, not rounded; the next row shows the same, with 12.345 kept as
        // 12.34 and not 12.35.
        QTest::newRow("a third decimal") << "0.125" << "0.12";
        QTest::newRow("12.345") << "12.345" << "12.34";
        QTest::newRow("pasted with two decimals") << "1000.50" << "1000.50";
        // Everything from the first unfit character on is lost, so this gives 1 and not 1500.
        QTest::newRow("a thousands comma") << "1,500" << "1";
        QTest::newRow("a blank") << "1 000" << "1";
        QTest::newRow("a second point") << "1.2.3" << "1.2";
        QTest::newRow("a minus sign") << "-5" << "";
        QTest::newRow("a leading point") << ".5" << ".5";
        // A trailing point has to survive, or typing 7.5 key by key would lose the point before
        // the 5 arrives.
        QTest::newRow("a trailing point") << "7." << "7.";
        QTest::newRow("empty") << "" << "";
        // Typed on an Arabic keyboard: read by the form as the same number.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("١٢٣") << QStringLiteral("١٢٣");
        QTest::newRow("Arabic-Indic after Latin") << QStringLiteral("12٣") << QStringLiteral("12٣");
        // The Arabic separator counts as the point, so the limit of two decimals applies after it
        // and the last of the three digits is cut.
        QTest::newRow("the Arabic decimal separator") << QStringLiteral("١٢٫٣٤٥") << QStringLiteral("١٢٫٣٤");
        QTest::newRow("Persian digits") << QStringLiteral("۴۵.۶") << QStringLiteral("۴۵.۶");
        QTest::newRow("a letter first") << "a12" << "";
    }
    void cutAmountText()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        // Qualified because this slot has the same name and would hide the function inside the
        // class.
        QCOMPARE(velmora::cutAmountText(text), kept);
    }

    // Keys typed into the box: the text is cut at the first character that does not fit, and the
    // form's controller and action see what is kept.
    void typingIsCut_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("a third decimal") << "" << 0 << "0.125" << "0.12";
        // The key makes "a12", whose first character already fails, so the 12 behind it goes as
        // well.
        QTest::newRow("a letter before 12") << "12" << 0 << "a" << "";
        // The key makes "1.2.34"; the second point ends the text at "1.2".
        QTest::newRow("a point after the 1 of 12.34") << "12.34" << 1 << "." << "1.2";
        // Typed key by key the comma alone is dropped; pasted, it ends the text (above).
        QTest::newRow("a comma typed") << "" << 0 << "1,5" << "15";
    }
    void typingIsCut()
    {
        QFETCH(QString, start);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        VoucherWidgetFixture fx;
        auto *controller = new VTextController(start, fx.window.get());
        // A value no row expects, so an action that was never called cannot pass for one called
        // with an empty text.
        QString handed = QStringLiteral("<none>");
        auto *field = new AmountInputField(controller, [&handed](const QString &t) { handed = t; }, true, fx.window.get());
        field->show();
        field->editor()->setFocus();
        // The rows type before or inside the start text, so the position decides what the keys
        // make of it.
        field->editor()->setCursorPosition(cursor);
        QTest::keyClicks(field->editor(), typed);
        // The box, the form's controller and the last value handed to the action must agree after
        // the cut; a form that reads any one of them gets the same amount.
        QCOMPARE(field->text(), kept);
        QCOMPARE(controller->text(), kept);
        QCOMPARE(handed, kept);
        // Written left to right whatever the layout.
        QCOMPARE(field->editor()->layoutDirection(), Qt::LeftToRight);
    }

    void accountSheetOffers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("type"); // "" for every type
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("names");
        // Eight of the ten accounts: Assets is left out as a parent and Old cash as inactive.
        QTest::newRow("posting accounts only, by code")
            << "en" << "" << "" << QStringList{"1", "1101", "11015", "4101", "4102", "5101", "5200", "5201"}
            << QStringList{"Sundry", "Cash box", "Petty cash", "Sales", "Sales returns", "Rent", "Utilities", "Water"};
        QTest::newRow("of one type") << "en" << "expense" << "" << QStringList{"5101", "5200", "5201"}
                                     << QStringList{"Rent", "Utilities", "Water"};
        QTest::newRow("by code, not the inactive one") << "en" << "" << "110" << QStringList{"1101", "11015"}
                                                       << QStringList{"Cash box", "Petty cash"};
        QTest::newRow("other case") << "en" << "" << "SALES" << QStringList{"4101", "4102"} << QStringList{"Sales", "Sales returns"};
        // The type limits the search as well: both matches are revenue accounts, so the list is
        // empty.
        QTest::newRow("expense, a search only revenue matches") << "en" << "expense" << "Sales" << QStringList{} << QStringList{};
        // An empty Arabic name is shown as it is.
        QTest::newRow("Arabic names in Arabic") << "ar" << "" << "1101" << QStringList{"1101", "11015"}
                                                << QStringList{"الصندوق", ""};
        // Sales returns has no Arabic name, so only 4101 matches.
        QTest::newRow("by the Arabic name") << "ar" << "" << "المبيعات" << QStringList{"4101"} << QStringList{"المبيعات"};
    }
    void accountSheetOffers()
    {
        QFETCH(QString, language);
        QFETCH(QString, type);
        QFETCH(QString, query);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, names);
        VoucherWidgetFixture fx(language);
        addChart(fx.tables());
        // Not waited for here, since it completes only when the sheet closes; it is kept and
        // collected at the end. An empty type in the row becomes no filter at all.
        auto showing = AccountSearchSheet::show(fx.window.get(), type.isEmpty() ? std::nullopt : std::optional<QString>(type));
        AccountSearchSheet *sheet = fx.openModal<AccountSearchSheet>();
        QVERIFY(sheet);
        // Without this wait, the row that expects no accounts could pass on a list that has not
        // been read yet.
        QTRY_VERIFY(!sheet->isLoading());
        QVERIFY(sheet->searchBox()->hasFocus());
        sheet->searchBox()->insert(query); // typed keys cannot carry Arabic letters
        QTRY_COMPARE(sheet->listedCodes(), codes);
        QCOMPARE(sheet->listedNames(), names);
        QCOMPARE(sheet->showsEmpty(), codes.isEmpty());
        VModalLayer::of(sheet)->dismiss();
        // Dismissing the sheet completes the call with no account, which is the result of closing
        // it without a choice.
        QVERIFY(!QCoro::waitFor(std::move(showing)));
    }

    // Pictures of the two pickers' drawn rows in both languages, for comparing a change to how they
    // are drawn; only when VELMORA_SCREENSHOT_DIR names a folder.
    void pickerPictures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void pickerPictures()
    {
        // True for an unset variable and for an empty one, so an ordinary run skips both
        // languages.
        if (qEnvironmentVariableIsEmpty("VELMORA_SCREENSHOT_DIR"))
            QSKIP("VELMORA_SCREENSHOT_DIR names no folder");
        QFETCH(QString, language);
        VoucherWidgetFixture fx(language);
        addChart(fx.tables());
        // One contact with a Latin name and a phone, one with an Arabic name and none, so the
        // picture shows both forms of a row.
        fx.tables().contact("c1", "Layla Haddad", true, false, QStringLiteral("+965 5550 1111"));
        fx.tables().contact("s1", QStringLiteral("أطلس للتوريد"), false, true);

        auto accounts = AccountSearchSheet::show(fx.window.get(), std::nullopt);
        AccountSearchSheet *accountSheet = fx.openModal<AccountSearchSheet>();
        QVERIFY(accountSheet);
        // A picture taken before the rows arrive would show an empty list.
        QTRY_VERIFY(!accountSheet->listedCodes().isEmpty());
        // The sheet itself, once it has slid in: the scrim over the window fades meanwhile.
        QTest::qWait(600);
        test::saveScreenshot(accountSheet, QStringLiteral("account-picker-") + language);
        VModalLayer::of(accountSheet)->dismiss();
        QVERIFY(!QCoro::waitFor(std::move(accounts)));

        // The two texts are passed in by the caller, so they stay English in the Arabic run too.
        // With no filter given, the customer and the supplier are both listed.
        auto contacts = ContactPickerSheet::show(fx.window.get(), std::nullopt,
                                                 {QStringLiteral("Select Contact"), QStringLiteral("No contacts found")});
        ContactPickerSheet *contactSheet = fx.openModal<ContactPickerSheet>();
        QVERIFY(contactSheet);
        QTRY_COMPARE(contactSheet->listedNames().size(), 2);
        // The sheet itself, once it has slid in: the scrim over the window fades meanwhile.
        QTest::qWait(600);
        test::saveScreenshot(contactSheet, QStringLiteral("contact-picker-") + language);
        VModalLayer::of(contactSheet)->dismiss();
        QVERIFY(!QCoro::waitFor(std::move(contacts)));
    }

    void accountRows_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("one character") << "1" << "1" << "1 - asset";
        QTest::newRow("three") << "110" << "110" << "110 - asset";
        // The badge takes at most the first three characters of the code, 110 of 11015, while the
        // subtitle keeps the whole code.
        QTest::newRow("five") << "11015" << "110" << "11015 - asset";
    }
    void accountRows()
    {
        QFETCH(QString, code);
        QFETCH(QString, badge);
        QFETCH(QString, subtitle);
        // The model is filled by hand, so this needs neither a sheet nor a database.
        AccountSheetModel model(false);
        Account a;
        a.id = QStringLiteral("x");
        a.code = code;
        a.name = QStringLiteral("X");
        a.type = QStringLiteral("asset");
        model.setAccounts({a});
        QCOMPARE(model.data(model.index(0), AccountSheetModel::BadgeRole).toString(), badge);
        QCOMPARE(model.data(model.index(0), AccountSheetModel::SubtitleRole).toString(), subtitle);
    }

    void fieldHandsBackTheChoice()
    {
        // In Arabic, so the prompt, the name handed back and the name shown can be told from their
        // English forms.
        VoucherWidgetFixture fx(QStringLiteral("ar"));
        addChart(fx.tables());
        auto *field = new AccountSearchField(fx.window.get());
        field->show();
        QVERIFY(field->showsPrompt());
        QCOMPARE(field->shownText(), QStringLiteral("اختر حساب"));
        QStringList picked;
        field->setOnAccountSelected([&picked](QString id, QString name, QString code) { picked = {id, name, code}; });

        // Closed without a choice: nothing is called.
        field->activate();
        AccountSearchSheet *sheet = fx.openModal<AccountSearchSheet>();
        QVERIFY(sheet);
        VModalLayer::of(sheet)->dismiss();
        // Gives a late callback time to arrive before the check that none came.
        test::settle(2);
        QVERIFY(picked.isEmpty());

        field->activate();
        sheet = fx.openModal<AccountSearchSheet>();
        // The search leaves 1101 and 11015, so the index chosen below counts within the filtered
        // list and picks cash.
        QTest::keyClicks(sheet->searchBox(), QStringLiteral("1101"));
        QTRY_COMPARE(sheet->listedCodes(), (QStringList{"1101", "11015"}));
        sheet->choose(0);
        // The name handed back is the one listed in the current language, not "Cash box".
        QTRY_COMPARE(picked, (QStringList{"cash", "الصندوق", "1101"}));
        // The form passes the choice back in.
        field->setSelectedAccount(picked[0], picked[1]);
        QVERIFY(!field->showsPrompt());
        QCOMPARE(field->shownText(), QStringLiteral("الصندوق"));
        // The id alone decides whether an account is selected: with an empty id the prompt returns
        // even though a name is given.
        field->setSelectedAccount(QString(), QStringLiteral("stale"));
        QVERIFY(field->showsPrompt());

        // Locked: the tap runs the action and opens nothing.
        int taps = 0;
        field->setLockedTap([&taps] { ++taps; });
        field->activate();
        test::settle(2);
        QCOMPARE(taps, 1);
        // The sheets closed earlier may still be children of the window, so the check is that none
        // is open, not that none exists.
        for (AccountSearchSheet *s : fx.window->findChildren<AccountSearchSheet *>())
            QVERIFY(!VModalLayer::of(s) || VModalLayer::of(s)->isFinished());
    }

    void currencyEntries_data()
    {
        QTest::addColumn<QList<bool>>("bases");
        QTest::addColumn<QStringList>("labels");
        // A label is the code and the symbol; the EUR item has no symbol and shows its code alone.
        QTest::newRow("base first, then the others") << QList<bool>{true, false, false} << QStringList{"KWD KD", "USD $", "EUR"};
        // USD is the base and second in the list, yet its entry leads; KWD and EUR follow in list
        // order.
        QTest::newRow("the base named where it stands") << QList<bool>{false, true, false} << QStringList{"USD $", "KWD KD", "EUR"};
        // Without a base a dash takes the first place, so three currencies make four entries.
        QTest::newRow("no base") << QList<bool>{false, false, false} << QStringList{"—", "KWD KD", "USD $", "EUR"};
    }
    void currencyEntries()
    {
        QFETCH(QList<bool>, bases);
        QFETCH(QStringList, labels);
        std::vector<CurrencyItem> list{currencyItem("kwd", "KWD", "KD", bases[0]), currencyItem("usd", "USD", "$", bases[1]),
                                       currencyItem("eur", "EUR", "", bases[2])};
        QStringList shown;
        for (const auto &e : currencyPickerEntries(list))
            shown << e.label;
        QCOMPARE(shown, labels);
        // The first entry carries no id in any of the rows, be it the base or the dash: choosing
        // it means no foreign currency.
        QVERIFY(!currencyPickerEntries(list).front().currencyId);
        QVERIFY(!currencyPickerChoice(list, std::nullopt));
        QCOMPARE(currencyPickerChoice(list, QStringLiteral("eur"))->code, QStringLiteral("EUR"));
        // An id that is not in the list counts as no choice.
        QCOMPARE(currencyPickerChoice(list, QStringLiteral("gone")), std::optional<CurrencyItem>());
        if (bases[1])
            QVERIFY(!currencyPickerChoice(list, QStringLiteral("usd"))); // a base entry reports none
    }

    // The platform's drop-down paints its bevel, a dark edge, along a box's end, in either direction.
    void currencyBoxDrawsNoPlatformBevel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dense");
        QTest::newRow("English") << "en" << false;
        QTest::newRow("Arabic") << "ar" << false;
        QTest::newRow("English, in a line") << "en" << true;
        QTest::newRow("Arabic, in a line") << "ar" << true;
    }
    void currencyBoxDrawsNoPlatformBevel()
    {
        QFETCH(QString, language);
        QFETCH(bool, dense);
        VoucherWidgetFixture fx(language);
        const auto t = fx.tables();
        // Two active currencies are needed, because with one the picker hides and there is no box
        // to look at.
        t.currency("kwd", "KWD", "KD", 1, true);
        t.currency("usd", "USD", "$", 0.3, false);
        auto *picker = new VoucherCurrencyPicker(QStringLiteral("Currency"), dense, fx.window.get());
        // No layout sizes the picker here, so it gets a fixed width and the height it asks for.
        picker->resize(320, picker->sizeHint().height());
        picker->show();
        QTRY_COMPARE(picker->entryLabels().size(), 2);
        test::settle();
        // The helper answers with a text that is empty when it finds no dark edge, so a failed
        // comparison prints what it found.
        QCOMPARE(test::darkPixelAtBoxEnd(picker->comboBox()), QString());
    }

    void currencyPickerFollowsActiveCurrencies()
    {
        VoucherWidgetFixture fx;
        const auto t = fx.tables();
        t.currency("kwd", "KWD", "KD", 1, true);
        t.currency("usd", "USD", "$", 0.3, false, false);
        auto *picker = new VoucherCurrencyPicker(QStringLiteral("Currency"), false, fx.window.get());
        // The outer optional tells whether the callback ran, the inner one what it reported. A
        // choice of the base is a call that carries no currency, and a single optional could not
        // tell that from no call.
        std::optional<std::optional<CurrencyItem>> reported;
        picker->setOnCurrencyChanged([&reported](std::optional<CurrencyItem> c) { reported = std::move(c); });
        // Chosen while USD is still inactive. The picker has to keep the id, as the check for
        // index 2 further down relies on it once USD becomes active.
        picker->setSelectedCurrencyId(QStringLiteral("usd"));
        picker->show();
        QTRY_COMPARE(fx.scope->read(activeCurrenciesProvider).size(), size_t(1));
        test::settle();
        // One active currency: no room at all.
        QVERIFY(picker->isHidden());

        // The list is read again after a pull; here after the rows change.
        const auto reload = [&fx] { QCoro::waitFor(fx.scope->notifier(currencyRepositoryProvider)->_loadFromDb()); };
        t.exec(QStringLiteral("UPDATE currencies SET active = 1 WHERE id = 'usd'"));
        t.currency("eur", "EUR", "€", 0.33, false);
        reload();
        // The base leads and EUR stands before USD although it was inserted later.
        QTRY_COMPARE(picker->entryLabels(), (QStringList{"KWD KD", "EUR €", "USD $"}));
        QVERIFY(!picker->isHidden());
        QCOMPARE(picker->shownIndex(), 2);
        picker->choose(1);
        QCOMPARE(reported.value()->id, QStringLiteral("eur"));
        picker->choose(0);
        // Both halves count: the callback ran, and it carried no currency.
        QVERIFY(reported.has_value() && !reported->has_value());

        // The chosen currency is no longer active: the base entry shows.
        picker->setSelectedCurrencyId(QStringLiteral("usd"));
        t.exec(QStringLiteral("UPDATE currencies SET active = 0 WHERE id = 'usd'"));
        reload();
        QTRY_COMPARE(picker->entryLabels(), (QStringList{"KWD KD", "EUR €"}));
        // Index 0 is the base entry, KWD, as USD has left the list.
        QCOMPARE(picker->shownIndex(), 0);
    }
};

VELMORA_TEST_MAIN(VoucherInputsTest)
#include "tst_voucher_inputs.moc"
