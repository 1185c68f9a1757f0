/*
 * Shows the asset register at its route and runs the actions a user starts from it. The
 * constructor builds the header widgets with empty texts; retranslate() fills in the words, and
 * refresh() fills in the figures and rebuilds the cards from the current provider snapshots. A
 * tapped card leads to a detail sheet, whose callbacks come back here to open the form sheet or to
 * ask for confirmation and then call the repository. The menu and the confirmation are coroutines
 * that wait on the user, so they hold the screen through a QPointer and check it again after each
 * such wait.
 */
#include "features/fixed_assets/ui/screens/fixed_assets_screen.h"

#include "core/platform/clock.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/kit_colors.h"
#include "features/fixed_assets/providers/fixed_asset_providers.h"
#include "features/fixed_assets/ui/widgets/fixed_asset_form_sheet.h"
#include "features/warehouses/ui/widgets/action_menu.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/sideways_scroll.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>


namespace velmora {

namespace {

// A namespace-scope object, so the route is registered during static initialisation, before any
// screen exists. The factory ignores the match and returns a widget without a parent, which leaves
// its ownership to the caller.
const ScreenRegistration fixedAssetScreens{
    {"/fixed-assets", [](const RouteMatch &) -> QWidget * { return new FixedAssetsScreen; }},
};

// Closes the asset's open detail sheet, if one is open in the window.
void closeDetailSheet(QWidget *screen)
{
    if (!screen || !screen->window())
        return;
    // The search starts at the window, not the screen, so the sheet is found wherever in the
    // window it has been parented. findChildren() returns its own list, so closing a sheet does
    // not disturb the loop, and a layer that has already finished is not finished a second time.
    for (auto *sheet : screen->window()->findChildren<FixedAssetDetailSheet *>())
        if (VModalLayer *layer = VModalLayer::of(sheet); layer && !layer->isFinished())
            layer->finish(false);
}

} // namespace

// The loading and error faces are built by callbacks that receive the parent to build under. The
// error text starts empty because retranslate() sets it through errorFace().
FixedAssetsScreen::FixedAssetsScreen(QWidget *parent)
    : MasterListFrame({.name = "fixedAssets",
                       .emptyName = "fixedAssetsEmpty",
                       .addName = "assetAdd",
                       .emptyIcon = MaterialIcon::layers,
                       .loadingFace = [](QWidget *parent) -> QWidget * {
                           auto *face = new QWidget(parent);
                           auto *column = new QVBoxLayout(face);
                           column->addWidget(new BusyRing(32, face), 0, Qt::AlignCenter);
                           return face;
                       },
                       .errorFace = [](QWidget *parent) {
                           const ResponsiveContext ctx(parent);
                           auto *text = new VText(QString(), ctx.theme()->textTheme.bodyMedium.withColor(kit::colors(parent).danger), parent);
                           text->setAlignment(Qt::AlignCenter);
                           return text;
                       }},
                      parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors kit = kit::colors(this);

    // The lambda drops the task it gets back. A QCoro task starts running at once and carries on
    // after its handle is gone, so the menu still completes.
    _filter = new VButton(QString(), whileAlive(this, [this] { _openFilterMenu(); }),
                          {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::filterList}, appBar());
    _filter->setObjectName(QStringLiteral("assetFilter"));
    _filter->setFixedSize(36, 36);
    appBar()->addTrailing(_filter);

    // The four summary chips, scrolling sideways on a narrow window.
    auto *chipRow = new QWidget(this);
    auto *chips = rowIn(chipRow, QMargins(16, 12, 16, 0), 10);
    // The order here is a contract: retranslate() assigns labels and refresh() assigns values by
    // index, as total assets, book value, total depreciation and active count. Moving an entry
    // means moving it in all three places.
    const QList<std::pair<MaterialIcon, QColor>> looks{{MaterialIcon::layers, kit.primary},
                                                       {MaterialIcon::accountBalance, kit.info},
                                                       {MaterialIcon::receiptLong, kit.danger},
                                                       {MaterialIcon::checkCircle, kit.available}};
    for (const auto &look : looks) {
        auto *chip = new QWidget(chipRow);
        chip->setObjectName(QStringLiteral("assetSummaryChip"));
        chip->setAttribute(Qt::WA_StyledBackground);
        QColor tint = look.second;
        tint.setAlphaF(0.1);
        QColor edge = look.second;
        edge.setAlphaF(0.3);
        // HexArgb keeps the alpha of the fill and the edge, which the default colour name would
        // drop. The id selector limits the rule to the chip itself, so the icon and texts inside
        // do not each get a border.
        chip->setStyleSheet(QStringLiteral("#assetSummaryChip { background: %1; border: 1px solid %2; ")
                                .arg(tint.name(QColor::HexArgb), edge.name(QColor::HexArgb)) +
                            cssRadius(AppCorner::field) + QStringLiteral(" }"));
        auto *inner = rowIn(chip, QMargins(12, 8, 12, 8), 8);
        inner->addWidget(new MaterialIconView(look.first, 18, look.second, chip));
        auto *texts = columnIn(nullptr, {}, 0);
        auto *label = new VText(QString(), theme->textTheme.bodySmall.withColor(look.second), chip);
        auto *value = new VText(QString(), theme->textTheme.titleSmall.withColor(look.second), chip);
        texts->addWidget(label);
        texts->addWidget(value);
        inner->addLayout(texts);
        chips->addWidget(chip);
        _chips << std::pair{label, value};
    }
    // Takes up the spare width on a wide window, so the chips stay together at the leading edge
    // and are not spread out.
    chips->addStretch(1);
    _summary = sidewaysScroll(chipRow, 76, this);
    addHeader(_summary);

    _search = addSearch(searchInto(fixedAssetSearchProvider));

    refreshOn(fixedAssetListProvider);
    refreshOn(fixedAssetSummaryProvider);
    // Comes last because retranslate() and refresh() use _filter, _summary and _chips without
    // checking them for null.
    start();
}

FixedAssetsScreen::~FixedAssetsScreen() = default;

bool FixedAssetsScreen::showsSummary() const
{
    // isHidden() reports whether the strip itself was hidden, so the answer from refresh() holds
    // even while the window is not on screen; isVisible() would be false then.
    return !_summary->isHidden();
}

// Gives one "label: value" text per chip in chip order, such as "Total Assets: 12". Until a first
// summary has arrived the part after the colon is empty.
QStringList FixedAssetsScreen::summaryTexts() const
{
    QStringList out;
    for (const auto &chip : _chips)
        out << chip.first->text() + QStringLiteral(": ") + chip.second->text();
    return out;
}

// Sets only the texts the screen keeps. Cards take their words when they are built, so theirs
// change when refresh() builds new ones.
void FixedAssetsScreen::retranslate()
{
    const ResponsiveContext ctx(this);
    applyTexts({.title = ctx.text(QStringLiteral("Fixed Assets"), QStringLiteral("الأصول الثابتة")),
                .add = ctx.text(QStringLiteral("Add Asset"), QStringLiteral("إضافة أصل")),
                .empty = ctx.text(QStringLiteral("No fixed assets found"), QStringLiteral("لا توجد أصول ثابتة"))});
    _filter->setToolTip(ctx.text(QStringLiteral("Filter"), QStringLiteral("تصفية")));
    errorFace()->setText(ctx.text(QStringLiteral("Error loading assets"), QStringLiteral("خطأ في تحميل الأصول")));
    // Indexed by chip in the loop below, so it needs at least as many entries as the constructor
    // created chips.
    const QStringList labels{ctx.text(QStringLiteral("Total Assets"), QStringLiteral("إجمالي الأصول")),
                             ctx.text(QStringLiteral("Book Value"), QStringLiteral("القيمة الدفترية")),
                             ctx.text(QStringLiteral("Total Depreciation"), QStringLiteral("إجمالي الإهلاك")),
                             ctx.text(QStringLiteral("Active"), QStringLiteral("نشط"))};
    for (int i = 0; i < _chips.size(); ++i)
        _chips[i].first->setText(labels[i]);
}

void FixedAssetsScreen::refresh()
{
    if (!scope())
        return;
    const StreamSnapshot<FixedAssetSummary> summary = scope()->read(fixedAssetSummaryProvider);
    // The strip is hidden both while there is no summary and when the register is empty. In the
    // first case the chips keep their last values unseen; in the second the zeros are still
    // written below.
    _summary->setVisible(summary.data && summary.data->totalAssets > 0);
    if (summary.data) {
        _chips[0].second->setText(QString::number(summary.data->totalAssets));
        _chips[1].second->setText(assetAmountText(summary.data->totalBookValue));
        _chips[2].second->setText(assetAmountText(summary.data->totalDepreciation));
        _chips[3].second->setText(QString::number(summary.data->activeAssets));
    }

    clearRows();
    // _cards holds plain pointers to the row widgets, so it is emptied together with the rows and
    // cards() does not hand out cards from the previous list.
    _cards.clear();
    const StreamSnapshot<std::vector<FixedAssetModel>> list = scope()->read(fixedAssetListProvider);
    // Data is tested before the error, so a snapshot that carries both still shows its rows.
    // Neither data nor error means the first load is still running.
    if (!list.data) {
        if (list.error)
            showError();
        else
            showLoading();
        return;
    }
    if (list.data->empty()) {
        showEmpty();
        return;
    }
    const auto open = whileAlive(this, [this](const FixedAssetModel &a) { showDetailSheet(a); });
    for (const FixedAssetModel &asset : *list.data) {
        auto *card = new FixedAssetCard(asset, open, rowParent());
        _cards << card;
        addRow(card);
    }
    showRows();
}

void FixedAssetsScreen::openAddSheet()
{
    showAddEditSheet();
}

// Without an asset the form creates one; with an asset it edits that one. The repository is looked
// up here and handed over, so the form needs no scope of its own. Returns null when the screen has
// no scope.
FixedAssetFormSheet *FixedAssetsScreen::showAddEditSheet(std::optional<FixedAssetModel> asset)
{
    if (!scope())
        return nullptr;
    return FixedAssetFormSheet::open(this, std::move(asset), scope()->read(fixedAssetRepositoryProvider));
}

FixedAssetDetailSheet *FixedAssetsScreen::showDetailSheet(FixedAssetModel asset)
{
    if (!scope())
        return nullptr;
    FixedAssetDetailSheet::Actions actions{
        .onEdit = whileAlive(this, [this](const FixedAssetModel &a) {
            // The asset is copied into the timer's lambda because the reference belongs to a
            // button of the sheet being closed. With the screen as the timer's context, the call
            // is dropped if the screen is destroyed first.
            closeDetailSheet(this);
            // The edit sheet opens once the detail sheet has gone, and only while the screen is shown.
            QTimer::singleShot(0, this, [this, a] {
                if (isVisible())
                    showAddEditSheet(a);
            });
        }),
        .onDispose = whileAlive(this, [this](const FixedAssetModel &a) { confirmDispose(a); }),
        .onDelete = whileAlive(this, [this](const FixedAssetModel &a) { confirmDelete(a); }),
    };
    // The time is read from the clock provider once, so the remaining life in the sheet is worked
    // out for the moment of opening.
    auto *sheet = new FixedAssetDetailSheet(std::move(asset), scope()->read(clockProvider)->now(), actions, this);
    VBottomSheet::open(this, sheet, {.heightFactor = 0.7, .maxHeightFactor = 0.9, .dragHandle = true});
    return sheet;
}

void FixedAssetsScreen::chooseFilter(std::optional<AssetStatus> status)
{
    if (scope())
        scope()->notifier(fixedAssetStatusFilterProvider)->set(status);
}

QCoro::Task<void> FixedAssetsScreen::_openFilterMenu()
{
    const ResponsiveContext ctx(this);
    QPointer<FixedAssetsScreen> self(this);
    // The first item of each pair comes back as the choice. "all" is handled below; the others
    // must be spellings that assetStatusFrom() reads.
    auto choosing = ActionMenu::show(_filter, {{QStringLiteral("all"), ctx.text(QStringLiteral("All"), QStringLiteral("الكل"))},
                                               {QStringLiteral("active"), assetStatusLabel(this, AssetStatus::active)},
                                               {QStringLiteral("fully_depreciated"), assetStatusLabel(this, AssetStatus::fullyDepreciated)},
                                               {QStringLiteral("disposed"), assetStatusLabel(this, AssetStatus::disposed)}});
    const std::optional<QString> chosen = co_await choosing;
    // No choice leaves the filter as it was. The screen may have been destroyed while the menu was
    // open, so self is tested before any member is used.
    if (!chosen || !self)
        co_return;
    self->chooseFilter(*chosen == QLatin1String("all") ? std::nullopt : std::optional(assetStatusFrom(*chosen)));
}

// An action on an asset asked for first: the question, the dialog's heading and button, what a
// failure is logged after, and the store's call.
struct FixedAssetsScreen::AskedAction {
    // UTF-8 literals with English at index 0 and Arabic at index 1, the order in which
    // _confirmAndRun() passes them on.
    const char *question[2]; // English, Arabic
    const char *title[2];
    const char *confirm[2];
    const char *failed;
    // A member pointer, so one coroutine serves both actions and a further one needs only another
    // constant of this type.
    QCoro::Task<void> (FixedAssetRepository::*run)(QString id);
};

namespace {

// Must have static lifetime: _confirmAndRun() takes it by reference and still reads it after its
// waits.
const FixedAssetsScreen::AskedAction kDisposeAsset{
    {"Are you sure you want to dispose this asset?", "هل أنت متأكد من استبعاد هذا الأصل؟"},
    {"Dispose Asset", "استبعاد الأصل"},
    {"Dispose", "استبعاد"},
    "Fixed asset disposal failed",
    &FixedAssetRepository::disposeAsset};
const FixedAssetsScreen::AskedAction kDeleteAsset{{"Permanently delete this asset?", "هل أنت متأكد من حذف هذا الأصل نهائياً؟"},
                                             {"Delete", "حذف"},
                                             {"Delete", "حذف"},
                                             "Fixed asset delete failed",
                                             &FixedAssetRepository::deleteAsset};

} // namespace

QCoro::Task<void> FixedAssetsScreen::confirmDispose(FixedAssetModel asset)
{
    return _confirmAndRun(kDisposeAsset, std::move(asset.id));
}

QCoro::Task<void> FixedAssetsScreen::confirmDelete(FixedAssetModel asset)
{
    return _confirmAndRun(kDeleteAsset, std::move(asset.id));
}

// The id is taken by value, so it lives in the coroutine's frame across the waits, while the
// action is only referenced.
QCoro::Task<void> FixedAssetsScreen::_confirmAndRun(const AskedAction &action, QString id)
{
    const ResponsiveContext ctx(this);
    const auto text = [&ctx](const char *const (&words)[2]) {
        return ctx.text(QString::fromUtf8(words[0]), QString::fromUtf8(words[1]));
    };
    QPointer<FixedAssetsScreen> self(this);
    auto asking = VConfirmDialog::show(this, text(action.question), text(action.title),
                                       {.confirmLabel = text(action.confirm), .destructive = true, .icon = MaterialIcon::warning});
    const bool confirmed = co_await asking;
    // The order matters: the pointer is tested before scope() is called through it, and the scope
    // is asked for again because it may have gone during the dialog.
    if (!confirmed || !self || !self->scope())
        co_return;
    // The shared pointer stays in the coroutine's frame and keeps the repository alive until the
    // write ends, even if the screen is closed meanwhile.
    std::shared_ptr<FixedAssetRepository> repository = self->scope()->read(fixedAssetRepositoryProvider);
    closeDetailSheet(self);
    try {
        // The call is inside the try as well as the wait, so an exception thrown while starting is
        // logged like one that co_await rethrows. The sheet is already closed by then and is not
        // reopened.
        auto acting = ((*repository).*action.run)(std::move(id));
        co_await acting;
    } catch (const std::exception &e) {
        qDebug("%s: %s", action.failed, e.what());
    }
}

} // namespace velmora
