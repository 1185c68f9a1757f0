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

// Each id is 36 characters with dashes, the shape the rows below expect to be named. The first
// letters differ, so a mix-up shows in a failed comparison. "p" and "u" are not hexadecimal
// digits, so these ids also require that the walk does not insist on real UUIDs. kA has to end in
// "7", because one row writes that last character as an escape.
const QString kA = QStringLiteral("c0000000-0000-4000-8000-000000000077");
const QString kB = QStringLiteral("p0000000-0000-4000-8000-000000000031");
const QString kC = QStringLiteral("u0000000-0000-4000-8000-000000000005");

// "label=id" for each reference in walking order, "parent_id" in its place; nullopt when the text
// is not JSON.
std::optional<QStringList> walked(const QByteArray &payload)
{
    QStringList out;
    PayloadReferenceReader reader;
    // Labels are built in the order of the calls, so the list also checks the order. The id
    // arrives as a view and is copied into a QString within the call, so nothing here depends on
    // how long the view stays valid.
    const bool decodes = reader.read(payload, [&out](int key, int item, std::string_view id) {
        out << payloadReferenceLabel(key, item) + QLatin1Char('=') + QString::fromUtf8(id.data(), qsizetype(id.size()));
    });
    if (!decodes) {
        // A text that fails must not have handed over anything first. Returning a list here
        // instead of nullopt makes has_value() true, so a row with decodes == false fails. "an
        // object cut short" exercises this: its contact_id is complete before the text breaks off.
        if (!out.isEmpty())
            return QStringList{QStringLiteral("references handed over from a text that is not JSON")};
        return std::nullopt;
    }
    return out;
}

// The reference walk to compare with. The reader is given no entity type and reports "parent_id"
// regardless, so this side uses "account", which has a parent table, to make both lists
// comparable.
QStringList walkedByDecoding(const Json &payload)
{
    QStringList out;
    for (const DivergenceReconciler::_FkRef &ref : DivergenceReconciler::_fkRefsOf(QStringLiteral("account"), payload))
        out << ref.label + QLatin1Char('=') + ref.localId;
    return out;
}

} // namespace

// Qt Test runs each test once per row of the function with the same name plus "_data".
class PayloadReferencesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows that are not JSON come first and name nothing. The rest are valid JSON, where an empty
    // list means that the payload holds no reference that counts.
    void aPayloadNamesWhatItsWalkWouldName_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QStringList>("named"); // "label=id", walking order

        // For rows built from the QString ids. Rows with malformed UTF-8 are written as QByteArray
        // directly, since a trip through QString would not keep their bytes.
        const auto text = [](const QString &json) { return json.toUtf8(); };
        const QStringList none;

        QTest::newRow("empty text is not JSON") << QByteArray() << false << none;
        QTest::newRow("blank text is not JSON") << QByteArray("  ") << false << none;
        QTest::newRow("invalid JSON") << QByteArray("{oops") << false << none;
        QTest::newRow("an object cut short") << text("{\"contact_id\":\"" + kA + "\"") << false << none;
        QTest::newRow("text after the value") << QByteArray("{} x") << false << none;
        // 1e400 is beyond the largest double, about 1.8e308, so the grammar alone does not decide
        // whether a number is accepted.
        QTest::newRow("a number too large") << QByteArray("{\"amount\":1e400}") << false << none;
        // The C++ escape puts a raw tab byte into the text; JSON allows characters below 0x20 only
        // in escaped form.
        QTest::newRow("a control character in a text") << QByteArray("{\"a\":\"x\ty\"}") << false << none;
        QTest::newRow("invalid UTF-8 in a text") << QByteArray("{\"a\":\"\xff\"}") << false << none;
        QTest::newRow("a comma too many") << QByteArray("{\"a\":1,}") << false << none;
        QTest::newRow("a leading zero") << QByteArray("{\"a\":01}") << false << none;
        QTest::newRow("a sign alone") << QByteArray("[-]") << false << none;
        QTest::newRow("a point without digits") << QByteArray("[1.]") << false << none;
        QTest::newRow("a word cut short") << QByteArray("[tru]") << false << none;
        QTest::newRow("a word too long") << QByteArray("nulls") << false << none;
        QTest::newRow("an integer of 400 digits is too large") << QByteArray("[" + QByteArray(400, '9') + "]") << false << none;
        QTest::newRow("a lone surrogate escape") << QByteArray("{\"a\":\"\\ud800\"}") << false << none;
        // C0 AF would decode to 0x2F, "/", which has to be written as one byte.
        QTest::newRow("an overlong UTF-8 form") << QByteArray("{\"a\":\"\xc0\xaf\"}") << false << none;
        // ED A0 80 would decode to U+D800, half of a surrogate pair.
        QTest::newRow("a surrogate in UTF-8") << QByteArray("{\"a\":\"\xed\xa0\x80\"}") << false << none;
        // F4 90 80 80 would decode to U+110000, one past the last code point.
        QTest::newRow("UTF-8 above U+10FFFF") << QByteArray("{\"a\":\"\xf4\x90\x80\x80\"}") << false << none;
        // D8 starts a two-byte character, but the closing quote follows. Skipping two bytes
        // without checking the second would swallow that quote.
        QTest::newRow("UTF-8 cut short") << QByteArray("{\"a\":\"\xd8\"}") << false << none;
        QTest::newRow("a text that does not end") << QByteArray("{\"a\":\"abc") << false << none;
        QTest::newRow("an array") << text("[{\"contact_id\":\"" + kA + "\"}]") << true << none;
        QTest::newRow("a text") << text("\"" + kA + "\"") << true << none;
        QTest::newRow("a number") << QByteArray("5") << true << none;
        QTest::newRow("null") << QByteArray("null") << true << none;
        QTest::newRow("an empty object") << QByteArray("{}") << true << none;
        QTest::newRow("a uuid reference") << text("{\"contact_id\":\"" + kA + "\"}") << true << QStringList{"contact_id=" + kA};
        QTest::newRow("integer ids are the server's") << QByteArray("{\"contact_id\":77,\"items\":[{\"product_id\":31}]}") << true
                                                      << none;
        // The length is right, so this row shows that the dash is needed too.
        QTest::newRow("36 characters without a dash") << QByteArray("{\"contact_id\":\"c00000000000400080000000000000000077\"}")
                                                      << true << none;
        QTest::newRow("35 characters with a dash") << text("{\"contact_id\":\"" + kA.chopped(1) + "\"}") << true << none;
        QTest::newRow("37 characters with a dash") << text("{\"contact_id\":\"" + kA + "7\"}") << true << none;
        // U+0639 takes two bytes in UTF-8, so this id is 71 bytes long but 36 UTF-16 units, the
        // length a QString reports.
        QTest::newRow("36 characters counted as UTF-16, not as bytes")
            << text("{\"contact_id\":\"" + QString(35, QChar(0x0639)) + "-\"}") << true
            << QStringList{"contact_id=" + QString(35, QChar(0x0639)) + "-"};
        QTest::newRow("an escaped id is read unescaped")
            << text("{\"contact_id\":\"" + kA.chopped(1) + "\\u0037\"}") << true << QStringList{"contact_id=" + kA};
        QTest::newRow("an id under another key") << text("{\"order_id\":\"" + kA + "\",\"note\":\"" + kA + "\"}") << true << none;
        QTest::newRow("references inside other values are not walked")
            << text("{\"meta\":{\"contact_id\":\"" + kA + "\"},\"list\":[{\"product_id\":\"" + kB + "\"}]}") << true << none;
        // The payload has these keys in the reverse of the expected order, so references cannot be
        // handed over as they are met.
        QTest::newRow("keys in walking order, not in the payload's")
            << text("{\"items\":[{\"unit_id\":\"" + kC + "\"}],\"product_id\":\"" + kB + "\",\"customer_id\":\"" + kA
                    + "\",\"contact_id\":\"" + kA + "\"}")
            << true
            << QStringList{"contact_id=" + kA, "customer_id=" + kA, "product_id=" + kB, "items[0].unit_id=" + kC};
        // The 5 and the inner array take places 1 and 2, so the second object is items[3]. Within
        // it product_id comes before unit_id although the payload has them the other way round,
        // and the integer cost_center_id is left out.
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
        // A later value replaces the earlier one even when it is no reference: contact_id ends as
        // 5 and is dropped, while user_id ends as an id and is named.
        QTest::newRow("a key given twice counts by its last value")
            << text("{\"contact_id\":\"" + kA + "\",\"contact_id\":5,\"user_id\":5,\"user_id\":\"" + kA + "\"}") << true
            << QStringList{"user_id=" + kA};
        // The second list discards what the first one gave and counts from 0 again: 7 is items[0],
        // the object items[1].
        QTest::newRow("items given twice: the last list")
            << text("{\"items\":[{\"product_id\":\"" + kB + "\"}],\"items\":[7,{\"unit_id\":\"" + kC + "\"}]}") << true
            << QStringList{"items[1].unit_id=" + kC};
        QTest::newRow("items given twice: the last is no list")
            << text("{\"items\":[{\"product_id\":\"" + kB + "\"}],\"items\":null}") << true << none;
        // The object given as the second value must clear the id already read for this line.
        QTest::newRow("a line key given twice") << text("{\"items\":[{\"product_id\":\"" + kB + "\",\"product_id\":{}}]}") << true
                                                << none;
        QTest::newRow("the parent between the top and the lines")
            << text("{\"items\":[{\"product_id\":\"" + kB + "\"}],\"parent_id\":\"" + kC + "\",\"contact_id\":\"" + kA + "\"}")
            << true << QStringList{"contact_id=" + kA, "parent_id=" + kC, "items[0].product_id=" + kB};
        QTest::newRow("a parent alone") << text("{\"parent_id\":\"" + kC + "\"}") << true << QStringList{"parent_id=" + kC};
        // The note contains an escaped quote and an escaped backslash. Ending the text at the
        // wrong quote would lose the contact_id after it.
        QTest::newRow("escapes in another text") << text("{\"note\":\"a\\\"b\\\\\\n\",\"contact_id\":\"" + kA + "\"}") << true
                                                 << QStringList{"contact_id=" + kA};
        QTest::newRow("a surrogate pair escape") << text("{\"note\":\"\\ud83d\\ude00\",\"contact_id\":\"" + kA + "\"}") << true
                                                 << QStringList{"contact_id=" + kA};
        QTest::newRow("numbers with exponents") << text("{\"a\":1.5e3,\"b\":-2E-7,\"contact_id\":\"" + kA + "\"}") << true
                                                << QStringList{"contact_id=" + kA};
        // About 1e200 fits a double though no 64-bit integer, unlike the 400 digits above.
        QTest::newRow("an integer of 200 digits") << QByteArray("[" + QByteArray(200, '9') + "]") << true << none;
        QTest::newRow("Arabic and four-byte UTF-8 in other texts")
            << text("{\"name\":\"" + QString::fromUtf8("عربي \xf0\x9f\x98\x80") + "\",\"contact_id\":\"" + kA + "\"}") << true
            << QStringList{"contact_id=" + kA};
        // 0x7F is not below 0x20, so JSON allows it unescaped.
        QTest::newRow("a DEL character") << QByteArray("{\"a\":\"\x7f\"}") << true << none;
        // The contact_id after the 200 closed arrays must still be recognised as a key of the top
        // object.
        QTest::newRow("deep nesting") << text("{\"a\":" + QString(200, QLatin1Char('[')) + QString(200, QLatin1Char(']'))
                                              + ",\"contact_id\":\"" + kA + "\"}")
                                      << true << QStringList{"contact_id=" + kA};
        QTest::newRow("literals and numbers of every form")
            << text("{\"a\":[true,false,null,0,-0,12.50,-3.25],\"items\":[{\"product_id\":\"" + kB + "\",\"q\":-1}],\"contact_id\":\""
                    + kA + "\"}")
            << true << QStringList{"contact_id=" + kA, "items[0].product_id=" + kB};
        QTest::newRow("white space and a byte order mark") << text("\xEF\xBB\xBF { \"contact_id\" : \"" + kA + "\" } ") << true
                                                           << QStringList{"contact_id=" + kA};
    }
    void aPayloadNamesWhatItsWalkWouldName()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, decodes);
        QFETCH(QStringList, named);

        const std::optional<QStringList> found = walked(payload);
        // Checked before the lists, because value_or() below turns "not JSON" into an empty list,
        // the same as JSON without references.
        QCOMPARE(found.has_value(), decodes);
        QCOMPARE(found.value_or(QStringList()), named);

        // What the walk over the decoded payload names.
        const std::optional<Json> decoded = parseJson(payload);
        // Both readings are held to the same expected values, so a change in either one fails here
        // even if the other stays as it was.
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
        // Shares its table with "category", so the table cannot be derived from the type's name.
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
        // A null pointer means that the type has no parent. It becomes an empty QString, which
        // compares equal to the "" in the rows.
        const char *parent = PayloadReferenceKeys::parentTable(entityType);
        QCOMPARE(parent ? QString::fromLatin1(parent) : QString(), table);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included here as well,
// after the class.
VELMORA_TEST_APPLESS_MAIN(PayloadReferencesTest)
#include "tst_payload_references.moc"
