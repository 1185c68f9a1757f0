/*
 * Builds the two views of a single asset, the compact card and the sheet of its figures, and holds
 * the colour, label and amount helpers that they and the register's summary draw on. Both widgets
 * copy the asset and lay everything out in their constructors; nothing updates them later, so a
 * changed asset needs a new widget. Neither changes an asset itself: the card passes a tap to its
 * callback, and the sheet passes its buttons to the Actions it was given.
 */
#include "features/fixed_assets/ui/widgets/fixed_asset_card.h"

#include "core/theme/app_metrics.h"
#include "core/theme/kit_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "core/utils/while_alive.h"
#include "features/fixed_assets/ui/widgets/fixed_asset_form_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/share_bar.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

QString displayName(const QWidget *context, const FixedAssetModel &asset)
{
    const ResponsiveContext ctx(context);
    // ctx.text() picks one of its two arguments by the current language, so passing the codes
    // themselves reveals which language is active. An absent or empty Arabic name falls back to
    // the main name.
    if (ctx.text(QStringLiteral("en"), QStringLiteral("ar")) == QLatin1String("ar") && asset.nameAr && !asset.nameAr->isEmpty())
        return *asset.nameAr;
    return asset.name;
}

} // namespace

QString assetAmountText(double value)
{
    return Formatters::amount(value, {.decimals = 0});
}

QString assetAmountText(Money value)
{
    // The Money value is itself rounded to whole units first, and the result is what gets
    // formatted.
    return Formatters::amount(value.rounded(0));
}

QColor assetStatusColor(const QWidget *context, AssetStatus status)
{
    const KitColors kit = kit::colors(context);
    // There is no default case, so compilers that check enum switches can point here when a status
    // is added. The return after the switch answers for a value outside the enum. The card's badge
    // picks its variant separately, so a new status has to be added there too.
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
    // Reached only by a value outside the enum, which gets an empty label.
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
    auto *column = columnIn(body, QMargins(20, 8, 20, 20), 10);
    QScrollArea *scroll = pageScroll(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    column->addWidget(new VText(displayName(this, _asset), theme->textTheme.titleLarge, body));
    // The location is optional, and an empty one counts as absent, so no pin icon is left standing
    // alone.
    if (_asset.location && !_asset.location->isEmpty()) {
        auto *line = rowIn(nullptr, {}, 6);
        line->addWidget(new MaterialIconView(MaterialIcon::pushPin, 16, kit.muted, body));
        line->addWidget(new VText(*_asset.location, theme->textTheme.bodySmall, body), 1);
        column->addLayout(line);
    }
    const QString years = ctx.text(QStringLiteral(" years"), QStringLiteral(" سنوات"));
    const int months = _asset.usefulLifeMonths;
    // The share of the useful life that one year makes up, in percent: 60 months give 12 / 60 *
    // 100 = 20, and 36 months give 33.3, shown as "33%". A life of 0 months gives 0 and so avoids
    // the division.
    const double rate = months == 0 ? 0.0 : 12.0 / months * 100.0;
    const QString methodText = depreciationMethodLabel(this, _asset.depreciationMethod);
    // Shows a row and records the same pair in _rows, so rows() matches the sheet in content and
    // order. The lambda captures the constructor's locals by reference and must not be kept beyond
    // it.
    auto addRow = [&](QString label, QString value) {
        auto *line = new QHBoxLayout;
        line->addWidget(new VText(label, theme->textTheme.bodyMedium.withColor(kit.muted), body));
        line->addStretch(1);
        line->addWidget(new VText(value, theme->textTheme.titleSmall, body));
        column->addLayout(line);
        _rows << std::pair{label, value};
    };
    addRow(ctx.text(QStringLiteral("Purchase Date"), QStringLiteral("تاريخ الشراء")), Formatters::date(_asset.purchaseDate));
    addRow(ctx.text(QStringLiteral("Purchase Price"), QStringLiteral("سعر الشراء")), assetAmountText(_asset.purchasePrice));
    addRow(ctx.text(QStringLiteral("Book Value"), QStringLiteral("القيمة الدفترية")), assetAmountText(_asset.bookValue()));
    addRow(ctx.text(QStringLiteral("Accumulated Depreciation"), QStringLiteral("الإهلاك المتراكم")),
           assetAmountText(_asset.accumulatedDepreciation));
    addRow(ctx.text(QStringLiteral("Salvage Value"), QStringLiteral("قيمة الخردة")), assetAmountText(_asset.salvageValue));
    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(kit.border.name()));
    column->addWidget(divider);
    addRow(ctx.text(QStringLiteral("Depreciation Method"), QStringLiteral("طريقة الإهلاك")), methodText);
    addRow(ctx.text(QStringLiteral("Depreciation Rate"), QStringLiteral("معدل الإهلاك")),
           QString::number(rate, 'f', 0) + QLatin1Char('%'));
    // Part of a year counts as a whole one: 30 months are 2.5 years and show as 3, while 60 show
    // as 5. Dividing by 12.0 matters, since an integer division would cut 30 months to 2 before
    // ceil() saw it.
    addRow(ctx.text(QStringLiteral("Useful Life"), QStringLiteral("العمر الإنتاجي")),
           QString::number(static_cast<int>(std::ceil(months / 12.0))) + years);
    // Uses the time passed in, not the system clock, so the caller decides the moment the figure
    // refers to.
    addRow(ctx.text(QStringLiteral("Remaining Life"), QStringLiteral("العمر المتبقي")),
           QString::number(_asset.remainingUsefulLifeYears(now)) + years);
    addRow(ctx.text(QStringLiteral("Annual Depreciation"), QStringLiteral("الإهلاك السنوي")),
           assetAmountText(_asset.annualDepreciation()));

    column->addSpacing(8);
    // Each button's lambda copies this asset and the actions, because the constructor's parameters
    // are gone by the time a button is pressed.
    const FixedAssetModel a = _asset;
    // The status decides the buttons: an active asset can be edited or disposed, a disposed one
    // only deleted, and a fully depreciated one gets none. The pointers of buttons that are not
    // created stay null, so users of editButton(), disposeButton() and deleteButton() have to
    // check them.
    if (_asset.status == AssetStatus::active) {
        auto *buttons = rowIn(nullptr, {}, 12);
        _edit = new VButton(ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل")), [a, actions] {
            // Any of the actions may be left unset; its button then does nothing. Calling an empty
            // std::function would throw.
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
    // Kept as a member because the badge that shows it is not, and statusText() needs it later.
    _status = assetStatusLabel(this, _asset.status);

    auto *body = new QWidget(this);
    auto *column = columnIn(body, {}, 10);
    auto *top = rowIn(nullptr, {}, 12);
    top->addWidget(new VIconTile(MaterialIcon::layers, {.size = 40, .tone = VIconTileTone::accentSoft}, body), 0, Qt::AlignTop);
    auto *names = columnIn(nullptr, {}, 2);
    _name = new VText(displayName(this, _asset), theme->textTheme.titleMedium, body);
    _name->setObjectName(QStringLiteral("assetName"));
    _name->setMaxLines(1);
    _name->setElide(true);
    names->addWidget(_name);
    if (_asset.location && !_asset.location->isEmpty())
        names->addWidget(new VText(*_asset.location, theme->textTheme.bodySmall.withColor(kit.muted), body));
    top->addLayout(names, 1);
    // Mirrors assetStatusColor(): ok, warn and danger stand for active, fully depreciated and
    // disposed. The last branch also takes any other value.
    const VBadgeVariant variant = _asset.status == AssetStatus::active             ? VBadgeVariant::ok
                                  : _asset.status == AssetStatus::fullyDepreciated ? VBadgeVariant::warn
                                                                                   : VBadgeVariant::danger;
    top->addWidget(new VStatusBadge(_status, {.variant = variant}, body), 0, Qt::AlignTop);
    column->addLayout(top);

    const double percentage = _asset.depreciationPercentage();
    // The percentage runs on a scale of 100 while the bar is given a fraction: 37.5 becomes 0.375
    // here and "37.5%" in the text below.
    column->addWidget(new ShareBar(percentage / 100.0, {.height = 6, .radius = AppCorner::grip, .fill = colour, .track = kit.hover}, body));
    auto *percentRow = new QHBoxLayout;
    percentRow->addWidget(new VText(ctx.text(QStringLiteral("Depreciation"), QStringLiteral("الإهلاك")),
                                    theme->textTheme.bodySmall.withColor(kit.muted), body));
    percentRow->addStretch(1);
    percentRow->addWidget(new VText(QString::number(percentage, 'f', 1) + QLatin1Char('%'),
                                    theme->textTheme.bodySmall.withColor(colour), body));
    column->addLayout(percentRow);

    auto *values = new QHBoxLayout;
    auto valueColumn = [&](QString label, const QString &amount) {
        auto *c = columnIn(nullptr, {}, 2);
        c->addWidget(new VText(label, theme->textTheme.bodySmall.withColor(kit.muted), body));
        c->addWidget(new VText(amount, theme->textTheme.titleSmall, body));
        // Every column gets the same stretch, so the three share the card's width whatever the
        // length of their amounts.
        values->addLayout(c, 1);
    };
    valueColumn(ctx.text(QStringLiteral("Purchase"), QStringLiteral("سعر الشراء")), assetAmountText(_asset.purchasePrice));
    valueColumn(ctx.text(QStringLiteral("Book Value"), QStringLiteral("القيمة الدفترية")), assetAmountText(_asset.bookValue()));
    valueColumn(ctx.text(QStringLiteral("Acc. Depr."), QStringLiteral("الإهلاك المتراكم")),
                assetAmountText(_asset.accumulatedDepreciation));
    column->addLayout(values);

    // A click on the card goes through tap(), so a tap made from code takes the same path as one
    // made by the user.
    fillWithCard(this, body, {.padding = QMargins(14, 14, 14, 14), .onTap = whileAlive(this, [this] { tap(); })});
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
    // The callback can set off work that destroys this card, for instance a rebuild of the list.
    // Calling a local copy with a local asset keeps both the running function and its argument
    // alive until it returns, and no member is touched afterwards.
    const FixedAssetModel a = _asset;
    const auto onTap = _onTap;
    if (onTap)
        onTap(a);
}

} // namespace velmora
