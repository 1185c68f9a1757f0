#include "features/products/providers/quick_product_columns.h"

#include "core/platform/json.h"
#include "core/platform/preference_store.h"

namespace velmora::QuickProductColumns {

namespace {

ColDef column(const char *key, const char *english, const QString &arabic, int width, bool always = false)
{
    return {QString::fromLatin1(key), QString::fromLatin1(english), arabic, width, always};
}

const ColDef *find(const QString &key, const std::vector<ColDef> &columns)
{
    for (const ColDef &c : columns)
        if (c.key == key)
            return &c;
    return nullptr;
}

QStringList alwaysShown(const std::vector<ColDef> &columns)
{
    QStringList keys;
    for (const ColDef &c : columns)
        if (c.alwaysVisible)
            keys << c.key;
    return keys;
}

} // namespace

const std::vector<ColDef> &entryColumns()
{
    static const std::vector<ColDef> kColumns = {
        column("name", "Product Name", QStringLiteral("اسم المنتج"), 180, true),
        column("nameAr", "Product Name (Arabic)", QStringLiteral("اسم المنتج (عربي)"), 160),
        column("code", "Product Code / Barcode", QStringLiteral("كود المنتج / الباركود"), 150),
        column("sellingPrice", "Selling Price", QStringLiteral("سعر البيع"), 110, true),
        column("purchasePrice", "Purchase Price", QStringLiteral("سعر الشراء"), 110),
        column("quantity", "Quantity", QStringLiteral("الكمية"), 90),
        column("category", "Category", QStringLiteral("التصنيف"), 150),
        column("brand", "Brand", QStringLiteral("العلامة التجارية"), 130),
        column("unit", "Unit", QStringLiteral("الوحدة"), 110),
        column("tax", "Tax Rate (%)", QStringLiteral("نسبة الضريبة (%)"), 90),
        column("discount", "Discount Amount", QStringLiteral("مبلغ الخصم"), 90),
        column("expiryDate", "Expiry Date", QStringLiteral("تاريخ الانتهاء"), 140),
    };
    return kColumns;
}

const std::vector<ColDef> &editColumns()
{
    static const std::vector<ColDef> kColumns = {
        column("name", "Product Name", QStringLiteral("اسم المنتج"), 190, true),
        column("code", "Product Code / Barcode", QStringLiteral("كود المنتج / الباركود"), 140),
        column("sellingPrice", "Selling Price", QStringLiteral("سعر البيع"), 110, true),
        column("purchasePrice", "Purchase Price", QStringLiteral("سعر الشراء"), 110),
        column("quantity", "Quantity", QStringLiteral("الكمية"), 130),
        column("category", "Category", QStringLiteral("التصنيف"), 150),
        column("brand", "Brand", QStringLiteral("العلامة التجارية"), 130),
        column("unit", "Unit", QStringLiteral("الوحدة"), 120),
        column("tax", "Tax Rate (%)", QStringLiteral("نسبة الضريبة (%)"), 90),
        column("discount", "Discount Amount", QStringLiteral("مبلغ الخصم"), 90),
        column("expiryDate", "Expiry Date", QStringLiteral("تاريخ الانتهاء"), 140),
    };
    return kColumns;
}

QStringList defaultVisible()
{
    return {QStringLiteral("name"),          QStringLiteral("code"),     QStringLiteral("sellingPrice"),
            QStringLiteral("purchasePrice"), QStringLiteral("quantity"), QStringLiteral("category")};
}

std::optional<QStringList> visibleFromStored(const QString &text, const std::vector<ColDef> &columns)
{
    const std::optional<Json> parsed = parseJson(text);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    QStringList keys = alwaysShown(columns);
    for (const Json &element : *parsed) {
        if (!element.is_string())
            return std::nullopt;
        const QString key = QString::fromStdString(element.get<std::string>());
        if (!keys.contains(key))
            keys << key;
    }
    return keys;
}

QString storedFromVisible(const QStringList &visible, const std::vector<ColDef> &columns)
{
    Json keys = Json::array();
    for (const QString &key : visible) {
        const ColDef *c = find(key, columns);
        if (c && !c->alwaysVisible)
            keys.push_back(key.toStdString());
    }
    return toJsonText(keys);
}

QStringList visibleAfterChooser(const QStringList &working, const std::vector<ColDef> &columns)
{
    QStringList keys = alwaysShown(columns);
    for (const QString &key : working)
        if (!keys.contains(key))
            keys << key;
    return keys;
}

std::vector<ColDef> shownColumns(const QStringList &visible, const std::vector<ColDef> &columns)
{
    std::vector<ColDef> out;
    for (const ColDef &c : columns)
        if (visible.contains(c.key))
            out.push_back(c);
    return out;
}

QCoro::Task<std::optional<QStringList>> load(QString preferenceKey, std::vector<ColDef> columns)
{
    auto read = PreferenceStore::instance().getString(preferenceKey);
    const std::optional<QString> stored = co_await read;
    if (!stored)
        co_return std::nullopt;
    co_return visibleFromStored(*stored, columns);
}

QCoro::Task<bool> save(QString preferenceKey, QStringList visible, std::vector<ColDef> columns)
{
    auto write = PreferenceStore::instance().setString(preferenceKey, storedFromVisible(visible, columns));
    co_return co_await write;
}

} // namespace velmora::QuickProductColumns
