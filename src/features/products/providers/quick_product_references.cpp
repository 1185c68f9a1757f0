/*
 * Loads the category, brand and unit lists that the grids' reference cells draw on, and turns them
 * into sorted choices or the caption of one id. quickReferenceKindOf() links a column key to its
 * list. The cell functions hand their work to NumberText, with the number kinds mostly taken from
 * ProductForm, so a figure is judged in the grids much as in the product form.
 */
#include "features/products/providers/quick_product_references.h"

#include "features/products/providers/product_form.h"

#include "core/utils/shown_name.h"
#include "features/units/data/unit_l10n.h"

#include <algorithm>

namespace velmora {

namespace {

template <typename Row, typename Caption>
std::vector<QuickReferenceChoice> choicesOf(const std::vector<Row> &rows, Caption caption)
{
    std::vector<QuickReferenceChoice> out;
    out.reserve(rows.size());
    for (const Row &row : rows)
        out.push_back({row.id, caption(row)});
    // Compared by the user's locale instead of by code point, so Arabic and accented names sort as
    // a reader expects. The sort is stable: rows with equal captions keep the order they were read
    // in.
    std::stable_sort(out.begin(), out.end(), [](const QuickReferenceChoice &a, const QuickReferenceChoice &b) {
        return QString::localeAwareCompare(a.caption, b.caption) < 0;
    });
    return out;
}

} // namespace

// `db` is taken by value, so the coroutine's frame keeps the database alive until the last read
// ends.
QCoro::Task<QuickProductReferences> QuickProductReferences::load(std::shared_ptr<AppDatabase> db)
{
    const auto &c = db->categories();
    const auto &b = db->brands();
    const auto &u = db->units();
    auto categories = db->select(c);
    auto brands = db->select(b);
    brands.where(b.active.equals(true));
    auto units = db->select(u);
    units.where(u.active.equals(true));
    // Started together, so the three reads queue at once on the database thread.
    auto readCategories = categories.get();
    auto readBrands = brands.get();
    auto readUnits = units.get();
    QuickProductReferences out;
    // A read that throws ends the load here, so the caller receives three lists or none.
    out.categories = co_await readCategories;
    out.brands = co_await readBrands;
    out.units = co_await readUnits;
    co_return out;
}

std::vector<QuickReferenceChoice> QuickProductReferences::choices(QuickReferenceKind kind, bool rtl) const
{
    switch (kind) {
    case QuickReferenceKind::category:
        return choicesOf(categories, [rtl](const Category &r) { return shownName(r, rtl); });
    case QuickReferenceKind::brand:
        return choicesOf(brands, [rtl](const Brand &r) { return shownName(r, rtl); });
    case QuickReferenceKind::unit:
        break;
    }
    return choicesOf(units, [rtl](const Unit &r) { return UnitL10n::localizedName(r, rtl); });
}

// Uses the same naming functions as choices(), so a cell shows the words the user picked. The id
// of an inactive brand or unit is not found, since load() leaves those out, and its caption is
// empty.
QString QuickProductReferences::caption(QuickReferenceKind kind, const QString &id, bool rtl) const
{
    switch (kind) {
    case QuickReferenceKind::category:
        for (const Category &r : categories)
            if (r.id == id)
                return shownName(r, rtl);
        return QString();
    case QuickReferenceKind::brand:
        for (const Brand &r : brands)
            if (r.id == id)
                return shownName(r, rtl);
        return QString();
    case QuickReferenceKind::unit:
        break;
    }
    for (const Unit &r : units)
        if (r.id == id)
            return UnitL10n::localizedName(r, rtl);
    return QString();
}

// The match is exact and case-sensitive: "brand" gives the kind, "Brand" gives none. The grid
// model also takes none as the sign that a column is no reference.
std::optional<QuickReferenceKind> quickReferenceKindOf(const QString &key)
{
    if (key == QLatin1String("category"))
        return QuickReferenceKind::category;
    if (key == QLatin1String("brand"))
        return QuickReferenceKind::brand;
    if (key == QLatin1String("unit"))
        return QuickReferenceKind::unit;
    return std::nullopt;
}

namespace QuickProductCells {

std::optional<double> decimal(const QString &text)
{
    return NumberText::decimal(text);
}

// Only the quantity depends on `entry`, and only the discount on `discountType`.
std::optional<NumberField> kindOf(const QString &key, bool entry, const QString &discountType)
{
    // As the product form takes them: the grids make the same products.
    if (key == QLatin1String("sellingPrice") || key == QLatin1String("purchasePrice"))
        return ProductForm::priceField();
    if (key == QLatin1String("quantity"))
        return entry ? NumberField::quantity() : ProductForm::quantityField();
    if (key == QLatin1String("tax"))
        return ProductForm::taxField();
    if (key == QLatin1String("discount"))
        return ProductForm::discountField(discountType);
    return std::nullopt;
}

std::optional<QString> fault(const QString &text, const NumberField &field, bool english)
{
    return NumberText::fieldError(text, field, english);
}

QString decimalInput(const QString &text)
{
    return NumberText::keepDecimal(text);
}

QString wholeInput(const QString &text)
{
    return NumberText::keepWhole(text);
}

QString signedDecimalInput(const QString &text)
{
    return NumberText::keepSignedDecimal(text);
}

} // namespace QuickProductCells

} // namespace velmora
