/*
 * Shows the brands as a searchable list of tiles and opens the form sheet that adds or edits one.
 * Typed search text goes into brandSearchProvider, which brandListProvider is built on; refresh()
 * reads that provider's snapshot and hands it to the list, and _buildBrandTile turns a brand into
 * its tile. Tapping a tile or its edit button leads to _showAddEditSheet, while the delete button
 * is given the repository and the brand's id.
 */
#include "features/brands/ui/screens/brand_list_screen.h"

#include "core/router/ui/screen_registrations.h"
#include "core/utils/shown_name.h"
#include "features/brands/providers/brand_providers.h"
#include "features/brands/ui/widgets/brand_form_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_tile.h"

namespace velmora {

namespace {

constexpr MaterialIcon kBrandIcon{0xe06b};

const ScreenAt<BrandListScreen> brandScreens{"/brands"};

const OneListWords kWords{.title = {"Brands", "العلامات التجارية"},
                          .add = {"Add Brand", "إضافة علامة تجارية"},
                          .empty = {"No brands found", "لا توجد علامات تجارية"}};

} // namespace

BrandListScreen::BrandListScreen(QWidget *parent) : OneListGridFrame("brands", "brandAdd", kWords, parent)
{
    // The field starts empty each time the screen opens; the provider keeps the last search.
    _list = addList<Brand>({.key = "brands",
                            .name = "brandList",
                            .emptyIcon = kBrandIcon,
                            .emptyName = "brandsEmpty",
                            .searchName = "brandSearch",
                            .onSearch = searchInto(brandSearchProvider)},
                           [this](const Brand &brand, QWidget *parent) { return _buildBrandTile(brand, parent); });
    // refresh() shows its rows through _list, so the list is added before the provider is hooked
    // up and the frame started.
    refreshOn(brandListProvider);
    start();
}

void BrandListScreen::refresh()
{
    // Without a scope an empty snapshot is shown in place of a provider read.
    _list.show(scope() ? scope()->read(brandListProvider) : StreamSnapshot<std::vector<Brand>>{}, errorPrefix());
}

QWidget *BrandListScreen::_buildBrandTile(const Brand &brand, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    // A missing Arabic name and an empty one count alike, so the subtitle dereferences nameAr only
    // when it holds text.
    const bool hasArabic = brand.nameAr && !brand.nameAr->isEmpty();
    // In Arabic the Arabic name alone; in English the name, with the Arabic one under it.
    const QString title = shownName(brand, ctx.isRtl());
    const QString subtitle = !ctx.isRtl() && hasArabic ? *brand.nameAr : QString();
    // The callbacks hold their own copy of the brand, so the sheet opens with the values this tile
    // was built from.
    auto *tile = new VListTile({.icon = kBrandIcon, .title = title, .subtitle = subtitle,
                                .onTap = whileAlive(this, [this, brand] { _showAddEditSheet(brand); })},
                               parent);
    tile->setObjectName(QStringLiteral("brandTile:") + brand.id);
    tile->addTrailing(editButton("brandEdit", whileAlive(this, [this, brand] { _showAddEditSheet(brand); })));
    tile->addTrailing(removeButton("brandDelete",
                                   {.question = {"Are you sure you want to delete this brand?", "هل أنت متأكد من حذف هذه العلامة التجارية؟"},
                                    .done = {"Brand deleted", "تم حذف العلامة التجارية"}},
                                   brandRepositoryProvider, brand.id));
    return tile;
}

// No brand means the sheet adds one; without a scope or a repository nothing opens.
void BrandListScreen::_showAddEditSheet(std::optional<Brand> brand)
{
    if (!scope())
        return;
    if (std::shared_ptr<BrandRepository> repository = scope()->read(brandRepositoryProvider))
        BrandFormSheet::open(this, std::move(brand), std::move(repository));
}

} // namespace velmora
