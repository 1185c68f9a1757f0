// The pure rules of the divergence scan: report order and re-grading, the canonical compare of a
// local and a server value (with the server's aliases), the causes and fixes of rows without a
// server id, the damaged-payload test, titles, and the quoting of SQL names.
#include "core/sync/push/push_refusal_text.h"
#include "features/reconcile/data/divergence_classifier.h"
#include "features/reconcile/data/divergence_model.h"
#include "features/reconcile/data/reconcile_sql.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

using namespace velmora;

// Calls the classifier's static functions directly with small JSON rows and hand-filled queue
// contexts, with no session or database behind them. Values pass from the canonical form of one
// value, to the comparison of whole rows built on such forms, to the classification of rows that
// have no server id. Classification draws on the queue and archive maps, which share keys of the
// form "type:id", and on the rejection fields of the row itself. Most tests are tables, so a new
// rule usually means a new row. The remaining tests cover sorting, copying, titles, endpoints and
// name quoting.
Q_DECLARE_METATYPE(velmora::DivergenceCause)
Q_DECLARE_METATYPE(velmora::DivergenceFixAction)
Q_DECLARE_METATYPE(velmora::DivergenceSeverity)

namespace {

// Ends the whole run on malformed text, so a typing mistake in a table cannot pass for a result of
// the classifier.
Json json(const QByteArray &text)
{
    const auto parsed = parseJson(text);
    if (!parsed)
        qFatal("bad JSON in the test: %s", text.constData());
    return *parsed;
}

// Sets only what sorting and copying need. The other fields keep their defaults.
Divergence divergence(const char *entity, DivergenceSeverity severity, const char *id = "1")
{
    Divergence d;
    d.entity = QString::fromLatin1(entity);
    d.id = QString::fromLatin1(id);
    d.severity = severity;
    return d;
}

// JSON text of a value, for the rows whose text holds JSON text itself.
QByteArray dumped(const Json &value)
{
    // Given a Json that holds a string, dump() adds the quotes and escapes. A bundle inside a
    // string thus stays text and is not parsed into an object.
    return QByteArray::fromStdString(value.dump());
}

// Turns a diff into one line to compare, such as "name=a|b code=x|y" with the local value before
// the bar. No difference gives empty text, which is what the tables expect for equal rows.
QString describe(const DivergenceFieldDiff &diff)
{
    QStringList parts;
    for (const auto &[column, values] : diff)
        parts << column + QLatin1Char('=') + values.local + QLatin1Char('|') + values.server;
    return parts.join(QLatin1Char(' '));
}

} // namespace

// The functions under test are static and each slot builds its own input, so the slots share no
// state and can run in any order.
class DivergenceClassifierTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manualComesFirstThenEntityOrder()
    {
        // Two entries share needsConfirm and stand in the wrong entity order. The result thus
        // shows both keys: severity first (manual, needsConfirm, safe), then accounts before
        // products.
        std::vector<Divergence> list{divergence("brands", DivergenceSeverity::safe),
                                     divergence("vouchers", DivergenceSeverity::manual),
                                     divergence("products", DivergenceSeverity::needsConfirm),
                                     divergence("accounts", DivergenceSeverity::needsConfirm)};
        sortInReportOrder(list);
        QStringList order;
        for (const Divergence &d : list)
            order << d.entity;
        QCOMPARE(order, (QStringList{"vouchers", "accounts", "products", "brands"}));
    }

    void copyWithKeepsWhatItIsNotGiven()
    {
        Divergence d = divergence("products", DivergenceSeverity::needsConfirm, "7");
        d.suggestedFix = DivergenceFixAction::overwriteFromServer;
        // Fields of different kinds are filled with values other than their defaults, so that a
        // copy which drops one of them no longer equals the original.
        d.fieldDiff = {{QStringLiteral("name"), {QStringLiteral("a"), QStringLiteral("b")}}};
        d.serverRow = Json{{"id", 7}};
        d.lastError = QStringLiteral("boom");
        d.queueAgeMinutes = 12;
        const Divergence regraded = d.copyWith(DivergenceSeverity::safe);
        QCOMPARE(regraded.severity, DivergenceSeverity::safe);
        // The expected value is a plain copy with the severity changed by hand, so operator==
        // checks the remaining fields at once.
        Divergence expected = d;
        expected.severity = DivergenceSeverity::safe;
        QVERIFY(regraded == expected);
        // The second argument is optional: left out above, it kept the fix, and given here, it
        // replaces it.
        QCOMPARE(d.copyWith(DivergenceSeverity::manual, DivergenceFixAction::manual).suggestedFix, DivergenceFixAction::manual);
    }

    void namesAndTextsOfTheEnumerations()
    {
        QCOMPARE(divergenceName(DivergenceCategory::modifiedDiffers), QStringLiteral("modifiedDiffers"));
        // divergenceText puts the type's name before the value, while divergenceName gives the
        // value alone.
        QCOMPARE(divergenceText(DivergenceCause::pendingPush), QStringLiteral("DivergenceCause.pendingPush"));
        QCOMPARE(divergenceName(DivergenceCause::unknown), QStringLiteral("unknown"));
        QCOMPARE(divergenceName(DivergenceFixAction::manual), QStringLiteral("manual"));
        QCOMPARE(divergenceText(DivergenceSeverity::needsConfirm), QStringLiteral("DivergenceSeverity.needsConfirm"));
        // Fixed totals, so adding or removing a cause or an action also means changing the number
        // here.
        QCOMPARE(int(allDivergenceCauses().size()), 10);
        QCOMPARE(int(allDivergenceFixActions().size()), 8);
        const DivergenceSummary empty = DivergenceSummary::empty();
        // The empty summary already holds an entry for each category, so a count of 0 is a stored
        // value and not a gap.
        QCOMPARE(int(empty.byCategory.size()), kDivergenceCategoryCount);
        QCOMPARE(empty.countOf(DivergenceCategory::unsyncedLocal), 0);
    }

    void canonicalForm_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("canonical");
        // The column name decides: a number in a date column is read as seconds, while the next
        // row leaves the same number in "quantity" unchanged.
        QTest::newRow("seconds in a date column") << QByteArray("1714557600") << "voucher_date" << "2024-05-01T10:00:00.000Z";
        QTest::newRow("the same seconds as a quantity") << QByteArray("1714557600") << "quantity" << "1714557600";
        // A number of this size is taken for milliseconds whatever the column, so a real quantity
        // that large would also turn into a time.
        QTest::newRow("milliseconds anywhere") << QByteArray("1714557600000") << "quantity" << "2024-05-01T10:00:00.000Z";
        // Read as UTC and not in the device's zone, so the result is the same on every machine.
        QTest::newRow("text without a zone is UTC") << QByteArray("\"2024-05-01 10:00:00\"") << "date" << "2024-05-01T10:00:00.000Z";
        // 12:00 at +02:00 is 10:00 UTC. "x" is no date column, so a full timestamp is recognised
        // by its text alone.
        QTest::newRow("text with an offset") << QByteArray("\"2024-05-01T12:00:00+02:00\"") << "x" << "2024-05-01T10:00:00.000Z";
        // Trailing zeros go, so "10.00" meets a local 10. The next two rows do the same for reals:
        // 2.50 becomes 2.5 and 5.0 becomes 5.
        QTest::newRow("decimal text") << QByteArray("\"10.00\"") << "amount" << "10";
        QTest::newRow("real with a fraction") << QByteArray("2.50") << "amount" << "2.5";
        QTest::newRow("whole real") << QByteArray("5.0") << "amount" << "5";
        // A JSON true equals the 1 that a local row holds for a flag. The word "true" as text is
        // not converted and so counts as a different value.
        QTest::newRow("true") << QByteArray("true") << "active" << "1";
        QTest::newRow("the text true stays") << QByteArray("\"true\"") << "active" << "true";
        // Null and empty text share one form, so they never count as a difference.
        QTest::newRow("null") << QByteArray("null") << "name" << "";
        QTest::newRow("bundle gives Arabic") << QByteArray(R"({"en":"Tea","ar":"شاي"})") << "name" << "شاي";
        // A bundle stored as text is opened as well. Its empty Arabic is kept and English does not
        // step in, unlike in titles(), where it does.
        QTest::newRow("bundle as text") << dumped(Json(R"({"ar":"","en":"Tea"})")) << "name" << "";
        // Keys are sorted, so two objects that differ only in key order compare equal.
        QTest::newRow("other object sorted") << QByteArray(R"({"b":1,"a":2})") << "meta" << R"({"a":2,"b":1})";
        // Blanks around plain text are kept, so " Tea " and "Tea" are different values.
        QTest::newRow("untrimmed plain text") << QByteArray("\" Tea \"") << "name" << " Tea ";
    }
    void canonicalForm()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, column);
        QFETCH(QString, canonical);
        QCOMPARE(DivergenceClassifier::_canon(json(value), column), canonical);
    }

    void fieldDiff_data()
    {
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("diff");
        // The server has no voucher_date, so its "date" is used. Both sides become
        // 2024-05-01T10:00:00.000Z.
        QTest::newRow("seconds against the date alias") << QByteArray(R"({"voucher_date":1714557600})")
                                                        << QByteArray(R"({"date":"2024-05-01 10:00:00"})") << "voucher_date" << "";
        QTest::newRow("10 against 10.00") << QByteArray(R"({"amount":10})") << QByteArray(R"({"amount":"10.00"})") << "amount" << "";
        QTest::newRow("1 against true") << QByteArray(R"({"active":1})") << QByteArray(R"({"active":true})") << "active" << "";
        // Canonical forms are compared, so 1 against the word "true" is reported although 1
        // against a JSON true is not.
        QTest::newRow("1 against the text true") << QByteArray(R"({"active":1})") << QByteArray(R"({"active":"true"})")
                                                 << "active" << "active=1|true";
        // The difference is listed under the local column name, even though the server's value
        // came from "price".
        QTest::newRow("price stands for selling_price") << QByteArray(R"({"selling_price":12.5})")
                                                        << QByteArray(R"({"price":"13"})") << "selling_price"
                                                        << "selling_price=12.5|13";
        // An empty server value counts as not sent, so the alias is read before anything is
        // compared.
        QTest::newRow("an empty field falls to the alias") << QByteArray(R"({"selling_price":12.5})")
                                                           << QByteArray(R"({"selling_price":"","price":12.5})")
                                                           << "selling_price" << "";
        // When the server sends neither name there is nothing to compare, and the missing field is
        // not reported as a difference.
        QTest::newRow("neither is sent") << QByteArray(R"({"selling_price":12.5})") << QByteArray(R"({"name":"x"})")
                                         << "selling_price" << "";
        // The order pull stores the server's "order_tax" as total_tax.
        QTest::newRow("total_tax against the server's order_tax") << QByteArray(R"({"total_tax":1.5})")
                                                                  << QByteArray(R"({"order_tax":"2.00"})") << "total_tax"
                                                                  << "total_tax=1.5|2";
        // Here order_tax is taken although the server also sends total_tax. Reading the 0 first
        // would report a difference that does not exist.
        QTest::newRow("total_tax equal to order_tax") << QByteArray(R"({"total_tax":1.5})")
                                                      << QByteArray(R"({"order_tax":1.5,"total_tax":0})") << "total_tax" << "";
        // Text on one side and an object on the other, with their keys in different order. Both
        // come down to the same Arabic name.
        QTest::newRow("bundles in another order") << dumped(Json{{"name", R"({"ar":"شاي","en":"Tea"})"}})
                                                  << QByteArray(R"({"name":{"en":"Tea","ar":"شاي"}})") << "name" << "";
        // The device keeps English in "name" and Arabic in "name_ar"; the server sends one bundle.
        QTest::newRow("plain English name against its bundle") << QByteArray(R"({"name":"Tea","name_ar":"شاي"})")
                                                               << QByteArray(R"({"name":{"en":"Tea","ar":"شاي"}})") << "name name_ar" << "";
        // The bundle alone would come down to its Arabic, yet the local "Tea" matches its English
        // part, so nothing is reported.
        QTest::newRow("plain name against a bundle's text") << QByteArray(R"({"name":"Tea"})")
                                                            << dumped(Json{{"name", R"({"en":"Tea","ar":"شاي"})"}}) << "name" << "";
        // The local name matches neither language, so it is a real change. The server side is then
        // shown by its Arabic.
        QTest::newRow("renamed on the server") << QByteArray(R"({"name":"Tea"})")
                                               << QByteArray(R"({"name":{"en":"Green tea","ar":"شاي أخضر"}})") << "name"
                                               << "name=Tea|شاي أخضر";
        // A day the server names without a time is stored as its first moment on the device's
        // calendar.
        const qint64 dayStart = QDateTime(QDate(2026, 1, 4), QTime(0, 0)).toSecsSinceEpoch();
        // dayStart is midnight in the zone of the machine that runs the test, so the row holds in
        // any zone. Compared as UTC, the two sides would differ wherever local midnight is not UTC
        // midnight.
        QTest::newRow("a day against its first moment") << dumped(Json{{"voucher_date", dayStart}})
                                                        << QByteArray(R"({"voucher_date":"2026-01-04"})") << "voucher_date" << "";
        // 15 * 3600 seconds put the local value at 15:00 of the same day. A server day without a
        // time matches any moment of it, also through the "date" alias.
        QTest::newRow("a moment later that day") << dumped(Json{{"voucher_date", dayStart + 15 * 3600}})
                                                 << QByteArray(R"({"date":"2026-01-04"})") << "voucher_date" << "";
        // One day on, the values differ. The local side is printed in UTC, so the expected text
        // has to be worked out from dayStart, while the server's day stays as it was sent.
        QTest::newRow("another day") << dumped(Json{{"voucher_date", dayStart + 86400}}) << QByteArray(R"({"voucher_date":"2026-01-04"})")
                                     << "voucher_date"
                                     << QString(QStringLiteral("voucher_date=")
                                                + QDateTime::fromSecsSinceEpoch(dayStart + 86400, Qt::UTC).toString(Qt::ISODateWithMs)
                                                + QStringLiteral("|2026-01-04"));
        // The leniency for whole days belongs to date columns. In "code" the two texts are simply
        // different.
        QTest::newRow("a day in a column of no time") << QByteArray(R"({"code":"2026-01-04T00:00:00.000Z"})")
                                                      << QByteArray(R"({"code":"2026-01-04"})") << "code"
                                                      << "code=2026-01-04T00:00:00.000Z|2026-01-04";
        // A flag the server gives as a status word.
        QTest::newRow("active against the status active") << QByteArray(R"({"active":1})") << QByteArray(R"({"status":"active"})")
                                                          << "active" << "";
        // The status word is turned into a flag before the comparison, so the report shows 0 and
        // not "inactive".
        QTest::newRow("active against the status inactive") << QByteArray(R"({"active":1})") << QByteArray(R"({"status":"inactive"})")
                                                            << "active" << "active=1|0";
        // The diff follows the order in which the fields were asked for, and "code" finds its
        // server value under product_code.
        QTest::newRow("fields in order") << QByteArray(R"({"name":"a","code":"x"})")
                                         << QByteArray(R"({"name":"b","product_code":"y"})") << "name code"
                                         << "name=a|b code=x|y";
    }
    void fieldDiff()
    {
        QFETCH(QByteArray, local);
        QFETCH(QByteArray, server);
        QFETCH(QString, fields);
        QFETCH(QString, diff);
        QCOMPARE(describe(DivergenceClassifier::_fieldDiff(json(local), json(server), fields.split(QLatin1Char(' ')))), diff);
    }

    void unsyncedRows_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("queuedAs"); // the queue type, empty when not queued
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("payload");
        // Minutes, like queueAgeMinutes in the result.
        QTest::addColumn<int>("age");
        QTest::addColumn<DivergenceCause>("cause");
        QTest::addColumn<DivergenceFixAction>("fix");
        QTest::addColumn<DivergenceSeverity>("severity");
        using C = DivergenceCause;
        using F = DivergenceFixAction;
        using S = DivergenceSeverity;
        // The refusal is recognised from the error text by its 422, also when the wording starts
        // with a capital.
        QTest::newRow("a 422 with a capital S is a refusal")
            << "brands" << "brand" << false << "Server error (422): name taken" << QByteArray() << 5
            << C::serverPermanentReject << F::abandonQueueItem << S::needsConfirm;
        QTest::newRow("queued, no error") << "brands" << "brand" << false << "" << QByteArray() << 5 << C::pendingPush
                                          << F::pushToServer << S::safe;
        // The limit is 24 * 60 = 1440 minutes. At 1439 a retry with the parent is still suggested,
        // and at 1440 the entry is to be given up. The cause is the same on both sides.
        QTest::newRow("archived, no error, 1439 min") << "brands" << "" << true << "" << QByteArray() << 1439
                                                      << C::fkNeverResolved << F::retryWithParent << S::needsConfirm;
        QTest::newRow("archived, no error, 1440 min") << "brands" << "" << true << "" << QByteArray() << 1440
                                                      << C::fkNeverResolved << F::abandonQueueItem << S::needsConfirm;
        // The empty item list in the payload decides, as the error text says nothing of use.
        QTest::newRow("a sales return without items") << "sales_returns" << "sales_return" << false << "whatever"
                                                      << QByteArray(R"({"items":[]})") << 5 << C::corruptPayload
                                                      << F::abandonQueueItem << S::needsConfirm;
        // The reverse case: there is no payload, and the error's mention of items is enough.
        QTest::newRow("an items message") << "orders" << "order" << false << "The items field is required: \"items\""
                                          << QByteArray() << 5 << C::corruptPayload << F::abandonQueueItem << S::needsConfirm;
        // 3000 minutes are past the limit of 1440, so a queued entry is given up just like an
        // archived one.
        QTest::newRow("a missing reference") << "vouchers" << "voucher" << false << "contact_id does not exist"
                                             << QByteArray() << 3000 << C::fkNeverResolved << F::abandonQueueItem
                                             << S::needsConfirm;
        QTest::newRow("a queued salary") << "employee_salaries" << "employee_salary" << false << "" << QByteArray() << 0
                                         << C::pendingPush << F::pushToServer << S::safe;
        QTest::newRow("a queued payroll") << "payrolls" << "payroll" << false << "" << QByteArray() << 0 << C::pendingPush
                                          << F::pushToServer << S::safe;
        // The queue's type name cannot be worked out from the table name here, so the classifier
        // has to look it up.
        QTest::newRow("a note queued as grn") << "goods_received_notes" << "grn" << false << "" << QByteArray() << 0
                                              << C::pendingPush << F::pushToServer << S::safe;
        // With no trace in queue or archive, the push is taken to have ended without a server id
        // coming back. Sending again is suggested but needs a confirmation, unlike for a row that
        // is still queued.
        QTest::newRow("neither queued nor archived") << "brands" << "" << false << "" << QByteArray() << 0
                                                     << C::pushResponseMissingServerId << F::pushToServer << S::needsConfirm;
    }
    void unsyncedRows()
    {
        QFETCH(QString, entity);
        QFETCH(QString, queuedAs);
        QFETCH(bool, archived);
        QFETCH(QString, error);
        QFETCH(QByteArray, payload);
        QFETCH(int, age);
        QFETCH(DivergenceCause, cause);
        QFETCH(DivergenceFixAction, fix);
        QFETCH(DivergenceSeverity, severity);
        // A pointer that is checked first, so an entity name unknown to the classifier fails here
        // and is not dereferenced below.
        const _EntitySpec *spec = DivergenceClassifier::specFor(entity);
        QVERIFY(spec);
        _QueueContext context;
        // Rows that are not queued name no type, so the first type known for the table is used to
        // build the archive key.
        const QString type = queuedAs.isEmpty() ? DivergenceClassifier::queueTypesOf(spec->table).first() : queuedAs;
        // The part after the colon must equal the id of the row passed below. Otherwise the
        // lookups miss and the row counts as neither queued nor archived.
        const QString key = type + QStringLiteral(":local-1");
        if (!queuedAs.isEmpty()) {
            context.queueKeys.insert(key);
            context.queueAge.insert(key, age);
            // An error is stored only when there is one, so "no error" means no entry in the map
            // and not an empty text.
            if (!error.isEmpty())
                context.queueError.insert(key, error);
            context.queuePayload.insert(key, QString::fromUtf8(payload));
        }
        // Filled apart from the queue, and without a payload, so an archived row is judged by its
        // error and age alone.
        if (archived) {
            context.archiveKeys.insert(key);
            context.archiveAge.insert(key, age);
            if (!error.isEmpty())
                context.archiveError.insert(key, error);
        }
        const Divergence d = DivergenceClassifier::classifyUnsynced(*spec, Json{{"id", "local-1"}, {"name", "X"}}, context);
        QCOMPARE(d.category, DivergenceCategory::unsyncedLocal);
        // Enumerations are compared by name so that a failure prints a readable word and not a
        // number.
        QCOMPARE(divergenceName(d.cause), divergenceName(cause));
        QCOMPARE(divergenceName(d.suggestedFix), divergenceName(fix));
        QCOMPARE(divergenceName(d.severity), divergenceName(severity));
        QCOMPARE(d.id, QStringLiteral("local-1"));
        QCOMPARE(d.localUuid, std::optional<QString>(QStringLiteral("local-1")));
        // An error is expected only when a queue or archive entry could have carried it.
        QCOMPARE(d.lastError, error.isEmpty() || (queuedAs.isEmpty() && !archived) ? std::nullopt : std::optional<QString>(error));
        // An age of 0 is expected as no age at all: the queued salary with 0 minutes has none,
        // while the queued brand reports 5.
        QCOMPARE(d.queueAgeMinutes, age == 0 || (queuedAs.isEmpty() && !archived) ? std::nullopt : std::optional<qint64>(age));
    }

    // A refusal, a damaged payload or a reference that never resolved, read from the very texts the
    // push stores with the entry and the refused record (PushRefusalText), through the entry's
    // whole life: queued, then archived, then old.
    void refusalsReadTheEngineTexts_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("error");     // the entry's; empty: none
        QTest::addColumn<bool>("archived");     // in the archive instead of the queue
        QTest::addColumn<int>("age");
        QTest::addColumn<QString>("rejection"); // the record's rejection_reason; empty: not rejected
        QTest::addColumn<DivergenceCause>("cause");
        QTest::addColumn<DivergenceFixAction>("fix");
        QTest::addColumn<QString>("lastError");
        using C = DivergenceCause;
        using F = DivergenceFixAction;
        // The queue entry carries this general text, and the record's rejection_reason carries the
        // server's own words. The rows below show which of the two ends up in lastError.
        const QString refused = PushRefusalText::permanent(422);
        const QString taken = PushRefusalText::rejectionReason(422, QStringLiteral("The name has already been taken."));
        // The record's reason wins over the entry's text, because it says what the server objected
        // to.
        QTest::newRow("refused, still queued") << "orders" << refused << false << 5 << taken << C::serverPermanentReject
                                               << F::abandonQueueItem << taken;
        QTest::newRow("refused, archived") << "orders" << refused << true << 60 << taken << C::serverPermanentReject
                                           << F::abandonQueueItem << taken;
        // 1500 minutes are over the limit of 1440, yet the cause remains the refusal. Age does not
        // turn a refused entry into an unresolved reference.
        QTest::newRow("refused, archived a day ago") << "orders" << refused << true << 1500 << taken << C::serverPermanentReject
                                                     << F::abandonQueueItem << taken;
        // Without a reason on the record, the entry's own text serves for both the cause and
        // lastError.
        QTest::newRow("refused, the record not marked") << "brands" << PushRefusalText::permanent(400) << false << 5 << ""
                                                        << C::serverPermanentReject << F::abandonQueueItem
                                                        << PushRefusalText::permanent(400);
        const QString noItems = PushRefusalText::rejectionReason(422, QStringLiteral("The items field is required."));
        // The entry's text is the same 422 as above. Only the record's words about the items field
        // move the cause from a refusal to a damaged payload.
        QTest::newRow("refused for its lines") << "purchase_invoices" << refused << false << 5 << noItems << C::corruptPayload
                                               << F::abandonQueueItem << noItems;
        const QString damaged = PushRefusalText::corruptPayload(QStringLiteral("sales_return has no lines"));
        QTest::newRow("damaged, given up") << "brands" << damaged << false << 5 << "" << C::corruptPayload << F::abandonQueueItem
                                           << damaged;
        const QString unresolved = PushRefusalText::unresolvedTooLong(PushRefusalText::unresolvedReference());
        // 200 minutes are under 1440, so a retry with the parent is suggested and not yet giving
        // up.
        QTest::newRow("a parent never sent") << "vouchers" << unresolved << false << 200 << "" << C::fkNeverResolved
                                             << F::retryWithParent << unresolved;
        // A 500 that is being retried is no refusal: the entry stays pending and can be pushed,
        // though its text is still shown.
        QTest::newRow("a retried failure") << "brands" << PushRefusalText::retried(500) << false << 5 << "" << C::pendingPush
                                           << F::pushToServer << PushRefusalText::retried(500);
    }
    void refusalsReadTheEngineTexts()
    {
        QFETCH(QString, entity);
        QFETCH(QString, error);
        QFETCH(bool, archived);
        QFETCH(int, age);
        QFETCH(QString, rejection);
        QFETCH(DivergenceCause, cause);
        QFETCH(DivergenceFixAction, fix);
        QFETCH(QString, lastError);
        const _EntitySpec *spec = DivergenceClassifier::specFor(entity);
        QVERIFY(spec);
        _QueueContext context;
        // Built from the first queue type of the table, with the id of the row below.
        const QString key = DivergenceClassifier::queueTypesOf(spec->table).first() + QStringLiteral(":local-1");
        (archived ? context.archiveKeys : context.queueKeys).insert(key);
        (archived ? context.archiveAge : context.queueAge).insert(key, age);
        if (!error.isEmpty())
            (archived ? context.archiveError : context.queueError).insert(key, error);
        Json row{{"id", "local-1"}, {"name", "X"}};
        // Both rejection fields are set together or not at all, so an empty column stands for a
        // record that was never marked.
        if (!rejection.isEmpty()) {
            row["rejected_at"] = 1'767'225'600'000;
            row["rejection_reason"] = rejection.toStdString();
        }
        const Divergence d = DivergenceClassifier::classifyUnsynced(*spec, row, context);
        QCOMPARE(divergenceName(d.cause), divergenceName(cause));
        QCOMPARE(divergenceName(d.suggestedFix), divergenceName(fix));
        // In this table only a plain push is graded safe, so the severity follows from the fix and
        // needs no column.
        QCOMPARE(divergenceName(d.severity), divergenceName(fix == DivergenceFixAction::pushToServer ? DivergenceSeverity::safe : DivergenceSeverity::needsConfirm));
        // A missing error and an empty one are treated alike here. unsyncedRows() is the test that
        // tells them apart.
        QCOMPARE(d.lastError.value_or(QString()), lastError);
    }

    void damagedPayloads_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("corrupt");
        // No payload is no evidence, so it is not called damaged, even for an entity that needs
        // items.
        QTest::newRow("empty") << "sales_returns" << QByteArray() << false;
        // Text that cannot be parsed is damaged for any entity, including brands, which have no
        // lines to check.
        QTest::newRow("not JSON") << "brands" << QByteArray("{oops") << true;
        // This parses but is no object, so the checks on its fields do not apply.
        QTest::newRow("a list") << "sales_returns" << QByteArray("[1]") << false;
        QTest::newRow("lines with products") << "purchase_invoices" << QByteArray(R"({"items":[{"product_id":"p"}]})") << false;
        // A missing "items" counts the same as an empty list.
        QTest::newRow("no items") << "stock_takes" << QByteArray(R"({"x":1})") << true;
        // Blanks alone do not make a product id, and the null in the next row does not either.
        QTest::newRow("a blank product") << "goods_received_notes" << QByteArray(R"({"items":[{"product_id":"  "}]})") << true;
        QTest::newRow("a null product") << "purchase_returns" << QByteArray(R"({"items":[{"product_id":null}]})") << true;
        // For goods documents a line that is no object is damaged. The same kind of line in a
        // voucher, two rows below, is passed over.
        QTest::newRow("a line that is no object") << "sales_returns" << QByteArray(R"({"items":[3]})") << true;
        // Voucher lines are checked for an account and not for a product, so an amount alone is
        // not enough.
        QTest::newRow("a voucher line without account") << "vouchers" << QByteArray(R"({"items":[{"amount":1}]})") << true;
        QTest::newRow("a voucher line that is no object") << "vouchers" << QByteArray(R"({"items":[1]})") << false;
        QTest::newRow("a blank contact") << "orders" << QByteArray(R"({"contact_id":" "})") << true;
        // A number is accepted as a contact id. The payload has no items either, so for orders
        // their absence is not held against it.
        QTest::newRow("a numeric contact") << "orders" << QByteArray(R"({"contact_id":5})") << false;
    }
    void damagedPayloads()
    {
        QFETCH(QString, entity);
        QFETCH(QByteArray, payload);
        QFETCH(bool, corrupt);
        QCOMPARE(DivergenceClassifier::_looksCorrupt(entity, QString::fromUtf8(payload)), corrupt);
    }

    void titles_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle"); // "-" for none
        // A title needs some text to show, so an empty Arabic name falls back to English. The
        // product's code becomes the subtitle.
        QTest::newRow("English when the Arabic is empty") << "products" << dumped(Json{{"name", R"({"ar":"","en":"Tea"})"}, {"code", "T1"}})
                                                          << "Tea" << "كود: T1";
        // With neither Arabic nor English in the bundle, the raw text is shown and not a blank
        // title.
        QTest::newRow("French only stays undecoded") << "products" << dumped(Json{{"name", R"({"fr":"Thé"})"}})
                                                     << R"({"fr":"Thé"})" << "-";
        QTest::newRow("an account") << "accounts" << QByteArray(R"({"code":"1100","name":"Cash"})") << "1100 — Cash" << "-";
        // The number after "#" comes from server_id and not from the id passed in. The status
        // becomes the subtitle.
        QTest::newRow("an order") << "orders" << QByteArray(R"({"server_id":"55","order_amount":12.5,"order_status":"paid"})")
                                  << "طلب #55 — 12.5" << "paid";
        // An empty phone gives no subtitle at all, rather than an empty one.
        QTest::newRow("a contact without phone") << "contacts" << QByteArray(R"({"name":"Ali","phone":""})") << "Ali" << "-";
        // The 42 is the id that the test below passes to _makeDivergence. The row itself has none.
        QTest::newRow("an empty name gives the id") << "brands" << QByteArray(R"({"name":""})") << "42" << "-";
        // The product lists carry the name as "title".
        QTest::newRow("a server product by its title")
            << "products" << QByteArray(R"({"id":1048,"title":{"en":"Tea","ar":"شاي"},"product_code":"T1"})") << "شاي" << "-";
        // "title" is read only when "name" is not there, so an outdated title cannot hide the
        // current name.
        QTest::newRow("a name before a title") << "products" << QByteArray(R"({"name":"Tea","title":"Old tea"})") << "Tea" << "-";
    }
    void titles()
    {
        QFETCH(QString, entity);
        QFETCH(QByteArray, row);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // Category, cause, fix and severity are fixed fillers. Only entity, id and row vary what
        // is checked here.
        const Divergence d = DivergenceClassifier::_makeDivergence(
            *DivergenceClassifier::specFor(entity), {.category = DivergenceCategory::onlyLocal,
                                                     .cause = DivergenceCause::unknown,
                                                     .fix = DivergenceFixAction::manual,
                                                     .id = QStringLiteral("42"),
                                                     .row = json(row),
                                                     .severity = DivergenceSeverity::manual});
        QCOMPARE(d.title, title);
        // "-" stands for a missing subtitle, so an empty but present one would fail the
        // comparison.
        QCOMPARE(d.subtitle.value_or(QStringLiteral("-")), subtitle);
    }

    void everyEntityHasAList()
    {
        // A new entity needs its spec, a list endpoint and a new total here. The loop names the
        // entity that has no endpoint.
        QCOMPARE(int(DivergenceClassifier::_entitySpecs().size()), 25);
        for (const _EntitySpec &spec : DivergenceClassifier::_entitySpecs())
            QVERIFY2(DivergenceClassifier::_legacyEndpoint(spec.entity), qPrintable(spec.entity));
    }

    void sqlNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted"); // empty: refused
        // Accepted names come back in double quotes, ready to be put into a statement.
        QTest::newRow("a table") << "order_items" << "\"order_items\"";
        QTest::newRow("leading underscore") << "_x1" << "\"_x1\"";
        QTest::newRow("a blank") << "order items" << "";
        // A name with a quote in it is refused outright and not escaped.
        QTest::newRow("a quote") << "a\"b" << "";
        QTest::newRow("a semicolon") << "a;DROP" << "";
        QTest::newRow("a leading digit") << "1abc" << "";
        // Easily missed: in many regular expressions "$" also matches just before a final line
        // break, so such a pattern would let this name through.
        QTest::newRow("a trailing line break") << "orders\n" << "";
        QTest::newRow("empty") << "" << "";
    }
    void sqlNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        // An empty expectation means refusal, since an accepted name always has at least its
        // quotes.
        if (!quoted.isEmpty()) {
            QCOMPARE(ReconcileSql::_q(name), quoted);
            return;
        }
        try {
            ReconcileSql::_q(name);
            // Reached only when nothing was thrown. QFAIL records the failure and returns, so the
            // catch below does not swallow it.
            QFAIL("the name was taken");
        } catch (const std::invalid_argument &e) {
            // The message repeats the refused name unchanged, including a line break or nothing at
            // all for the empty name.
            QCOMPARE(QString::fromUtf8(e.what()), QString(QStringLiteral("unsafe identifier: ") + name));
        }
    }
};

// Suits these tests because they create no widgets and wait for no events.
VELMORA_TEST_APPLESS_MAIN(DivergenceClassifierTest)

#include "tst_divergence_classifier.moc"
