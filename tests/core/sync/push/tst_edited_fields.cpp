// The merge of a stale update with the record the server holds: what the user changed keeps the
// user's value, the rest takes the server's, and a field both sides changed is reported; and
// which members of an update count as changed by an edit.
#include "core/sync/push/edited_fields.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;


class EditedFieldsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mergeStale_data()
    {
        QTest::addColumn<Json>("payload");
        QTest::addColumn<Json>("server");
        QTest::addColumn<Json>("sent");     // the merged payload as it goes to the server
        QTest::addColumn<QString>("overlap"); // overlapText of what both sides changed

        const Json edited{{"phone", "111"}};
        QTest::newRow("untouched takes the server's")
            << Json{{"phone", "222"}, {"email", "old@x"}, {"version", 1}, {"_edited", edited}}
            << Json{{"phone", "111"}, {"email", "new@x"}, {"version", 2}} << Json{{"phone", "222"}, {"email", "new@x"}, {"version", 1}}
            << QString();
        QTest::newRow("both changed the field: the user's stands, and is reported")
            << Json{{"selling_price", 12.5}, {"_edited", Json{{"selling_price", 10}}}} << Json{{"selling_price", 15.25}}
            << Json{{"selling_price", 12.5}} << QStringLiteral("selling_price: your value 12.5 stands over 15.25");
        QTest::newRow("both set the same value: nothing to report")
            << Json{{"selling_price", 12.5}, {"_edited", Json{{"selling_price", 10}}}} << Json{{"selling_price", "12.50"}}
            << Json{{"selling_price", 12.5}} << QString();
        QTest::newRow("a flag and its number are one value")
            << Json{{"is_customer", true}, {"_edited", Json{{"is_customer", false}}}} << Json{{"is_customer", 0}}
            << Json{{"is_customer", true}} << QString();
        QTest::newRow("what the edit started from is not known: nothing reported")
            << Json{{"category_id", "7"}, {"_edited", Json{{"category_id", nullptr}}}} << Json{{"category_id", "9"}}
            << Json{{"category_id", "7"}} << QString();
        QTest::newRow("a member the server nests stays as sent")
            << Json{{"unit", "Box"}, {"name", "Tea"}, {"_edited", Json{{"name", "Te"}}}} << Json{{"unit", Json{{"id", 3}}}, {"name", "Te"}}
            << Json{{"unit", "Box"}, {"name", "Tea"}} << QString();
        QTest::newRow("an update that names nothing changed is left as it is")
            << Json{{"phone", "222"}, {"email", "old@x"}} << Json{{"phone", "111"}, {"email", "new@x"}}
            << Json{{"phone", "222"}, {"email", "old@x"}} << QString();
    }
    void mergeStale()
    {
        QFETCH(Json, payload);
        QFETCH(Json, server);
        QFETCH(Json, sent);
        QFETCH(QString, overlap);
        const bool names = payload.contains(EditedFields::kMember);
        const EditedFields::Merge merge = EditedFields::mergeStale(payload, server);
        QCOMPARE(merge.merged, names);
        QCOMPARE(toJsonText(EditedFields::sendable(merge.payload)), toJsonText(sent));
        QCOMPARE(EditedFields::overlapText(merge.overlaps), overlap);
        QCOMPARE(EditedFields::wasMerged(merge.payload), names);
        // A second refusal compares with what the server held the first time: nothing new to report.
        if (names)
            QCOMPARE(EditedFields::mergeStale(merge.payload, server).overlaps.size(), size_t(0));
    }

    // A member counts as changed when the column it is stored in changed; the value it started
    // from is kept where the member carries the stored value itself.
    void changedMembers()
    {
        const Json before{{"name", "Salem"}, {"phone", "111"}, {"email", "a@x"}, {"base_salary", 500.0}, {"category_id", "c-local-1"}};
        const Json after{{"name", "Salem"}, {"phone", "222"}, {"email", "a@x"}, {"base_salary", 650.0}, {"category_id", "c-local-2"}};
        const Json payload{{"id", 4}, {"name_en", "Salem"}, {"phone", "222"}, {"email", "a@x"}, {"basic_salary", 650.0},
                           {"category_id", "88"}, {"version", 3}};
        const Json changed = EditedFields::changedMembers(before, after, payload, {{"name_en", "name"}, {"basic_salary", "base_salary"}});
        QCOMPARE(toJsonText(changed), QStringLiteral(R"({"phone":"111","basic_salary":500.0,"category_id":null})"));
    }
};

VELMORA_TEST_GUILESS_MAIN(EditedFieldsTest)
#include "tst_edited_fields.moc"
