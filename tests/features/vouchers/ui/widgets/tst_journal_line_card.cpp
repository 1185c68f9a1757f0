// One line of the journal entry: what typing an amount stores on each side, the conversion of a
// line in another currency, the description and the cost centre, and a card that follows a line
// changed under it without overwriting the field being typed in.
#include "../voucher_ui_fixture.h"
#include "core/platform/clock.h"
#include "core/platform/platform_providers.h"
#include "features/currency/providers/currency_providers.h"
#include "features/vouchers/ui/widgets/journal_line_card.h"
#include "features/vouchers/ui/widgets/voucher_currency_picker.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text_field.h"
#include "support/ui/box_bevel.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// A scope on a manual clock, keeping the form's lines alive, with one card for the first line.
struct CardFixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    test::VoucherWidgetFixture fx;
    ProviderSubscription keep = fx.scope->listen(journalEntryLinesProvider, [](const auto &, const auto &) {}, false);
    JournalLineCard *card = nullptr;

    explicit CardFixture(const QString &language = QStringLiteral("en"))
        : fx{language, {clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock))}}
    {
    }

    std::shared_ptr<JournalEntryLinesNotifier> lines() const { return fx.scope->notifier(journalEntryLinesProvider); }
    const JournalEntryLine &line(int i = 0) const { return lines()->state()[size_t(i)]; }
    JournalLineCard *open(int index = 0)
    {
        card = new JournalLineCard(index, line(index), false, {}, fx.window.get());
        card->show();
        test::settle();
        return card;
    }
    static void type(VTextField *field, const QString &text) { QTest::keyClicks(field->editor(), text); }
    static void clearField(VTextField *field)
    {
        QTest::keyClick(field->editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field->editor(), Qt::Key_Backspace);
    }
};

CurrencyItem usdAt(double rate)
{
    CurrencyItem c;
    c.id = QStringLiteral("usd");
    c.code = QStringLiteral("USD");
    c.exchangeRate = rate;
    return c;
}

} // namespace

class JournalLineCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typedAmount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("debit");
        QTest::newRow("a thousands comma") << "1,250.50" << 1250.5;
        QTest::newRow("blanks") << "1 000" << 1000.0;
        QTest::newRow("not a number") << "abc" << 0.0;
        QTest::newRow("below zero") << "-5" << 0.0;
        QTest::newRow("zero") << "0.00" << 0.0;
    }
    void typedAmount()
    {
        QFETCH(QString, typed);
        QFETCH(double, debit);
        CardFixture c;
        c.open();
        CardFixture::type(c.card->debitField(), typed);
        QCOMPARE(c.line().debit.toDouble(), debit);
        QCOMPARE(c.line().credit.toDouble(), 0.0);
        QCOMPARE(c.card->debitField()->text(), typed); // the field keeps what was typed
    }

    void anAmountEmptiesTheOtherSide()
    {
        CardFixture c;
        c.lines()->updateLine(0, c.line().copyWith({.credit = Money::fromMinor(4000)}));
        c.open();
        QCOMPARE(c.card->creditField()->text(), QStringLiteral("40.0"));
        CardFixture::type(c.card->debitField(), QStringLiteral("100"));
        QCOMPARE(c.card->creditField()->text(), QString());
        QCOMPARE(c.line().debit.toDouble(), 100.0);
        QCOMPARE(c.line().credit.toDouble(), 0.0);
        // Nothing above 0 on the credit side leaves the debit alone.
        CardFixture::type(c.card->creditField(), QStringLiteral("0"));
        QCOMPARE(c.line().debit.toDouble(), 100.0);
        QCOMPARE(c.card->debitField()->text(), QStringLiteral("100"));
    }

    void aLineInAnotherCurrency()
    {
        CardFixture c;
        const auto t = c.fx.tables();
        t.currency("sar", "SAR", "SR", 1, true);
        t.currency("usd", "USD", "$", 3.75, false);
        c.open();
        QTRY_VERIFY(c.card->isCurrencyRowShown());
        QTRY_COMPARE(c.card->currencyPicker()->entryLabels(), (QStringList{"SAR SR", "USD $"}));
        c.card->currencyPicker()->choose(1);
        QCOMPARE(c.line().currencyId, std::optional<QString>(QStringLiteral("usd")));
        QCOMPARE(c.line().exchangeRate, std::optional<double>(3.75));
        QCOMPARE(c.card->conversionHint(), QString()); // nothing to convert yet

        CardFixture::type(c.card->creditField(), QStringLiteral("50"));
        QCOMPARE(c.line().credit.toDouble(), 187.5);
        QCOMPARE(c.line().amountCurrency.value_or(Money()).toDouble(), 50.0);
        QCOMPARE(c.card->creditField()->text(), QStringLiteral("50"));
        QCOMPARE(c.card->conversionHint(), QStringLiteral("≈ 187.50 SR"));
        // The rate of the moment the currency was chosen, not a later one.
        t.exec(QStringLiteral("UPDATE currencies SET exchange_rate = 4 WHERE id = 'usd'"));
        QCoro::waitFor(c.fx.scope->notifier(currencyRepositoryProvider)->_loadFromDb());
        CardFixture::type(c.card->creditField(), QStringLiteral("0"));
        QCOMPARE(c.line().credit.toDouble(), 1875.0); // 500 at 3.75
        QCOMPARE(c.line().amountCurrency.value_or(Money()).toDouble(), 500.0);

        // Another choice of currency empties both amounts; the base currency removes it.
        c.card->onCurrencyChanged(usdAt(3.8));
        QCOMPARE(c.card->creditField()->text(), QString());
        QCOMPARE(c.line().credit.toDouble(), 0.0);
        QCOMPARE(c.line().exchangeRate, std::optional<double>(3.8));
        QCOMPARE(c.line().amountCurrency.value_or(Money()).toDouble(), 0.0);
        c.card->currencyPicker()->choose(0);
        QVERIFY(!c.line().currencyId && !c.line().exchangeRate && !c.line().amountCurrency);
    }

    // An amount keeps its currency's places: 123.456 on a two-place line was stored 123.46 with no
    // word; a debit past the largest amount (99999999999999999) stayed in its field with totals of
    // 0 and nothing saying why; a conversion past it is refused as well. Each says why at the field
    // and leaves nothing on the line.
    void anAmountTheLineCannotKeepSaysWhy_data()
    {
        QTest::addColumn<bool>("inUsd");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept"); // in the line's currency; empty: nothing
        QTest::addColumn<QString>("error");
        QTest::newRow("three places in the three-place base") << false << "123.456" << "123.456" << "";
        QTest::newRow("three places on a two-place line") << true << "123.456" << "" << "At most 2 decimal places";
        QTest::newRow("two places on a two-place line") << true << "123.45" << "123.45" << "";
        QTest::newRow("past the largest amount") << false << "99999999999999999" << ""
                                                 << "Must be at most 999,999,999,999.999";
        QTest::newRow("a conversion past it") << true << "9999999999999.99" << ""
                                              << "In the base currency this passes the largest amount the ledger holds";
        QTest::newRow("two points") << false << "4.321.235" << "" << "Must be a valid number (>= 0)";
    }
    void anAmountTheLineCannotKeepSaysWhy()
    {
        QFETCH(bool, inUsd);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, error);
        CardFixture c;
        const auto t = c.fx.tables();
        t.currency("kwd", "KWD", "KD", 1, true);
        t.currency("usd", "USD", "$", 3.3, false);
        t.exec(QStringLiteral("UPDATE currencies SET decimal_places = CASE id WHEN 'kwd' THEN 3 ELSE 2 END"));
        c.open();
        QTRY_VERIFY(c.card->isCurrencyRowShown());
        if (inUsd)
            c.card->currencyPicker()->choose(1);
        CardFixture::type(c.card->debitField(), typed);
        QCOMPARE(c.card->debitField()->errorText().value_or(QString()), error);
        const Money held = inUsd ? c.line().amountCurrency.value_or(Money()) : c.line().debit;
        QCOMPARE(held.isZero() ? QString() : held.toString(), kept);
        if (kept.isEmpty())
            QVERIFY(c.line().debit.isZero());
    }

    void oneCurrencyShowsNoCurrencyRow()
    {
        CardFixture c;
        c.fx.tables().currency("sar", "SAR", "SR", 1, true);
        c.open();
        QTRY_COMPARE(c.fx.scope->read(activeCurrenciesProvider).size(), size_t(1));
        test::settle();
        QVERIFY(!c.card->isCurrencyRowShown());
        CardFixture::type(c.card->debitField(), QStringLiteral("5"));
        QCOMPARE(c.card->conversionHint(), QString());
    }

    void anEmptiedDescriptionIsNone()
    {
        CardFixture c;
        c.open();
        CardFixture::type(c.card->descriptionField(), QStringLiteral("rent"));
        QCOMPARE(c.line().description, std::optional<QString>(QStringLiteral("rent")));
        CardFixture::clearField(c.card->descriptionField());
        QCOMPARE(c.line().description, std::nullopt);
    }

    void costCentre()
    {
        CardFixture c;
        const auto t = c.fx.tables();
        t.costCenter("main", "C1", "Main");
        t.costCenter("old", "C0", "Closed", false);
        c.lines()->updateLine(0, c.line().copyWith({.costCenterId = QStringLiteral("old")}));
        c.open();
        CostCenterDropdown *dropdown = c.card->costCenterDropdown();
        QTRY_VERIFY(dropdown->isOffered());
        QCOMPARE(dropdown->entryLabels(), (QStringList{"---", "C1 - Main"}));
        // An inactive centre shows "---" and the line keeps it.
        QCOMPARE(dropdown->shownIndex(), 0);
        QCOMPARE(c.line().costCenterId, std::optional<QString>(QStringLiteral("old")));
        dropdown->choose(1);
        QCOMPARE(c.line().costCenterId, std::optional<QString>(QStringLiteral("main")));
        dropdown->choose(0);
        QCOMPARE(c.line().costCenterId, std::nullopt);
    }

    // The platform's drop-down paints its bevel, a dark edge, along a box's end, in either direction.
    void costCentreBoxDrawsNoPlatformBevel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void costCentreBoxDrawsNoPlatformBevel()
    {
        QFETCH(QString, language);
        CardFixture c(language);
        c.fx.tables().costCenter("main", "C1", "Main");
        c.open();
        QTRY_VERIFY(c.card->costCenterDropdown()->isOffered());
        // The card stands in no layout here: it grows by the box it now offers as a form's list would.
        c.card->adjustSize();
        test::settle();
        QCOMPARE(test::darkPixelAtBoxEnd(c.card->costCenterDropdown()->comboBox()), QString());
    }

    void noActiveCostCentreNoDropdown()
    {
        CardFixture c;
        c.fx.tables().costCenter("old", "C0", "Closed", false);
        c.open();
        QTRY_COMPARE(c.fx.scope->read(activeCostCenterListProvider).hasData(), true);
        test::settle();
        QVERIFY(!c.card->costCenterDropdown()->isOffered());
    }

    // A line changed under the card: the field being typed in keeps its text for 100 ms after the
    // last key, the others follow at once.
    void followsItsLine()
    {
        CardFixture c;
        c.open();
        CardFixture::type(c.card->debitField(), QStringLiteral("12"));
        QVERIFY(c.card->isDebitEditing());
        c.card->setLine(c.line().copyWith({.debit = Money::fromMinor(9900), .description = QStringLiteral("moved")}), true, {});
        QCOMPARE(c.card->debitField()->text(), QStringLiteral("12"));
        QCOMPARE(c.card->descriptionField()->text(), QStringLiteral("moved"));
        QVERIFY(!c.card->removeButton()->isHidden());
        c.clock->advance(99ms);
        QVERIFY(c.card->isDebitEditing());
        c.clock->advance(1ms);
        QVERIFY(!c.card->isDebitEditing());
        JournalEntryLine other;
        other.credit = Money::fromMinor(700);
        c.card->setLine(other, false, {});
        QCOMPARE(c.card->debitField()->text(), QString());
        QCOMPARE(c.card->creditField()->text(), QStringLiteral("7.0"));
        QCOMPARE(c.card->descriptionField()->text(), QString());
        QVERIFY(c.card->removeButton()->isHidden());
    }

    void fieldText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "";
        QTest::newRow("whole") << 100.0 << "100.0";
        QTest::newRow("cents") << 1250.5 << "1250.5";
        QTest::newRow("shortest") << 0.1 << "0.1";
    }
    void fieldText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(journalFieldText(Money::fromDoubleKeepingPlaces(amount)), text);
    }
};

VELMORA_TEST_MAIN(JournalLineCardTest)
#include "tst_journal_line_card.moc"
