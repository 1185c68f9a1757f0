#pragma once

// What the two quick product grids share: the category, brand and unit lists their reference cells
// offer, and the reading of a cell's text as a number.

#include "core/db/app_database.h"
#include "core/db/tables/brands_table.h"
#include "core/db/tables/categories_table.h"
#include "core/db/tables/units_table.h"
#include "core/utils/number_text.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

enum class QuickReferenceKind { category, brand, unit };

struct QuickReferenceChoice {
    QString id;
    QString caption;
};

struct QuickProductReferences {
    std::vector<Category> categories; // every one, active or not
    std::vector<Brand> brands;        // the active ones
    std::vector<Unit> units;          // the active ones

    // The three lists, read at the same time.
    static QCoro::Task<QuickProductReferences> load(std::shared_ptr<AppDatabase> db);

    // The choices of a kind by caption: in a right-to-left layout a category or brand by its
    // Arabic name when it has one (an empty one shows as empty), a unit by its Arabic name or word.
    std::vector<QuickReferenceChoice> choices(QuickReferenceKind kind, bool rtl) const;
    // The caption of one id; empty when the lists do not hold it.
    QString caption(QuickReferenceKind kind, const QString &id, bool rtl) const;
};

// "category", "brand" and "unit"; none for another text.
std::optional<QuickReferenceKind> quickReferenceKindOf(const QString &key);

namespace QuickProductCells {
// A cell's text as a decimal number, read as typed (NumberText: Arabic-Indic and Persian digits
// too), blanks around it ignored; none when it is not one.
std::optional<double> decimal(const QString &text);
// The kind of number a cell of the key holds; none for a cell of text or a choice. A price is an
// amount, the tax a percentage, the discount an amount unless the product's discount is in per
// cent; the quantity is a new stock (0 or more) in the entry grid and a stock level, which may be
// below 0, in the edit grid.
std::optional<NumberField> kindOf(const QString &key, bool entry, const QString &discountType = QStringLiteral("flat"));
// Why a cell's text cannot be taken, as the grid shows it on the cell; none for a text that reads
// as a number of the kind, and for an empty one.
std::optional<QString> fault(const QString &text, const NumberField &field, bool english);
// Keeps the characters a price, tax or discount cell takes: digits of every kind and the
// separators.
QString decimalInput(const QString &text);
// Keeps digits only.
QString wholeInput(const QString &text);
// A stored quantity may be below 0: its minus stays in front.
QString signedDecimalInput(const QString &text);
} // namespace QuickProductCells

} // namespace velmora
