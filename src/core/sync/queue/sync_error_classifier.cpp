#include "core/sync/queue/sync_error_classifier.h"

#include <QRegularExpression>

namespace velmora {

namespace {

struct EntityLabel {
    const char16_t *type;
    const char16_t *icon;
    const char16_t *en;
    const char16_t *ar;
};

// Matched exactly: the queue stores these snake-case names and nothing else.
constexpr EntityLabel kEntities[] = {
    {u"order", u"🛒", u"Order", u"طلب"},
    {u"product", u"📦", u"Product", u"منتج"},
    {u"contact", u"👤", u"Contact", u"جهة اتصال"},
    {u"voucher", u"📄", u"Voucher", u"قيد محاسبي"},
    {u"category", u"📁", u"Category", u"فئة"},
    {u"brand", u"\U0001F3F7\uFE0F", u"Brand", u"علامة تجارية"},
    {u"unit", u"📏", u"Unit", u"وحدة"},
    {u"account", u"💰", u"Account", u"حساب"},
    {u"purchase_order", u"\U0001F6CD\uFE0F", u"Purchase Order", u"أمر شراء"},
    {u"stock_take", u"📋", u"Stock Take", u"جرد"},
    {u"fixed_asset", u"🏢", u"Fixed Asset", u"أصل ثابت"},
    {u"attendance", u"⏰", u"Attendance", u"حضور"},
    {u"payroll", u"💵", u"Payroll", u"رواتب"},
    {u"employee_salary", u"💵", u"Salary", u"راتب"},
    {u"currency", u"💱", u"Currency", u"عملة"},
    {u"sales_return", u"\u21A9\uFE0F", u"Sales Return", u"مرتجع مبيعات"},
    {u"purchase_return", u"\u21A9\uFE0F", u"Purchase Return", u"مرتجع مشتريات"},
    {u"role", u"🔑", u"Role", u"صلاحية"},
    {u"unit_conversion", u"🔄", u"Unit Conversion", u"تحويل وحدات"},
    {u"subscription_type", u"📋", u"Subscription Plan", u"خطة اشتراك"},
    {u"subscription", u"📋", u"Subscription", u"اشتراك"},
    {u"subscription_invoice", u"🧾", u"Subscription Invoice", u"فاتورة اشتراك"},
    {u"stock_adjustment", u"📊", u"Stock Adjustment", u"تعديل مخزون"},
};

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

const EntityLabel *entityLabel(const QString &type)
{
    for (const auto &e : kEntities)
        if (type == QStringView(e.type))
            return &e;
    return nullptr;
}

const OperationLabel *operationLabel(const QString &operation)
{
    for (const auto &o : kOperations)
        if (operation == QStringView(o.operation))
            return &o;
    return nullptr;
}

SyncErrorInfo info(SyncErrorType type, const char *code, const QString &en, const QString &ar)
{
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
        static const QRegularExpression pattern(QStringLiteral(R"re("message"\s*:\s*"([^"]+)")re"));
        const QRegularExpressionMatch match = pattern.match(body);
        if (match.hasMatch())
            return match.captured(1);
    }
    if (body.size() < 100)
        return body;
    return std::nullopt;
}

QString SyncErrorClassifier::entityIcon(const QString &entityType)
{
    const EntityLabel *label = entityLabel(entityType);
    return QString::fromUtf16(label ? label->icon : kOtherEntityIcon);
}

QString SyncErrorClassifier::entityNameEn(const QString &entityType)
{
    const EntityLabel *label = entityLabel(entityType);
    return label ? QString::fromUtf16(label->en) : entityType;
}

QString SyncErrorClassifier::entityNameAr(const QString &entityType)
{
    const EntityLabel *label = entityLabel(entityType);
    return label ? QString::fromUtf16(label->ar) : entityType;
}

QString SyncErrorClassifier::operationNameEn(const QString &operation)
{
    const OperationLabel *label = operationLabel(operation);
    return label ? QString::fromUtf16(label->en) : operation;
}

QString SyncErrorClassifier::operationNameAr(const QString &operation)
{
    const OperationLabel *label = operationLabel(operation);
    return label ? QString::fromUtf16(label->ar) : operation;
}

} // namespace velmora
