/*
 * Derives the column lists of both quick product grids from one field table and converts the
 * user's column choice to and from preference text. load() reads the text and hands it to
 * visibleFromStored(), while save() runs the set through storedFromVisible() before writing it. In
 * between, a choice is a plain list of keys, and shownColumns() turns it back into column
 * definitions. The column lists themselves are built once and are not changed afterwards.
 */
#include "features/products/providers/quick_product_columns.h"

#include "core/platform/json.h"
#include "core/platform/preference_store.h"

namespace velmora::QuickProductColumns {

namespace {

// The key and the English title are read as Latin-1, so they must stay within it; the Arabic title
// comes already decoded from UTF-8.
ColDef column(const char *key, const char *english, const QString &arabic, int width, bool always = false)
{
    return {QString::fromLatin1(key), QString::fromLatin1(english), arabic, width, always};
}

// The pointer points into the given list and lasts only as long as that list stays unchanged; it
// is null for an unknown key.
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

namespace {

// The fields both grids know, in their order, with the width of each in the entry grid and in the
// edit grid (0: that grid has no such column).
struct Field {
    const char *key;
    const char *english;
    const char *arabic;
    int entryWidth;
    int editWidth;
    bool always = false;
};

// The keys are also what the preference stores, so a renamed key no longer matches choices already
// saved.
const Field kFields[] = {
    {"name", "Product Name", "اسم المنتج", 180, 190, true},
    {"nameAr", "Product Name (Arabic)", "اسم المنتج (عربي)", 160, 0},
    {"code", "Product Code / Barcode", "كود المنتج / الباركود", 150, 140},
    {"sellingPrice", "Selling Price", "سعر البيع", 110, 110, true},
    {"purchasePrice", "Purchase Price", "سعر الشراء", 110, 110},
    {"quantity", "Quantity", "الكمية", 90, 130},
    {"category", "Category", "التصنيف", 150, 150},
    {"brand", "Brand", "العلامة التجارية", 130, 130},
    {"unit", "Unit", "الوحدة", 110, 120},
    {"tax", "Tax Rate (%)", "نسبة الضريبة (%)", 90, 90},
    {"discount", "Discount Amount", "مبلغ الخصم", 90, 90},
    {"expiryDate", "Expiry Date", "تاريخ الانتهاء", 140, 140},
};

// The member pointer picks which grid's width is read, and a width of 0 drops the field: nameAr
// has 160 and 0, so it appears in the entry list only.
std::vector<ColDef> columnsOf(int Field::*width)
{
    std::vector<ColDef> out;
    for (const Field &f : kFields)
        if (f.*width > 0)
            out.push_back(column(f.key, f.english, QString::fromUtf8(f.arabic), f.*width, f.always));
    return out;
}

} // namespace

const std::vector<ColDef> &entryColumns()
{
    // Built on the first call and kept for the whole run, so the grid model can hold the address
    // of the list.
    static const std::vector<ColDef> kColumns = columnsOf(&Field::entryWidth);
    return kColumns;
}

const std::vector<ColDef> &editColumns()
{
    static const std::vector<ColDef> kColumns = columnsOf(&Field::editWidth);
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
    // Starting from the always-shown keys makes ["brand","name","brand"] come out as name,
    // sellingPrice, brand. An empty array is a valid choice and gives just the always-shown keys.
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
    // For name, sellingPrice, brand and a key no column has, only brand is written.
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

// The parameters are taken by value because the coroutine may outlive the caller's arguments while
// it waits for the store.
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
