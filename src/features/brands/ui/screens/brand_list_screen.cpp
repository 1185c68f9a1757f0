#include "features/brands/ui/screens/brand_list_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/brands/providers/brand_providers.h"
#include "features/brands/ui/widgets/brand_form_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_list_tile.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kBrandIcon{0xe06b};

const ScreenRegistration brandScreens{
    {"/brands", [](const RouteMatch &) -> QWidget * { return new BrandListScreen; }},
};

} // namespace

BrandListScreen::BrandListScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("brands"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    layout->addWidget(_bar);

    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 4);
    // The field starts empty each time the screen opens; the provider keeps the last search.
    _search = new VSearchBar(
        [this](const QString &text) {
            if (_scope)
                _scope->notifier(brandSearchProvider)->set(text);
        },
        {.debounceMs = 300}, this);
    _search->setObjectName(QStringLiteral("brandSearch"));
    searchRow->addWidget(_search);
    layout->addLayout(searchRow);

    QPointer<BrandListScreen> self(this);
    auto *grid = new AdaptiveItemGrid<Brand>(
        QStringLiteral("brands"), {},
        [self](const Brand &brand, QWidget *parent) -> QWidget * {
            return self ? self->_buildBrandTile(brand, parent) : new QWidget(parent);
        },
        QMarginsF(16, 8, 16, VFloatingButton::clearance), std::nullopt, this);
    _grid = grid;
    _grid->setObjectName(QStringLiteral("brandList"));
    _empty = new VEmptyState(QString(), {.dsIcon = std::nullopt,
                                         .icon = kBrandIcon,
                                         .actionLabel = QStringLiteral(" "),
                                         .onAction = whileAlive(this, [this] { _showAddEditSheet(); }),
                                         .tone = VEmptyTone::neutral},
                             this);
    _empty->setObjectName(QStringLiteral("brandsEmpty"));
    _states = new VListStates(_grid, _empty, this);
    layout->addWidget(_states, 1);

    _add = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] { _showAddEditSheet(); }), this);
    _add->setObjectName(QStringLiteral("brandAdd"));

    if (_scope) {
        _scope->watch(this, brandListProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<Brand>> &) {
            _refresh();
        }));
        _scope->watch(this, appLocalizationsProvider, whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) {
            _retranslate();
            _refresh();
        }));
    }
    _retranslate();
    _refresh();
}

AdaptiveItemGridBase *BrandListScreen::list() const
{
    return _grid;
}

std::vector<Brand> BrandListScreen::shownBrands() const
{
    return static_cast<AdaptiveItemGrid<Brand> *>(_grid)->items();
}

std::shared_ptr<BrandRepository> BrandListScreen::_repository() const
{
    return _scope ? _scope->read(brandRepositoryProvider) : nullptr;
}

void BrandListScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Brands"), QStringLiteral("العلامات التجارية")));
    _add->setToolTip(ctx.text(QStringLiteral("Add Brand"), QStringLiteral("إضافة علامة تجارية")));
    _empty->titleText()->setText(ctx.text(QStringLiteral("No brands found"), QStringLiteral("لا توجد علامات تجارية")));
    _empty->actionButton()->setLabel(ctx.text(QStringLiteral("Add Brand"), QStringLiteral("إضافة علامة تجارية")));
}

void BrandListScreen::_refresh()
{
    const ResponsiveContext ctx(this);
    const auto snapshot = _scope ? _scope->read(brandListProvider) : StreamSnapshot<std::vector<Brand>>{};
    if (snapshot.error) {
        _states->showError(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + *snapshot.error);
        return;
    }
    if (!snapshot.data) {
        _states->showLoading();
        return;
    }
    static_cast<AdaptiveItemGrid<Brand> *>(_grid)->setItems(*snapshot.data);
    if (snapshot.data->empty())
        _states->showEmpty();
    else
        _states->showContent();
}

QWidget *BrandListScreen::_buildBrandTile(const Brand &brand, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const bool hasArabic = brand.nameAr && !brand.nameAr->isEmpty();
    // In Arabic the Arabic name alone; in English the name, with the Arabic one under it.
    const QString title = ctx.isRtl() && hasArabic ? *brand.nameAr : brand.name;
    const QString subtitle = !ctx.isRtl() && hasArabic ? *brand.nameAr : QString();
    auto *tile = new VListTile({.icon = kBrandIcon, .title = title, .subtitle = subtitle,
                                .onTap = whileAlive(this, [this, brand] { _showAddEditSheet(brand); })},
                               parent);
    tile->setObjectName(QStringLiteral("brandTile:") + brand.id);
    auto *edit = new VIconButton(VIconData::edit, whileAlive(this, [this, brand] { _showAddEditSheet(brand); }),
                                 {.tooltip = ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل"))});
    edit->setObjectName(QStringLiteral("brandEdit"));
    tile->addTrailing(edit);
    auto *remove = new VIconButton(VIconData::trash, whileAlive(this, [this, brand] { _confirmDelete(brand); }),
                                   {.tooltip = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                    .color = ctx.theme()->palette.error});
    remove->setObjectName(QStringLiteral("brandDelete"));
    tile->addTrailing(remove);
    return tile;
}

void BrandListScreen::_showAddEditSheet(std::optional<Brand> brand)
{
    if (std::shared_ptr<BrandRepository> repository = _repository())
        BrandFormSheet::open(this, std::move(brand), std::move(repository));
}

QCoro::Task<void> BrandListScreen::_confirmDelete(Brand brand)
{
    QPointer<BrandListScreen> self(this);
    const ResponsiveContext ctx(this);
    const QString deleted = ctx.text(QStringLiteral("Brand deleted"), QStringLiteral("تم حذف العلامة التجارية"));
    const QString errorPrefix = ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ");
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("Are you sure you want to delete this brand?"),
                                                QStringLiteral("هل أنت متأكد من حذف هذه العلامة التجارية؟")),
                                       ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                       {.destructive = true, .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    std::shared_ptr<BrandRepository> repository = self->_repository();
    if (!repository)
        co_return;
    // The row leaves the list when the watched list delivers again.
    try {
        auto removing = repository->remove(brand.id);
        co_await removing;
    } catch (...) {
        if (self)
            VToast::show(self, errorPrefix + exceptionText(std::current_exception()), {.kind = VToastKind::danger});
        co_return;
    }
    if (self)
        VToast::show(self, deleted);
}

} // namespace velmora
