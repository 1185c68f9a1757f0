// The one-pass reading of a queued payload's references, which the fix-all plan walks instead of
// decoding each payload: for every shape of payload it must tell JSON from what is not JSON as a
// decode does, and name the same references, in the same order and with the same ids, as the walk
// over the decoded payload (with an entity type whose "parent_id" counts).
#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/data/payload_references.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

const QString kA = QStringLiteral("c0000000-0000-4000-8000-000000000077");
const QString kB = QStringLiteral("p0000000-0000-4000-8000-000000000031");
const QString kC = QStringLiteral("u0000000-0000-4000-8000-000000000005");

// "label=id" for each reference in walking order, "parent_id" in its place.
QStringList walkedAsAccount(const PayloadReferences &found)
{
    QStringList out;
    bool parentDone = found.parentId.isEmpty();
    const auto parent = [&] {
        out << QStringLiteral("parent_id=") + QString::fromUtf8(found.parentId);
        parentDone = true;
    };
    for (const PayloadReference &ref : found.references) {
        if (!parentDone && ref.item >= 0)
            parent();
        out << payloadReferenceLabel(ref) + QLatin1Char('=') + QString::fromUtf8(ref.localId);
    }
    if (!parentDone)
        parent();
    return out;
}

QStringList walkedByDecoding(const Json &payload)
{
    QStringList out;
    for (const DivergenceReconciler::_FkRef &ref : DivergenceReconciler::_fkRefsOf(QStringLiteral("account"), payload))
        out << ref.label + QLatin1Char('=') + ref.localId;
    return out;
}

} // namespace

class PayloadReferencesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aPayloadNamesWhatItsWalkWouldName_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QStringList>("named"); // "label=id", walking order

        const auto text = [](const QString &json) { return json.toUtf8(); };
        const QStringList none;

        QTest::newRow("empty text is not JSON") << QByteArray() << false << none;
        QTest::newRow("blank text is not JSON") << QByteArray("  ") << false << none;
        QTest::newRow("invalid JSON") << QByteArray("{oops") << false << none;
        QTest::newRow("an object cut short") << text("{\"contact_id\":\"" + kA + "\"") << false << none;
        QTest::newRow("text after the value") << QByteArray("{} x") << false << none;
        QTest::newRow("a number too large") << QByteArray("{\"amount\":1e400}") << false << none;
        QTest::newRow("a control character in a text") << QByteArray("{\"a\":\"x\ty\"}") << false << none;
        QTest::newRow("invalid UTF-8 in a text") << QByteArray("{\"a\":\"\xff\"}") << false << none;
        QTest::newRow("an array") << text("[{\"contact_id\":\"" + kA + "\"}]") << true << none;
        QTest::newRow("a text") << text("\"" + kA + "\"") << true << none;
        QTest::newRow("a number") << QByteArray("5") << true << none;
        QTest::newRow("null") << QByteArray("null") << true << none;
        QTest::newRow("an empty object") << QByteArray("{}") << true << none;
        QTest::newRow("a uuid reference") << text("{\"contact_id\":\"" + kA + "\"}") << true << QStringList{"contact_id=" + kA};
        QTest::newRow("integer ids are the server's") << QByteArray("{\"contact_id\":77,\"items\":[{\"product_id\":31}]}") << true
                                                      << none;
        QTest::newRow("36 characters without a dash") << QByteArray("{\"contact_id\":\"c00000000000400080000000000000000077\"}")
                                                      << true << none;
        QTest::newRow("35 characters with a dash") << text("{\"contact_id\":\"" + kA.chopped(1) + "\"}") << true << none;
        QTest::newRow("37 characters with a dash") << text("{\"contact_id\":\"" + kA + "7\"}") << true << none;
        QTest::newRow("36 characters counted as UTF-16, not as bytes")
            << text("{\"contact_id\":\"" + QString(35, QChar(0x0639)) + "-\"}") << true
            << QStringList{"contact_id=" + QString(35, QChar(0x0639)) + "-"};
        QTest::newRow("an escaped id is read unescaped")
            << text("{\"contact_id\":\"" + kA.chopped(1) + "\\u0037\"}") << true << QStringList{"contact_id=" + kA};
        QTest::newRow("an id under another key") << text("{\"order_id\":\"" + kA + "\",\"note\":\"" + kA + "\"}") << true << none;
        QTest::newRow("references inside other values are not walked")
            << text("{\"meta\":{\"contact_id\":\"" + kA + "\"},\"list\":[{\"product_id\":\"" + kB + "\"}]}") << true << none;
        QTest::newRow("keys in walking order, not in the payload's")
            << text("{\"items\":[{\"unit_id\":\"" + kC + "\"}],\"product_id\":\"" + kB + "\",\"customer_id\":\"" + kA
                    + "\",\"contact_id\":\"" + kA + "\"}")
            << true
            << QStringList{"contact_id=" + kA, "customer_id=" + kA, "product_id=" + kB, "items[0].unit_id=" + kC};
        QTest::newRow("nested items: each line by its place, non-objects counted")
            << text("{\"items\":[{\"product_id\":\"" + kB + "\"},5,[\"" + kB + "\"],{\"unit_id\":\"" + kC + "\",\"product_id\":\""
                    + kB + "\",\"cost_center_id\":12}]}")
            << true << QStringList{"items[0].product_id=" + kB, "items[3].product_id=" + kB, "items[3].unit_id=" + kC};
        QTest::newRow("only the line keys count inside a line")
            << text("{\"items\":[{\"contact_id\":\"" + kA + "\",\"account_id\":\"" + kA + "\"}]}") << true
            << QStringList{"items[0].account_id=" + kA};
        QTest::newRow("lines nested deeper are not walked")
            << text("{\"items\":[{\"items\":[{\"product_id\":\"" + kB + "\"}],\"sub\":{\"unit_id\":\"" + kC + "\"}}]}") << true
            << none;
        QTest::newRow("items that are not a list") << text("{\"items\":{\"product_id\":\"" + kB + "\"}}") << true << none;
        QTest::newRow("a key given twice counts by its last value")
            << text("{\"contact_id\":\"" + kA + "\",\"contact_id\":5,\"user_id\":5,\"user_id\":\"" + kA + "\"}") << true
            << QStringList{"user_id=" + kA};
        QTest::newRow("items given twice: the last list")
            << text("{\"items\":[{\"product_id\":\"" + kB + "\"}],\"items\":[7,{\"unit_id\":\"" + kC + "\"}]}") << true
            << QStringList{"items[1].unit_id=" + kC};
        QTest::newRow("items given twice: the last is no list")
            << text("{\"items\":[{\"product_id\":\"" + kB + "\"}],\"items\":null}") << true << none;
        QTest::newRow("a line key given twice") << text("{\"items\":[{\"product_id\":\"" + kB + "\",\"product_id\":{}}]}") << true
                                                << none;
        QTest::newRow("the parent between the top and the lines")
            << text("{\"items\":[{\"product_id\":\"" + kB + "\"}],\"parent_id\":\"" + kC + "\",\"contact_id\":\"" + kA + "\"}")
            << true << QStringList{"contact_id=" + kA, "parent_id=" + kC, "items[0].product_id=" + kB};
        QTest::newRow("a parent alone") << text("{\"parent_id\":\"" + kC + "\"}") << true << QStringList{"parent_id=" + kC};
        QTest::newRow("white space and a byte order mark") << text("\xEF\xBB\xBF { \"contact_id\" : \"" + kA + "\" } ") << true
                                                           << QStringList{"contact_id=" + kA};
    }
    void aPayloadNamesWhatItsWalkWouldName()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, decodes);
        QFETCH(QStringList, named);

        const PayloadReferences found = scanPayloadReferences(payload);
        QCOMPARE(found.decodes, decodes);
        QCOMPARE(walkedAsAccount(found), named);

        // What the walk over the decoded payload names.
        const std::optional<Json> decoded = parseJson(payload);
        QCOMPARE(decoded.has_value(), decodes);
        if (decoded)
            QCOMPARE(walkedByDecoding(*decoded), named);
    }

    void onlySomeEntityTypesHaveAParent_data()
    {
        QTest::addColumn<QString>("entityType");
        QTest::addColumn<QString>("table"); // empty: none
        QTest::newRow("account") << "account" << "accounts";
        QTest::newRow("category") << "category" << "categories";
        QTest::newRow("subcategory") << "subcategory" << "categories";
        QTest::newRow("brand") << "brand" << "brands";
        QTest::newRow("cost centre") << "cost_center" << "cost_centers";
        QTest::newRow("contact") << "contact" << "";
        QTest::newRow("order") << "order" << "";
        QTest::newRow("a table's name is no entity type") << "accounts" << "";
    }
    void onlySomeEntityTypesHaveAParent()
    {
        QFETCH(QString, entityType);
        QFETCH(QString, table);
        const char *parent = PayloadReferenceKeys::parentTable(entityType);
        QCOMPARE(parent ? QString::fromLatin1(parent) : QString(), table);
    }
};

VELMORA_TEST_APPLESS_MAIN(PayloadReferencesTest)
#include "tst_payload_references.moc"
