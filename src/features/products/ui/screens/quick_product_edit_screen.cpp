/*
 * Edits many products at once in a grid. The search, category and stock controls write their value
 * into a QuickProductEditModel; loadProducts() then reads the products, and scrolling near the end
 * asks for more. The model's signals lead to _refresh(), which derives the badge, the footer, the
 * buttons and the visible page from the model's state, so the screen keeps no counts of its own.
 * Edits are counted by the model as modified and go out through saveChanges().
 */
#include "features/products/ui/screens/quick_product_edit_screen.h"

#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registrations.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/products/data/product_repository.h"
#include "features/products/providers/quick_product_edit_model.h"
#include "features/products/ui/widgets/quick_product_chips.h"
#include "features/products/ui/widgets/quick_product_dialogs.h"
#include "features/products/ui/widgets/quick_product_grid.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/border_line.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/sideways_scroll.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "shared/widgets/watched_choice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kTableIcon{0xe265};
// Paging starts this close to the end of the grid.
constexpr int kPagingReach = 200;

const ScreenAt<QuickProductEditScreen> quickEditScreens{"/products/quick-edit"};

// value is the key that ties the parts together: it goes to the model as the stock filter, indexes
// _chips, ends the chip's object name and is compared with stockFilter() to mark the selected
// chip. The two captions are just shown, and go through fromUtf8() for the Arabic text.
struct StockLevel {
    const char *value;
    const char *english;
    const char *arabic;
};
constexpr StockLevel kStockLevels[] = {
    {"all", "All", "الكل"},
    {"in_stock", "In Stock", "متوفر"},
    {"low_stock", "Low Stock", "مخزون منخفض"},
    {"out_of_stock", "Out of Stock", "غير متوفر"},
};

// "all" gets no colour, like any value not listed here; the chip then receives an empty optional.
std::optional<QColor> stockColor(const QString &value, const KitColors &kit)
{
    if (value == QLatin1String("in_stock"))
        return kit.available;
    if (value == QLatin1String("low_stock"))
        return kit.warn;
    if (value == QLatin1String("out_of_stock"))
        return kit.danger;
    return std::nullopt;
}

} // namespace

// Most labels are created empty, so the widgets have to be complete before _followLanguage() is
// given _retranslate(), which dereferences the chips, the category field, the empty page and both
// save buttons. The model comes before the widgets because the bar and the grid take it as an
// argument.
QuickProductEditScreen::QuickProductEditScreen(QWidget *parent) : QuickGridPage("quickProductEdit", parent)
{
    ProviderScope *scope = _scope;
    // The database is passed as a function, looked up when the model calls it, the repository as a
    // pointer read once now. Without a scope both come out null.
    _model = new QuickProductEditModel(
        [scope]() -> std::shared_ptr<AppDatabase> { return scope ? scope->read(appDatabaseProvider) : nullptr; },
        scope ? scope->read(productRepositoryProvider) : nullptr, this);
    _model->setRightToLeft(ResponsiveContext(this).isRtl());
    const auto theme = ResponsiveContext(this).theme();

    QVBoxLayout *layout = _layout;
    // The group leaves room for the count that rides on the save button's corner.
    _save = _placeBar(_model, whileAlive(this, [this] { saveChanges(); }), "quickEditColumns", "quickEditSave",
                      QMargins(9, 7, 9, 0));
    _badge = new QuickCountBadge(_save);

    // Filters: they take effect at the next load.
    auto *filters = columnIn(nullptr, QMargins(16, 10, 16, 8), 8);
    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    _search = new VSearchBar(whileAlive(this, [this](const QString &text) {
        _model->setSearch(text);
    }), {.debounceMs = 0}, this);
    _search->setObjectName(QStringLiteral("quickEditSearch"));
    first->addWidget(_search, 1);
    _category = new VDropdownField({.onChanged = whileAlive(this, [this](const QVariant &value) {
                                       _model->setCategoryFilter(value.isValid() ? std::optional<QString>(value.toString())
                                                                                           : std::nullopt);
                                   })},
                                   this);
    _category->setObjectName(QStringLiteral("quickEditCategory"));
    _category->setFixedWidth(140);
    first->addWidget(_category, 0, Qt::AlignBottom);
    filters->addLayout(first);

    auto *chipsRow = new QWidget;
    auto *chips = rowIn(chipsRow, {}, 8);
    for (const StockLevel &level : kStockLevels) {
        const QString value = QString::fromLatin1(level.value);
        auto *chip = new QuickStockChip(QString(), stockColor(value, kit::colors(this)), whileAlive(this, [this, value] {
            _model->setStockFilter(value);
            _refresh();
        }), chipsRow);
        chip->setObjectName(QStringLiteral("stock:") + value);
        chips->addWidget(chip);
        _chips[value] = chip;
    }
    chips->addSpacing(8);
    _load = new VButton(QString(), whileAlive(this, [this] { loadProducts(); }),
                        {.variant = VButtonVariant::outlined, .size = VButtonSize::sm, .icon = MaterialIcon::download}, chipsRow);
    _load->setObjectName(QStringLiteral("quickEditLoad"));
    chips->addWidget(_load);
    chips->addStretch(1);
    filters->addWidget(sidewaysScroll(chipsRow, chipsRow->sizeHint().height() + 4, this));
    layout->addLayout(filters);
    layout->addWidget(borderLine(this));

    _body = new QStackedWidget(this);
    // The blank action label is replaced in _retranslate(), which expects the empty page to have
    // an action button; pressing it loads just as the Load Products button does.
    _empty = new VEmptyState(QString(), {.icon = kTableIcon,
                                         .actionLabel = QStringLiteral(" "),
                                         .onAction = whileAlive(this, [this] { loadProducts(); })},
                             _body);
    _empty->setObjectName(QStringLiteral("quickEditEmpty"));
    _body->addWidget(_empty);
    _loadingPage = busyRingPage(32, _body);
    _body->addWidget(_loadingPage);
    _gridPage = new QWidget(_body);
    auto *gridColumn = columnIn(_gridPage);
    _grid = new QuickProductGrid(_model, _gridPage);
    _grid->setObjectName(QStringLiteral("quickEditGrid"));
    gridColumn->addWidget(_grid, 1);
    _moreRing = new BusyRing(20, _gridPage);
    gridColumn->addSpacing(0);
    gridColumn->addWidget(_moreRing, 0, Qt::AlignHCenter);
    _end = new VText(QString(), theme->textTheme.bodySmall.withColor(kit::withOpacity(kit::colors(this).muted, 0.7)), _gridPage);
    _end->setObjectName(QStringLiteral("quickEditEnd"));
    _end->setAlignment(Qt::AlignCenter);
    gridColumn->addWidget(_end);
    _body->addWidget(_gridPage);
    layout->addWidget(_body, 1);

    _footer = new QWidget(this);
    auto *footerLine = columnIn(_footer);
    footerLine->addWidget(borderLine(_footer));
    auto *footer = rowIn(nullptr, QMargins(16, 8, 16, 8), 8);
    _count = new VText(QString(), theme->textTheme.bodySmall, _footer);
    _count->setObjectName(QStringLiteral("quickEditCount"));
    footer->addWidget(_count);
    _modified = new QLabel(_footer);
    _modified->setObjectName(QStringLiteral("quickEditModified"));
    footer->addWidget(_modified);
    footer->addStretch(1);
    _footerSave = new VButton(QString(), whileAlive(this, [this] { saveChanges(); }),
                              {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::save}, _footer);
    _footerSave->setObjectName(QStringLiteral("quickEditFooterSave"));
    footer->addWidget(_footerSave);
    footerLine->addLayout(footer);
    layout->addWidget(_footer);
    // The colours are written into the style sheet as text and don't follow a theme by themselves,
    // so the sheet is put together again in this callback from the colours of that moment.
    kit::followTheme(_modified, [label = _modified] {
        const KitColors kit = kit::colors(label);
        label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; %2 padding: 2px 8px; %3 }")
                                 .arg(kit::css(kit::withOpacity(kit.warn, 0.15)), cssRadius(AppCorner::pill),
                                      kit::cssFont(kit::textStyle(AppTypeSize::caption, 600, 1.2, kit.warn))));
    });

    connect(_grid, &QuickProductGrid::dateRequested, this, [this](int row) { pickExpiry(row); });
    connect(_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScroll(); });
    // Rows and counts can change through several signals: a model reset sends neither rowsInserted
    // nor rowsRemoved, and an edited cell is announced by dataChanged. Without one of these links
    // the footer or the visible page could show an old state.
    connect(_model, &QuickProductEditModel::stateChanged, this, [this] { _refresh(); });
    connect(_model, &QAbstractItemModel::rowsInserted, this, [this] { _refresh(); });
    connect(_model, &QAbstractItemModel::rowsRemoved, this, [this] { _refresh(); });
    connect(_model, &QAbstractItemModel::modelReset, this, [this] { _refresh(); });
    connect(_model, &QAbstractItemModel::dataChanged, this, [this] { _refresh(); });
    connect(_model, &QuickProductEditModel::referencesChanged, this, [this] { _refreshCategories(); });
    connect(_model, &QuickProductEditModel::loadFailed, this, [this](const QString &message) {
        const ResponsiveContext ctx(this);
        VToast::show(this, ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + message,
                     {.kind = VToastKind::danger});
    });

    _followLanguage([this] { _retranslate(); });

    // No product is read until Load Products.
    _startLoading();
    _refresh();
}

// Uses find() because operator[] would insert a null chip for an unknown value and isn't available
// in a const method; the caller gets null instead.
QuickStockChip *QuickProductEditScreen::stockChip(const QString &value) const
{
    const auto found = _chips.find(value);
    return found == _chips.end() ? nullptr : found->second;
}

QuickProductEditScreen::Face QuickProductEditScreen::face() const
{
    if (_body->currentWidget() == _loadingPage)
        return Face::loading;
    return _body->currentWidget() == _gridPage ? Face::grid : Face::empty;
}

void QuickProductEditScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _retitle(ctx.text(QStringLiteral("Quick Edit Product"), QStringLiteral("تعديل منتج سريع")));
    const QString saveLabel = ctx.text(QStringLiteral("Save Changes"), QStringLiteral("حفظ التغييرات"));
    _save->setLabel(saveLabel);
    _footerSave->setLabel(saveLabel);
    const QString load = ctx.text(QStringLiteral("Load Products"), QStringLiteral("تحميل المنتجات"));
    _load->setLabel(load);
    _empty->titleText()->setText(load);
    _empty->actionButton()->setLabel(load);
    _category->setLabel(ctx.text(QStringLiteral("Category"), QStringLiteral("التصنيف")));
    // The constructor filled _chips from this same table, so operator[] finds every key and
    // inserts none.
    for (const StockLevel &level : kStockLevels)
        _chips[QString::fromLatin1(level.value)]->setLabel(ctx.text(QString::fromUtf8(level.english), QString::fromUtf8(level.arabic)));
    _refreshCategories();
    _refresh();
}

// Offers the choices again for a new language or new references; the model's filter is passed
// along so that the chosen category stays selected.
void QuickProductEditScreen::_refreshCategories()
{
    const ResponsiveContext ctx(this);
    offerChoices(_category, ctx.text(QStringLiteral("All"), QStringLiteral("الكل")),
                 _model->references().choices(QuickReferenceKind::category, ctx.isRtl()),
                 [](const QuickReferenceChoice &choice) { return choice.caption; }, _model->categoryFilter());
}

// Can be called again at any time, since it recomputes what it shows from the model. With 50 rows
// and more to come the footer count reads "50+ products" and the end line is hidden; with 72 rows
// and nothing left, both read "72 products".
void QuickProductEditScreen::_refresh()
{
    const ResponsiveContext ctx(this);
    const int rows = _model->rowCount();
    const int modified = _model->modifiedCount();
    const bool saving = _model->isSaving();
    const bool loading = _model->isLoading();

    _save->setLoading(saving);
    // Stays enabled with rows but no changes, a case saveChanges() reports through nothingToSave.
    // The footer's button, by contrast, appears only when something is modified.
    _save->setEnabled(rows > 0 && !saving);
    _badge->setCount(modified);
    _load->setLoading(loading);
    for (auto &[value, chip] : _chips)
        chip->setSelected(value == _model->stockFilter());

    // Loading wins over the row count, so a reload hides rows that are still in the model.
    if (loading)
        _body->setCurrentWidget(_loadingPage);
    else if (rows == 0)
        _body->setCurrentWidget(_empty);
    else
        _body->setCurrentWidget(_gridPage);

    const QString products = ctx.isRtl() ? QStringLiteral(" منتج") : QStringLiteral(" products");
    _moreRing->setVisible(_model->isLoadingMore());
    _end->setVisible(!_model->hasMore());
    _end->setText(QString::number(rows) + products);

    _footer->setVisible(rows > 0);
    _count->setText(QString::number(rows) + (_model->hasMore() ? QStringLiteral("+") : QString()) + products);
    _modified->setVisible(modified > 0);
    _modified->setText(QString::number(modified) + ctx.text(QStringLiteral(" modified"), QStringLiteral(" معدل")));
    _footerSave->setVisible(modified > 0);
    _footerSave->setEnabled(!saving);
}

// Within the last 200 units of the bar a further page is asked for: with a maximum of 1000 a value
// of 801 does it and 800 does not. When the maximum is below 200, any position does.
void QuickProductEditScreen::_onScroll()
{
    QScrollBar *bar = _grid->verticalScrollBar();
    if (bar->value() > bar->maximum() - kPagingReach) {
        auto paging = _model->_loadMoreProducts();
        Q_UNUSED(paging);
    }
}

QCoro::Task<void> QuickProductEditScreen::loadProducts()
{
    // Takes the text straight from the field, so a load pressed right after typing doesn't depend
    // on the search callback having run.
    _model->setSearch(_search->text());
    auto loading = _model->_loadProducts();
    co_await loading;
}

QCoro::Task<void> QuickProductEditScreen::saveChanges()
{
    QPointer<QuickProductEditScreen> self(this);
    if (_model->isSaving())
        co_return;
    // Has to come before the save starts, so that no cell editor is still open while the model
    // works through its changes.
    _grid->closeOpenEditor();
    auto saving = _model->_saveChanges();
    const QuickProductEditModel::SaveOutcome outcome = co_await saving;
    // The screen may be gone after the await. A busy outcome ends here without a message, as this
    // call has no result to report.
    if (!self || outcome.busy)
        co_return;
    QuickGridDialogs::showSaveOutcome(self, outcome.nothingToSave, outcome.updated, outcome.failed,
                                      QStringLiteral(" products updated"), QStringLiteral("تم تحديث "));
}

// With 10 rows, 0 to 9 pass the check, and no picker is opened while a save is running. Nothing of
// the screen is used after the await, which is why there is no QPointer here as in saveChanges().
QCoro::Task<void> QuickProductEditScreen::pickExpiry(int row)
{
    if (row < 0 || row >= _model->rowCount() || _model->isSaving())
        co_return;
    auto picking = QuickGridDialogs::pickExpiry(this, _model, row, QDate(2020, 1, 1), QuickGridDialogs::now(_scope));
    co_await picking;
}

} // namespace velmora
