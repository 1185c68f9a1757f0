// What the sync log says about a refused push, in both languages, and its labels of entity types
// and operations.
#include "core/sync/queue/sync_error_classifier.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>

using namespace velmora;

// Table-driven Qt tests that fix the verdict, code and wording a status and body turn into, and
// the labels of queued entity types and operations. A function ending in _data fills a table, and
// Qt Test runs the function of the same name without the suffix once per row, where QFETCH reads
// the columns by name. The code under test is reached through static and free functions, so the
// tests share no state and need no order. The texts are compared exactly, so a changed wording
// needs its row changed too. The declaration below lets the enum travel as a column value.
Q_DECLARE_METATYPE(velmora::SyncErrorType)

class SyncErrorClassifierTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The operands after each newRow must follow the order and types of the columns declared here.
    // A plain string literal is stored as a QString, which is why the text columns are declared as
    // QString.
    void classify_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<SyncErrorType>("type");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ar");

        using enum SyncErrorType;
        // The message is found although a space stands between the key and the colon. The "errors"
        // object beside it adds nothing to the text.
        QTest::newRow("422 with the server's message")
            << 422 << R"({"success":false,"message" : "The name field is required.","errors":{"name":["x"]}})" << permanent
            << "validation_error" << "Validation error: The name field is required."
            << "خطأ في التحقق: The name field is required.";
        // With 120 characters and no "message", the body is too long to quote, so the general
        // wording takes its place.
        QTest::newRow("422 without one, long body")
            << 422 << QString(120, QLatin1Char('x')) << permanent << "validation_error" << "Validation error: invalid fields"
            << "خطأ في التحقق: حقول غير صالحة";
        // An empty body also gets the general hint, so the text does not end at the colon.
        QTest::newRow("400, empty body") << 400 << "" << permanent << "bad_request" << "Invalid data: check the fields"
                                         << "بيانات غير صالحة: تحقق من الحقول";
        // These 19 characters are short enough to quote. They follow the prefix of either language
        // as they are, untranslated.
        QTest::newRow("400, short plain text")
            << 400 << "Missing customer id" << permanent << "bad_request" << "Invalid data: Missing customer id"
            << "بيانات غير صالحة: Missing customer id";
        // At 100 characters the body no longer counts as short. Together with the 19 characters
        // above, this row brackets the limit.
        QTest::newRow("400, plain text of 100 characters")
            << 400 << QString(100, QLatin1Char('a')) << permanent << "bad_request" << "Invalid data: check the fields"
            << "بيانات غير صالحة: تحقق من الحقول";
        // "message" present but not as a text value: the body itself, being short, is the message.
        QTest::newRow("400, message that is not a text")
            << 400 << R"({"message":null})" << permanent << "bad_request" << R"(Invalid data: {"message":null})"
            << R"(بيانات غير صالحة: {"message":null})";
        // A 500 is worth another try only if its body speaks of a lock conflict. The odd capitals
        // here, and in the next row, show that the search ignores case.
        QTest::newRow("500 deadlock, any case")
            << 500 << "SQLSTATE[40001]: DeadLock found when trying to get lock" << fixable << "deadlock"
            << "Server busy — will retry shortly" << "السيرفر مشغول — ستتم المحاولة قريباً";
        QTest::newRow("500 lock wait time-out")
            << 500 << "Lock Wait timeout exceeded; try restarting transaction" << fixable << "deadlock"
            << "Server busy — will retry shortly" << "السيرفر مشغول — ستتم المحاولة قريباً";
        // The same status without a lock conflict is permanent: sending the entry again would meet
        // the same error.
        QTest::newRow("500 other") << 500 << "Undefined index: total" << permanent << "server_error"
                                   << "Server error — contact support" << "خطأ في السيرفر — تواصل مع الدعم";
        // A 501 has no wording of its own. It falls to the general code for server errors, which
        // is retried, unlike the plain 500 above.
        QTest::newRow("501") << 501 << "" << fixable << "server_error_unknown" << "Server error — will retry"
                             << "خطأ في السيرفر — ستتم المحاولة";
        // A status in the 400 range without a rule of its own is permanent and shows its number,
        // here 405. The 410 below has a body, and that body is not quoted.
        QTest::newRow("405") << 405 << "" << permanent << "unknown" << "Unknown error (405)" << "خطأ غير معروف (405)";
        QTest::newRow("410") << 410 << "gone" << permanent << "unknown" << "Unknown error (410)" << "خطأ غير معروف (410)";
        // Both -1 and 0 stand for a call that got no answer, so the two rows must agree.
        QTest::newRow("no answer (-1)") << -1 << "" << fixable << "network_error" << "No internet connection"
                                        << "لا يوجد اتصال بالإنترنت";
        QTest::newRow("no answer (0)") << 0 << "" << fixable << "network_error" << "No internet connection"
                                       << "لا يوجد اتصال بالإنترنت";
        QTest::newRow("504") << 504 << "" << fixable << "timeout" << "Request timed out — will retry"
                             << "انتهت مهلة الطلب — ستتم المحاولة مجدداً";
        QTest::newRow("503") << 503 << "" << fixable << "server_unavailable" << "Server temporarily unavailable"
                             << "السيرفر غير متاح مؤقتاً";
        QTest::newRow("429") << 429 << "" << fixable << "rate_limited" << "Too many requests — will slow down"
                             << "طلبات كثيرة — سنبطئ السرعة";
        // A 401 is cured by a new session, so the entry stays retryable. The 403 below is a
        // decision about the user and is permanent.
        QTest::newRow("401") << 401 << "" << fixable << "unauthenticated" << "Session refresh needed — will retry"
                             << "يلزم تحديث الجلسة — ستتم المحاولة مجدداً";
        // The server's "Only draft" stays out of the text: unlike 400 and 422, a 403 has a fixed
        // wording.
        QTest::newRow("403") << 403 << R"({"message":"Only draft"})" << permanent << "forbidden" << "Permission denied"
                             << "ليس لديك صلاحية";
        QTest::newRow("404") << 404 << "" << permanent << "not_found" << "Record not found on server"
                             << "السجل غير موجود على السيرفر";
        QTest::newRow("409") << 409 << "" << fixable << "conflict" << "Conflict — will pull latest and retry"
                             << "تعارض — سيتم سحب الأحدث والمحاولة مجدداً";
    }

    void classify()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(SyncErrorType, type);
        QFETCH(QString, code);
        QFETCH(QString, en);
        QFETCH(QString, ar);
        const SyncErrorInfo info = SyncErrorClassifier::classify(status, body);
        // The code comes first because QCOMPARE leaves the function at the first mismatch, and the
        // code tells best which rule was taken.
        QCOMPARE(info.code, code);
        QCOMPARE(info.type, type);
        QCOMPARE(info.messageEn, en);
        QCOMPARE(info.messageAr, ar);
    }

    void typeText()
    {
        // The text carries the enum's name before the value, not the bare value.
        QCOMPARE(syncErrorTypeText(SyncErrorType::fixable), QStringLiteral("SyncErrorType.fixable"));
        QCOMPARE(syncErrorTypeText(SyncErrorType::permanent), QStringLiteral("SyncErrorType.permanent"));
    }

    void entityLabels_data()
    {
        QTest::addColumn<QString>("entityType");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ar");

        QTest::newRow("order") << "order" << QString::fromUtf16(u"\U0001F6D2") << "Order" << "طلب";
        // The icon is the emoji followed by U+FE0F, which asks for the coloured form. The
        // comparison is by code unit, so an icon without the selector would fail.
        QTest::newRow("brand, with the variation selector")
            << "brand" << QString::fromUtf16(u"\U0001F3F7\uFE0F") << "Brand" << "علامة تجارية";
        QTest::newRow("purchase order") << "purchase_order" << QString::fromUtf16(u"\U0001F6CD\uFE0F") << "Purchase Order"
                                        << "أمر شراء";
        QTest::newRow("sales return") << "sales_return" << QString::fromUtf16(u"\u21A9\uFE0F") << "Sales Return"
                                      << "مرتجع مبيعات";
        QTest::newRow("salary") << "employee_salary" << QString::fromUtf16(u"\U0001F4B5") << "Salary" << "راتب";
        QTest::newRow("subscription invoice") << "subscription_invoice" << QString::fromUtf16(u"\U0001F9FE")
                                              << "Subscription Invoice" << "فاتورة اشتراك";
        QTest::newRow("refund") << "refund" << QString::fromUtf16(u"\u21A9\uFE0F") << "Refund" << "استرجاع";
        QTest::newRow("goods received note") << "grn" << QString::fromUtf16(u"\U0001F4E5") << "Goods Received Note"
                                             << "أمر استلام";
        QTest::newRow("purchase invoice") << "purchase_invoice" << QString::fromUtf16(u"\U0001F9FE") << "Purchase Invoice"
                                          << "فاتورة مشتريات";
        // An unknown type falls back to the general icon and to its own key as the name in both
        // languages.
        QTest::newRow("a type without a label") << "gift_card" << QString::fromUtf16(u"\U0001F504") << "gift_card"
                                                << "gift_card";
        // "Order" in the English column is the key echoed back, not the label of "order". The
        // fallback icon and the untranslated Arabic column prove it.
        QTest::newRow("the match is exact") << "Order" << QString::fromUtf16(u"\U0001F504") << "Order" << "Order";
    }

    void entityLabels()
    {
        QFETCH(QString, entityType);
        QFETCH(QString, icon);
        QFETCH(QString, en);
        QFETCH(QString, ar);
        QCOMPARE(SyncErrorClassifier::entityIcon(entityType), icon);
        QCOMPARE(SyncErrorClassifier::entityNameEn(entityType), en);
        QCOMPARE(SyncErrorClassifier::entityNameAr(entityType), ar);
    }

    // Every type the program puts on the queue, old entries still waiting in a stored queue included:
    // none may reach the log as its raw key, in either language.
    void queuedTypeIsLabelled_data()
    {
        QTest::addColumn<QString>("entityType");
        // A type newly put on the queue belongs in this list as well as in the classifier. Both
        // "goods_received_note" and "grn" are listed, since either key can be waiting.
        for (const char *type :
             {"account", "attendance", "brand", "category", "contact", "cost_center", "coupon", "currency",
              "subscription", "employee", "user", "expense", "fixed_asset", "goods_received_note", "grn", "income",
              "opening_invoice", "order", "refund", "partner", "payroll", "payroll_item", "product_variant", "product",
              "stock_adjustment", "purchase_invoice", "purchase_order", "purchase_return", "role", "employee_salary",
              "sales_return", "stock_take", "stock_take_count", "stock_transfer", "subscription_invoice",
              "subscription_type", "supplier_payment", "tax_configuration", "transfer", "unit_conversion", "unit",
              "voucher", "mc_receipt", "warehouse"})
            QTest::newRow(type) << QString::fromLatin1(type);
    }

    void queuedTypeIsLabelled()
    {
        QFETCH(QString, entityType);
        const QString en = SyncErrorClassifier::entityNameEn(entityType);
        const QString ar = SyncErrorClassifier::entityNameAr(entityType);
        // The fallback would return the key itself, which the first half catches. The second half
        // catches a key that was only recapitalised, such as "Purchase_order".
        QVERIFY2(en != entityType && !en.contains(QLatin1Char('_')), qPrintable(en));
        QVERIFY2(ar != entityType, qPrintable(ar));
        // Letters must be Arabic, while spaces, digits and signs pass as non-letters. A label with
        // one Latin word left in it fails.
        QVERIFY2(std::ranges::all_of(ar, [](QChar c) { return c.script() == QChar::Script_Arabic || !c.isLetter(); }),
                 qPrintable(ar));
        QVERIFY(!SyncErrorClassifier::entityIcon(entityType).isEmpty());
    }

    void operationLabels_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ar");
        QTest::newRow("create") << "create" << "Create" << "إنشاء";
        QTest::newRow("delete") << "delete" << "Delete" << "حذف";
        QTest::newRow("approve") << "approve" << "Approve" << "اعتماد";
        // The label need not resemble the key: "pull" is shown as "Sync".
        QTest::newRow("pull") << "pull" << "Sync" << "مزامنة";
        // An operation without a label is shown as its key in both languages, as entity types are.
        QTest::newRow("reverse, unlabelled") << "reverse" << "reverse" << "reverse";
    }

    void operationLabels()
    {
        QFETCH(QString, operation);
        QFETCH(QString, en);
        QFETCH(QString, ar);
        QCOMPARE(SyncErrorClassifier::operationNameEn(operation), en);
        QCOMPARE(SyncErrorClassifier::operationNameAr(operation), ar);
    }
};

// Q_OBJECT stands in a source file here, so the generated moc code has to be included below, after
// the class it describes.
VELMORA_TEST_APPLESS_MAIN(SyncErrorClassifierTest)
#include "tst_sync_error_classifier.moc"
