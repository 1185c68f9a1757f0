/*
 * Offers the choices that set what a stock take covers: a tile for a scope, a dropdown of
 * categories and a searchable tick list of products. The owner feeds each widget through its
 * setters and hears of a choice through the callback given at construction. The product list edits
 * the owner's selection in place through a pointer, so that list has to outlive the widget. New
 * products or a new query go through _rebuild, which filters them anew, while a tick goes through
 * _setChosen and refresh, which leave the rows standing and update only the ticks and the number
 * chosen.
 */
#include "features/stock_take/ui/widgets/stock_take_product_choice.h"

#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/stock_take/ui/widgets/stock_take_ui_support.h"
#include "features/warehouses/ui/widgets/stock_icons.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_tap_area.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/watched_choice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// The tallest the product box gets; longer lists scroll inside it.
constexpr int kProductBoxHeight = 280;

} // namespace

StockTakeFormBox::StockTakeFormBox(std::function<void()> onTap, QWidget *parent)
    : VTapArea(std::move(onTap), parent, {.takesPress = true, .keys = true})
{
    // The height for a box used as a form field. The product list sets it back to 0, so that its
    // box can shrink to a single row.
    setMinimumHeight(48);
}

void StockTakeFormBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Not called kit, as that name would hide the kit namespace the next line calls into.
    const KitColors &colors = ResponsiveContext(this).theme()->kit;
    kit::fillOutlinedBox(p, kit::hairlineBox(rect()), AppCorner::field, colors.card, colors.border);
}

// ---- StockTakeCategoryChoice ----

StockTakeCategoryChoice::StockTakeCategoryChoice(std::function<std::optional<QString>(const std::optional<QVariant> &)> validator,
                                                 std::function<void(const QString &)> onChosen, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stockTakeCategoryArea"));
    const ResponsiveContext ctx(parent ? parent : this);
    const auto theme = ctx.theme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _loading = thinBusyBar(this, "stockTakeCategoryLoading", 4);
    column->addWidget(_loading);
    _error = new VText(QString(), theme->textTheme.bodyMedium.withColor(theme->colorScheme.error), this);
    column->addWidget(_error);
    // onChosen is called without a check, so the owner has to pass one.
    _field = new VDropdownField({.label = ctx.text(QStringLiteral("Category"), QStringLiteral("التصنيف")),
                                 .labelIcon = Glyphs::category,
                                 .validator = std::move(validator),
                                 .onChanged = [onChosen = std::move(onChosen)](const QVariant &value) { onChosen(value.toString()); }},
                                this);
    _field->setObjectName(QStringLiteral("stockTakeCategory"));
    column->addWidget(_field);
}

QString StockTakeCategoryChoice::statusText() const
{
    return _error->isHidden() ? QString() : _error->text();
}

void StockTakeCategoryChoice::setCategories(const StreamSnapshot<std::vector<Category>> &categories,
                                            const std::optional<QString> &chosen)
{
    _loading->setVisible(categories.isLoading());
    // The error is shown only while there is no data: categories that arrive together with an
    // error stay usable.
    _error->setVisible(!categories.data && categories.error);
    _error->setText(categories.error.value_or(QString()));
    _field->setVisible(categories.hasData());
    if (!categories.data)
        return;
    // Reached only with data; without it the field keeps its earlier items.
    QList<VDropdownItem> items;
    for (const Category &c : *categories.data)
        items.append({c.name, c.id});
    _field->setItems(items);
    // Set after the items, so that the field ends up with the owner's choice whatever the change
    // of items did to its value.
    setChosen(chosen);
}

void StockTakeCategoryChoice::setChosen(const std::optional<QString> &chosen)
{
    // No choice is handed over as a null string inside a valid QVariant, the type the ids have
    // too.
    _field->setValue(chosen ? QVariant(*chosen) : QVariant(QString()));
}

// ---- StockTakeScopeOption ----

StockTakeScopeOption::StockTakeScopeOption(QString scope, MaterialIcon icon, QString title, QString subtitle,
                                           std::function<void()> onTap, QWidget *parent)
    : VTapArea(std::move(onTap), parent, {.keys = true}), _scope(std::move(scope))
{
    setObjectName(QStringLiteral("stockTakeScope-") + _scope);
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors &kit = ctx.theme()->kit;
    auto *row = rowIn(this, QMargins(12, 10, 12, 10), 12);
    // The tile is painted behind the icon, which sits in its middle.
    _tile = new QWidget(this);
    _tile->setFixedSize(40, 40);
    auto *tileLayout = new QHBoxLayout(_tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    _icon = new MaterialIconView(icon, 20, kit.muted, _tile);
    tileLayout->addWidget(_icon, 0, Qt::AlignCenter);
    row->addWidget(_tile);
    auto *texts = columnIn(nullptr, {}, 2);
    _title = new VText(title, ctx.textTheme().titleSmall, this);
    texts->addWidget(_title);
    auto *sub = new VText(subtitle, ctx.textTheme().bodySmall.withColor(kit.muted), this);
    sub->setMaxLines(2);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    _radio = new MaterialIconView(MaterialIcon::radioButtonUnchecked, 22, kit.muted, this);
    row->addWidget(_radio);
    // Lets a press on an icon or a text reach the option itself. It has to run after all the
    // children exist, since one added later would take the mouse for itself.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Comes last, as it colours the icon, the title and the radio mark made above.
    setSelected(false);
}

// Changes the look only. A tap does not select the option by itself: the owner has to call this on
// the one chosen and on the one given up.
void StockTakeScopeOption::setSelected(bool selected)
{
    _selected = selected;
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    // The unchecked casts here and below rely on the constructor having made both widgets as
    // MaterialIconView.
    auto *tile = static_cast<MaterialIconView *>(_icon);
    tile->setColor(selected ? kit.onAccent : kit.muted);
    _title->setTextStyle(ctx.textTheme().titleSmall.withColor(selected ? kit.primary : kit.text));
    auto *radio = static_cast<MaterialIconView *>(_radio);
    radio->setIcon(selected ? StockIcons::radioChecked : MaterialIcon::radioButtonUnchecked);
    radio->setColor(selected ? kit.primary : kit.muted);
    update();
}

QString StockTakeScopeOption::title() const
{
    return _title->text();
}

QColor StockTakeScopeOption::borderColor() const
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    return _selected ? kit.primary : kit.border;
}

void StockTakeScopeOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // This local hides the kit namespace, which is why the call below is written out with velmora
    // in front.
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    // Inset by a whole pixel: the chosen option's edge is two wide.
    velmora::kit::fillOutlinedBox(p, QRectF(rect()).adjusted(1, 1, -1, -1), AppCorner::card, _selected ? kit.primaryTint : kit.card,
                                  borderColor(), _selected ? 2.0 : 1.0);
    // The icon's tile: filled with the accent when chosen.
    QPainterPath tile;
    // The tile widget only holds its place in the layout, and its geometry is already in the
    // option's coordinates. Children are painted after their parent, so the icon stays on top of
    // the fill.
    tile.addRoundedRect(QRectF(_tile->geometry()), AppCorner::field, AppCorner::field);
    p.fillPath(tile, _selected ? kit.primary : kit.hover);
}

// ---- StockTakeProductMultiSelect ----

StockTakeProductMultiSelect::StockTakeProductMultiSelect(QStringList *selection, std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), _selection(selection), _onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("stockTakeProducts"));
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors &kit = ctx.theme()->kit;
    auto *column = columnIn(this, {}, 8);
    _search = new VSearchBar(whileAlive(this, [this](const QString &text) { setQuery(text); }), {.hint = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")), .debounceMs = 300}, this);
    column->addWidget(_search);
    _count = new VText(QString(), ctx.textTheme().labelMedium.withColor(kit.primary).withWeight(700), this);
    _count->setObjectName(QStringLiteral("stockTakeProductsSelected"));
    column->addWidget(_count);
    _loading = thinBusyBar(this, "stockTakeProductsLoading", 4);
    column->addWidget(_loading);
    _errorText = new VText(QString(), ctx.textTheme().bodyMedium.withColor(ctx.theme()->colorScheme.error), this);
    column->addWidget(_errorText);

    _box = new StockTakeFormBox({}, this);
    _box->setMinimumHeight(0);
    auto *boxLayout = new QVBoxLayout(_box);
    // Keeps the list off the outline the box paints. _rebuild allows for these two pixels when it
    // sets the list's height.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    // A row per product in view only: a catalogue of a hundred thousand costs what a screenful
    // does.
    _list = new AdaptiveItemGrid<Product>(QString(), {}, whileAlive(this, [this](const Product &product, QWidget *parent) -> QWidget * { return _buildRow(product, parent); }), QMarginsF(16, 4, 16, 4), std::nullopt, _box);
    _list->setObjectName(QStringLiteral("stockTakeProductList"));
    _list->setFixedMode(ListViewMode::compact);
    // Unfilled, so that the card colour painted by the box shows through behind the rows.
    _list->viewport()->setAutoFillBackground(false);
    boxLayout->addWidget(_list);
    _nothing = new VText(ctx.text(QStringLiteral("No products found"), QStringLiteral("لا توجد منتجات")),
                         ctx.textTheme().bodyMedium.withColor(kit.muted), _box);
    _nothing->setAlignment(Qt::AlignCenter);
    _nothing->setContentsMargins(0, 16, 0, 16);
    boxLayout->addWidget(_nothing);
    column->addWidget(_box);
    // Puts up the first state: with neither products nor an error yet, that is the busy bar.
    _rebuild();
}

// Neither products nor an error means still loading. If both are given, the products are shown and
// the error is not.
void StockTakeProductMultiSelect::setProducts(std::optional<std::vector<Product>> products, std::optional<QString> error)
{
    _products = std::move(products);
    _error = std::move(error);
    // Lowered once per list, not for every key of the search.
    _lowerNames.clear();
    // _lowerNames runs parallel to _products, and _rebuild reads both with the same index, so they
    // must be replaced together.
    if (_products) {
        _lowerNames.reserve(_products->size());
        for (const Product &product : *_products)
            _lowerNames.push_back(product.name.toLower());
    }
    _rebuild();
}

void StockTakeProductMultiSelect::setQuery(const QString &text)
{
    // Lowered before the comparison: a change from "te" to "Te" is no new query and does not send
    // the list back to its top.
    const QString query = text.toLower();
    if (query == _query)
        return;
    _query = query;
    _rebuild();
}

QStringList StockTakeProductMultiSelect::listedNames() const
{
    QStringList out;
    // _listed is never null here, as the constructor's _rebuild has already set it.
    for (const Product &product : *_listed)
        out << product.name;
    return out;
}

// Holds only the rows the grid has built. A product out of view has no box here; its tick is read
// from the selection when _buildRow makes its row.
QList<QCheckBox *> StockTakeProductMultiSelect::rows() const
{
    QList<QCheckBox *> out;
    for (int index : _list->builtIndexes())
        if (QWidget *line = _list->itemWidget(index))
            if (auto *row = line->findChild<QCheckBox *>(QStringLiteral("stockTakeProductRow")))
                out << row;
    return out;
}

bool StockTakeProductMultiSelect::showsNothingFound() const
{
    return !_nothing->isHidden();
}

bool StockTakeProductMultiSelect::showsLoading() const
{
    return !_loading->isHidden();
}

QString StockTakeProductMultiSelect::errorText() const
{
    return _errorText->isHidden() ? QString() : _errorText->text();
}

QString StockTakeProductMultiSelect::selectedCountText() const
{
    return _count->isHidden() ? QString() : _count->text();
}

// Acts on the first listed product of that name, and does nothing if the search has filtered it
// out.
void StockTakeProductMultiSelect::toggle(const QString &productName)
{
    for (const Product &product : *_listed) {
        if (product.name == productName) {
            _setChosen(product.id, !_selection->contains(product.id));
            return;
        }
    }
}

// Sets the state instead of flipping it, so a repeated call leaves the selection as it was. Ids
// are appended, which keeps them in the order they were ticked. The count and the ticks are up to
// date before the owner is told.
void StockTakeProductMultiSelect::_setChosen(const QString &id, bool chosen)
{
    if (chosen && !_selection->contains(id))
        _selection->append(id);
    else if (!chosen)
        _selection->removeAll(id);
    refresh();
    if (_onChanged)
        _onChanged();
}

void StockTakeProductMultiSelect::refresh()
{
    const ResponsiveContext ctx(this);
    // Counts the whole selection, including products the current search does not list.
    _count->setVisible(!_selection->isEmpty());
    _count->setText(QString::number(_selection->size()) + QLatin1Char(' ') + ctx.text(QStringLiteral("Products"), QStringLiteral("المنتجات")));
    for (QCheckBox *row : rows()) {
        // Without the blocker setChecked would emit toggled, and _setChosen would refresh again
        // and report a change although the selection is the same.
        const QSignalBlocker block(row);
        row->setChecked(_selection->contains(row->property("productId").toString()));
    }
}

QWidget *StockTakeProductMultiSelect::_buildRow(const Product &product, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    const bool hasCode = product.code && !product.code->isEmpty();
    // A tap anywhere on the line ticks its box.
    auto box = std::make_shared<QPointer<QCheckBox>>();
    // The line needs its handler when it is made, but the checkbox needs the line as its parent.
    // The handler therefore gets an empty shared holder, which is filled once the checkbox exists.
    auto *line = new VTapArea(
        [box] {
            if (*box)
                (*box)->click();
        },
        parent, {.handCursor = false, .takesPress = true});
    // The same 48 and 36 are added up in _rebuild to size the list, so the two places must change
    // together.
    line->setMinimumHeight(hasCode ? 48 : 36);
    auto *lineLayout = rowIn(line, QMargins(4, 2, 4, 2), 8);
    auto *row = new QCheckBox(line);
    row->setObjectName(QStringLiteral("stockTakeProductRow"));
    // refresh finds out through this property which product a built row stands for.
    row->setProperty("productId", product.id);
    row->setProperty("productName", product.name);
    // Set before toggled is connected, so that building a row does not count as a choice.
    row->setChecked(_selection->contains(product.id));
    lineLayout->addWidget(row);
    auto *texts = columnIn(nullptr);
    auto *name = elidedLine(new VText(product.name, ctx.textTheme().bodyMedium.withColor(kit.text), line));
    texts->addWidget(name);
    if (hasCode) {
        auto *code = new VMonoText(*product.code, {.size = VMonoSize::sm, .color = kit.muted}, line);
        // Under the name also in Arabic, where the code still reads left to right.
        code->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
        texts->addWidget(code);
    }
    lineLayout->addLayout(texts, 1);
    // Texts let the press through to the line, which clicks the box. The box keeps its own mouse
    // input and toggles directly.
    for (QWidget *child : line->findChildren<QWidget *>())
        if (child != row)
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    *box = row;
    // Copied for the handler, because the product belongs to a list that the next _rebuild
    // replaces.
    const QString id = product.id;
    connect(row, &QCheckBox::toggled, this, whileAlive(this, [this, id](bool on) { _setChosen(id, on); }));
    return line;
}

void StockTakeProductMultiSelect::_rebuild()
{
    // Exactly one of the busy bar, the error and the box is visible: the first two need the
    // products to be missing, and the box needs them present.
    _loading->setVisible(!_products && !_error);
    _errorText->setVisible(!_products && _error);
    _errorText->setText(_error.value_or(QString()));
    _box->setVisible(_products.has_value());
    std::vector<Product> listed;
    // Starts with the list's margins of 4 above and 4 below. Three products, one of them with a
    // code, make 8 + 48 + 36 + 36 = 128. Ten without codes stop adding at 296, since the height is
    // cut to 278 anyway; the products themselves are still all listed.
    int wanted = 8;
    if (_products) {
        for (size_t i = 0; i < _products->size(); ++i) {
            const Product &product = (*_products)[i];
            if (!_query.isEmpty() && !_lowerNames[i].contains(_query))
                continue;
            listed.push_back(product);
            if (wanted < kProductBoxHeight)
                wanted += product.code && !product.code->isEmpty() ? 48 : 36;
        }
    }
    // A new list is made each time and the old one is never altered, so whoever still holds that
    // one can go on reading it.
    _listed = std::make_shared<const std::vector<Product>>(std::move(listed));
    _list->setSharedItems(_listed);
    // Each rebuild starts at the top again, also when new products arrive under an unchanged
    // query.
    _list->setScrollOffset(0);
    // The list is empty while loading or after an error too, so the text also requires that
    // products have arrived.
    _nothing->setVisible(_products && _listed->empty());
    _list->setVisible(!_listed->empty());
    _list->setFixedHeight(std::min(kProductBoxHeight - 2, wanted));
    refresh();
}

} // namespace velmora
