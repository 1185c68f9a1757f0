/*
 * Shows the tax list under a banner for the default tax and turns taps into writes on the tax
 * repository. Data flows one way: the repository feeds the providers, a change in them leads to
 * refresh(), and refresh() redraws the eye button, banner and list from what it reads there. Card
 * callbacks never touch the widgets; they start a repository write through _run(), and the new
 * list comes back by the same path. The search text and the inactive flag live in providers, not
 * in the screen. Without a scope, reads and writes are skipped.
 */
#include "features/tax/ui/screens/tax_screen.h"

#include "core/platform/exception_text.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registrations.h"
#include "core/theme/app_metrics.h"
#include "core/theme/module_accents.h"
#include "features/tax/providers/tax_form.h"
#include "features/tax/providers/tax_providers.h"
#include "features/tax/ui/widgets/tax_card.h"
#include "features/tax/ui/widgets/tax_form_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kStar{0xe838};

const ScreenAt<TaxScreen> taxScreens{"/tax"};

const OneListWords kWords{.title = {"Tax", "الضرائب"},
                          .add = {"Add Tax", "إضافة ضريبة"},
                          .empty = {"No tax configurations found", "لا توجد إعدادات ضريبية"}};

} // namespace

// Builds the widgets with empty texts; setTax() has to fill them before the banner is shown.
// Colours and text styles are taken once, here.
DefaultTaxBanner::DefaultTaxBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("defaultTaxBanner"));
    // A QWidget subclass does not paint a style sheet's background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    const ResponsiveContext ctx(this);
    const KitColors k = kit::colors(this);
    // The id selector keeps the border and fill on the banner alone, so its child labels do not
    // inherit a box of their own.
    setStyleSheet(QStringLiteral("#defaultTaxBanner { background: %1; border: 1px solid %2; %3 }")
                      .arg(kit::css(k.badgeWarn.fill), kit::css(k.border), cssRadius(AppCorner::field)));
    auto *row = rowIn(this, QMargins(14, 10, 14, 10), 10);
    row->addWidget(new MaterialIconView(kStar, 22, ModuleAccents::amber, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    _label = new VText(QString(), ctx.textTheme().labelSmall.withColor(k.muted), this);
    texts->addWidget(_label);
    _headline = elidedLine(new VText(QString(), ctx.textTheme().titleSmall.withWeight(700), this));
    _headline->setObjectName(QStringLiteral("defaultTaxHeadline"));
    texts->addWidget(_headline);
    // The stretch gives the texts all the spare width: the type badge stays at the end and a long
    // headline is the part that gets shortened.
    row->addLayout(texts, 1);
    _type = new VStatusBadge(QString(), {.variant = VBadgeVariant::warn}, this);
    row->addWidget(_type);
}

// Can be called again for another tax or language, since the language is looked up on each call
// and all three texts are rewritten. A rate of 7.5 gives "VAT (7.50%)", a rate of 15 gives "VAT
// (15%)".
void DefaultTaxBanner::setTax(const TaxConfig &tax)
{
    const ResponsiveContext ctx(this);
    const bool arabic = !ctx.l10n()->isEnglish();
    _label->setText(ctx.text(QStringLiteral("Default Tax"), QStringLiteral("الضريبة الافتراضية")));
    _headline->setText(TaxCard::displayName(tax, arabic) + QStringLiteral(" (") + TaxForm::bannerRateText(tax.rate)
                       + QStringLiteral("%)"));
    _type->setLabel(TaxCard::typeLabel(tax.type, arabic));
}

QString DefaultTaxBanner::headline() const
{
    return _headline->text();
}

QString DefaultTaxBanner::typeText() const
{
    return _type->label();
}

TaxScreen::TaxScreen(QWidget *parent) : OneListGridFrame("tax", "taxAdd", kWords, parent)
{
    // The bar's trailing place takes one widget: both actions stand in one row.
    auto *actions = new QWidget(appBar());
    auto *actionRow = rowIn(actions, {}, 4);
    _modeAction = new ListViewModeAction(QStringLiteral("taxes"),
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact},
                                         actions);
    actionRow->addWidget(_modeAction);
    _inactive = new VIconButton(
        VIconData::eyeOff,
        whileAlive(this,
                   [this] {
                       // The flag is only flipped in its provider. Icon, tooltip and list change
                       // later in refresh(), so button and list cannot disagree.
                       if (scope()) {
                           auto flag = scope()->notifier(showInactiveTaxesProvider);
                           flag->set(!flag->state());
                       }
                   }),
        {}, actions);
    _inactive->setObjectName(QStringLiteral("taxShowInactive"));
    actionRow->addWidget(_inactive);
    appBar()->addTrailing(actions);

    _list = addList<TaxConfig>({.key = "taxes",
                                .name = "taxList",
                                .emptyIcon = MaterialIcon::receipt,
                                .searchName = "taxSearch",
                                .onSearch = searchInto(taxSearchProvider),
                                .banner = [this](QWidget *page) {
                                    // The banner is created inside the list's page, and the
                                    // pointer is kept because refresh() fills and shows it. It
                                    // starts hidden, as no tax has been read yet.
                                    _banner = new DefaultTaxBanner(page);
                                    _banner->hide();
                                    return _banner;
                                }},
                               [this](const TaxConfig &tax, QWidget *parent) -> QWidget * {
                                   // Turns a repository call into a card callback. The call is
                                   // captured by value because the callback outlives this builder.
                                   // For the switch, the card passes its tax, only the id goes to
                                   // toggleActive(), and the task that returns is handed to
                                   // _run().
                                   const auto run = [this](auto write) {
                                       return whileAlive(this, [this, write](const TaxConfig &t) {
                                           if (auto repository = _repository())
                                               _run(write(*repository, t.id));
                                       });
                                   };
                                   TaxCardActions actions{
                                       .onOpen = whileAlive(this, [this](const TaxConfig &t) { _showAddEditTaxSheet(t); }),
                                       .onToggleActive = run([](TaxRepository &r, const QString &id) { return r.toggleActive(id); }),
                                       .onSetDefault = run([](TaxRepository &r, const QString &id) { return r.setDefault(id); }),
                                   };
                                   return new TaxCard(tax, std::move(actions), parent);
                               });
    refreshOn(filteredTaxesProvider);
    refreshOn(defaultTaxProvider);
    // The eye's icon and tooltip are drawn from the flag itself, so the flag is followed as well
    // as the filtered list that depends on it.
    refreshOn(showInactiveTaxesProvider);
    // Stands last because refresh() uses the eye button, the banner and the list without null
    // checks.
    start();
}

// Null without a scope; callers test the result before they use it.
std::shared_ptr<TaxRepository> TaxScreen::_repository() const
{
    return scope() ? scope()->notifier(taxRepositoryProvider) : nullptr;
}

void TaxScreen::refresh()
{
    if (!scope())
        return;
    const ResponsiveContext ctx(this);
    const bool showInactive = scope()->read(showInactiveTaxesProvider);
    // An open eye while inactive taxes show, a struck one while they are hidden.
    _inactive->setIcon(showInactive ? VIconData::eye : VIconData::eyeOff);
    _inactive->setTooltip(showInactive ? ctx.text(QStringLiteral("Hide Inactive"), QStringLiteral("إخفاء المعطلة"))
                                       : ctx.text(QStringLiteral("Show Inactive"), QStringLiteral("إظهار المعطلة")));
    // The default tax comes from the whole list, not the filtered one, so a search that matches
    // nothing still leaves the banner in place.
    const std::optional<TaxConfig> defaultTax = scope()->read(defaultTaxProvider);
    // Texts are set before the banner becomes visible. With no default tax the old texts stay in
    // the hidden banner and are overwritten before it shows again.
    if (defaultTax)
        _banner->setTax(*defaultTax);
    _banner->setVisible(defaultTax.has_value());
    _list.show(scope()->read(filteredTaxesProvider));
}

void TaxScreen::_showAddEditTaxSheet(std::optional<TaxConfig> tax)
{
    // With no tax the sheet adds one; with a tax from a card it edits that one. Without a
    // repository no sheet opens.
    if (std::shared_ptr<TaxRepository> repository = _repository())
        TaxFormSheet::open(this, std::move(tax), std::move(repository));
}

QCoro::Task<void> TaxScreen::_run(QCoro::Task<void> write)
{
    // The screen can be closed while the write is pending, and the coroutine still resumes
    // afterwards. The QPointer turns null in that case, so no toast is shown on a deleted screen.
    QPointer<TaxScreen> self(this);
    // Read before the wait, while the screen surely exists.
    const QString failed = errorPrefix();
    // The card follows the list once the store has written; a failure is said, not hidden.
    try {
        co_await write;
    } catch (...) {
        if (self)
            VToast::show(self, failed + exceptionText(std::current_exception()), {.kind = VToastKind::danger});
    }
}

} // namespace velmora
