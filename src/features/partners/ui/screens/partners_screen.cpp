/*
 * Draws the partners list below a summary card and turns taps on a card into calls to the partner
 * repository. refresh() reads the summary and the filtered list from their providers and rebuilds
 * every card from them, so a card is only a snapshot of one partner. A card passes its edit,
 * toggle and delete back to the screen, which opens the form sheet, writes the new status or asks
 * before deleting. The screen never alters its own list after a write: the repository's list
 * changes, the providers follow, and refresh() draws the result.
 */
#include "features/partners/ui/screens/partners_screen.h"

#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/kit_colors.h"
#include "core/utils/formatters.h"
#include "features/partners/providers/partner_providers.h"
#include "features/partners/ui/widgets/partner_form_sheet.h"
#include "features/warehouses/ui/widgets/action_menu.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_amount_text.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Halved below for the corner radius, so an even number keeps the avatar a true circle: 48 gives
// 24.
constexpr int kAvatarSize = 48;

// The screen is made without a parent, so whoever calls the factory has to take ownership of it.
const ScreenRegistration partnerScreens{
    {"/partners", [](const RouteMatch &) -> QWidget * { return new PartnersScreen; }},
};

// One decimal, the same rounding partnerSharesOff() compares: a total of 99.96 reads "100.0%" and
// is not flagged, 99.94 reads "99.9%" and is. A change of precision here has to be made there too,
// or the figure and the warning will contradict each other.
QString percentText(double value)
{
    return QString::number(value, 'f', 1) + QLatin1Char('%');
}

} // namespace

// Everything is laid out once from the given partner and there is no setter; a changed partner
// gets a new card. The parameters are moved from in the initialiser list, so the body must read
// _partner and _actions instead.
PartnerCard::PartnerCard(partners::Partner partner, Actions actions, QWidget *parent)
    : QWidget(parent), _partner(std::move(partner)), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("partnerCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors kit = kit::colors(this);

    auto *body = new QWidget(this);
    auto *row = rowIn(body, {}, 12);

    // A round tile of the primary tint with the initial.
    auto *avatarBox = new QWidget(body);
    avatarBox->setObjectName(QStringLiteral("partnerAvatar"));
    avatarBox->setAttribute(Qt::WA_StyledBackground);
    avatarBox->setFixedSize(kAvatarSize, kAvatarSize);
    // The rule names the object so that it does not spread to the text inside, and HexArgb keeps
    // the alpha of the tint.
    avatarBox->setStyleSheet(QStringLiteral("#partnerAvatar { background: %1; ").arg(kit.primaryTint.name(QColor::HexArgb)) +
                             cssRadius(kAvatarSize / 2) + QStringLiteral(" }"));
    auto *avatarLayout = new QVBoxLayout(avatarBox);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    _avatar = new VText(avatarText(), theme->textTheme.titleMedium.withColor(kit.primary), avatarBox);
    _avatar->setAlignment(Qt::AlignCenter);
    avatarLayout->addWidget(_avatar, 0, Qt::AlignCenter);
    row->addWidget(avatarBox, 0, Qt::AlignTop);

    // This column and the rows put into it have no widget of their own yet, which is why each
    // child is given body as its parent explicitly.
    auto *texts = columnIn(nullptr, {}, 4);
    auto *nameLine = rowIn(nullptr, {}, 6);
    auto *name = new VText(_partner.name, theme->textTheme.titleMedium, body);
    name->setObjectName(QStringLiteral("partnerName"));
    name->setMaxLines(1);
    name->setElide(true);
    nameLine->addWidget(name);
    // The badge exists only for a partner that is not active. showsInactiveBadge() tests the
    // pointer, so a badge created hidden for active partners would make it answer wrongly.
    if (_partner.status != PartnerStatus::active) {
        _inactive = new VStatusBadge(ctx.text(QStringLiteral("Inactive"), QStringLiteral("غير نشط")),
                                     {.variant = VBadgeVariant::danger}, body);
        nameLine->addWidget(_inactive);
    }
    nameLine->addStretch(1);
    texts->addLayout(nameLine);

    auto *figures = rowIn(nullptr, {}, 6);
    figures->addWidget(new MaterialIconView(MaterialIcon::money, 16, kit.muted, body));
    figures->addWidget(new VText(Formatters::amount(_partner.capital, {.decimals = 0}), theme->textTheme.bodyMedium, body));
    figures->addSpacing(12);
    figures->addWidget(new MaterialIconView(MaterialIcon::accountBalance, 16, kit.muted, body));
    // Rounded for reading only: a stored 33.33 shows as 33.3% here, while partnerShareText() keeps
    // every place for editing.
    auto *share = new VText(percentText(_partner.ownershipPercentage), theme->textTheme.bodyMedium.withColor(kit.primary), body);
    share->setObjectName(QStringLiteral("partnerShare"));
    figures->addWidget(share);
    figures->addStretch(1);
    texts->addLayout(figures);

    texts->addWidget(new VText(ctx.text(QStringLiteral("Joined"), QStringLiteral("انضم")) + QStringLiteral(": ") +
                                   Formatters::date(_partner.joinDate),
                               theme->textTheme.bodySmall, body));
    row->addLayout(texts, 1);

    // The task _openMenu() returns is dropped on purpose: a QCoro task starts at once and runs to
    // its end without an owner.
    _more = new VButton(QString(), whileAlive(this, [this] { _openMenu(); }), {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::moreVert}, body);
    _more->setObjectName(QStringLiteral("partnerMore"));
    _more->setFixedSize(36, 36);
    row->addWidget(_more, 0, Qt::AlignTop);

    // A tap on the card goes through trigger() just as the menu's edit entry does, so both follow
    // the same path.
    fillWithCard(this, body,
                 {.padding = QMargins(14, 14, 8, 14), .onTap = whileAlive(this, [this] { trigger(QStringLiteral("edit")); })});
}

QString PartnerCard::avatarText() const
{
    return _partner.name.isEmpty() ? QStringLiteral("?") : _partner.name.left(1).toUpper();
}

// The order matters, as _openMenu() picks these texts by index 0, 1 and 2. The middle one names
// what the toggle will do, not the present state: an active partner gets "Deactivate", any other
// "Activate".
QStringList PartnerCard::menuTexts() const
{
    const ResponsiveContext ctx(this);
    return {ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل")),
            _partner.status == PartnerStatus::active ? ctx.text(QStringLiteral("Deactivate"), QStringLiteral("تعطيل"))
                                                     : ctx.text(QStringLiteral("Activate"), QStringLiteral("تفعيل")),
            ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف"))};
}

// The values must match those _openMenu() gives its entries. An unknown value, or one whose
// callback is not set, does nothing.
void PartnerCard::trigger(const QString &value)
{
    // The card is rebuilt by what the action changes: the actions get their own copy.
    const partners::Partner p = _partner;
    // Copying the callbacks as well keeps the running function alive even if the card that held it
    // is destroyed during the call.
    const Actions actions = _actions;
    if (value == QLatin1String("edit") && actions.onEdit)
        actions.onEdit(p);
    else if (value == QLatin1String("toggle") && actions.onToggle)
        actions.onToggle(p);
    else if (value == QLatin1String("delete") && actions.onDelete)
        actions.onDelete(p);
}

QCoro::Task<void> PartnerCard::_openMenu()
{
    const QStringList texts = menuTexts();
    // Kept in the coroutine's own frame, so it can still be read after the wait. A refresh while
    // the menu is open can replace this card, and then neither this nor its fields may be touched.
    QPointer<PartnerCard> self(this);
    auto choosing = ActionMenu::show(_more, {{QStringLiteral("edit"), texts[0], MaterialIcon::edit},
                                             {QStringLiteral("toggle"), texts[1], MaterialIcon::block},
                                             {QStringLiteral("delete"), texts[2], MaterialIcon::deleteOutline, true}});
    const std::optional<QString> chosen = co_await choosing;
    // No value means the menu was closed without a choice.
    if (chosen && self)
        self->trigger(*chosen);
}

// The label pointers that retranslate() and refresh() write to are null until this body sets them,
// so start() has to stay the last call.
PartnersScreen::PartnersScreen(QWidget *parent)
    : MasterListFrame({.name = "partners", .emptyName = "partnersEmpty", .addName = "partnerAdd", .emptyIcon = MaterialIcon::people},
                      parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors kit = kit::colors(this);

    // The summary card.
    auto *summaryBody = new QWidget(this);
    auto *summaryColumn = columnIn(summaryBody, {}, 12);
    auto *capitalRow = rowIn(nullptr, {}, 12);
    capitalRow->addWidget(new VIconTile(MaterialIcon::accountBalance, {.size = 44, .tone = VIconTileTone::accentSoft}, summaryBody));
    auto *capitalTexts = new QVBoxLayout;
    _capitalLabel = new VText(QString(), theme->textTheme.bodySmall, summaryBody);
    _capital = new VText(QString(), theme->textTheme.headlineSmall, summaryBody);
    _capital->setObjectName(QStringLiteral("partnersCapital"));
    capitalTexts->addWidget(_capitalLabel);
    capitalTexts->addWidget(_capital);
    capitalRow->addLayout(capitalTexts, 1);
    summaryColumn->addLayout(capitalRow);
    auto *stats = rowIn(nullptr, {}, 12);
    // Builds one figure with its icon and label, and hands both texts back through the reference
    // parameters into the screen's fields. The equal stretch gives the figures the same width.
    auto stat = [&](MaterialIcon icon, VText *&label, VText *&value, const char *name) {
        auto *column = new QVBoxLayout;
        auto *line = rowIn(nullptr, {}, 6);
        line->addWidget(new MaterialIconView(icon, 16, kit.muted, summaryBody));
        label = new VText(QString(), theme->textTheme.bodySmall, summaryBody);
        line->addWidget(label, 1);
        column->addLayout(line);
        value = new VText(QString(), theme->textTheme.titleMedium, summaryBody);
        value->setObjectName(QLatin1String(name));
        column->addWidget(value);
        stats->addLayout(column, 1);
    };
    stat(MaterialIcon::people, _countLabel, _count, "partnersCount");
    stat(MaterialIcon::accountBalance, _percentLabel, _percent, "partnersTotalPercent");
    summaryColumn->addLayout(stats);
    _warning = new QWidget(summaryBody);
    _warning->setObjectName(QStringLiteral("partnersWarning"));
    _warning->setAttribute(Qt::WA_StyledBackground);
    _warning->setStyleSheet(QStringLiteral("#partnersWarning { background: %1; ").arg(kit.tileWarnSoft.fill.name(QColor::HexArgb)) +
                            cssRadius(AppCorner::chip) + QStringLiteral(" }"));
    auto *warningRow = rowIn(_warning, QMargins(10, 8, 10, 8), 8);
    warningRow->addWidget(new MaterialIconView(MaterialIcon::warning, 18, kit.warn, _warning));
    _warningText = new VText(QString(), theme->textTheme.bodySmall.withColor(kit.warn), _warning);
    warningRow->addWidget(_warningText, 1);
    summaryColumn->addWidget(_warning);
    auto *summaryCard = new VCard(summaryBody, {.padding = QMargins(16, 16, 16, 16)}, this);
    // The outer margins belong to this wrapper rather than to the card, so hiding it removes the
    // gap along with the summary.
    _summary = new QWidget(this);
    auto *summaryOuter = new QVBoxLayout(_summary);
    summaryOuter->setContentsMargins(16, 12, 16, 0);
    summaryOuter->addWidget(summaryCard);
    addHeader(_summary);

    // The typed text goes into the provider that filteredPartnersProvider watches. The summary
    // does not watch it, so a search narrows the list but leaves the totals alone.
    _search = addSearch(searchInto(partnerSearchProvider));

    // Both are needed: the search changes only the filtered list, while a change to a partner the
    // search hides still moves the totals.
    refreshOn(filteredPartnersProvider);
    refreshOn(partnerSummaryProvider);
    start();
}

PartnersScreen::~PartnersScreen() = default;

bool PartnersScreen::showsSummary() const
{
    // isHidden() reports the widget's own flag, whereas isVisible() would also be false whenever
    // the screen itself is not on show.
    return !_summary->isHidden();
}

QString PartnersScreen::totalPercentageText() const
{
    return _percent->text();
}

bool PartnersScreen::showsWarning() const
{
    // Hiding the summary does not set the hidden flag of the warning inside it, so both have to be
    // asked.
    return showsSummary() && !_warning->isHidden();
}

// Sets the fixed wording only; the figures next to these labels are written by refresh().
void PartnersScreen::retranslate()
{
    const ResponsiveContext ctx(this);
    applyTexts({.title = ctx.text(QStringLiteral("Partners"), QStringLiteral("الشركاء")),
                .add = ctx.text(QStringLiteral("Add Partner"), QStringLiteral("إضافة شريك")),
                .empty = ctx.text(QStringLiteral("No partners found"), QStringLiteral("لا يوجد شركاء"))});
    _capitalLabel->setText(ctx.text(QStringLiteral("Total Capital"), QStringLiteral("إجمالي رأس المال")));
    _countLabel->setText(ctx.text(QStringLiteral("Partners"), QStringLiteral("شركاء")));
    _percentLabel->setText(ctx.text(QStringLiteral("Total %"), QStringLiteral("إجمالي النسب")));
    _warningText->setText(ctx.text(QStringLiteral("Total contribution % does not equal 100%"),
                                   QStringLiteral("مجموع نسب المساهمة لا يساوي 100%")));
}

void PartnersScreen::refresh()
{
    if (!scope())
        return;
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors kit = kit::colors(this);
    const PartnerSummary summary = scope()->read(partnerSummaryProvider);
    // Counts every partner, so the summary stays when all are inactive or when the search finds
    // none.
    _summary->setVisible(summary.totalPartners > 0);
    _capital->setText(Formatters::amount(summary.totalCapital.rounded(0)));
    _count->setText(QString::number(summary.activePartners));
    _percent->setText(percentText(summary.totalPercentage));
    // Only active shares count: 60 and 30 active beside 10 inactive total 90.0 and are flagged.
    _flagged = partnerSharesOff(summary.totalPercentage);
    // The plain style is set again when the total is right, since an earlier refresh may have left
    // the warning colour.
    const TextStyle percentStyle = _flagged ? theme->textTheme.titleMedium.withColor(kit.warn) : theme->textTheme.titleMedium;
    _percent->setTextStyle(percentStyle);
    _percentLabel->setTextStyle(_flagged ? theme->textTheme.bodySmall.withColor(kit.warn) : theme->textTheme.bodySmall);
    // With no active partner the total is 0.0, which is flagged and coloured, but the warning text
    // stays hidden.
    _warning->setVisible(_flagged && summary.activePartners > 0);

    clearRows();
    // Emptied together with the rows and before the early return below, so cards() does not hand
    // out pointers to cards that were removed.
    _cards.clear();
    const std::vector<partners::Partner> list = scope()->read(filteredPartnersProvider);
    if (list.empty()) {
        showEmpty();
        return;
    }
    const PartnerCard::Actions actions{
        .onEdit = whileAlive(this, [this](const partners::Partner &p) { showAddEditSheet(p); }),
        .onToggle = whileAlive(this, [this](const partners::Partner &p) {
            // Looked up when the tap comes, as the check at the top of refresh() held only for
            // that moment.
            if (scope())
                scope()->notifier(partnerRepositoryProvider)->toggleStatus(p.id);
        }),
        .onDelete = whileAlive(this, [this](const partners::Partner &p) { confirmDelete(p); }),
    };
    for (const partners::Partner &p : list) {
        auto *card = new PartnerCard(p, actions, rowParent());
        _cards << card;
        addRow(card);
    }
    showRows();
}

void PartnersScreen::openAddSheet()
{
    showAddEditSheet();
}

// Without a partner the sheet opens for a new one. Callers must expect null, which is returned
// while the screen has no scope.
PartnerFormSheet *PartnersScreen::showAddEditSheet(std::optional<partners::Partner> partner)
{
    if (!scope())
        return nullptr;
    return PartnerFormSheet::open(this, std::move(partner), scope()->notifier(partnerRepositoryProvider));
}

// The partner is taken by value so that the coroutine keeps its own copy while the dialog is open;
// a reference to the card's data could dangle by then.
QCoro::Task<void> PartnersScreen::confirmDelete(partners::Partner partner)
{
    const ResponsiveContext ctx(this);
    QPointer<PartnersScreen> self(this);
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("Are you sure you want to delete this partner?"),
                                                QStringLiteral("هل أنت متأكد من حذف هذا الشريك؟")),
                                       ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                       {.confirmLabel = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                        .destructive = true, .icon = MaterialIcon::warning});
    const bool confirmed = co_await asking;
    // Both the screen and its scope may have gone during the wait, so they are checked again and
    // the repository is fetched only now.
    if (!confirmed || !self || !self->scope())
        co_return;
    self->scope()->notifier(partnerRepositoryProvider)->remove(partner.id);
}

} // namespace velmora
