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
};

VELMORA_TEST_MAIN(PartnerFieldsTest)

#include "tst_partner_fields.moc"
