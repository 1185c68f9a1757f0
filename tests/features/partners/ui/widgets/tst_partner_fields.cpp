// What a user types on the partner sheet is what the tenant and every device hold: a partner
// added with a share of two places, then its phone edited on the sheet, which pre-fills the share
// it does not change; compared on the tenant and on a fresh device B with what was typed.
#include "core/db/database_test_support.h"
#include "features/partners/data/partner_repository.h"
#include "features/partners/ui/widgets/partner_form_sheet.h"
#include "shared/widgets/v_text_field.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QTest>

#include <memory>

using namespace velmora;
using namespace velmora::test;

class PartnerFieldsTest : public QObject {
    Q_OBJECT

    FieldRoundTrip _f;

private Q_SLOTS:
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    void partnerEditedOnTheSheet_data()
    {
        QTest::addColumn<QString>("share");
        QTest::newRow("a share of two places") << "33.33";
        QTest::newRow("a share of three places") << "12.125";
    }
    void partnerEditedOnTheSheet()
    {
        QFETCH(QString, share);
        SyncFixture &a = _f.a();
        auto partners = a.scope().notifier(partnerRepositoryProvider);
        const QString id = partners->add(QStringLiteral("layla@example.com"), QDateTime(QDate(2023, 9, 1), QTime(0, 0)),
                                         QStringLiteral("ليلى القحطاني"), QStringLiteral("+965 5555 0400"), share.toDouble());
        finish(partners->persisted());
        a.syncOnce();

        std::optional<partners::Partner> stored;
        for (const partners::Partner &p : partners->state()) {
            if (p.id == id)
                stored = p;
        }
        QVERIFY(stored);
        auto sheet = std::make_unique<PartnerFormSheet>(stored, partners);
        sheet->phoneField()->setText(QStringLiteral("+965 5555 0499"));
        QVERIFY(sheet->save());
        finish(partners->persisted());
        a.syncOnce();

        const FieldRoundTrip::Typed typed{{"name", "ليلى القحطاني"}, {"email", "layla@example.com"}, {"phone", "+965 5555 0499"},
                                          {"ownership_percentage", share}, {"join_date", "2023-09-01"}};
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("partner"), typed), QStringList());
        const QStringList wrong = _f.differences(QStringLiteral("partner"), id, typed);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // Device A edits one field of a partner while offline (or deactivates it), device B another and
    // sends it first: A's update, made on the version before B's, is merged with B's, so both edits
    // stand on the tenant and on both devices. Where both edited the same field, A's value, sent
    // last, stands and A's user is told which it replaced.
    void partnerEditedOnBothDevices_data()
    {
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<QString>("valueB");
        QTest::newRow("A the phone, B the e-mail") << "phone" << "+965 5555 0499" << "email" << "layla@new.example";
        QTest::newRow("A the share, B the name") << "ownership_percentage" << "40.5" << "name" << "ليلى سعد القحطاني";
        QTest::newRow("A deactivates, B the phone") << "status" << "inactive" << "phone" << "+965 5555 0488";
        QTest::newRow("both the phone") << "phone" << "+965 5555 0499" << "phone" << "+965 5555 0477";
    }
    void partnerEditedOnBothDevices()
    {
        QFETCH(QString, onA);
        QFETCH(QString, valueA);
        QFETCH(QString, onB);
        QFETCH(QString, valueB);
        SyncFixture &a = _f.a();
        auto partners = a.scope().notifier(partnerRepositoryProvider);
        const QString id = partners->add(QStringLiteral("layla@example.com"), QDateTime(QDate(2023, 9, 1), QTime(0, 0)),
                                         QStringLiteral("ليلى القحطاني"), QStringLiteral("+965 5555 0400"), 33.33);
        finish(partners->persisted());
        a.syncOnce();
        SyncFixture &b = _f.b();
        const QString onDeviceB = b.localIdOf(QStringLiteral("partners"), a.serverIdOf(QStringLiteral("partners"), id));
        QVERIFY(!onDeviceB.isEmpty());

        // The sheet opens with the partner as the device holds it and saves every field it shows;
        // the status has a switch of its own.
        const auto save = [&](SyncFixture &device, const QString &localId, const QString &column, const QString &value) {
            auto repository = device.scope().notifier(partnerRepositoryProvider);
            if (column == QLatin1String("status")) {
                repository->toggleStatus(localId);
                finish(repository->persisted());
                return;
            }
            const auto field = [&](const char *name) {
                return column == QLatin1String(name)
                           ? value
                           : device.column(QStringLiteral("SELECT ") + QString::fromLatin1(name) + QStringLiteral(" FROM partners WHERE id = ?"),
                                           {localId})
                                 .value(0);
            };
            const QDateTime joined = QDateTime::fromSecsSinceEpoch(field("join_date").toLongLong());
            repository->update(localId, field("email"), joined.isValid() ? joined : QDateTime(QDate(2023, 9, 1), QTime(0, 0)), field("name"),
                               field("phone"), field("ownership_percentage").toDouble());
            finish(repository->persisted());
        };
        QVERIFY2(_f.editOnBoth([&] { save(a, id, onA, valueA); }, [&] { save(b, onDeviceB, onB, valueB); }), "A's edit was not sent");
        _f.expectBothEdits(QStringLiteral("partner"), id,
                           {{"name", "ليلى القحطاني"}, {"email", "layla@example.com"}, {"phone", "+965 5555 0400"},
                            {"ownership_percentage", "33.33"}, {"join_date", "2023-09-01"}, {"status", "active"}},
                           onA, valueA, onB, valueB);
        _f.expectTheTenantsVersion(QStringLiteral("partner"), id);
    }
};

VELMORA_TEST_MAIN(PartnerFieldsTest)

#include "tst_partner_fields.moc"
