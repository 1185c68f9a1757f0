/*
 * Lists products, narrows them by name or code and hands back the one picked. What stands under
 * the name is left to a Subtitle function passed in, so one sheet can serve purchases and sales
 * with different prices. Each query rebuilds the rows from _products, and each row keeps its
 * product's position there for choose to look up.
 */
#include "features/returns/ui/widgets/return_product_picker_sheet.h"

#include "core/utils/formatters.h"
#include "features/returns/ui/widgets/return_picker_parts.h"
#include "shared/extensions/responsive_context.h"

#include <QVBoxLayout>

namespace velmora {

QString ReturnProductPickerSheet::purchaseSubtitle(const Product &product)
{
    return product.code.value_or(QString()) + QStringLiteral(" - ") + Formatters::amount(product.purchasePrice);
}

QString ReturnProductPickerSheet::salesSubtitle(const Product &product)
{
    return product.code.value_or(QString()) + QStringLiteral(" - ") + Formatters::amount(product.sellingPrice);
}

QString ReturnProductPickerSheet::stockText(const Product &product, const QString &inStock)
{
    // Rounded to a whole number: a quantity of 2.4 reads as 2, one of 2.6 as 3.
    return QString::number(qRound64(product.quantity)) + QLatin1Char(' ') + inStock;
}

bool ReturnProductPickerSheet::matches(const Product &product, const QString &query)
{
    if (query.isEmpty())
        return true;
    if (product.name.contains(query, Qt::CaseInsensitive))
        return true;
    // A product without a code can be found by its name only.
    return product.code && product.code->contains(query, Qt::CaseInsensitive);
}

ReturnProductPickerSheet::ReturnProductPickerSheet(std::vector<Product> products, Subtitle subtitle, bool showStock, QWidget *parent)
    : ReturnSearchPicker(parent), _products(std::move(products)), _subtitle(std::move(subtitle)), _showStock(showStock)
{
    setObjectName(QStringLiteral("returnProductPicker"));
    const ResponsiveContext ctx(this);
    _inStock = ctx.text(QStringLiteral("In Stock"), QStringLiteral("متوفر"));
    QVBoxLayout *column = ReturnPicker::column(this);
    addSearchedList(column, ctx.text(QStringLiteral("No products found"), QStringLiteral("لا توجد منتجات")),
                    {"returnProductSearch", "returnProductPickerEmpty", "returnProductPickerList"}, [this](int index) { choose(index); });
    // Shows all products at the start. It needs the list from addSearchedList and the _inStock
    // text, so it stays last.
    setQuery(QString());
}

ReturnProductPickerSheet *ReturnProductPickerSheet::open(QWidget *context, std::vector<Product> products, Subtitle subtitle,
                                                         bool showStock)
{
    auto *sheet = new ReturnProductPickerSheet(std::move(products), std::move(subtitle), showStock);
    ReturnPicker::rise(context, sheet, ReturnPicker::Height::tall);
    return sheet;
}

QCoro::Task<std::optional<Product>> ReturnProductPickerSheet::show(QWidget *context, std::vector<Product> products, Subtitle subtitle,
                                                                   bool showStock)
{
    // The layer that awaitChoice waits on is looked up from the sheet, so open has to put the
    // sheet up first.
    return ReturnPicker::awaitChoice<Product>(open(context, std::move(products), std::move(subtitle), showStock));
}

void ReturnProductPickerSheet::setQuery(const QString &query)
{
    std::vector<ReturnPickRow> rows;
    for (size_t i = 0; i < _products.size(); ++i) {
        const Product &p = _products[i];
        if (!matches(p, query))
            continue;
        // An empty Subtitle function is not called, since that would throw; the row then has no
        // second line. The index is the position in _products, whatever the query leaves out.
        ReturnPickRow row{p.name, _subtitle ? _subtitle(p) : QString(), int(i)};
        if (_showStock) {
            row.trailing = stockText(p, _inStock);
            // No stock or less only colours the text: the row is not disabled and can still be
            // chosen.
            row.trailingDanger = p.quantity <= 0;
        }
        rows.push_back(std::move(row));
    }
    showRows(std::move(rows));
}

void ReturnProductPickerSheet::choose(int index)
{
    // An index outside _products is ignored there and the sheet stays open.
    ReturnPicker::finish(this, _products, index);
}

} // namespace velmora
