// The partners screen in the signed-in shell: the summary and its warning about the shares, the
// cards and their menus, and the checks of the add and edit sheet.
#include "core/db/database_test_support.h"
#include "core/router/ui/router_view.h"
#include "features/opening_invoice/ui/widgets/opening_invoice_widgets.h"
#include "features/partners/providers/partner_providers.h"
#include "features/partners/ui/screens/partners_screen.h"
#include "features/partners/ui/widgets/partner_form_sheet.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>

using namespace velmora;
// Qualified rather than brought in: these tests are compiled in batches with other files.
using test::SessionFixture;

namespace {

// Each test builds one of these, seeds partners through the repository, opens the screen at its
// route, then reads the screen's cards, texts and flags. Writes made here or by a test are waited
// for until they are persisted. The screen follows the repository in its own time, so the tests
// poll it with the QTRY macros instead of reading it at once.
struct PartnerSession {
    SessionFixture session;

    explicit PartnerSession(const QString &language = QStringLiteral("en"))
        : session({.permissions = {ModulePermission::partner}, .language = language, .width = 1000, .height = 760})
    {
    }
    std::shared_ptr<PartnerRepository> repo() { return session.scope().notifier(partnerRepositoryProvider); }
    // Returns the new id once the write is persisted. The phone is left out and the join date is
    // fixed at 5 March 2024, the date the edit sheet test compares with.
    QString add(const QString &name, double share, std::optional<QString> email = std::nullopt)
    {
        const QString id = repo()->add(std::move(email), QDateTime(QDate(2024, 3, 5), QTime(9, 0)), name, std::nullopt, share);
        test::finish(repo()->persisted());
        return id;
    }
    // Null if the shell is showing some other screen, which is why callers verify the result
    // before using it.
    PartnersScreen *open()
    {
        session.go(QStringLiteral("/partners"));
        test::settle(3);
        return qobject_cast<PartnersScreen *>(session.view()->currentScreen());
    }
    // Null while the window holds no such sheet, so it can be polled until one appears.
    PartnerFormSheet *sheet() const { return session.window()->findChild<PartnerFormSheet *>(); }
};

// "60 40" gives {60, 40}. An empty string gives an empty list, so the loops over it add no
// partner.
QList<double> shares(const QString &text)
{
    QList<double> out;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out << part.toDouble();
    return out;
}


// Until a sheet or dialog has finished rising, so its picture shows it whole.
void waitRisen(QWidget *content)
{
    // Null content, or content outside a modal layer, skips the wait for the rise and only
    // settles.
    VModalLayer *layer = content ? VModalLayer::of(content) : nullptr;
    if (layer)
        QTest::qWaitFor([&] { return layer->progress() == 1.0; });
    test::settle(2);
}

} // namespace

class PartnersScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void warnsWhenActiveSharesMissTheWhole_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("inactive");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<bool>("warning");
        QTest::newRow("60 + 40") << "60 40" << "" << "100.0%" << false << false;
        QTest::newRow("60 + 30") << "60 30" << "" << "90.0%" << true << true;
        // Adds up a hair above 100 in binary arithmetic, and is 100.0 as shown.
        QTest::newRow("28.6 + 66.7 + 4.7") << "28.6 66.7 4.7" << "" << "100.0%" << false << false;
        // Counting the inactive 25 would show 125.0% and raise both flags.
        QTest::newRow("inactive do not count") << "60 40" << "25" << "100.0%" << false << false;
        // The one row where the flags differ: with no active share the total of 0.0% is flagged,
        // but no warning is shown.
        QTest::newRow("only inactive") << "" << "50 50" << "0.0%" << true << false;
    }
    void warnsWhenActiveSharesMissTheWhole()
    {
        QFETCH(QString, active);
        QFETCH(QString, inactive);
        QFETCH(QString, total);
        QFETCH(bool, flagged);
        QFETCH(bool, warning);
        PartnerSession s;
        // Runs on through both loops, so names stay unique and it ends as the number of cards
        // expected. "60 40" with "25" gives Active 1, Active 2 and Gone 3, hence three cards:
        // inactive partners keep theirs.
        int n = 0;
        for (double share : shares(active))
            s.add(QStringLiteral("Active %1").arg(++n), share);
        for (double share : shares(inactive)) {
            const QString id = s.add(QStringLiteral("Gone %1").arg(++n), share);
            // add() takes no status, so an inactive partner is made by toggling a new one, and
            // this second write has to be waited for as well.
            s.repo()->toggleStatus(id);
            test::finish(s.repo()->persisted());
        }
        auto *screen = s.open();
        QVERIFY(screen);
        QTRY_COMPARE(screen->cards().size(), n);
        QVERIFY(screen->showsSummary());
        QCOMPARE(screen->totalPercentageText(), total);
        QCOMPARE(screen->totalFlagged(), flagged);
        QCOMPARE(screen->showsWarning(), warning);
        // The tag is a plain char pointer; QByteArray makes this compare the text and not the
        // address.
        if (QTest::currentDataTag() == QByteArray("60 + 30")) {
            s.session.screenshot(QStringLiteral("partners-warning-en"));
        }
    }

    void emptyRegisterShowsNoSummary()
    {
        PartnerSession s;
        auto *screen = s.open();
        QVERIFY(screen);
        // Asks whether the empty state would show if the screen did, so the answer does not depend
        // on the window itself being visible.
        QTRY_VERIFY(screen->emptyState()->isVisibleTo(screen));
        QVERIFY(!screen->showsSummary());
        QCOMPARE(screen->emptyState()->titleText()->text(), QStringLiteral("No partners found"));
    }

    void menuTogglesTheStatusAndSearchNarrows()
    {
        PartnerSession s(QStringLiteral("ar"));
        // Seeded for the search for "ali" below: this partner can match only by name, the nameless
        // one only by its upper-case e-mail, and Mona by neither.
        s.add(QStringLiteral("Ali"), 60, QStringLiteral("x@y.com"));
        s.add(QString(), 40, QStringLiteral("ALI@shop.com"));
        s.add(QStringLiteral("Mona"), 10);
        auto *screen = s.open();
        QVERIFY(screen);
        QTRY_COMPARE(screen->cards().size(), 3);
        QCOMPARE(screen->layoutDirection(), Qt::RightToLeft);
        PartnerCard *ali = nullptr;
        for (PartnerCard *c : screen->cards())
            if (c->partner().name == QLatin1String("Ali"))
                ali = c;
            else if (c->partner().name.isEmpty())
                QCOMPARE(c->avatarText(), QStringLiteral("?"));
        QVERIFY(ali);
        QCOMPARE(ali->avatarText(), QStringLiteral("A"));
        // The second menu entry names the action and not the state: disable while the partner is
        // active, enable once it is inactive.
        QCOMPARE(ali->menuTexts()[1], QStringLiteral("تعطيل"));
        s.session.screenshot(QStringLiteral("partners-ar"));
        // Copied so that the check after the toggle can look the card up afresh by id and need not
        // rely on the old card pointer.
        const QString id = ali->partner().id;
        ali->trigger(QStringLiteral("toggle"));
        test::finish(s.repo()->persisted());
        // The lambda is called inside the macro's expression, so every poll walks the current
        // cards again.
        QTRY_VERIFY([&] {
            for (PartnerCard *c : screen->cards())
                if (c->partner().id == id)
                    return c->showsInactiveBadge() && c->menuTexts()[1] == QStringLiteral("تفعيل");
            return false;
        }());
        // The warning line: 40 + 10 active.
        QVERIFY(screen->showsWarning());

        s.session.scope().notifier(partnerSearchProvider)->set(QStringLiteral("ali"));
        // Ali is inactive by now and still counts, so the search does not leave out inactive
        // partners.
        QTRY_COMPARE(screen->cards().size(), 2);
        s.session.scope().notifier(partnerSearchProvider)->set(QString());
    }

    void sheetChecksTheShare_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("150") << "150" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("text") << "half" << false;
        QTest::newRow("0.05") << "0.05" << true;
        // The upper bound is inclusive.
        QTest::newRow("100") << "100" << true;
    }
    void sheetChecksTheShare()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        PartnerSession s;
        auto *screen = s.open();
        QVERIFY(screen);
        PartnerFormSheet *sheet = screen->showAddEditSheet();
        QVERIFY(sheet);
        test::settle(2);
        // The padded name and the blank e-mail test the clean-up on saving: they must come back as
        // "Samir" and as no e-mail at all.
        sheet->nameField()->setText(QStringLiteral("  Samir "));
        sheet->percentageField()->setText(typed);
        sheet->emailField()->setText(QStringLiteral("   "));
        QCOMPARE(sheet->save(), accepted);
        if (!accepted) {
            QVERIFY(sheet->percentageField()->errorText().has_value());
            // Only a number out of range has to give the range as its message; for empty or
            // non-numeric text some error is enough.
            if (!typed.isEmpty() && typed != QLatin1String("half"))
                QCOMPARE(*sheet->percentageField()->errorText(), QStringLiteral("0.1 - 100"));
            return;
        }
        test::finish(s.repo()->persisted());
        QTRY_COMPARE(screen->cards().size(), 1);
        const partners::Partner p = screen->cards()[0]->partner();
        QCOMPARE(p.name, QStringLiteral("Samir"));
        // The share must be stored as typed: 0.05 rounded to one decimal place would fail here.
        QCOMPARE(p.ownershipPercentage, typed.toDouble());
        QCOMPARE(p.email, std::nullopt);
    }

    void editSheetStartsFromThePartner_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void editSheetStartsFromThePartner()
    {
        QFETCH(QString, language);
        PartnerSession s(language);
        s.add(QStringLiteral("Ali"), 62.5, QStringLiteral("ali@shop.com"));
        auto *screen = s.open();
        QVERIFY(screen);
        QTRY_COMPARE(screen->cards().size(), 1);
        screen->cards()[0]->trigger(QStringLiteral("edit"));
        PartnerFormSheet *sheet = nullptr;
        // The trigger hands back no sheet, so the window is searched until one turns up.
        QVERIFY(QTest::qWaitFor([&] { return (sheet = s.sheet()) != nullptr; }));
        waitRisen(sheet);
        QVERIFY(sheet->isEditing());
        // Expected in both languages, so the Arabic sheet too must show Western digits and a
        // decimal point.
        QCOMPARE(sheet->percentageField()->text(), QStringLiteral("62.5"));
        QCOMPARE(sheet->emailField()->text(), QStringLiteral("ali@shop.com"));
        QCOMPARE(sheet->joinDateField()->date(), QDate(2024, 3, 5));
        s.session.screenshot(QStringLiteral("partners-edit-sheet-") + language);
        sheet->percentageField()->setText(QStringLiteral("70"));
        QVERIFY(sheet->save());
        test::finish(s.repo()->persisted());
        // The card is fetched anew on each poll, so one replaced after the save is read correctly.
        QTRY_COMPARE(screen->cards()[0]->partner().ownershipPercentage, 70.0);
        // Only the share was edited; saving the sheet must carry the join date through unchanged.
        QCOMPARE(screen->cards()[0]->partner().joinDate.date(), QDate(2024, 3, 5));
    }

    void deleteAsksFirst()
    {
        PartnerSession s;
        s.add(QStringLiteral("Ali"), 100);
        auto *screen = s.open();
        QVERIFY(screen);
        QTRY_COMPARE(screen->cards().size(), 1);
        screen->cards()[0]->trigger(QStringLiteral("delete"));
        VConfirmDialog *dialog = nullptr;
        // The dialog has to appear before anything is confirmed; the test then presses its button
        // itself.
        QVERIFY(QTest::qWaitFor([&] { return (dialog = s.session.window()->findChild<VConfirmDialog *>()) != nullptr; }));
        QCOMPARE(dialog->bodyText()->text(), QStringLiteral("Are you sure you want to delete this partner?"));
        waitRisen(dialog);
        s.session.screenshot(QStringLiteral("partners-delete-en"));
        dialog->confirmButton()->click();
        // Settling first lets a delete that starts only once the event loop runs get under way
        // before its persistence is waited for.
        test::settle(2);
        test::finish(s.repo()->persisted());
        QTRY_VERIFY(screen->cards().isEmpty());
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it.
VELMORA_TEST_MAIN(PartnersScreenTest)
#include "tst_partners_screen.moc"
