// The checkout sheet's tender in several currencies, driven offscreen over the sale screen: when
// the switch is offered, the rows and what each shows, the change and "بدون فكة", the status box,
// the sale recorded through the order service with its queued receipt, the refusals that leave
// everything as the cashier left it, and the automatic print after a sale.
#include "core/db/database_test_support.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/platform_providers.h"
#include "core/router/ui/router_view.h"
#include "core/sync/engine/sync_engine.h"
#include "features/currency/data/currency_repository.h"
#include "features/pos/data/print_service.h"
#include "features/pos/providers/cart_provider.h"
#include "features/pos/providers/checkout_provider.h"
#include "features/pos/ui/screens/pos_screen.h"
#include "features/pos/ui/widgets/cart_panel.h"
#include "features/pos/ui/widgets/checkout_sheet.h"
#include "features/pos/ui/widgets/mc_tender_section.h"
#include "features/pos/ui/widgets/payment_method_selector.h"
#include "features/settings/providers/settings_providers.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "support/ui/box_bevel.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <algorithm>

#include <QCoroSignal>

using namespace velmora;
using test::SessionFixture;

// Lets the enum travel through the test table: addColumn() and QFETCH carry the printer column by
// its meta type.
Q_DECLARE_METATYPE(PrinterType)

namespace {

std::shared_ptr<ConnectivityMonitor> offline()
{
    auto monitor = std::make_shared<ConnectivityMonitor>();
    monitor->setOnline(false);
    return monitor;
}

// The signal a held print dialog waits on. It keeps no state, so a release() sent before the
// dialog waits is lost; the tests check that the dialog has opened first.
class Gate : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

// The system print dialog, closed with "print" at once or once the test lets it.
class HeldPrintDialog : public SystemPrintDialog {
public:
    // False closes the dialog with "print" at once; true keeps it open until the gate is released
    // or the token is cancelled.
    bool hold = false;
    int opened = 0;
    // Runs at the moment of opening, before any waiting, so a test can record the state the print
    // starts in.
    std::function<void()> onOpen;
    Gate gate;

    // Counts the opening, runs the hook and, when held, suspends until the gate's signal. Release
    // and cancellation arrive through that same signal, so the token is asked afterwards which of
    // the two it was: cancelled gives false, a plain release gives true, which stands for "print".
    QCoro::Task<bool> open(QString, QPageSize, PaintPage, std::shared_ptr<CancelToken> cancel) override
    {
        ++opened;
        if (onOpen)
            onOpen();
        if (hold) {
            // Closed as cancelled when the token fires, as the real dialog is.
            QMetaObject::Connection closing;
            // Turns the token's signal into the gate's, so one co_await ends in both cases. A null
            // token leaves the connection empty, and disconnecting an empty connection does
            // nothing.
            if (cancel)
                closing = QObject::connect(cancel.get(), &CancelToken::cancelled, &gate, &Gate::release);
            auto released = qCoro(&gate, &Gate::released);
            co_await released;
            // Without this a later cancel of the same token would still fire the gate and could
            // end another wait on it.
            QObject::disconnect(closing);
            if (cancel && cancel->isCancelled())
                co_return false;
        }
        co_return true;
    }
};

// The defaults describe the full shop; a test names just what it changes, in the order of
// declaration that designated initialisers demand.
struct Options {
    QString language = QStringLiteral("en");
    bool foreignCurrency = true;
    // Base units for one dollar: 5 USD count as 5 x 3.75 = 18.75 SAR.
    double usdRate = 3.75;
    bool usdCashBox = true;
    bool cashCustomer = true;
    int width = 1100;
    int height = 900;
    std::shared_ptr<HeldPrintDialog> printDialog = std::make_shared<HeldPrintDialog>();
};

// A shop whose base currency is SAR; USD (when kept) may have a cash box of its own. Nothing leaves
// the machine: the device is offline, so the sale is queued.
struct Shop {
    // The overrides go in with the fixture's construction, before anything is read from its scope.
    // The rows follow, and the currencies are loaded last, once their rows are in place.
    explicit Shop(const Options &options)
        : f({.language = options.language, .width = options.width, .height = options.height,
             .overrides = {connectivityMonitorProvider.overrideWithValue(offline()),
                           systemPrintDialogProvider.overrideWithValue(std::shared_ptr<SystemPrintDialog>(options.printDialog))}})
    {
        // The prices make the cart of checkout(): 2 x 12.50 + 2 x 2.00 = 29.00.
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity) VALUES "
                            "('p-tea', 'Green Tea', 12.5, 20), ('p-water', 'Water', 2, 100)"));
        // With this contact present a customer gets selected without anyone choosing one; without
        // it a sale in several currencies is refused.
        if (options.cashCustomer)
            exec(QStringLiteral("INSERT INTO contacts (id, name, is_customer) VALUES ('k-cash', 'Cash Customer', 1)"));
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base) VALUES "
                            "('c-sar', 'SAR', 'ر.س', 1, 1)"));
        if (options.foreignCurrency)
            exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base) VALUES "
                                "('c-usd', 'USD', '$', ?, 0)"),
                 {options.usdRate});
        // No account names the base currency: Main Cash has a null currency_id and serves SAR,
        // while the dollar box below is found by its currency.
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for, currency_id, synced) VALUES "
                            "('a-cash', '1111', 'Main Cash', 'asset', 'debit', 'main_cash', NULL, 1), "
                            "('a-ar', '1200', 'Receivables', 'asset', 'debit', 'accounts_receivable', NULL, 1), "
                            "('a-sales', '4100', 'Sales', 'revenue', 'credit', 'sales_revenue', NULL, 1)"));
        if (options.usdCashBox)
            exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, currency_id, synced) VALUES "
                                "('a-usd', '1112', 'USD Cash', 'asset', 'debit', 'c-usd', 1)"));
        // The currencies were written with plain SQL and not through the repository, so it is told
        // to read them in before the sheet asks for them.
        test::finish(f.scope().notifier(currencyRepositoryProvider)->_loadFromDb());
    }

    // Blocks until the statement has run, so the next line of a test can count on its effect.
    void exec(const QString &sql, SqlArgs args = {})
    {
        auto db = f.scope().read(appDatabaseProvider);
        test::finish(db->customStatement(sql, std::move(args)));
    }
    QueryRow single(const QString &sql)
    {
        auto db = f.scope().read(appDatabaseProvider);
        return test::result(db->customSelect(sql).getSingle());
    }
    qint64 count(const QString &table)
    {
        // The table names come from the test itself.
        return single(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).read<qint64>(u"n");
    }

    // Two teas and two waters (29.00), then the checkout sheet fully risen.
    CheckoutSheet *checkout()
    {
        // Drives the cashier's way to the sheet: opens the sale screen, fills the cart and presses
        // the panel's checkout button. Null when the sale screen or the sheet does not appear.
        f.go(QStringLiteral("/pos"));
        auto *screen = qobject_cast<PosScreen *>(f.view()->currentScreen());
        if (!screen)
            return nullptr;
        auto db = f.scope().read(appDatabaseProvider);
        auto cart = f.scope().notifier(cartProvider);
        for (const Product &p : test::result(db->select(db->products()).get())) {
            cart->addProduct(p);
            // addProduct() puts a new line at the end of the cart, since each product comes once,
            // so back() is the line just added.
            cart->updateQuantity(cart->state().items.back().cartKey(), 2);
        }
        test::settle(2);
        QTest::mouseClick(screen->cartPanel()->summary()->checkoutButton(), Qt::LeftButton);
        CheckoutSheet *sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = f.window()->findChild<CheckoutSheet *>()) != nullptr; }))
            return nullptr;
        // The paid field may take the total after the sheet has appeared. This wait and the next
        // are not checked: if one runs out, the sheet is returned all the same and the test's own
        // checks decide.
        QTest::qWaitFor([&] { return sheet->paidField()->text() == QLatin1String("29"); });
        // Until the rising animation ends, the sheet's widgets are still moving, and clicks and
        // measured positions could miss.
        QTest::qWaitFor([&] { return VModalLayer::of(sheet)->progress() == 1.0; });
        return sheet;
    }

    // The checkout sheet with the tender in several currencies switched on.
    McTenderSection *tender()
    {
        // Kept in the member so that a test which is handed the section can still reach the sheet,
        // as screenshots() does.
        sheet = checkout();
        if (!sheet)
            return nullptr;
        // click() toggles, so this relies on a fresh sheet starting with the switch off.
        sheet->mcSwitch()->click();
        return sheet->mcSection();
    }

    // The messages come in the order findChildren() meets the toasts; automaticPrintAfterASale()
    // takes the first for the confirmation and the last for the print's outcome.
    QStringList toasts() const
    {
        QStringList out;
        for (auto *t : f.window()->findChildren<VToast *>())
            out << t->message();
        return out;
    }

    SessionFixture f;
    CheckoutSheet *sheet = nullptr;
};

// The rows "English" and "Arabic" with the column "language".
void languageRows()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Arabic") << QStringLiteral("ar");
}

void choose(QComboBox *box, const QString &code)
{
    // An unknown text gives index -1, which clears the box, so a mistyped code shows up as a
    // missing currency.
    box->setCurrentIndex(box->findText(code));
}

// The status box as "caption=value" lines.
QStringList status(McTenderSection *section)
{
    QStringList out;
    for (const auto &[caption, value] : section->statusRows())
        out << caption + QStringLiteral("=") + value;
    return out;
}

} // namespace

class CheckoutSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In a 1280 by 800 window the cashier sees the amount received, the change and how the sale is
    // paid without scrolling, above the Place Order bar.
    void theTenderFitsA1280By800Window_data()
    {
        languageRows();
    }

    void theTenderFitsA1280By800Window()
    {
        QFETCH(QString, language);
        Shop shop({.language = language, .width = 1280, .height = 800});
        CheckoutSheet *sheet = shop.checkout();
        QVERIFY(sheet);
        test::settle(2);
        shop.f.screenshot(QStringLiteral("checkout-1280x800-") + language);
        auto *scroll = sheet->findChild<QScrollArea *>();
        QVERIFY(scroll);
        const QRect view = scroll->viewport()->rect();
        QStringList hidden;
        const QList<QWidget *> needed{sheet->paymentSelector(), sheet->paidField(), sheet->receivedField(),
                                      sheet->findChild<QWidget *>(QStringLiteral("changeBox"))};
        // Collects the names before failing, so the message lists the fields out of sight
        // together.
        for (QWidget *w : needed) {
            // isVisibleTo() tells that nobody hid the widget, not that it is scrolled into view;
            // the rectangle test below covers that.
            QVERIFY(w && w->isVisibleTo(sheet));
            // The widget's rectangle in the viewport's coordinates; it has to lie inside entirely,
            // so a field cut off at the edge counts as hidden.
            const QRect shown(w->mapTo(scroll->viewport(), QPoint()), w->size());
            if (!view.contains(shown))
                hidden << w->objectName();
        }
        QVERIFY2(hidden.isEmpty(), qPrintable(QStringLiteral("below the fold: ") + hidden.join(QStringLiteral(", "))));
        // The sheet stands within the window, Place Order at its foot.
        const QRect inWindow(sheet->mapTo(shop.f.window(), QPoint()), sheet->size());
        QVERIFY(shop.f.window()->rect().contains(inWindow));
        QVERIFY(sheet->placeOrderButton()->isVisible());
    }

    void switchOnlyWithAForeignCurrency_data()
    {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("base currency only") << false;
        QTest::newRow("a foreign currency besides") << true;
    }

    void switchOnlyWithAForeignCurrency()
    {
        QFETCH(bool, foreign);
        Shop shop({.foreignCurrency = foreign});
        CheckoutSheet *sheet = shop.checkout();
        QVERIFY(sheet);
        QCOMPARE(sheet->showsMcSwitch(), foreign);
        QVERIFY(sheet->showsPaidField());
    }

    // The switch that opens the tender in several currencies reads in the language shown.
    void switchReadsInTheLanguageShown_data() { languageRows(); }
    void switchReadsInTheLanguageShown()
    {
        QFETCH(QString, language);
        Shop shop({.language = language});
        CheckoutSheet *sheet = shop.checkout();
        QVERIFY(sheet);
        auto *subtitle = sheet->findChild<VText *>(QStringLiteral("mcSwitchSubtitle"));
        QVERIFY(subtitle);
        const bool english = language == u"en";
        QCOMPARE(sheet->mcSwitch()->text(), english ? QStringLiteral("Multi-currency payment") : QStringLiteral("دفع متعدد العملات"));
        QCOMPARE(subtitle->text(), english ? QStringLiteral("One line per currency, converted at the last synced rate")
                                           : QStringLiteral("سطر لكل عملة — التحويل بآخر سعر صرف مُزامَن"));
    }

    // On: one empty row whose remove button waits for a second row; off: the single-currency
    // fields again, and the rows kept for the next time.
    void switchStartsWithOneEmptyRow()
    {
        Shop shop({});
        CheckoutSheet *sheet = shop.checkout();
        QVERIFY(sheet);
        // The section exists before the switch is pressed and keeps its rows when it is hidden, so
        // one pointer serves the whole test.
        McTenderSection *mc = sheet->mcSection();
        sheet->mcSwitch()->click();
        QVERIFY(sheet->isMcEnabled());
        QVERIFY(!sheet->showsPaidField());
        QCOMPARE(mc->rowCount(), 1);
        QCOMPARE(mc->currencyBox(0)->currentIndex(), -1);
        QVERIFY(mc->amountField(0)->text().isEmpty());
        // A sole row cannot be removed, which keeps at least one row in the section.
        QVERIFY(!mc->removeButton(0)->isEnabled());
        QTest::mouseClick(mc->addButton(), Qt::LeftButton);
        QCOMPARE(mc->rowCount(), 2);
        QVERIFY(mc->removeButton(0)->isEnabled());
        QVERIFY(mc->removeButton(1)->isEnabled());
        // Marks the second row, so that after the first is removed the remaining one can be told
        // apart: USD at index 0 shows the right row went.
        choose(mc->currencyBox(1), QStringLiteral("USD"));
        QTest::mouseClick(mc->removeButton(0), Qt::LeftButton);
        QCOMPARE(mc->rowCount(), 1);
        QCOMPARE(mc->currencyBox(0)->currentText(), QStringLiteral("USD"));
        QVERIFY(!mc->removeButton(0)->isEnabled());

        sheet->mcSwitch()->click();
        QVERIFY(sheet->showsPaidField());
        QVERIFY(!mc->isVisibleTo(sheet));
        sheet->mcSwitch()->click();
        QCOMPARE(mc->rowCount(), 1);
        QCOMPARE(mc->currencyBox(0)->currentText(), QStringLiteral("USD"));
    }

    // The currency boxes are the kit's rounded fields, with no platform drop-down bevel over
    // their end, whichever way the sheet reads.
    void tenderBoxesShowNoPlatformBevel_data()
    {
        languageRows();
    }
    void tenderBoxesShowNoPlatformBevel()
    {
        QFETCH(QString, language);
        Shop shop({.language = language});
        McTenderSection *mc = shop.tender();
        QVERIFY(mc);
        test::settle(2);
        QCOMPARE(test::darkPixelAtBoxEnd(mc->currencyBox(0)), QString());
        QCOMPARE(test::darkPixelAtBoxEnd(mc->changeCurrencyBox()), QString());
    }

    void rowShowsItsBaseValueAndRate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("cashBox");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("box");
        // 2 x 250 = 500.00 in the base currency; the rate is written without needless decimals.
        QTest::newRow("rate 250") << 250.0 << "2" << true << "≈ 500.00 (سعر 250)" << "الصندوق: USD Cash";
        // The rate with the places it has: 3.75 once read "4".
        QTest::newRow("rate with its decimals") << 3.75 << "2" << true << "≈ 7.50 (سعر 3.75)" << "الصندوق: USD Cash";
        // A chosen currency without an amount counts as 0 but still shows its rate.
        QTest::newRow("no amount yet") << 3.75 << "" << true << "≈ 0.00 (سعر 3.75)" << "الصندوق: USD Cash";
        // The comma is read as grouping: 1,000 x 3.75 = 3,750.00.
        QTest::newRow("grouped amount") << 3.75 << "1,000" << true << "≈ 3,750.00 (سعر 3.75)" << "الصندوق: USD Cash";
        // Without a dollar account the line says that a USD box will be created automatically.
        QTest::newRow("no cash box yet") << 3.75 << "2" << false << "≈ 7.50 (سعر 3.75)" << "سيُنشأ صندوق USD تلقائياً";
        // 2 x 3.7625 = 7.525, shown as 7.53, while the rate keeps its four places.
        QTest::newRow("four places") << 3.7625 << "2" << true << "≈ 7.53 (سعر 3.7625)" << "الصندوق: USD Cash";
    }

    void rowShowsItsBaseValueAndRate()
    {
        QFETCH(double, rate);
        QFETCH(QString, amount);
        QFETCH(bool, cashBox);
        QFETCH(QString, value);
        QFETCH(QString, box);
        Shop shop({.usdRate = rate, .usdCashBox = cashBox});
        McTenderSection *mc = shop.tender();
        QVERIFY(mc);
        // Nothing under a row until its currency is chosen.
        QVERIFY(mc->rowValueText(0).isEmpty());
        choose(mc->currencyBox(0), QStringLiteral("USD"));
        QTest::keyClicks(mc->amountField(0), amount);
        QCOMPARE(mc->rowValueText(0), value);
        // The box's name can arrive later than the conversion, so it is waited for while the value
        // is compared at once.
        QVERIFY2(QTest::qWaitFor([&] { return mc->rowCashBoxText(0) == box; }), qPrintable(mc->rowCashBoxText(0)));
        // The base currency shows its cash box but no conversion.
        choose(mc->currencyBox(0), QStringLiteral("SAR"));
        // The amount typed for USD is still in the field, so the empty text comes from the
        // currency and not from a missing amount.
        QVERIFY(mc->rowValueText(0).isEmpty());
        QVERIFY2(QTest::qWaitFor([&] { return mc->rowCashBoxText(0) == QStringLiteral("الصندوق: Main Cash"); }),
                 qPrintable(mc->rowCashBoxText(0)));
    }

    // 10 SAR and 5 USD (18.75) against 29.00, then 100 SAR in place of the 10.
    void statusBoxFollowsTheTender()
    {
        Shop shop({});
        McTenderSection *mc = shop.tender();
        QVERIFY(mc);
        QCOMPARE(status(mc), (QStringList{"المقبوض (أساسي)=0.00", "Remaining Amount=29.00"}));
        QVERIFY(mc->statusShowsRemaining());
        // 29.00 / 3.75 = 7.733, shown as 7.73 USD.
        choose(mc->currencyBox(0), QStringLiteral("USD"));
        // A currency chosen without an amount already tells what is left in it.
        QCOMPARE(status(mc), (QStringList{"المقبوض (أساسي)=0.00", "Remaining Amount=29.00", "المتبقي بـ USD=7.73 $"}));
        QTest::keyClicks(mc->amountField(0), QStringLiteral("5"));
        QTest::mouseClick(mc->addButton(), Qt::LeftButton);
        choose(mc->currencyBox(1), QStringLiteral("SAR"));
        QTest::keyClicks(mc->amountField(1), QStringLiteral("10"));
        // 18.75 + 10 = 28.75 leaves 0.25, which is 0.0667 USD and shows as 0.07.
        QCOMPARE(status(mc), (QStringList{"المقبوض (أساسي)=28.75", "Remaining Amount=0.25", "المتبقي بـ USD=0.07 $"}));
        // The 0 is typed behind the 10 and makes it 100. 18.75 + 100 = 118.75 exceeds 29.00 by
        // 89.75, and 89.75 / 3.75 = 23.93 USD; the box changes from what remains to the change
        // due.
        QTest::keyClicks(mc->amountField(1), QStringLiteral("0"));
        QCOMPARE(status(mc), (QStringList{"المقبوض (أساسي)=118.75", "الحالة=مدفوع بالكامل", "الفكة المستحقة=89.75",
                                          "الفكة بـ USD=23.93 $"}));
        QVERIFY(!mc->statusShowsRemaining());
    }

    // "بدون فكة" keeps what was typed in the field but counts none of it.
    void noChangeKeepsTheTypedAmountOutOfTheSums()
    {
        Shop shop({});
        McTenderSection *mc = shop.tender();
        QVERIFY(mc);
        QVERIFY(!mc->changeAmountField()->isEnabled());
        choose(mc->currencyBox(0), QStringLiteral("SAR"));
        QTest::keyClicks(mc->amountField(0), QStringLiteral("50"));
        choose(mc->changeCurrencyBox(), QStringLiteral("USD"));
        QVERIFY(mc->changeAmountField()->isEnabled());
        QTest::keyClicks(mc->changeAmountField(), QStringLiteral("4"));
        // 4 USD x 3.75 = 15.00 of change, which leaves 50.00 - 15.00 = 35.00 applied to the sale.
        QCOMPARE(mc->changeBaseText(), QStringLiteral("الفكة بالأساسي: 15.00"));
        QCOMPARE(mc->math().appliedBase(), Money::fromMinor(3500));
        QVERIFY(mc->changeLine().has_value());

        choose(mc->changeCurrencyBox(), QStringLiteral("بدون فكة"));
        // The 4 is still shown, so the sums below must come from the missing currency and not from
        // an emptied field.
        QCOMPARE(mc->changeAmountField()->text(), QStringLiteral("4"));
        QVERIFY(!mc->changeAmountField()->isEnabled());
        QVERIFY(mc->changeBaseText().isEmpty());
        QCOMPARE(mc->math().appliedBase(), Money::fromMinor(5000));
        QVERIFY(!mc->changeLine().has_value());
        QCOMPARE(status(mc).first(), QStringLiteral("المقبوض (أساسي)=50.00"));
    }

    // The sale is refused; the sheet stays with everything the cashier entered, the button can be
    // pressed again and the sync engine runs.
    void refusedSaleLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<bool>("multiCurrency");
        QTest::addColumn<double>("teaInStock");
        QTest::addColumn<bool>("cashCustomer");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("changeCurrency");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("status");
        // Two teas are in the cart when the stock falls to 1, so the refusal comes from the check
        // made while placing the order.
        QTest::newRow("single currency, the tea sold meanwhile")
            << false << 1.0 << true << "" << "" << "" << ""
            << "Error: Exception: Insufficient stock for Green Tea (available: 1.0, in cart: 2.0)" << QStringList{};
        // The row exists but has neither currency nor amount, so it does not count as a payment
        // line.
        QTest::newRow("every row empty")
            << true << 20.0 << true << "" << "" << "" << ""
            << "Error: Exception: الدفع متعدد العملات يتطلب سطر دفع واحداً على الأقل"
            << QStringList{"المقبوض (أساسي)=0.00", "Remaining Amount=29.00"};
        // 2 x 3.75 = 7.50 received, 21.50 left, and 21.50 / 3.75 = 5.73 USD. The tender is short
        // as well, yet the message is about the customer.
        QTest::newRow("no customer")
            << true << 20.0 << false << "USD" << "2" << "" << ""
            << "Error: Exception: الدفع متعدد العملات يتطلب اختيار عميل"
            << QStringList{"المقبوض (أساسي)=7.50", "Remaining Amount=21.50", "المتبقي بـ USD=5.73 $"};
        // 10 SAR in and 10 SAR back leave 0, and the net has to be greater than 0.
        QTest::newRow("change worth the whole tender")
            << true << 20.0 << true << "SAR" << "10" << "SAR" << "10"
            << "Error: Exception: صافي المقبوض يجب أن يكون أكبر من صفر بعد الفكة"
            << QStringList{"المقبوض (أساسي)=0.00", "Remaining Amount=29.00"};
    }

    void refusedSaleLeavesEverythingAsItWas()
    {
        QFETCH(bool, multiCurrency);
        QFETCH(double, teaInStock);
        QFETCH(bool, cashCustomer);
        QFETCH(QString, currency);
        QFETCH(QString, amount);
        QFETCH(QString, changeCurrency);
        QFETCH(QString, change);
        QFETCH(QString, error);
        QFETCH(QStringList, status);
        Shop shop({.cashCustomer = cashCustomer});
        CheckoutSheet *sheet = shop.checkout();
        QVERIFY(sheet);
        ProviderScope &scope = shop.f.scope();
        // The customer can be selected some time after the sheet opens; a snapshot taken earlier
        // would differ from the later state though the refusal changed nothing.
        if (cashCustomer)
            QVERIFY(QTest::qWaitFor([&] { return scope.read(selectedCustomerIdProvider).has_value(); }));
        sheet->couponField()->setText(QStringLiteral("EID10"));
        QTest::mouseClick(sheet->applyCouponButton(), Qt::LeftButton);
        // Typed while the single-currency fields are still showing, so the test can also see that
        // this amount survives the switch.
        QTest::keyClicks(sheet->receivedField(), QStringLiteral("50"));
        McTenderSection *mc = sheet->mcSection();
        if (multiCurrency) {
            sheet->mcSwitch()->click();
            if (!currency.isEmpty())
                choose(mc->currencyBox(0), currency);
            QTest::keyClicks(mc->amountField(0), amount);
            if (!changeCurrency.isEmpty())
                choose(mc->changeCurrencyBox(), changeCurrency);
            QTest::keyClicks(mc->changeAmountField(), change);
            // The :: is needed because the fetched variable status hides the function of that
            // name.
            QCOMPARE(::status(mc), status);
        }
        // Changed after the cart was filled, as if another till had sold tea in the meantime; the
        // other rows write back 20, the stock the shop began with.
        shop.exec(QStringLiteral("UPDATE products SET quantity = ? WHERE id = 'p-tea'"), {teaInStock});
        // The snapshots are taken after the last input and before the button is pressed, so a
        // difference points to the refused sale.
        const CartState cartBefore = scope.read(cartProvider);
        const std::optional<QString> customerBefore = scope.read(selectedCustomerIdProvider);

        QTest::mouseClick(sheet->placeOrderButton(), Qt::LeftButton);
        QVERIFY2(QTest::qWaitFor([&] { return shop.toasts().contains(error); }), qPrintable(shop.toasts().join(" | ")));
        // The toast can appear before the placing has wound up, so the flag is waited for before
        // the state is compared.
        QVERIFY(QTest::qWaitFor([&] { return !scope.read(isPlacingOrderProvider); }));
        QVERIFY(!scope.read(syncEngineProvider)->paused());
        QCOMPARE(shop.f.window()->findChild<CheckoutSheet *>(), sheet);
        QVERIFY(sheet->placeOrderButton()->isEnabled());
        QVERIFY(!sheet->placeOrderButton()->isLoading());
        QVERIFY(scope.read(cartProvider) == cartBefore);
        QCOMPARE(scope.read(selectedCustomerIdProvider), customerBefore);
        QCOMPARE(scope.read(couponCodeProvider), QStringLiteral("EID10"));
        QCOMPARE(scope.read(paidAmountProvider), Money::fromDouble(29.0));
        QCOMPARE(scope.read(receivedAmountProvider), Money::fromDouble(50.0));
        QCOMPARE(sheet->receivedField()->text(), QStringLiteral("50"));
        QVERIFY(scope.read(selectedPaymentProvider) == PaymentMethod::cash);
        QCOMPARE(sheet->isMcEnabled(), multiCurrency);
        if (multiCurrency) {
            QCOMPARE(mc->rowCount(), 1);
            QCOMPARE(mc->amountField(0)->text(), amount);
            QCOMPARE(::status(mc), status);
        }
        // Neither an order nor anything to send is left behind: a refused sale must not reach the
        // server later.
        QCOMPARE(shop.count(QStringLiteral("orders")), qint64(0));
        QCOMPARE(shop.count(QStringLiteral("sync_queue")), qint64(0));
    }

    // 20 SAR and 5 USD (18.75) for 29.00, 9.75 SAR back: the order goes out with nothing paid, the
    // receipt queued for the server carries the tender and the change, the mirror voucher moves the
    // received amount into the two cash boxes.
    void multiCurrencySaleIsRecordedWithItsTender()
    {
        Shop shop({});
        CheckoutSheet *sheet = shop.checkout();
        QVERIFY(sheet);
        ProviderScope &scope = shop.f.scope();
        QVERIFY(QTest::qWaitFor([&] { return scope.read(selectedCustomerIdProvider).has_value(); }));
        sheet->mcSwitch()->click();
        McTenderSection *mc = sheet->mcSection();
        choose(mc->currencyBox(0), QStringLiteral("SAR"));
        QTest::keyClicks(mc->amountField(0), QStringLiteral("20"));
        QTest::mouseClick(mc->addButton(), Qt::LeftButton);
        choose(mc->currencyBox(1), QStringLiteral("USD"));
        QTest::keyClicks(mc->amountField(1), QStringLiteral("5"));
        // A third row left empty is not part of the tender.
        QTest::mouseClick(mc->addButton(), Qt::LeftButton);
        choose(mc->changeCurrencyBox(), QStringLiteral("SAR"));
        QTest::keyClicks(mc->changeAmountField(), QStringLiteral("9.75"));
        // 20 + 18.75 - 9.75 = 29.00, exactly the total, so there is neither a remaining line nor a
        // change line.
        QCOMPARE(status(mc), (QStringList{"المقبوض (أساسي)=29.00", "الحالة=مدفوع بالكامل"}));

        auto engine = scope.read(syncEngineProvider);
        std::optional<bool> pausedWhenCleared;
        // Records whether the engine was paused when the cart first became empty; later empty
        // states do not overwrite the answer. The cart is emptied while the order is being placed,
        // a moment the polling below could miss.
        auto watch = scope.listen(cartProvider, [&](const std::optional<CartState> &, const CartState &next) {
            if (next.isEmpty() && !pausedWhenCleared)
                pausedWhenCleared = engine->paused();
        });
        QTest::mouseClick(sheet->placeOrderButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return scope.read(cartProvider).isEmpty(); }));
        QVERIFY(QTest::qWaitFor([&] { return !scope.read(isPlacingOrderProvider); }));
        QCOMPARE(pausedWhenCleared, std::optional<bool>(true));
        QVERIFY(!engine->paused());

        const QueryRow order = shop.single(QStringLiteral("SELECT id, paid_amount, currency_id FROM orders"));
        const QString orderId = order.read<QString>(u"id");
        // Sent unpaid and booked on the customer's account, it reads as paid by the receipt.
        QCOMPARE(order.read<double>(u"paid_amount"), 29.0);
        QCOMPARE(order.readNullable<QString>(u"currency_id"), std::optional<QString>(QStringLiteral("c-usd")));
        const QString expected = QStringLiteral("Order #") + orderId.left(8).toUpper();
        QVERIFY2(QTest::qWaitFor([&] { return shop.toasts().contains(expected); }), qPrintable(shop.toasts().join(" | ")));
        QVERIFY(QTest::qWaitFor([&] { return shop.f.window()->findChild<CheckoutSheet *>() == nullptr; }));

        const QueryRow entry = shop.single(QStringLiteral(
            "SELECT endpoint, payload FROM sync_queue WHERE entity_type = 'mc_receipt'"));
        QCOMPARE(entry.read<QString>(u"endpoint"), QStringLiteral("/vouchers/multi-currency-receipt"));
        const Json payload = Json::parse(entry.read<QString>(u"payload").toStdString());
        // The lines keep the order of the rows, and each currency is matched to its own cash box:
        // SAR to the main cash, USD to the dollar account. The empty third row adds none.
        const Json lines = Json::array({Json{{"currency_id", "c-sar"}, {"amount", 20.0}, {"account_id", "a-cash"}},
                                        Json{{"currency_id", "c-usd"}, {"amount", 5.0}, {"account_id", "a-usd"}}});
        // The change goes out of the SAR box in a list of its own and is not subtracted from the
        // 20.
        const Json changeLines = Json::array({Json{{"currency_id", "c-sar"}, {"amount", 9.75}, {"account_id", "a-cash"}}});
        QVERIFY2(payload["lines"] == lines, payload.dump().c_str());
        QVERIFY2(payload["change_lines"] == changeLines, payload.dump().c_str());
        QVERIFY2(payload["order_id"] == orderId.toStdString(), payload.dump().c_str());
        QVERIFY2(payload["contact_id"] == "k-cash", payload.dump().c_str());
        // What the two boxes received, less the change, reached the ledger.
        QCOMPARE(shop.single(QStringLiteral("SELECT current_balance AS b FROM accounts WHERE id = 'a-usd'")).read<double>(u"b"), 18.75);
        // Balances are in the base currency: 5 USD stand as 18.75, and the SAR box has 20 - 9.75 =
        // 10.25; together 29.00.
        QCOMPARE(shop.single(QStringLiteral("SELECT current_balance AS b FROM accounts WHERE id = 'a-cash'")).read<double>(u"b"), 10.25);
        // The checkout values are reset for the next sale.
        QCOMPARE(scope.read(paidAmountProvider), Money::fromDouble(0.0));
        QCOMPARE(scope.read(selectedCustomerIdProvider), std::optional<QString>(QStringLiteral("k-cash")));
    }

    void automaticPrintAfterASale_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("autoPrint");
        QTest::addColumn<PrinterType>("printer");
        QTest::addColumn<bool>("holdDialog");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::newRow("bluetooth, no printer connected")
            << "en" << true << PrinterType::bluetooth << false << "Order #" << "Print failed: Not connected to a printer";
        // The prefix is translated, the printer's own message is not.
        QTest::newRow("bluetooth in Arabic")
            << "ar" << true << PrinterType::bluetooth << false << "طلب #" << "فشلت الطباعة: Not connected to a printer";
        QTest::newRow("A4 printed at once")
            << "en" << true << PrinterType::usb << false << "Order #" << "Receipt printed successfully";
        // The sheet has gone by the time the dialog closes; the dialog covered the confirmation,
        // which is shown again with the print's outcome.
        QTest::newRow("A4 dialog closed after the sheet")
            << "en" << true << PrinterType::network << true << "Order #" << "Receipt printed successfully";
        // An empty message stands for a single toast, the confirmation.
        QTest::newRow("automatic print off") << "en" << false << PrinterType::bluetooth << false << "Order #" << "";
    }

    void automaticPrintAfterASale()
    {
        QFETCH(QString, language);
        QFETCH(bool, autoPrint);
        QFETCH(PrinterType, printer);
        QFETCH(bool, holdDialog);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        // Kept here so the test can hold, release and count the dialog that the shop uses.
        auto dialog = std::make_shared<HeldPrintDialog>();
        dialog->hold = holdDialog;
        Shop shop({.language = language, .printDialog = dialog});
        ProviderScope &scope = shop.f.scope();
        test::finish(scope.notifier(printerTypeProvider)->setType(printer));
        // The setting is switched by toggle(), so it is read first; toggling blindly would turn a
        // value that already matches into the wrong one.
        if (scope.read(autoPrintProvider) != autoPrint)
            test::finish(scope.notifier(autoPrintProvider)->toggle());
        CheckoutSheet *sheet = shop.checkout();
        QVERIFY(sheet);
        auto engine = scope.read(syncEngineProvider);
        // The print starts once the engine runs again.
        std::optional<bool> pausedWhenPrinted;
        dialog->onOpen = [&] { pausedWhenPrinted = engine->paused(); };
        QTest::mouseClick(sheet->placeOrderButton(), Qt::LeftButton);
        // The placing ends and the sheet goes while a held dialog is still open: the sale does not
        // wait for the print.
        QVERIFY(QTest::qWaitFor([&] { return !scope.read(isPlacingOrderProvider); }));
        QVERIFY(QTest::qWaitFor([&] { return shop.f.window()->findChild<CheckoutSheet *>() == nullptr; }));
        test::settle(2);
        if (holdDialog) {
            QCOMPARE(dialog->opened, 1);
            dialog->gate.release();
            test::settle(2);
        }
        const QStringList shown = shop.toasts();
        // With a print there are two toasts, the confirmation and the outcome, so a confirmation
        // shown again must not stand beside its first copy.
        QCOMPARE(shown.size(), message.isEmpty() ? 1 : 2);
        QVERIFY2(shown.first().startsWith(confirmation), qPrintable(shown.join(" | ")));
        if (!message.isEmpty())
            QCOMPARE(shown.last(), message);
        // Expected once for usb or network with automatic print on, otherwise not at all.
        QCOMPARE(dialog->opened, printer != PrinterType::bluetooth && autoPrint ? 1 : 0);
        if (dialog->opened)
            QCOMPARE(pausedWhenPrinted, std::optional<bool>(false));
        QVERIFY(!engine->paused());
        QCOMPARE(shop.count(QStringLiteral("orders")), qint64(1));
    }

    // A sale stored with a warning (its voucher could not be booked) tells the cashier so beside
    // the order's number; a print dialog that covered both is followed by them again.
    void warningsOfAStoredSaleReachTheCashier_data()
    {
        QTest::addColumn<bool>("printThroughDialog");
        QTest::newRow("no automatic print") << false;
        QTest::newRow("automatic print through the dialog") << true;
    }
    void warningsOfAStoredSaleReachTheCashier()
    {
        QFETCH(bool, printThroughDialog);
        auto dialog = std::make_shared<HeldPrintDialog>();
        dialog->hold = true;
        Shop shop({.printDialog = dialog});
        ProviderScope &scope = shop.f.scope();
        test::finish(scope.notifier(printerTypeProvider)->setType(PrinterType::usb));
        if (scope.read(autoPrintProvider) != printThroughDialog)
            test::finish(scope.notifier(autoPrintProvider)->toggle());
        // The trigger aborts each insert into vouchers, so the order is stored and its voucher
        // fails. It is created after the shop's own rows and before the sheet opens.
        shop.exec(QStringLiteral("CREATE TRIGGER refuse_voucher BEFORE INSERT ON vouchers BEGIN "
                                 "SELECT RAISE(ABORT, 'voucher refused'); END"));
        CheckoutSheet *sheet = shop.checkout();
        QVERIFY(sheet);
        QTest::mouseClick(sheet->placeOrderButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return shop.count(QStringLiteral("orders")) == 1; }));
        const QString confirmation = QStringLiteral("Order #")
                                     + shop.single(QStringLiteral("SELECT id FROM orders")).read<QString>(u"id").left(8).toUpper();
        // Both have to be there at the same time: the confirmation as an exact message, the
        // warning by the trigger's text somewhere inside.
        const auto warned = [&] {
            const QStringList shown = shop.toasts();
            return shown.contains(confirmation)
                   && std::any_of(shown.begin(), shown.end(), [](const QString &t) { return t.contains(u"voucher refused"); });
        };
        QVERIFY2(QTest::qWaitFor(warned), qPrintable(shop.toasts().join(" | ")));
        if (printThroughDialog) {
            QVERIFY(QTest::qWaitFor([&] { return dialog->opened == 1; }));
            dialog->gate.release();
            QVERIFY2(QTest::qWaitFor([&] { return shop.toasts().contains(QStringLiteral("Receipt printed successfully")); }),
                     qPrintable(shop.toasts().join(" | ")));
            // Checked without waiting: when the print's outcome is shown, the order number and the
            // warning must already stand beside it.
            QVERIFY2(warned(), qPrintable(shop.toasts().join(" | ")));
        }
    }

    void screenshots_data()
    {
        languageRows();
    }

    // The multi-currency section on a tablet, for the galleries.
    void screenshots()
    {
        QFETCH(QString, language);
        Shop shop({.language = language, .width = 1100});
        McTenderSection *mc = shop.tender();
        QVERIFY(mc);
        // 20 + 18.75 - 5 = 33.75 is more than the 29.00, so the tender in the picture covers the
        // sale with 4.75 to spare.
        choose(mc->currencyBox(0), QStringLiteral("SAR"));
        QTest::keyClicks(mc->amountField(0), QStringLiteral("20"));
        QTest::mouseClick(mc->addButton(), Qt::LeftButton);
        choose(mc->currencyBox(1), QStringLiteral("USD"));
        QTest::keyClicks(mc->amountField(1), QStringLiteral("5"));
        choose(mc->changeCurrencyBox(), QStringLiteral("SAR"));
        QTest::keyClicks(mc->changeAmountField(), QStringLiteral("5"));
        // The cash box line under the dollar row can arrive later; without the wait the picture
        // could lack it.
        QVERIFY(QTest::qWaitFor([&] { return !mc->rowCashBoxText(1).isEmpty(); }));
        test::settle(2);
        auto *scroll = shop.sheet->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // Brings the change field into view, since the sheet's content scrolls, and the layout
        // settles once more before the picture is taken.
        scroll->ensureWidgetVisible(mc->changeAmountField());
        test::settle(1);
        shop.f.screenshot(QStringLiteral("pos/checkout-mc-tablet-") + language);
    }
};

VELMORA_TEST_MAIN(CheckoutSheetTest)
#include "tst_checkout_sheet.moc"
