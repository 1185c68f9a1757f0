#include "features/returns/ui/widgets/return_product_picker_sheet.h"

#include "core/utils/formatters.h"
#include "features/returns/ui/widgets/return_pick_list.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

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
    return QString::number(qRound64(product.quantity)) + QLatin1Char(' ') + inStock;
}

bool ReturnProductPickerSheet::matches(const Product &product, const QString &query)
{
    if (query.isEmpty())
        return true;
    if (product.name.contains(query, Qt::CaseInsensitive))
        return true;
    return product.code && product.code->contains(query, Qt::CaseInsensitive);
}

ReturnProductPickerSheet::ReturnProductPickerSheet(std::vector<Product> products, Subtitle subtitle, bool showStock, QWidget *parent)
    : QWidget(parent), _products(std::move(products)), _subtitle(std::move(subtitle)), _showStock(showStock)
{
    setObjectName(QStringLiteral("returnProductPicker"));
    const ResponsiveContext ctx(this);
    _inStock = ctx.text(QStringLiteral("In Stock"), QStringLiteral("متوفر"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 18, 16, 12);
    column->setSpacing(10);
    _search = new VTextField({.hint = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")),
                              .prefixIcon = MaterialIcon::search,
                              .onChanged = [this](const QString &text) { setQuery(text); },
                              .autofocus = true,
                              .textInputAction = VTextInputAction::search},
                             this);
    _search->setObjectName(QStringLiteral("returnProductSearch"));
    column->addWidget(_search);

    _empty = new VText(ctx.text(QStringLiteral("No products found"), QStringLiteral("لا توجد منتجات")),
                       ctx.textTheme().bodyMedium.withColor(ctx.theme()->kit.muted), this);
    _empty->setObjectName(QStringLiteral("returnProductPickerEmpty"));
    _empty->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(_empty, 1);

    _list = new ReturnPickList(this);
    _list->setObjectName(QStringLiteral("returnProductPickerList"));
    column->addWidget(_list, 1);
    connect(_list, &ReturnPickList::picked, this, &ReturnProductPickerSheet::choose);
    setQuery(QString());
}

ReturnProductPickerSheet *ReturnProductPickerSheet::open(QWidget *context, std::vector<Product> products, Subtitle subtitle,
                                                         bool showStock)
{
    auto *sheet = new ReturnProductPickerSheet(std::move(products), std::move(subtitle), showStock);
    sheet->setLayoutDirection(ResponsiveContext(context).isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    VBottomSheet::open(context, sheet, {.heightFactor = 0.7, .maxHeightFactor = 0.95, .dragHandle = true});
    return sheet;
}

QCoro::Task<std::optional<Product>> ReturnProductPickerSheet::show(QWidget *context, std::vector<Product> products, Subtitle subtitle,
                                                                   bool showStock)
{
    ReturnProductPickerSheet *sheet = open(context, std::move(products), std::move(subtitle), showStock);
    VModalLayer *layer = VModalLayer::of(sheet);
    if (!layer)
        co_return std::nullopt;
    auto waiting = layer->awaitResult<Product>();
    co_return co_await waiting;
}

void ReturnProductPickerSheet::setQuery(const QString &query)
{
    std::vector<ReturnPickRow> rows;
    for (size_t i = 0; i < _products.size(); ++i) {
        const Product &p = _products[i];
        if (!matches(p, query))
            continue;
        ReturnPickRow row{p.name, _subtitle ? _subtitle(p) : QString(), int(i)};
        if (_showStock) {
            row.trailing = stockText(p, _inStock);
            row.trailingDanger = p.quantity <= 0;
        }
        rows.push_back(std::move(row));
    }
    const bool none = rows.empty();
    _list->setRows(std::move(rows));
    _empty->setVisible(none);
    _list->setVisible(!none);
}

void ReturnProductPickerSheet::choose(int index)
{
    if (index < 0 || index >= int(_products.size()))
        return;
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(_products[size_t(index)]);
}

} // namespace velmora
