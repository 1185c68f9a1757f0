/*
 * Shows one product as a scrolling page of cards, or a message when it is missing or cannot be
 * read. The constructor follows the product's provider; a result goes through _show(), which
 * records the phase and builds the whole body anew, and _showState() then picks the face to
 * display. The widget pointers and row lists belong to the current body and are reset with each
 * rebuild. Supplier and category names are read after their rows exist and remembered for the next
 * rebuild. The edit form and the variant sheet do not change the page directly: they invalidate
 * the provider, and the new read rebuilds it.
 */
#include "features/products/ui/screens/product_detail_screen.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/formatters.h"
#include "core/utils/shown_name.h"
#include "core/utils/while_alive.h"
#include "features/categories/data/category_repository.h"
#include "features/contacts/data/contact_repository.h"
#include "features/pos/ui/widgets/product_picture.h"
#include "features/products/data/product_variant_repository.h"
#include "features/products/providers/product_display.h"
#include "features/products/providers/product_providers.h"
#include "features/products/ui/widgets/product_activity_tabs.h"
#include "features/products/ui/widgets/product_tag.h"
#include "features/products/ui/widgets/product_variants_section.h"
#include "features/products/ui/widgets/variant_edit_sheet.h"
#include "features/warehouses/ui/widgets/product_warehouse_breakdown_card.h"
#include "shared/widgets/record_sync_notice.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Stands in a supplier's or category's row until a name has been read.
const QString kDash = QStringLiteral("—");

const ScreenRegistration productDetailScreens{
    {"/products/detail/:id",
     [](const RouteMatch &m) -> QWidget * { return new ProductDetailScreen(m.pathParameter(QStringLiteral("id"))); }},
};

} // namespace

ProductDetailScreen::ProductDetailScreen(QString id, QWidget *parent)
    : DocumentFrame(QString(), {.spacing = 0, .top = 0, .bottom = 0, .sides = 0}, parent), _id(std::move(id))
{
    setObjectName(QStringLiteral("productDetail"));
    const ResponsiveContext ctx(this);
    // Set here rather than passed to the base, because choosing the language needs a context on
    // this widget.
    appBar()->setTitle(ctx.text(QStringLiteral("Product Details"), QStringLiteral("تفاصيل المنتج")));
    appBar()->setFallbackLocation(QStringLiteral("/products"));
    _edit = addEditButton("productDetailEdit", whileAlive(this, [this] { openEdit(); }));

    auto *loading = busyRingPage(32, body());
    // A failure and a missing product say so on the same face.
    auto *messagePage = new QWidget(body());
    auto *messageColumn = new QVBoxLayout(messagePage);
    messageColumn->setContentsMargins(24, 24, 24, 24);
    _message = new VText(QString(), ctx.textTheme().bodyMedium, messagePage);
    _message->setObjectName(QStringLiteral("productDetailMessage"));
    _message->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    messageColumn->addStretch(1);
    messageColumn->addWidget(_message);
    messageColumn->addStretch(1);
    setFaces(loading, messagePage, nullptr);

    // A product already shown stays while it is read again.
    followDocument(
        productDetailProvider(_id), [this](std::optional<Product> product) { _show(std::move(product)); },
        [this](const QString &failure) {
            // Dropping the product makes the next read pass through the loading phase, instead of
            // counting an earlier product as still shown.
            _product.reset();
            _phase = Phase::failed;
            _error = failure;
            _showState();
        },
        [this] {
            // True leaves the phase and the body as they are during a new read, so the page does
            // not flash a spinner after an edit. After a failure or a missing product _product is
            // empty and the phase goes back to loading.
            if (_product)
                return true;
            _phase = Phase::loading;
            return false;
        });
}

QString ProductDetailScreen::messageText() const
{
    // The label keeps its last text when the page moves on to another face, so the phase decides
    // whether that text counts.
    return _phase == Phase::failed || _phase == Phase::missing ? _message->text() : QString();
}

QString ProductDetailScreen::nameText() const
{
    // There is no name label until the first body has been built.
    return _name ? _name->text() : QString();
}

QString ProductDetailScreen::metricValue(int card) const
{
    // Cards are numbered from 0 in the order _metricGrid() adds them. An index outside the list,
    // or any index before the first body, gives an empty text.
    return card >= 0 && card < _metrics.size() ? _metrics[card].value->text() : QString();
}

QString ProductDetailScreen::metricLine(int card) const
{
    // The second line is optional: the profit margin card has none, so the pointer is tested as
    // well as the index.
    return card >= 0 && card < _metrics.size() && _metrics[card].line ? _metrics[card].line->text() : QString();
}

QColor ProductDetailScreen::metricColor(int card) const
{
    // An index without a card gives an invalid colour, which a caller can tell with isValid().
    return card >= 0 && card < _metrics.size() ? _metrics[card].value->textStyle().color : QColor();
}

QList<QPair<QString, QString>> ProductDetailScreen::detailRows() const
{
    QList<QPair<QString, QString>> out;
    for (const DetailLine &line : _details)
        out.append({line.label->text(), line.value->text()});
    return out;
}

void ProductDetailScreen::_show(std::optional<Product> product)
{
    _product = product;
    if (!product) {
        _phase = Phase::missing;
    } else {
        _phase = Phase::ready;
        // The body is built before _showState() reveals it, so the content face appears with the
        // new product already in place.
        _buildBody(*product);
    }
    _showState();
}

void ProductDetailScreen::_showState()
{
    const ResponsiveContext ctx(this);
    switch (_phase) {
    case Phase::loading:
        showLoading();
        break;
    case Phase::failed:
        _message->setText(_error);
        showError();
        break;
    case Phase::missing:
        _message->setText(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")));
        showError();
        break;
    case Phase::ready:
        showContent();
        break;
    }
}

void ProductDetailScreen::_buildBody(const Product &product)
{
    // Read before the old body goes, because the scroll range changes with the content. The last
    // step puts it back, so a product read again after an edit stays where the reader was.
    const int offset = scroll()->verticalScrollBar() ? scroll()->verticalScrollBar()->value() : 0;
    // The old body leaves at once, so nothing finds its widgets while they wait to be deleted.
    if (_body) {
        // Hidden first, then detached, which also takes it out of the column. deleteLater() leaves
        // the deletion to the event loop, so a widget of the old body that is still handling an
        // event is not destroyed under it.
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    // All of these point into the old body. Some, such as _codeChip, _variantsMark and _variants,
    // are set again only for certain products, and would dangle after the deletion if they were
    // not cleared here. The two lists must be emptied too, as the card builders append to them.
    _picture = nullptr;
    _name = nullptr;
    _codeChip = nullptr;
    _variantsMark = nullptr;
    _stockBadge = nullptr;
    _metrics.clear();
    _details.clear();
    _breakdown = nullptr;
    _variants = nullptr;
    _manageVariants = nullptr;
    _activity = nullptr;

    _body = new QWidget(content());
    _body->setObjectName(QStringLiteral("productDetailBody"));
    auto *column = columnIn(_body, QMargins(16, 16, 16, 16), 16);
    column->addWidget(_headerCard(product, _body));
    // What the sync has to say of the product (an offline edit that met a newer copy).
    column->addWidget(new RecordSyncNotice(QStringLiteral("product"), product.id, _body));
    column->addWidget(_metricGrid(product, _body));
    _breakdown = new ProductWarehouseBreakdownCard(product.id, _body);
    column->addWidget(_breakdown);
    const ResponsiveContext ctx(this);
    // Just one of the two is built: the variants section, or the button that opens the sheet. When
    // the sheet saves, the product is read again and this choice is made anew, so the button gives
    // way to the section once hasVariants is set.
    if (product.hasVariants) {
        _variants = new ProductVariantsSection(product.id, _body);
        column->addWidget(_variants);
    } else {
        _manageVariants = new VButton(ctx.text(QStringLiteral("Manage Variants"), QStringLiteral("إدارة المتغيرات")),
                                      whileAlive(this, [this] { manageVariants(); }),
                                      {.variant = VButtonVariant::outlined, .expanded = true, .icon = MaterialIcon::layers},
                                      _body);
        _manageVariants->setObjectName(QStringLiteral("productManageVariants"));
        column->addWidget(_manageVariants);
    }
    column->addWidget(_detailsCard(product, _body));
    _activity = new ProductActivityTabs(product.id, _body);
    column->addWidget(_activity);
    column->addSpacing(24);
    // Takes up spare height, so that on a tall window the cards keep to the top instead of being
    // spread out.
    column->addStretch(1);
    this->column()->addWidget(_body);
    // setValue() limits the offset to the bar's current range, so one beyond it ends at the
    // maximum.
    scroll()->verticalScrollBar()->setValue(offset);
}

QWidget *ProductDetailScreen::_headerCard(const Product &product, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = theme->kit;
    const CardRow card = cardRow(parent, 16, {.padding = QMargins(16, 16, 16, 16)});
    _picture = new ProductPicture(ProductDisplay::pictureAddress(product.image), MaterialIcon::inventory2, 80, card.body);
    card.row->addWidget(_picture, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    _name = new VText(shownName(product, ctx.isRtl()), theme->textTheme.titleLarge.withWeight(700), card.body);
    _name->setObjectName(QStringLiteral("productDetailName"));
    texts->addWidget(_name);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    // The code and the variants mark are both optional; the stretch after them keeps whichever are
    // present at the leading edge.
    if (product.code) {
        auto *code = new ProductTag(*product.code, k.badgeDef, {.mono = true}, card.body);
        code->setObjectName(QStringLiteral("productDetailCode"));
        _codeChip = code;
        chips->addWidget(code);
    }
    if (product.hasVariants) {
        auto *mark = new ProductTag(ctx.text(QStringLiteral("Has Variants"), QStringLiteral("يحتوي متغيرات")),
                                    {k.primaryTint, k.primary}, {.icon = MaterialIcon::layers}, card.body);
        mark->setObjectName(QStringLiteral("productDetailVariantsMark"));
        _variantsMark = mark;
        chips->addWidget(mark);
    }
    chips->addStretch(1);
    texts->addLayout(chips);
    // The state is worked out from the stored quantity, while the badge shows it with one decimal,
    // so the number on the badge can be rounder than the one compared with the reorder level.
    const ProductStockState state = ProductDisplay::detailStockState(product.quantity, product.reorderLevel);
    QString label;
    // There is no default: a state added later needs its own case, or the badge would end after
    // the dot with no label.
    switch (state) {
    case ProductStockState::out:
        label = ctx.text(QStringLiteral("Out of Stock"), QStringLiteral("غير متوفر"));
        break;
    case ProductStockState::low:
        label = ctx.text(QStringLiteral("Low Stock"), QStringLiteral("مخزون منخفض"));
        break;
    case ProductStockState::inStock:
        label = ctx.text(QStringLiteral("In Stock"), QStringLiteral("متوفر"));
        break;
    }
    _stockBadge = new ProductTag(ProductDisplay::quantityOneDecimal(product.quantity) + QStringLiteral(" · ") + label,
                                 productStockTone(state, k), {.bold = true}, card.body);
    _stockBadge->setObjectName(QStringLiteral("productDetailStock"));
    texts->addWidget(_stockBadge, 0, Qt::AlignLeading);
    texts->addStretch(1);
    card.row->addLayout(texts, 1);
    return card.card;
}

QWidget *ProductDetailScreen::_metricGrid(const Product &product, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = theme->kit;
    auto *grid = new QWidget(parent);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QString perUnit = ctx.text(QStringLiteral("Per Unit"), QStringLiteral("للوحدة"));
    const double margin = ProductDisplay::profitMargin(product.sellingPrice, product.purchasePrice);
    struct CardText {
        QString label, value, caption;
        QColor color;
        std::optional<QString> secondary;
    };
    // The order here fixes three things at once: the index metricValue() and its fellows take, the
    // number in the object name, and the cell in the grid. The stock card's second line is
    // quantity times purchase price, so 10 pieces bought at 2.5 show the amount for 25. A margin
    // of exactly 0 takes the primary colour; one below 0 takes the danger colour.
    const CardText cards[] = {
        {ctx.text(QStringLiteral("Purchase Price"), QStringLiteral("سعر الشراء")), Formatters::amount(product.purchasePrice),
         perUnit, k.danger, std::nullopt},
        {ctx.text(QStringLiteral("Selling Price"), QStringLiteral("سعر البيع")), Formatters::amount(product.sellingPrice),
         perUnit, k.primary, std::nullopt},
        {ctx.text(QStringLiteral("Stock Quantity"), QStringLiteral("الكمية في المخزون")),
         ProductDisplay::quantityTwoDecimals(product.quantity), QString(), k.info,
         Formatters::amount(product.quantity * product.purchasePrice)},
        {ctx.text(QStringLiteral("Profit Margin"), QStringLiteral("هامش الربح")), ProductDisplay::marginText(margin), QString(),
         margin >= 0 ? k.primary : k.danger, std::nullopt},
    };
    int index = 0;
    for (const CardText &s : cards) {
        const CardColumn card = cardColumn(grid, 4, {.padding = QMargins(14, 12, 14, 12)});
        card.column->addWidget(new VText(s.label, theme->textTheme.labelMedium.withColor(k.muted), card.body));
        Metric metric;
        metric.value = new VText(s.value, theme->textTheme.headlineSmall.withWeight(800).withColor(s.color), card.body);
        // Forced left to right so that a sign or separator keeps its place beside the digits in
        // Arabic. Alignment is then no longer mirrored for this label, which is why the side is
        // chosen by hand in the next step.
        metric.value->setLayoutDirection(Qt::LeftToRight);
        metric.value->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
        card.column->addWidget(metric.value);
        // A secondary figure takes precedence over a caption. The two price cards show the
        // caption, the stock card the figure; the margin card has neither, and its line stays
        // null.
        if (s.secondary) {
            metric.line = new VText(*s.secondary, theme->textTheme.bodySmall.withColor(k.muted), card.body);
        } else if (!s.caption.isEmpty()) {
            metric.line = new VText(s.caption, theme->textTheme.bodySmall.withColor(kit::faded(k.muted, 0.7)), card.body);
        }
        if (metric.line)
            card.column->addWidget(metric.line);
        card.column->addStretch(1);
        _metrics << metric;
        card.card->setObjectName(QStringLiteral("productMetric%1").arg(index));
        // Fills two columns row by row: index 2 goes to row 1, column 0, and index 3 to row 1,
        // column 1.
        layout->addWidget(card.card, index / 2, index % 2);
        ++index;
    }
    return grid;
}

QWidget *ProductDetailScreen::_detailsCard(const Product &product, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = theme->kit;
    const CardColumn card = cardColumn(parent, 10, {.padding = QMargins(16, 14, 16, 14)});
    // Adds one row and returns its index in _details, which is what _lookUp() needs to find the
    // value label later.
    auto line = [&](const QString &label, const QString &value) {
        auto *row = new QHBoxLayout;
        DetailLine d;
        d.label = new VText(label, theme->textTheme.bodyMedium.withColor(k.muted), card.body);
        d.value = new VText(value, theme->textTheme.bodyMedium.withWeight(600), card.body);
        d.value->setAlignment(Qt::AlignTrailing);
        row->addWidget(d.label);
        row->addStretch(1);
        row->addWidget(d.value);
        card.column->addLayout(row);
        _details << d;
        return int(_details.size()) - 1;
    };
    line(ctx.text(QStringLiteral("Purchase Price"), QStringLiteral("سعر الشراء")), Formatters::amount(product.purchasePrice));
    line(ctx.text(QStringLiteral("Selling Price"), QStringLiteral("سعر البيع")), Formatters::amount(product.sellingPrice));
    line(ctx.text(QStringLiteral("Tax"), QStringLiteral("الضرائب")), ProductDisplay::plainDecimal(product.tax) + QLatin1Char('%'));
    // Just "percent" is shown with a percent sign; any other type is shown as an amount.
    line(ctx.text(QStringLiteral("Discount"), QStringLiteral("الخصم")),
         product.discountType == QLatin1String("percent") ? ProductDisplay::plainDecimal(product.discount) + QLatin1Char('%')
                                                           : Formatters::amount(product.discount));
    // The row exists only for a product with a supplier. It starts with the name found by an
    // earlier lookup, if there is one, so a rebuild does not flicker back to the dash. The
    // prefixes keep the two kinds apart in one map: supplier 7 is "s:7" and category 7 is "c:7".
    if (product.supplierId) {
        const int at = line(ctx.text(QStringLiteral("Supplier"), QStringLiteral("مورد")),
                            _lookedUp.value(QStringLiteral("s:") + *product.supplierId, kDash));
        // Started once the row exists, since _lookUp() finds the label by its index. It runs even
        // when a remembered name is shown, so a renamed supplier is picked up.
        _lookUp(at, true, *product.supplierId);
    }
    if (product.categoryId) {
        const int at = line(ctx.text(QStringLiteral("Category"), QStringLiteral("التصنيف")),
                            _lookedUp.value(QStringLiteral("c:") + *product.categoryId, kDash));
        _lookUp(at, false, *product.categoryId);
    }
    return card.card;
}

// Reads one name and writes it into the row given by its index. The id is taken by value because
// the product it comes from may be gone before the read ends.
QCoro::Task<void> ProductDetailScreen::_lookUp(int line, bool supplier, QString id)
{
    QPointer<ProductDetailScreen> self(this);
    auto *scope = ProviderScope::of(this);
    if (!scope || line < 0 || line >= _details.size())
        co_return;
    // The index is used before the first suspension and not after: a rebuild may clear _details
    // meanwhile, and the same index would then mean another row. The QPointer follows the label
    // itself and turns null when that is deleted.
    QPointer<VText> value(_details[line].value);
    std::optional<QString> name;
    try {
        if (supplier) {
            std::shared_ptr<ContactRepository> contacts = scope->read(contactRepositoryProvider);
            // The product names its supplier the way a document names its party: the name stays
            // while the supplier's delete waits for the server.
            auto reading = contacts->getNamedById(id);
            const std::optional<Contact> contact = co_await reading;
            if (contact)
                name = contact->name;
        } else {
            std::shared_ptr<CategoryRepository> categories = scope->read(categoryRepositoryProvider);
            auto reading = categories->getById(id);
            const std::optional<Category> category = co_await reading;
            if (category)
                name = category->name;
        }
    } catch (...) {
        // A failed lookup shows the dash.
    }
    // Without a name the row keeps what it shows, be it the dash or a remembered name.
    if (!self || !name)
        co_return;
    // Remembered even if the label has gone, so that the body which replaced it has the name at
    // its next rebuild.
    self->_lookedUp.insert((supplier ? QStringLiteral("s:") : QStringLiteral("c:")) + id, *name);
    if (value)
        value->setText(*name);
}

QCoro::Task<void> ProductDetailScreen::openEdit()
{
    QPointer<ProductDetailScreen> self(this);
    auto router = AppRouter::of(this);
    if (!router)
        co_return;
    // Copied into the coroutine, because it is used again after the wait, when the screen may have
    // closed.
    const QString id = _id;
    auto pushed = router->pushNamed(QStringLiteral("product-edit"), {{QStringLiteral("id"), id}});
    // Waits for the pushed page to close. With no result to go by, the product is read again even
    // when nothing was changed.
    co_await pushed;
    // The form closes without a result; what it saved shows once the product is read again.
    if (self)
        if (auto *scope = ProviderScope::of(self))
            scope->invalidate(productDetailProvider(id));
}

QCoro::Task<void> ProductDetailScreen::manageVariants()
{
    QPointer<ProductDetailScreen> self(this);
    const QString id = _id;
    auto showing = showVariantEditSheet(this, id);
    const std::optional<bool> saved = co_await showing;
    // The sheet does report back, unlike the edit form: no result and false are treated alike, and
    // neither causes a new read.
    if (!self || !saved || !*saved)
        co_return;
    // The new read ends in _show(), which rebuilds the body and with it the choice between the
    // variants section and the button.
    if (auto *scope = ProviderScope::of(self))
        scope->invalidate(productDetailProvider(id));
}

} // namespace velmora
