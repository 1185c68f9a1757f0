#include "features/fixed_assets/ui/screens/fixed_assets_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/kit_colors.h"
#include "core/utils/formatters.h"
#include "features/fixed_assets/providers/fixed_asset_providers.h"
#include "features/fixed_assets/ui/widgets/fixed_asset_form_sheet.h"
#include "features/warehouses/ui/widgets/action_menu.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int kAssetFabMargin = 20;

const ScreenRegistration fixedAssetScreens{
    {"/fixed-assets", [](const RouteMatch &) -> QWidget * { return new FixedAssetsScreen; }},
};

QString wholeAmount(double value)
{
    return Formatters::amount(value, {.decimals = 0});
}

QString displayName(const QWidget *context, const FixedAssetModel &asset)
{
    const ResponsiveContext ctx(context);
    if (ctx.text(QStringLiteral("en"), QStringLiteral("ar")) == QLatin1String("ar") && asset.nameAr && !asset.nameAr->isEmpty())
        return *asset.nameAr;
    return asset.name;
}

QScrollArea *plainScrollArea(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    return scroll;
}

// A thin bar filled to a share of its width.
class ShareBar : public QWidget {
public:
    ShareBar(double share, QColor fill, QColor track, QWidget *parent)
        : QWidget(parent), _share(std::clamp(share, 0.0, 1.0)), _fill(fill), _track(track)
    {
        setFixedHeight(6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_track);
        p.drawRoundedRect(rect(), AppCorner::grip, AppCorner::grip);
        QRectF filled = rect();
        filled.setWidth(filled.width() * _share);
        if (layoutDirection() == Qt::RightToLeft)
            filled.moveRight(rect().right() + 1);
        p.setBrush(_fill);
        p.drawRoundedRect(filled, AppCorner::grip, AppCorner::grip);
    }

private:
    double _share;
    QColor _fill;
    QColor _track;
};

// Closes the asset's open detail sheet, if one is open in the window.
void closeDetailSheet(QWidget *screen)
{
    if (!screen || !screen->window())
        return;
    for (auto *sheet : screen->window()->findChildren<FixedAssetDetailSheet *>())
        if (VModalLayer *layer = VModalLayer::of(sheet); layer && !layer->isFinished())
            layer->finish(false);
}

} // namespace

QColor assetStatusColor(const QWidget *context, AssetStatus status)
{
    const KitColors kit = kit::colors(context);
    switch (status) {
    case AssetStatus::active:
        return kit.available;
    case AssetStatus::fullyDepreciated:
        return kit.warn;
    case AssetStatus::disposed:
        return kit.danger;
    }
    return kit.available;
}

QString assetStatusLabel(const QWidget *context, AssetStatus status)
{
    const ResponsiveContext ctx(context);
    switch (status) {
    case AssetStatus::active:
        return ctx.text(QStringLiteral("Active"), QStringLiteral("نشط"));
    case AssetStatus::fullyDepreciated:
        return ctx.text(QStringLiteral("Fully Depreciated"), QStringLiteral("مستهلك بالكامل"));
    case AssetStatus::disposed:
        return ctx.text(QStringLiteral("Disposed"), QStringLiteral("مستبعد"));
    }
    return {};
}

FixedAssetDetailSheet::FixedAssetDetailSheet(FixedAssetModel asset, QDateTime now, Actions actions, QWidget *parent)
    : QWidget(parent), _asset(std::move(asset))
{
    setObjectName(QStringLiteral("fixedAssetDetailSheet"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors kit = kit::colors(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(10);
    outer->addWidget(plainScrollArea(body, this));

    column->addWidget(new VText(displayName(this, _asset), theme->textTheme.titleLarge, body));
    if (_asset.location && !_asset.location->isEmpty()) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(new MaterialIconView(MaterialIcon::pushPin, 16, kit.muted, body));
        line->addWidget(new VText(*_asset.location, theme->textTheme.bodySmall, body), 1);
        column->addLayout(line);
    }
    const QString years = ctx.text(QStringLiteral(" years"), QStringLiteral(" سنوات"));
    const int months = _asset.usefulLifeMonths;
    const double rate = months == 0 ? 0.0 : 12.0 / months * 100.0;
    const QString methodText = depreciationMethodLabel(this, _asset.depreciationMethod);
    auto addRow = [&](QString label, QString value) {
        auto *line = new QHBoxLayout;
        line->addWidget(new VText(label, theme->textTheme.bodyMedium.withColor(kit.muted), body));
        line->addStretch(1);
        line->addWidget(new VText(value, theme->textTheme.titleSmall, body));
        column->addLayout(line);
        _rows << std::pair{label, value};
    };
    addRow(ctx.text(QStringLiteral("Purchase Date"), QStringLiteral("تاريخ الشراء")), Formatters::date(_asset.purchaseDate));
    addRow(ctx.text(QStringLiteral("Purchase Price"), QStringLiteral("سعر الشراء")), wholeAmount(_asset.purchasePrice));
    addRow(ctx.text(QStringLiteral("Book Value"), QStringLiteral("القيمة الدفترية")), wholeAmount(_asset.bookValue()));
    addRow(ctx.text(QStringLiteral("Accumulated Depreciation"), QStringLiteral("الإهلاك المتراكم")),
           wholeAmount(_asset.accumulatedDepreciation));
    addRow(ctx.text(QStringLiteral("Salvage Value"), QStringLiteral("قيمة الخردة")), wholeAmount(_asset.salvageValue));
    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(kit.border.name()));
    column->addWidget(divider);
    addRow(ctx.text(QStringLiteral("Depreciation Method"), QStringLiteral("طريقة الإهلاك")), methodText);
    addRow(ctx.text(QStringLiteral("Depreciation Rate"), QStringLiteral("معدل الإهلاك")),
           QString::number(rate, 'f', 0) + QLatin1Char('%'));
    addRow(ctx.text(QStringLiteral("Useful Life"), QStringLiteral("العمر الإنتاجي")),
           QString::number(static_cast<int>(std::ceil(months / 12.0))) + years);
    addRow(ctx.text(QStringLiteral("Remaining Life"), QStringLiteral("العمر المتبقي")),
           QString::number(_asset.remainingUsefulLifeYears(now)) + years);
    addRow(ctx.text(QStringLiteral("Annual Depreciation"), QStringLiteral("الإهلاك السنوي")),
           wholeAmount(_asset.annualDepreciation()));

    column->addSpacing(8);
    const FixedAssetModel a = _asset;
    if (_asset.status == AssetStatus::active) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        _edit = new VButton(ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل")), [a, actions] {
            if (actions.onEdit)
                actions.onEdit(a);
        }, {.variant = VButtonVariant::outlined, .expanded = true, .icon = MaterialIcon::edit}, body);
        _edit->setObjectName(QStringLiteral("assetEdit"));
        _dispose = new VButton(ctx.text(QStringLiteral("Dispose"), QStringLiteral("استبعاد")), [a, actions] {
            if (actions.onDispose)
                actions.onDispose(a);
        }, {.variant = VButtonVariant::danger, .expanded = true}, body);
        _dispose->setObjectName(QStringLiteral("assetDispose"));
        buttons->addWidget(_edit, 1);
        buttons->addWidget(_dispose, 1);
        column->addLayout(buttons);
    } else if (_asset.status == AssetStatus::disposed) {
        _delete = new VButton(ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")), [a, actions] {
            if (actions.onDelete)
                actions.onDelete(a);
        }, {.variant = VButtonVariant::danger, .expanded = true, .icon = MaterialIcon::deleteOutline}, body);
        _delete->setObjectName(QStringLiteral("assetDelete"));
        column->addWidget(_delete);
    }
    column->addStretch(1);
}

FixedAssetCard::FixedAssetCard(FixedAssetModel asset, std::function<void(const FixedAssetModel &)> onTap, QWidget *parent)
    : QWidget(parent), _asset(std::move(asset)), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("fixedAssetCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors kit = kit::colors(this);
    const QColor colour = assetStatusColor(this, _asset.status);
    _status = assetStatusLabel(this, _asset.status);

    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new VIconTile(MaterialIcon::layers, {.size = 40, .tone = VIconTileTone::accentSoft}, body), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    _name = new VText(displayName(this, _asset), theme->textTheme.titleMedium, body);
    _name->setObjectName(QStringLiteral("assetName"));
    _name->setMaxLines(1);
    _name->setElide(true);
    names->addWidget(_name);
    if (_asset.location && !_asset.location->isEmpty())
        names->addWidget(new VText(*_asset.location, theme->textTheme.bodySmall.withColor(kit.muted), body));
    top->addLayout(names, 1);
    const VBadgeVariant variant = _asset.status == AssetStatus::active             ? VBadgeVariant::ok
                                  : _asset.status == AssetStatus::fullyDepreciated ? VBadgeVariant::warn
                                                                                   : VBadgeVariant::danger;
    top->addWidget(new VStatusBadge(_status, {.variant = variant}, body), 0, Qt::AlignTop);
    column->addLayout(top);

    const double percentage = _asset.depreciationPercentage();
    column->addWidget(new ShareBar(percentage / 100.0, colour, kit.hover, body));
    auto *percentRow = new QHBoxLayout;
    percentRow->addWidget(new VText(ctx.text(QStringLiteral("Depreciation"), QStringLiteral("الإهلاك")),
                                    theme->textTheme.bodySmall.withColor(kit.muted), body));
    percentRow->addStretch(1);
    percentRow->addWidget(new VText(QString::number(percentage, 'f', 1) + QLatin1Char('%'),
                                    theme->textTheme.bodySmall.withColor(colour), body));
    column->addLayout(percentRow);

    auto *values = new QHBoxLayout;
    auto valueColumn = [&](QString label, double amount) {
        auto *c = new QVBoxLayout;
        c->setSpacing(2);
        c->addWidget(new VText(label, theme->textTheme.bodySmall.withColor(kit.muted), body));
        c->addWidget(new VText(wholeAmount(amount), theme->textTheme.titleSmall, body));
        values->addLayout(c, 1);
    };
    valueColumn(ctx.text(QStringLiteral("Purchase"), QStringLiteral("سعر الشراء")), _asset.purchasePrice);
    valueColumn(ctx.text(QStringLiteral("Book Value"), QStringLiteral("القيمة الدفترية")), _asset.bookValue());
    valueColumn(ctx.text(QStringLiteral("Acc. Depr."), QStringLiteral("الإهلاك المتراكم")), _asset.accumulatedDepreciation);
    column->addLayout(values);

    QPointer<FixedAssetCard> self(this);
    auto *card = new VCard(body, {.padding = QMargins(14, 14, 14, 14), .onTap = [self] {
                                      if (self)
                                          self->tap();
                                  }},
                           this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

QString FixedAssetCard::nameText() const
{
    return _name->text();
}

QString FixedAssetCard::statusText() const
{
    return _status;
}

void FixedAssetCard::tap()
{
    const FixedAssetModel a = _asset;
    const auto onTap = _onTap;
    if (onTap)
        onTap(a);
}

FixedAssetsScreen::FixedAssetsScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("fixedAssets"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors kit = kit::colors(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QPointer<FixedAssetsScreen> self(this);
    _bar = new PageAppBar(QString(), this);
    _filter = new VButton(QString(), [self] {
        if (self)
            self->_openFilterMenu();
    }, {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::filterList}, _bar);
    _filter->setObjectName(QStringLiteral("assetFilter"));
    _filter->setFixedSize(36, 36);
    _bar->addTrailing(_filter);
    layout->addWidget(_bar);

    // The four summary chips, scrolling sideways on a narrow window.
    auto *chipRow = new QWidget(this);
    auto *chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(16, 12, 16, 0);
    chips->setSpacing(10);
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
        chip->setStyleSheet(QStringLiteral("#assetSummaryChip { background: %1; border: 1px solid %2; ")
                                .arg(tint.name(QColor::HexArgb), edge.name(QColor::HexArgb)) +
                            cssRadius(AppCorner::field) + QStringLiteral(" }"));
        auto *inner = new QHBoxLayout(chip);
        inner->setContentsMargins(12, 8, 12, 8);
        inner->setSpacing(8);
        inner->addWidget(new MaterialIconView(look.first, 18, look.second, chip));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *label = new VText(QString(), theme->textTheme.bodySmall.withColor(look.second), chip);
        auto *value = new VText(QString(), theme->textTheme.titleSmall.withColor(look.second), chip);
        texts->addWidget(label);
        texts->addWidget(value);
        inner->addLayout(texts);
        chips->addWidget(chip);
        _chips << std::pair{label, value};
    }
    chips->addStretch(1);
    auto *chipScroll = plainScrollArea(chipRow, this);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setFixedHeight(76);
    _summary = chipScroll;
    layout->addWidget(_summary);

    auto *searchRow = new QWidget(this);
    auto *searchLayout = new QVBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 12, 16, 4);
    _search = new VSearchBar([self](const QString &text) {
        if (self && self->_scope)
            self->_scope->notifier(fixedAssetSearchProvider)->set(text);
    }, {}, searchRow);
    searchLayout->addWidget(_search);
    layout->addWidget(searchRow);

    _body = new QStackedWidget(this);
    _loading = new QWidget(_body);
    auto *loadingLayout = new QVBoxLayout(_loading);
    loadingLayout->addWidget(new BusyRing(32, _loading), 0, Qt::AlignCenter);
    _body->addWidget(_loading);
    _error = new VText(QString(), theme->textTheme.bodyMedium.withColor(kit.danger), _body);
    _error->setAlignment(Qt::AlignCenter);
    _body->addWidget(_error);
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::layers, .actionLabel = QStringLiteral(" "),
                                         .onAction = [self] {
                                             if (self)
                                                 self->showAddEditSheet();
                                         }},
                             _body);
    _empty->setObjectName(QStringLiteral("fixedAssetsEmpty"));
    _body->addWidget(_empty);
    _list = new QWidget(_body);
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(16, 8, 16, 88);
    _listLayout->setSpacing(10);
    auto *listScroll = plainScrollArea(_list, _body);
    listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _body->addWidget(listScroll);
    layout->addWidget(_body, 1);

    _add = new VButton(QString(), [self] {
        if (self)
            self->showAddEditSheet();
    }, {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _add->setObjectName(QStringLiteral("assetAdd"));

    if (_scope) {
        auto refresh = [self] {
            if (self)
                self->_refresh();
        };
        _scope->watch(this, fixedAssetListProvider,
                      std::function<void(const StreamSnapshot<std::vector<FixedAssetModel>> &)>([refresh](const auto &) { refresh(); }));
        _scope->watch(this, fixedAssetSummaryProvider,
                      std::function<void(const StreamSnapshot<FixedAssetSummary> &)>([refresh](const auto &) { refresh(); }));
        _scope->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>([self](const auto &) {
                          if (self) {
                              self->_retranslate();
                              self->_refresh();
                          }
                      }));
    }
    _retranslate();
    _refresh();
}

FixedAssetsScreen::~FixedAssetsScreen() = default;

bool FixedAssetsScreen::showsSummary() const
{
    return !_summary->isHidden();
}

QStringList FixedAssetsScreen::summaryTexts() const
{
    QStringList out;
    for (const auto &chip : _chips)
        out << chip.first->text() + QStringLiteral(": ") + chip.second->text();
    return out;
}

QString FixedAssetsScreen::errorText() const
{
    return _body->currentWidget() == _error ? _error->text() : QString();
}

void FixedAssetsScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Fixed Assets"), QStringLiteral("الأصول الثابتة")));
    _filter->setToolTip(ctx.text(QStringLiteral("Filter"), QStringLiteral("تصفية")));
    const QString add = ctx.text(QStringLiteral("Add Asset"), QStringLiteral("إضافة أصل"));
    _add->setLabel(add);
    _add->setToolTip(add);
    _add->adjustSize();
    _empty->titleText()->setText(ctx.text(QStringLiteral("No fixed assets found"), QStringLiteral("لا توجد أصول ثابتة")));
    if (_empty->actionButton())
        _empty->actionButton()->setLabel(add);
    _error->setText(ctx.text(QStringLiteral("Error loading assets"), QStringLiteral("خطأ في تحميل الأصول")));
    const QStringList labels{ctx.text(QStringLiteral("Total Assets"), QStringLiteral("إجمالي الأصول")),
                             ctx.text(QStringLiteral("Book Value"), QStringLiteral("القيمة الدفترية")),
                             ctx.text(QStringLiteral("Total Depreciation"), QStringLiteral("إجمالي الإهلاك")),
                             ctx.text(QStringLiteral("Active"), QStringLiteral("نشط"))};
    for (int i = 0; i < _chips.size(); ++i)
        _chips[i].first->setText(labels[i]);
    _placeAddButton();
}

void FixedAssetsScreen::_refresh()
{
    if (!_scope)
        return;
    const StreamSnapshot<FixedAssetSummary> summary = _scope->read(fixedAssetSummaryProvider);
    _summary->setVisible(summary.data && summary.data->totalAssets > 0);
    if (summary.data) {
        _chips[0].second->setText(QString::number(summary.data->totalAssets));
        _chips[1].second->setText(wholeAmount(summary.data->totalBookValue));
        _chips[2].second->setText(wholeAmount(summary.data->totalDepreciation));
        _chips[3].second->setText(QString::number(summary.data->activeAssets));
    }

    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _cards.clear();
    const StreamSnapshot<std::vector<FixedAssetModel>> list = _scope->read(fixedAssetListProvider);
    if (!list.data) {
        _body->setCurrentWidget(list.error ? static_cast<QWidget *>(_error) : _loading);
        return;
    }
    if (list.data->empty()) {
        _body->setCurrentWidget(_empty);
        return;
    }
    QPointer<FixedAssetsScreen> self(this);
    for (const FixedAssetModel &asset : *list.data) {
        auto *card = new FixedAssetCard(asset, [self](const FixedAssetModel &a) {
            if (self)
                self->showDetailSheet(a);
        }, _list);
        _cards << card;
        _listLayout->addWidget(card);
    }
    _listLayout->addStretch(1);
    _body->setCurrentIndex(3);
}

FixedAssetFormSheet *FixedAssetsScreen::showAddEditSheet(std::optional<FixedAssetModel> asset)
{
    if (!_scope)
        return nullptr;
    return FixedAssetFormSheet::open(this, std::move(asset), _scope->read(fixedAssetRepositoryProvider));
}

FixedAssetDetailSheet *FixedAssetsScreen::showDetailSheet(FixedAssetModel asset)
{
    if (!_scope)
        return nullptr;
    QPointer<FixedAssetsScreen> self(this);
    FixedAssetDetailSheet::Actions actions{
        .onEdit = [self](const FixedAssetModel &a) {
            closeDetailSheet(self);
            // The edit sheet opens once the detail sheet has gone, and only while the screen is shown.
            QTimer::singleShot(0, self, [self, a] {
                if (self && self->isVisible())
                    self->showAddEditSheet(a);
            });
        },
        .onDispose = [self](const FixedAssetModel &a) {
            if (self)
                self->confirmDispose(a);
        },
        .onDelete = [self](const FixedAssetModel &a) {
            if (self)
                self->confirmDelete(a);
        },
    };
    auto *sheet = new FixedAssetDetailSheet(std::move(asset), _scope->read(clockProvider)->now(), actions, this);
    VBottomSheet::open(this, sheet, {.heightFactor = 0.7, .maxHeightFactor = 0.9, .dragHandle = true});
    return sheet;
}

void FixedAssetsScreen::chooseFilter(std::optional<AssetStatus> status)
{
    if (_scope)
        _scope->notifier(fixedAssetStatusFilterProvider)->set(status);
}

QCoro::Task<void> FixedAssetsScreen::_openFilterMenu()
{
    const ResponsiveContext ctx(this);
    QPointer<FixedAssetsScreen> self(this);
    auto choosing = ActionMenu::show(_filter, {{QStringLiteral("all"), ctx.text(QStringLiteral("All"), QStringLiteral("الكل"))},
                                               {QStringLiteral("active"), assetStatusLabel(this, AssetStatus::active)},
                                               {QStringLiteral("fully_depreciated"), assetStatusLabel(this, AssetStatus::fullyDepreciated)},
                                               {QStringLiteral("disposed"), assetStatusLabel(this, AssetStatus::disposed)}});
    const std::optional<QString> chosen = co_await choosing;
    if (!chosen || !self)
        co_return;
    self->chooseFilter(*chosen == QLatin1String("all") ? std::nullopt : std::optional(assetStatusFrom(*chosen)));
}

QCoro::Task<void> FixedAssetsScreen::confirmDispose(FixedAssetModel asset)
{
    const ResponsiveContext ctx(this);
    QPointer<FixedAssetsScreen> self(this);
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("Are you sure you want to dispose this asset?"),
                                                QStringLiteral("هل أنت متأكد من استبعاد هذا الأصل؟")),
                                       ctx.text(QStringLiteral("Dispose Asset"), QStringLiteral("استبعاد الأصل")),
                                       {.confirmLabel = ctx.text(QStringLiteral("Dispose"), QStringLiteral("استبعاد")),
                                        .destructive = true, .icon = MaterialIcon::warning});
    const bool confirmed = co_await asking;
    if (!confirmed || !self || !self->_scope)
        co_return;
    std::shared_ptr<FixedAssetRepository> repository = self->_scope->read(fixedAssetRepositoryProvider);
    closeDetailSheet(self);
    try {
        auto disposing = repository->disposeAsset(asset.id);
        co_await disposing;
    } catch (const std::exception &e) {
        qDebug("Fixed asset disposal failed: %s", e.what());
    }
}

QCoro::Task<void> FixedAssetsScreen::confirmDelete(FixedAssetModel asset)
{
    const ResponsiveContext ctx(this);
    QPointer<FixedAssetsScreen> self(this);
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("Permanently delete this asset?"),
                                                QStringLiteral("هل أنت متأكد من حذف هذا الأصل نهائياً؟")),
                                       ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                       {.confirmLabel = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                        .destructive = true, .icon = MaterialIcon::warning});
    const bool confirmed = co_await asking;
    if (!confirmed || !self || !self->_scope)
        co_return;
    std::shared_ptr<FixedAssetRepository> repository = self->_scope->read(fixedAssetRepositoryProvider);
    closeDetailSheet(self);
    try {
        auto deleting = repository->deleteAsset(asset.id);
        co_await deleting;
    } catch (const std::exception &e) {
        qDebug("Fixed asset delete failed: %s", e.what());
    }
}

void FixedAssetsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeAddButton();
}

void FixedAssetsScreen::_placeAddButton()
{
    _add->resize(_add->sizeHint());
    const int x = layoutDirection() == Qt::RightToLeft ? kAssetFabMargin : width() - _add->width() - kAssetFabMargin;
    _add->move(x, height() - _add->height() - kAssetFabMargin);
    _add->raise();
}

} // namespace velmora
