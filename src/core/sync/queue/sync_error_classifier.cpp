/*
 * Sorts a failed push into fixable or permanent and gives it a text in English and Arabic.
 * classify decides by HTTP status; 400 and 422 also quote the server's message, found by
 * _extractMessage, and 500 is searched for signs of a database lock. The label functions look
 * entity types up in SyncEntityRegistry and operations in a local table, and fall back to a
 * general icon or to the raw name.
 */
#include "core/sync/queue/sync_error_classifier.h"

#include "core/sync/entities/sync_entity_registry.h"

#include <QRegularExpression>

namespace velmora {

namespace {

constexpr const char16_t *kOtherEntityIcon = u"🔄";

struct OperationLabel {
    const char16_t *operation;
    const char16_t *en;
    const char16_t *ar;
};

constexpr OperationLabel kOperations[] = {
    {u"create", u"Create", u"إنشاء"},
    {u"update", u"Update", u"تعديل"},
    {u"delete", u"Delete", u"حذف"},
    {u"approve", u"Approve", u"اعتماد"},
    {u"cancel", u"Cancel", u"إلغاء"},
    {u"pull", u"Sync", u"مزامنة"},
};

// The labels the entity's description gives its queue type; matched exactly, as the queue stores
// these snake-case names and nothing else.
const SyncQueueType *entityLabel(const QString &type)
{
    const SyncQueueType *labelled = SyncEntityRegistry::queueType(type);
    // A type registered without an icon counts as unlabelled, so its names fall back to the raw
    // type as well, even if the registry holds names for it.
    return labelled && labelled->icon ? labelled : nullptr;
}

const OperationLabel *operationLabel(const QString &operation)
{
    // The whole text is compared, case included: "create" finds its row, while "Create" finds none
    // and is shown as it came.
    for (const auto &o : kOperations)
        if (operation == QStringView(o.operation))
            return &o;
    return nullptr;
}

SyncErrorInfo info(SyncErrorType type, const char *code, const QString &en, const QString &ar)
{
    // Aggregate initialisation goes by position, so this order must match the fields of
    // SyncErrorInfo; the two message strings would swap without a compile error.
    return SyncErrorInfo{type, en, ar, QString::fromLatin1(code)};
}

} // namespace

QString syncErrorTypeText(SyncErrorType type)
{
    return type == SyncErrorType::fixable ? QStringLiteral("SyncErrorType.fixable")
                                          : QStringLiteral("SyncErrorType.permanent");
}

SyncErrorInfo SyncErrorClassifier::classify(int status, const QString &body)
{
    using enum SyncErrorType;
    // Each listed status returns from its case, so only unlisted ones reach the tests below the
    // switch.
    switch (status) {
    case 0:
    case -1:
        return info(fixable, "network_error", QStringLiteral("No internet connection"),
                    QStringLiteral("لا يوجد اتصال بالإنترنت"));
    case 408:
    case 504:
        return info(fixable, "timeout", QStringLiteral("Request timed out — will retry"),
                    QStringLiteral("انتهت مهلة الطلب — ستتم المحاولة مجدداً"));
    case 502:
    case 503:
        return info(fixable, "server_unavailable", QStringLiteral("Server temporarily unavailable"),
                    QStringLiteral("السيرفر غير متاح مؤقتاً"));
    case 429:
        return info(fixable, "rate_limited", QStringLiteral("Too many requests — will slow down"),
                    QStringLiteral("طلبات كثيرة — سنبطئ السرعة"));
    case 400: {
        const std::optional<QString> message = _extractMessage(body);
        // The server's words go untranslated into both languages: a message of "name required"
        // gives "Invalid data: name required", and no message gives "Invalid data: check the
        // fields".
        return info(permanent, "bad_request", QStringLiteral("Invalid data: ") + message.value_or(QStringLiteral("check the fields")),
                    QStringLiteral("بيانات غير صالحة: ") + message.value_or(QStringLiteral("تحقق من الحقول")));
    }
    case 401:
        return info(fixable, "unauthenticated", QStringLiteral("Session refresh needed — will retry"),
                    QStringLiteral("يلزم تحديث الجلسة — ستتم المحاولة مجدداً"));
    case 403:
        return info(permanent, "forbidden", QStringLiteral("Permission denied"), QStringLiteral("ليس لديك صلاحية"));
    case 404:
        return info(permanent, "not_found", QStringLiteral("Record not found on server"),
                    QStringLiteral("السجل غير موجود على السيرفر"));
    case 409:
        return info(fixable, "conflict", QStringLiteral("Conflict — will pull latest and retry"),
                    QStringLiteral("تعارض — سيتم سحب الأحدث والمحاولة مجدداً"));
    case 422: {
        const std::optional<QString> message = _extractMessage(body);
        return info(permanent, "validation_error",
                    QStringLiteral("Validation error: ") + message.value_or(QStringLiteral("invalid fields")),
                    QStringLiteral("خطأ في التحقق: ") + message.value_or(QStringLiteral("حقول غير صالحة")));
    }
    case 500: {
        // Lowered first so that "Deadlock found" matches too. These two phrases make a 500
        // fixable; with another body it is permanent.
        const QString lower = body.toLower();
        if (lower.contains(QLatin1String("deadlock")) || lower.contains(QLatin1String("lock wait")))
            return info(fixable, "deadlock", QStringLiteral("Server busy — will retry shortly"),
                        QStringLiteral("السيرفر مشغول — ستتم المحاولة قريباً"));
        return info(permanent, "server_error", QStringLiteral("Server error — contact support"),
                    QStringLiteral("خطأ في السيرفر — تواصل مع الدعم"));
    }
    default:
        break;
    }
    // 500, 502, 503 and 504 have returned above, so this takes the likes of 501 and 507 as
    // fixable. What is left, such as 418, is permanent and shows its number.
    if (status >= 500)
        return info(fixable, "server_error_unknown", QStringLiteral("Server error — will retry"),
                    QStringLiteral("خطأ في السيرفر — ستتم المحاولة"));
    const QString number = QString::number(status);
    return info(permanent, "unknown", QStringLiteral("Unknown error (") + number + QLatin1Char(')'),
                QStringLiteral("خطأ غير معروف (") + number + QLatin1Char(')'));
}

std::optional<QString> SyncErrorClassifier::_extractMessage(const QString &body)
{
    if (body.isEmpty())
        return std::nullopt;
    if (body.contains(QLatin1String("\"message\""))) {
        // Compiled once, on first use. The capture runs to the next double quote and needs at
        // least one character: "message": "Name is required" gives Name is required, while an
        // empty or numeric message does not match and leaves the decision to the size test below.
        static const QRegularExpression pattern(QStringLiteral(R"re("message"\s*:\s*"([^"]+)")re"));
        const QRegularExpressionMatch match = pattern.match(body);
        if (match.hasMatch())
            return match.captured(1);
    }
    // The limit keeps a long answer, such as an HTML error page, out of the log text: 99 UTF-16
    // units are returned whole, 100 give none. A short JSON body without a usable message is
    // returned as it stands.
    if (body.size() < 100)
        return body;
    return std::nullopt;
}

QString SyncErrorClassifier::entityIcon(const QString &entityType)
{
    const SyncQueueType *label = entityLabel(entityType);
    return QString::fromUtf16(label ? label->icon : kOtherEntityIcon);
}

namespace {

// The label's name in one language; a key no label has is shown as it is.
template <typename Label> QString nameOr(const Label *label, const char16_t *Label::*name, const QString &key)
{
    // The pointer to member picks the language, so one template serves SyncQueueType and
    // OperationLabel: "cancel" with &OperationLabel::en gives "Cancel", and an unlisted "merge"
    // gives "merge".
    return label ? QString::fromUtf16(label->*name) : key;
}

} // namespace

QString SyncErrorClassifier::entityNameEn(const QString &entityType)
{
    return nameOr(entityLabel(entityType), &SyncQueueType::nameEn, entityType);
}

QString SyncErrorClassifier::entityNameAr(const QString &entityType)
{
    return nameOr(entityLabel(entityType), &SyncQueueType::nameAr, entityType);
}

QString SyncErrorClassifier::operationNameEn(const QString &operation)
{
    return nameOr(operationLabel(operation), &OperationLabel::en, operation);
}

QString SyncErrorClassifier::operationNameAr(const QString &operation)
{
    return nameOr(operationLabel(operation), &OperationLabel::ar, operation);
}

} // namespace velmora
