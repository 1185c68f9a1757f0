// The voucher list in the signed-in shell: its four view modes, the type and status chips, the
// number search, the empty state, the card that opens a voucher, the new-voucher menu and the
// resync of a voucher the server does not have yet.
#include "../voucher_ui_fixture.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "features/vouchers/providers/voucher_providers.h"
#include "features/vouchers/ui/screens/voucher_list_screen.h"
#include "features/vouchers/ui/widgets/voucher_card.h"
#include "features/vouchers/ui/widgets/voucher_type_chip.h"
#include "shared/filters/list_view_mode.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using test::VoucherRow;
using test::VoucherSession;

// Lets the enum travel in a QVariant, which is how Qt Test stores column values. The macro has to
// stand outside any namespace and before the type's first use in addColumn and QFETCH.
Q_DECLARE_METATYPE(velmora::ListViewMode)

namespace {

// A moment in March 2026. The day is what sets a voucher's place in the list, so it must be a real
// day of that month, 1 to 31.
QDateTime at(int day, int hour = 10)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0));
}

// Eight vouchers, newest last: every type, every status, a reversal and its original, a server's
// point-of-sale receipt, two not yet synced.
void addVouchers(const test::VoucherTables &t)
{
    // The tests below depend on the order of the days: v8 is at index 0, v7 at index 1 and v1
    // last. Adding or redating a voucher shifts those positions and the expected number lists.
    t.voucher({.id = "v1", .number = "RV-00001", .type = "RV", .status = "approved", .date = at(1), .total = 500,
               .description = QStringLiteral("Expense recorded")});
    // This voucher and the next point at each other. It is stored as cancelled, not reversed,
    // which is why the "reversed" status chip leaves it out.
    t.voucher({.id = "v2", .number = "PV-00001", .type = "PV", .status = "cancelled", .date = at(2), .total = 120,
               .reversedBy = QStringLiteral("v3")});
    t.voucher({.id = "v3", .number = "PV-00002", .type = "PV", .status = "approved", .date = at(3), .total = 120,
               .description = QStringLiteral("Reversal of PV-00001"), .reverseOf = QStringLiteral("v2")});
    t.voucher({.id = "v4", .number = "JV-00001", .type = "JV", .status = "draft", .date = at(4), .total = 75.25, .synced = false});
    // The one row whose stored status is "reversed". It has no link to another voucher, unlike v2.
    t.voucher({.id = "v5", .number = "CV-00001", .type = "CV", .status = "reversed", .date = at(5), .total = 60});
    // The type is POS_RV, not RV, so the receipts chip does not include it, although the approved
    // chip does.
    t.voucher({.id = "v6", .number = "POS-1007", .type = "POS_RV", .status = "approved", .date = at(6), .total = 18.5});
    // The word "rent" stands in this description and in no voucher number; the search test depends
    // on that.
    t.voucher({.id = "v7", .number = "PV-00003", .type = "PV", .status = "draft", .date = at(7), .total = 1250,
               .description = QStringLiteral("Shop rent"), .synced = false});
    t.voucher({.id = "v8", .number = "RV-00002", .type = "RV", .status = "cancelled", .date = at(8), .total = 40});
}

// Serves both filled and empty lists: either body ends the wait, and a test that cares which one
// it got checks currentBody() itself. Null means that the screen or its body did not come up in
// time.
VoucherListScreen *openList(VoucherSession &s)
{
    s.f->go(QStringLiteral("/vouchers"));
    auto *list = s.screen<VoucherListScreen>();
    if (!list || !QTest::qWaitFor([list] { return list->currentBody() == list->grid() || list->currentBody() == list->emptyState(); }))
        return nullptr;
    test::settle();
    return list;
}

// Reads the numbers off the cards in the order shown, so comparing the result checks the filter
// and the sorting at once.
QStringList shownNumbers(VoucherListScreen *list)
{
    QStringList out;
    for (VoucherCard *card : list->shownCards())
        out << card->numberText();
    return out;
}

} // namespace

// Each test fills its own VoucherSession, so a chosen view mode, chip or search text cannot leak
// into the next one.
class VoucherListScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void viewModes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ListViewMode>("mode");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("ratio"); // 0: rows, no tile ratio
        // Four modes in two languages make eight rows. The tag, such as "grid2-ar", also becomes
        // part of the screenshot's name, so tags have to stay distinct.
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            const QByteArray tag = language.toUtf8();
            QTest::newRow(QByteArray("list-" + tag).constData()) << language << ListViewMode::list << 1 << 0.0;
            QTest::newRow(QByteArray("grid2-" + tag).constData()) << language << ListViewMode::grid2 << 2 << 1.3;
            QTest::newRow(QByteArray("grid3-" + tag).constData()) << language << ListViewMode::grid3 << 3 << 1.05;
            QTest::newRow(QByteArray("compact-" + tag).constData()) << language << ListViewMode::compact << 1 << 0.0;
        }
    }
    void viewModes()
    {
        QFETCH(QString, language);
        QFETCH(ListViewMode, mode);
        QFETCH(int, columns);
        QFETCH(double, ratio);
        VoucherSession s(language, false);
        addVouchers(s.tables());
        auto *list = openList(s);
        QVERIFY(list);
        QCOMPARE(list->appBar()->title(), language == u"ar" ? QStringLiteral("قائمة القيود") : QStringLiteral("Voucher List"));
        list->modeAction()->choose(mode);
        test::settle(2);
        QCOMPARE(list->grid()->mode(), mode);
        QCOMPARE(list->grid()->columns(), columns);
        // Newest first.
        QCOMPARE(shownNumbers(list).first(), QStringLiteral("RV-00002"));
        // The two row layouts carry a ratio of 0 and skip this check, as their height does not
        // follow from their width.
        if (ratio > 0) {
            QWidget *tile = list->grid()->itemWidget(0);
            QVERIFY(tile);
            // The cast matters, since dividing two ints would drop the fraction. The margin leaves
            // room for rounding to whole pixels: a tile of 195 by 151 gives about 1.291, which is
            // 0.009 away from 1.3 and passes.
            QVERIFY(std::abs(double(tile->width()) / tile->height() - ratio) < 0.03);
        }
        s.f->screenshot(QStringLiteral("list-") + QString::fromUtf8(QTest::currentDataTag()));
        // Remembered for this screen.
        s.f->go(QStringLiteral("/dashboard"));
        // The screen is looked up afresh after the detour; the earlier pointer belongs to a page
        // that has been left.
        list = openList(s);
        QCOMPARE(list->grid()->mode(), mode);
    }

    // A number as the server issues them is read whole in every tile: it wraps in a narrow one,
    // inside the tile, and is never cut.
    void numbersAreNeverCut_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ListViewMode>("mode");
        QTest::newRow("grid3-en") << "en" << ListViewMode::grid3;
        QTest::newRow("grid3-ar") << "ar" << ListViewMode::grid3;
        QTest::newRow("grid2-en") << "en" << ListViewMode::grid2;
        QTest::newRow("list-en") << "en" << ListViewMode::list;
    }
    void numbersAreNeverCut()
    {
        QFETCH(QString, language);
        QFETCH(ListViewMode, mode);
        VoucherSession s(language, false);
        s.tables().voucher({.id = "w1", .number = "VCH-2026-000123", .type = "PV", .status = "approved", .date = at(1), .total = 1250});
        // At 23 characters this is much longer than the numbers in addVouchers, and its hyphens
        // give it places to wrap.
        s.tables().voucher({.id = "w2", .number = "PURCHASE-PV-2026-004711", .type = "PURCHASE_PV", .status = "approved",
                            .date = at(2), .total = 98765.43});
        auto *list = openList(s);
        QVERIFY(list);
        list->modeAction()->choose(mode);
        test::settle(2);
        s.f->screenshot(QStringLiteral("list-long-numbers-") + QString::fromUtf8(QTest::currentDataTag()));
        const QList<VoucherCard *> cards = list->shownCards();
        QCOMPARE(cards.size(), 2);
        for (VoucherCard *card : cards) {
            // Found by object name, so the card's number label has to keep the name
            // "voucherNumber".
            auto *number = card->findChild<VText *>(QStringLiteral("voucherNumber"));
            QVERIFY(number && number->isVisible());
            const int width = number->width();
            const QString last = number->shownText(width);
            // 0x2026 is the code point of the ellipsis, not a year. If the text shown last were
            // "2026-004711", it would pass as the true end of the number; "2026-00…" would fail.
            QVERIFY2(!last.contains(QChar(0x2026)) && number->text().endsWith(last), qPrintable(number->text() + " ends as " + last));
            // The label must be tall enough for all its wrapped lines at the width it really has,
            // or the lower ones would be clipped without any ellipsis.
            QVERIFY(number->height() >= number->heightForWidth(width));
            // The label's bottom edge is converted to the card's coordinates, because a label of
            // full height could still run out below the tile.
            QVERIFY(number->mapTo(card, QPoint(0, number->height())).y() <= card->height());
        }
    }

    // The numbers are positions in the chip rows. For types 0 is all, 1 receipts and 2 payments;
    // for statuses 0 is all, 1 draft, 2 approved and 3 reversed. Reordering the chips breaks these
    // rows.
    void chips_data()
    {
        QTest::addColumn<int>("typeChip");   // -1: untouched
        QTest::addColumn<int>("statusChip"); // -1: untouched
        QTest::addColumn<QStringList>("numbers");
        // All eight vouchers from day 8 down to day 1; the shorter lists below keep the same
        // order.
        const QStringList all{"RV-00002", "PV-00003", "POS-1007", "CV-00001", "JV-00001", "PV-00002", "PV-00001", "RV-00001"};
        QTest::newRow("view all") << 0 << 0 << all;
        QTest::newRow("receipts") << 1 << -1 << QStringList{"RV-00002", "RV-00001"};
        QTest::newRow("payments") << 2 << -1 << QStringList{"PV-00003", "PV-00002", "PV-00001"};
        QTest::newRow("drafts") << -1 << 1 << QStringList{"PV-00003", "JV-00001"};
        // Both filters apply together: JV-00001 is a draft but no payment, PV-00002 and PV-00001
        // are payments but no drafts, so one voucher is left.
        QTest::newRow("draft payments") << 2 << 1 << QStringList{"PV-00003"};
        // The stored status "reversed" only, not an original reversed on this device.
        QTest::newRow("reversed") << -1 << 3 << QStringList{"CV-00001"};
        // A reversal counts as approved like any other voucher: PV-00002 is listed, while its
        // cancelled original PV-00001 is not.
        QTest::newRow("approved") << -1 << 2 << QStringList{"POS-1007", "PV-00002", "RV-00001"};
    }
    void chips()
    {
        QFETCH(int, typeChip);
        QFETCH(int, statusChip);
        QFETCH(QStringList, numbers);
        VoucherSession s(QStringLiteral("en"), false);
        addVouchers(s.tables());
        auto *list = openList(s);
        QVERIFY(list);
        // Both rows start on their first chip, which is why leaving one untouched with -1 means no
        // filter from that side.
        QVERIFY(list->typeChips()[0]->isSelected());
        QVERIFY(list->statusChips()[0]->isSelected());
        if (typeChip >= 0)
            QTest::mouseClick(list->typeChips()[typeChip], Qt::LeftButton);
        if (statusChip >= 0)
            QTest::mouseClick(list->statusChips()[statusChip], Qt::LeftButton);
        QTRY_COMPARE(shownNumbers(list), numbers);
        if (typeChip >= 0) {
            // A selected chip stays selected when tapped again.
            QTest::mouseClick(list->typeChips()[typeChip], Qt::LeftButton);
            // The list is expected to stay as it is, so there is no change to poll for; the test
            // lets the page settle and then looks.
            test::settle();
            QVERIFY(list->typeChips()[typeChip]->isSelected());
            QCOMPARE(shownNumbers(list), numbers);
        }
        // The card marks of an original reversed here and of a cancelled voucher differ.
        for (VoucherCard *card : list->shownCards())
            if (card->voucher().id == u"v3")
                QVERIFY(card->reversalBadge());
    }

    void search()
    {
        VoucherSession s(QStringLiteral("en"), false);
        addVouchers(s.tables());
        auto *list = openList(s);
        QVERIFY(list);
        list->toggleSearch();
        QVERIFY(list->searchBar()->isVisible());
        // The search bar takes the place of the title, so the two must not be visible together.
        QVERIFY(!list->appBar()->titleLabel()->isVisible());
        // Small letters find a number written in capitals; the description is not searched.
        list->searchBar()->controller()->setText(QStringLiteral("pv-0000"));
        QTRY_COMPARE(shownNumbers(list), (QStringList{"PV-00003", "PV-00002", "PV-00001"}));
        list->searchBar()->controller()->setText(QStringLiteral("rent"));
        // An empty result swaps the whole body for the empty state, so the test waits for the body
        // and not for a list of no cards.
        QTRY_VERIFY(list->currentBody() == list->emptyState());
        QCOMPARE(list->emptyState()->titleText()->text(), QStringLiteral("No vouchers found"));
        // Closing the search shows every voucher again.
        list->toggleSearch();
        QTRY_COMPARE(shownNumbers(list).size(), 8);
        // The search text lives in a provider outside the bar. If closing only hid the bar, the
        // list would stay filtered by "rent" with nothing on screen to explain it.
        QVERIFY(s.scope().read(voucherSearchProvider).isEmpty());
    }

    void noVouchers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << "en" << "No vouchers found";
        QTest::newRow("ar") << "ar" << "لا توجد قيود";
    }
    void noVouchers()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        VoucherSession s(language, false);
        auto *list = openList(s);
        QVERIFY(list);
        // openList accepts either body, so the empty one has to be confirmed here.
        QCOMPARE(list->currentBody(), list->emptyState());
        QCOMPARE(list->emptyState()->titleText()->text(), title);
        s.f->screenshot(QStringLiteral("list-empty-") + language);
    }

    void cardOpensTheVoucher()
    {
        VoucherSession s(QStringLiteral("en"), false);
        addVouchers(s.tables());
        auto *list = openList(s);
        QVERIFY(list);
        // Index 1 is v7, the second newest. The route is built from the voucher's id and not from
        // its number PV-00003.
        list->shownCards().at(1)->tap();
        test::settle(2);
        QCOMPARE(s.f->router().currentLocation(), QStringLiteral("/vouchers/v7"));
        // The list stays beneath the opened voucher, which makes two pages; a count of one would
        // mean that the list had been replaced.
        QCOMPARE(s.f->router().pages().size(), 2);
    }

    // The first column is an index into menuEntries(), so the rows follow the menu's order, which
    // the test pins by comparing all the titles.
    void newVoucherMenu_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("location");
        QTest::newRow("quick receipt") << 0 << "/vouchers/quick-receipt";
        QTest::newRow("quick payment") << 1 << "/vouchers/quick-payment";
        QTest::newRow("quick income") << 2 << "/vouchers/quick-income";
        QTest::newRow("quick expense") << 3 << "/vouchers/quick-expense";
        QTest::newRow("journal entry") << 4 << "/vouchers/new";
    }
    void newVoucherMenu()
    {
        QFETCH(int, entry);
        QFETCH(QString, location);
        VoucherSession s(QStringLiteral("en"), false);
        // No vouchers are added, so the menu is opened over the empty state and has to work from
        // there.
        auto *list = openList(s);
        QVERIFY(list);
        QStringList titles;
        for (const auto &e : list->menuEntries())
            titles << e.title;
        QCOMPARE(titles, (QStringList{"Quick Receipt", "Quick Payment", "Quick Income", "Quick Expense", "Journal Entry"}));
        list->addButton()->click();
        QWidget *sheet = nullptr;
        // Searched from the window down, because the menu need not be a child of the list screen.
        // It is polled, as it may appear some time after the click.
        QTRY_VERIFY((sheet = s.f->window()->findChild<QWidget *>(QStringLiteral("voucherMenu"))) != nullptr);
        test::settle();
        if (entry == 0)
            s.f->screenshot(QStringLiteral("list-new-voucher-menu-en"));
        // Each row's object name ends in its entry's route, so the row is found without depending
        // on its translated title or its place on screen.
        auto *row = sheet->findChild<QWidget *>(QStringLiteral("voucherMenu:") + list->menuEntries()[entry].route);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_COMPARE(s.f->router().currentLocation(), location);
        QCOMPARE(s.f->router().pages().size(), 2);
    }

    // A voucher the server lacks is queued again and pushed; once the server has it the card
    // loses its resync button by itself.
    void resyncSendsTheVoucher()
    {
        // Passes true where the other tests here pass false: this one needs the push to arrive in
        // the tenant's store, which is read below.
        VoucherSession s(QStringLiteral("en"), true);
        const auto t = s.tables();
        test::addVoucherChart(t);
        t.voucher({.id = "v1", .number = "RV-00009", .type = "RV", .status = "draft", .total = 30, .synced = false});
        t.item("v1", "cash", "Cash box", 30, 0);
        t.item("v1", "sales", "Sales", 0, 30);
        auto *list = openList(s);
        QVERIFY(list);
        VoucherCard *card = list->shownCards().at(0);
        // The button is there because the voucher is stored with synced = false.
        QVERIFY(card->resyncButton());
        QTest::mouseClick(card->resyncButton(), Qt::LeftButton);
        QTRY_COMPARE(s.toast(), QStringLiteral("تمت إعادة جدولة المزامنة — جارٍ الرفع…"));
        QTRY_COMPARE(s.tenant.store("vouchers").size(), 1);
        // The cards are fetched again on each poll, since a refresh may replace them, and the
        // pointer taken earlier is not used again. The test for an empty list comes first because
        // at(0) needs a card.
        QTRY_VERIFY(!list->shownCards().isEmpty() && !list->shownCards().at(0)->resyncButton());
        QVERIFY(list->shownCards().at(0)->syncChip()->isSynced());
    }

    void resyncOfAVoucherGoneMeanwhile()
    {
        VoucherSession s(QStringLiteral("en"), false);
        addVouchers(s.tables());
        auto *list = openList(s);
        QVERIFY(list);
        // A copy and not a reference: the voucher has to outlive its row and its card. Index 1 is
        // v7, one of the unsynced two.
        Voucher gone = list->shownCards().at(1)->voucher();
        s.tables().exec(QStringLiteral("DELETE FROM vouchers WHERE id = ?"), {gone.id});
        // Called directly with the old copy, because the card may vanish once its row is deleted.
        // resync has to notice that the voucher is no longer stored and report it instead of
        // queueing the copy.
        list->resync(gone);
        QTRY_COMPARE(s.toast(), QStringLiteral("لم يُعثر على القيد محلياً"));
    }
};

// As the test class is declared in this source file, the moc output included after it supplies the
// meta-object through which Qt Test finds the slots.
VELMORA_TEST_MAIN(VoucherListScreenTest)
#include "tst_voucher_list_screen.moc"
