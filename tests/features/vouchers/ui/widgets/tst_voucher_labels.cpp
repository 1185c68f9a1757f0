// The labels and actions a voucher shows: its type and status, the buttons its status offers, the
// card's marks, and the link between a reversal and its original.
#include "../voucher_ui_fixture.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/voucher_colors.h"
#include "features/vouchers/ui/widgets/voucher_action_buttons.h"
#include "features/vouchers/ui/widgets/voucher_card.h"
#include "features/vouchers/ui/widgets/voucher_reversal_link_banner.h"
#include "features/vouchers/ui/widgets/voucher_status_badge.h"
#include "features/vouchers/ui/widgets/voucher_type_badge.h"
#include "shared/widgets/v_button.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

// Tones are handed out by address: typeLabels and statusLabels compare pointers, so a badge spec
// passes when its tone points at the same VoucherColors object, not at a copy with equal colours.
// A name outside the first five falls through to slate, so a misspelt tone in a data row is
// compared against slate.
const VoucherColors::LabelTone *toneNamed(const QString &name)
{
    if (name == u"green")
        return &VoucherColors::greenLabel;
    if (name == u"red")
        return &VoucherColors::redLabel;
    if (name == u"blue")
        return &VoucherColors::blueLabel;
    if (name == u"violet")
        return &VoucherColors::violetLabel;
    if (name == u"amber")
        return &VoucherColors::amberLabel;
    return &VoucherColors::slateLabel;
}

// Builds the one voucher the card, name and banner tests start from. The flags set the link ids
// and leave the status alone, so a row can combine a status with marks in whatever way it needs.
Voucher voucherOf(const QString &status, bool reversed, bool reversal, bool synced = true)
{
    Voucher v;
    v.id = QStringLiteral("v1");
    v.voucherNumber = QStringLiteral("PV-00012");
    // The type decides the tile colour cardMarks expects: a payment is red, whatever the status.
    v.type = QStringLiteral("PV");
    v.status = status;
    v.voucherDate = QDateTime(QDate(2026, 3, 7), QTime(10, 0));
    // One decimal and four whole digits, so that the card has to add both the thousands separator
    // and the second decimal: 1250.5 must read 1,250.50.
    v.totalAmount = 1250.5;
    v.synced = synced;
    // The two links point opposite ways: the original carries the id of the voucher that reversed
    // it, the reversal carries the id of its original. An id left unset means the mark is absent.
    if (reversed)
        v.reversedByVoucherId = QStringLiteral("v2");
    if (reversal)
        v.reverseOfId = QStringLiteral("v0");
    return v;
}

} // namespace

// Qt Test calls each slot ending in _data before the slot it is named after, then runs that slot
// once per row, with QFETCH reading the columns by name. A column renamed in one place must be
// renamed in the other. The banner test has no data slot and runs once.
class VoucherLabelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typeLabels_data()
    {
        // The columns are QString while the rows stream plain literals. Qt Test converts those
        // from UTF-8, so the Arabic texts rely on this source staying UTF-8.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("arabic");
        QTest::addColumn<QString>("tone");
        QTest::newRow("receipt") << "RV" << "Receipt" << "سند قبض" << "green";
        QTest::newRow("payment") << "PV" << "Payment" << "سند صرف" << "red";
        QTest::newRow("journal") << "JV" << "Journal" << "قيد يومية" << "blue";
        QTest::newRow("contra") << "CV" << "Contra" << "قيد عكسي" << "violet";
        // A code outside the four known ones is shown as it came, untranslated in both languages,
        // in slate.
        QTest::newRow("a server's code") << "POS_RV" << "POS_RV" << "POS_RV" << "slate";
        QTest::newRow("case matters") << "rv" << "rv" << "rv" << "slate";
    }
    void typeLabels()
    {
        QFETCH(QString, type);
        QFETCH(QString, english);
        QFETCH(QString, arabic);
        QFETCH(QString, tone);
        const AppLocalizationsEn en;
        const AppLocalizationsAr ar;
        QCOMPARE(voucherTypeBadgeSpec(en, type).label, english);
        QCOMPARE(voucherTypeBadgeSpec(ar, type).label, arabic);
        // The tone does not depend on the language, so it is checked with one of the two.
        QCOMPARE(voucherTypeBadgeSpec(en, type).tone, toneNamed(tone));
    }

    void statusLabels_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("arabic");
        QTest::addColumn<QString>("tone");
        QTest::newRow("draft") << "draft" << false << "Draft" << "مسودة" << "amber";
        QTest::newRow("approved") << "approved" << false << "Approved" << "معتمد" << "green";
        // This row and the next share the status "cancelled"; the reversed flag alone turns the
        // red Cancelled into the slate Reversed.
        QTest::newRow("cancelled without reversal") << "cancelled" << false << "Cancelled" << "ملغي" << "red";
        QTest::newRow("reversed on this device") << "cancelled" << true << "Reversed" << "معكوس" << "slate";
        QTest::newRow("reversed by the server") << "reversed" << false << "Reversed" << "معكوس" << "slate";
        // The marks only rename a cancelled voucher.
        QTest::newRow("approved with marks") << "approved" << true << "Approved" << "معتمد" << "green";
        QTest::newRow("a server's own status") << "posted" << false << "posted" << "posted" << "slate";
    }
    void statusLabels()
    {
        QFETCH(QString, status);
        QFETCH(bool, reversed);
        QFETCH(QString, english);
        QFETCH(QString, arabic);
        QFETCH(QString, tone);
        const AppLocalizationsEn en;
        const AppLocalizationsAr ar;
        QCOMPARE(voucherStatusBadgeSpec(en, status, reversed).label, english);
        QCOMPARE(voucherStatusBadgeSpec(ar, status, reversed).label, arabic);
        QCOMPARE(voucherStatusBadgeSpec(en, status, reversed).tone, toneNamed(tone));
    }

    void buttonsPerStatus_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<bool>("reversal");
        // The labels in the order shownLabels gives them. Their number is used too: it is how many
        // actions the clicks must have run.
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("a draft") << "en" << "draft" << false << false << QStringList{"Approve", "Delete"};
        QTest::newRow("a draft in Arabic") << "ar" << "draft" << false << false << QStringList{"اعتماد", "حذف"};
        QTest::newRow("approved") << "en" << "approved" << false << false << QStringList{"Reverse"};
        // An approved voucher offers Reverse, but not when it is itself a reversal: same status,
        // no buttons.
        QTest::newRow("a reversal") << "en" << "approved" << false << true << QStringList{};
        QTest::newRow("a reversed original") << "en" << "cancelled" << true << false << QStringList{};
        QTest::newRow("reversed marks win over draft") << "en" << "draft" << true << false << QStringList{};
        QTest::newRow("cancelled") << "en" << "cancelled" << false << false << QStringList{};
        QTest::newRow("reversed") << "en" << "reversed" << false << false << QStringList{};
        QTest::newRow("a server's own status") << "en" << "posted" << false << false << QStringList{};
    }
    void buttonsPerStatus()
    {
        QFETCH(QString, language);
        QFETCH(QString, status);
        QFETCH(bool, reversed);
        QFETCH(bool, reversal);
        QFETCH(QStringList, labels);
        test::VoucherWidgetFixture fx(language);
        QStringList ran;
        // The callbacks record into ran by reference, and the idle and the busy widget share them.
        // Their order here is approve, reverse, delete, which differs from the order of the
        // labels.
        const VoucherActionButtons::Actions actions{[&ran] { ran << "approve"; }, [&ran] { ran << "reverse"; },
                                                    [&ran] { ran << "delete"; }};
        auto *buttons = new VoucherActionButtons(status, false, reversed, reversal, actions, fx.window.get());
        buttons->show();
        QCOMPARE(buttons->shownLabels(), labels);
        // A button the status does not offer comes back as null, hence the check before each use.
        // Those present are enabled and clicked in turn.
        for (VButton *b : {buttons->approveButton(), buttons->deleteButton(), buttons->reverseButton()})
            if (b) {
                QVERIFY(b->isEnabled());
                b->click();
            }
        // One action per label: a draft shows two buttons and must leave two entries, a posted
        // voucher none.
        QCOMPARE(ran.size(), labels.size());

        // While an action runs nothing can be started.
        auto *busy = new VoucherActionButtons(status, true, reversed, reversal, actions, fx.window.get());
        busy->show();
        // Drops what the first widget recorded, so that an entry found below can come only from
        // the busy one.
        ran.clear();
        for (VButton *b : {busy->approveButton(), busy->deleteButton(), busy->reverseButton()})
            if (b) {
                QVERIFY(!b->isEnabled());
                // Clicked although disabled, to prove that no callback gets through.
                b->click();
            }
        QVERIFY(ran.isEmpty());
        if (busy->approveButton())
            QVERIFY(busy->approveButton()->isLoading());
        if (busy->reverseButton())
            QVERIFY(busy->reverseButton()->isLoading());
    }

    void cardMarks_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<bool>("reversal");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("syncText");
        QTest::newRow("synced draft") << "draft" << false << false << true << "en" << "Synced";
        // The synced flag drives two things at once: the chip's text and whether the resync button
        // exists.
        QTest::newRow("unsynced: a resync button") << "draft" << false << false << false << "en" << "Not synced";
        QTest::newRow("a reversal: both labels") << "approved" << false << true << true << "en" << "Synced";
        QTest::newRow("synced, in Arabic") << "draft" << false << false << true << "ar" << "متزامن";
        QTest::newRow("unsynced, in Arabic") << "draft" << false << false << false << "ar" << "لم تتم المزامنة";
    }
    void cardMarks()
    {
        QFETCH(QString, status);
        QFETCH(bool, reversed);
        QFETCH(bool, reversal);
        QFETCH(bool, synced);
        QFETCH(QString, language);
        QFETCH(QString, syncText);
        test::VoucherWidgetFixture fx(language);
        int taps = 0, resyncs = 0;
        Voucher v = voucherOf(status, reversed, reversal, synced);
        v.description = QStringLiteral("Reversal of PV-00001");
        auto *card = new VoucherCard(v, [&taps] { ++taps; }, [&resyncs] { ++resyncs; }, fx.window.get());
        // mouseClick without a position aims at the centre of the button, so the card is given a
        // real size before it is shown.
        card->resize(420, 120);
        card->show();
        QCOMPARE(card->numberText(), QStringLiteral("PV-00012"));
        QCOMPARE(card->amountText(), QStringLiteral("1,250.50"));
        // The stored description is English. In Arabic the card replaces the words before the
        // number and keeps PV-00001 itself.
        QCOMPARE(card->descriptionText(), language == u"en" ? QStringLiteral("Reversal of PV-00001") : QStringLiteral("عكس PV-00001"));
        QCOMPARE(card->tileColor(), VoucherColors::red);
        QCOMPARE(card->syncChip()->text(), syncText);
        // The button must exist exactly when the voucher is not synced; a leftover button on a
        // synced card fails as well.
        QCOMPARE(card->resyncButton() != nullptr, !synced);
        QCOMPARE(card->reversalBadge() != nullptr, reversal);
        card->tap();
        QCOMPARE(taps, 1);
        if (card->resyncButton()) {
            // A mouse event rather than a direct call, because an event is what could travel on to
            // the card and be counted as a tap.
            QTest::mouseClick(card->resyncButton(), Qt::LeftButton);
            QCOMPARE(resyncs, 1);
            QCOMPARE(taps, 1); // the resync button does not open the voucher
        }
    }

    void linkedName_data()
    {
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("linkedId");
        QTest::addColumn<QString>("name");
        // A voucher that was found gives its number, and the id is not shown.
        QTest::newRow("stored here") << true << "9f2c4e1a-77b0" << "PV-00012";
        // Without the voucher the name is # and the first eight characters of the id; a shorter
        // id, as in the next row, is shown whole.
        QTest::newRow("the server's id") << false << "9f2c4e1a-77b0" << "#9f2c4e1a";
        QTest::newRow("a short id") << false << "812" << "#812";
    }
    void linkedName()
    {
        QFETCH(bool, found);
        QFETCH(QString, linkedId);
        QFETCH(QString, name);
        // Left empty, it stands for a linked voucher that is not stored here.
        std::optional<Voucher> linked;
        if (found)
            linked = voucherOf(QStringLiteral("approved"), false, false);
        QCOMPARE(linkedVoucherName(linked, linkedId), name);
    }

    void bannerOfAReversalWithoutItsOriginal()
    {
        test::VoucherWidgetFixture fx(QStringLiteral("ar"));
        Voucher v = voucherOf(QStringLiteral("approved"), false, true);
        // Replaces the v0 set by voucherOf with an id this test stores no voucher for, so the
        // banner has to fall back to the id: #4471.
        v.reverseOfId = QStringLiteral("4471");
        auto *banner = new VoucherReversalLinkBanner(v, fx.window.get());
        banner->show();
        // Polls until the text matches or the time runs out, since the lookup may finish after
        // show(). The two checks below rely on this wait: they describe the banner once it has
        // settled.
        QTRY_COMPARE(banner->text(), QStringLiteral("عكس #4471"));
        QVERIFY(!banner->isTappable());
        QVERIFY(!banner->hasChevron());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this .cpp and
// not in a header.
VELMORA_TEST_MAIN(VoucherLabelsTest)
#include "tst_voucher_labels.moc"
