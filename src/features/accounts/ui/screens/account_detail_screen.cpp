/*
 * Shows one account as a column of cards, fed by a single provider read that the constructor
 * follows. A result goes to _showAccount and an error to _showFailure; both set _shown first, and
 * the titles, the edit button and the two navigation methods take their cue from it. The cards are
 * built anew for each result instead of being updated, so the label pointers belong to the latest
 * build. Coming back from the form invalidates the provider, which sends a new result down the
 * same path.
 */
#include "features/accounts/ui/screens/account_detail_screen.h"

#include "core/db/ledger_values.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/account_colors.h"
#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/accounts/providers/account_form.h"
#include "features/accounts/providers/account_providers.h"
#include "features/accounts/ui/widgets/account_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_read_faces.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_page_parts.h"

#include <QAction>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The id segment of the path becomes the account id, which the screen keeps for its whole life.
const ScreenRegistration accountDetailScreens{
    {"/accounts/detail/:id", [](const RouteMatch &m) -> QWidget * { return new AccountDetailScreen(m.pathParameter(QStringLiteral("id"))); }},
};

// An icon and a text in one colour, in one row.
QWidget *indicatorRow(MaterialIcon icon, const QString &text, const QColor &color, QWidget *parent)
{
    // The theme is taken from the parent, as the row itself does not exist yet.
    const ResponsiveContext ctx(parent);
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("accountIndicator"));
    auto *line = rowIn(row, QMargins(0, 4, 0, 4), 10);
    line->addWidget(new MaterialIconView(icon, 20, color, row));
    line->addWidget(new VText(text, ctx.theme()->textTheme.bodyMedium.withColor(color), row), 1);
    return row;
}

} // namespace

// The frame starts without a title because the translated one needs a context made from this
// widget. The faces for loading, failure and not found are made once here and reused; the
// account's own cards wait for _showAccount. The read is followed last, when every widget its
// callbacks touch exists.
AccountDetailScreen::AccountDetailScreen(QString accountId, QWidget *parent)
    : DocumentFrame(QString(), {.spacing = 16}, parent), _id(std::move(accountId))
{
    setObjectName(QStringLiteral("accountDetail"));
    const ResponsiveContext ctx(this);
    appBar()->setTitle(ctx.text(QStringLiteral("Account Detail"), QStringLiteral("تفاصيل الحساب")));
    appBar()->setFallbackLocation(QStringLiteral("/accounts"));
    // Nothing may be added to the bar between this call and the next statement, which finds the
    // button's action by taking the last one.
    _edit = addEditButton("accountDetailEdit", whileAlive(this, [this] { openEdit(); }));
    // A tool bar shows and hides its widgets through their actions.
    _editShown = appBar()->actions().constLast();
    // Hidden until _showAccount gets an account that may be edited, so the button does not show
    // over the shimmer.
    _editShown->setVisible(false);

    // Retry reads the same provider and id that is followed below, so its result arrives through
    // the same two callbacks.
    const RetryFace failed = retryFace(QStringLiteral("accountDetailError"), readAgain(accountDetailProvider(_id)), body());
    _error = failed.face;
    _errorText = failed.text;
    failed.retry->setObjectName(QStringLiteral("accountDetailRetry"));
    _empty = new VEmptyState(ctx.text(QStringLiteral("No accounts found"), QStringLiteral("لا توجد حسابات")),
                             {.icon = AccountIcons::accountCircle, .tone = VEmptyTone::neutral}, body());
    setFaces(shimmerFace(body()), _error, _empty);
    content()->setObjectName(QStringLiteral("accountDetailContent"));

    // Watching keeps the read alive while the screen shows it; Retry and a return from the form
    // deliver a new one.
    followDocument(accountDetailProvider(_id), whileAlive(this, [this](std::optional<Account> account) { _showAccount(std::move(account)); }),
                   whileAlive(this, [this](const QString &failure) { _showFailure(failure); }));
}

// Asks the action rather than the button, since the action is what this screen shows and hides.
// The test of _shown comes first, so no account means null whatever the bar says.
VIconButton *AccountDetailScreen::editAction() const
{
    return _shown && _editShown->isVisible() ? _edit : nullptr;
}

// The stack's current page may be a wrapper around the content, such as a scroll area; callers
// then get the content itself. The shimmer, error and empty faces do not contain it and are
// returned as they are.
QWidget *AccountDetailScreen::currentBody() const
{
    QWidget *w = body()->currentWidget();
    return w && w->isAncestorOf(content()) ? content() : w;
}

// Forgets the account before showing the error. With _shown empty, openEdit and openStatement
// return early, so a failed reload leaves no way on to the form or the statement of the account
// shown before.
void AccountDetailScreen::_showFailure(const QString &failure)
{
    _shown.reset();
    _editShown->setVisible(false);
    appBar()->setTitle(ResponsiveContext(this).text(QStringLiteral("Account Detail"), QStringLiteral("تفاصيل الحساب")));
    _errorText->setText(failure);
    showError();
}

QString AccountDetailScreen::_displayName() const
{
    return _shown ? AccountForm::displayName(*_shown, ResponsiveContext(this).isRtl()) : QString();
}

// Runs for the first result and for every later one. It drops what the last run built, then either
// shows the empty state or fills the column from the top down; the texts that the accessors return
// are gathered along the way from the same values the widgets get.
void AccountDetailScreen::_showAccount(std::optional<Account> loaded)
{
    _shown = std::move(loaded);
    const ResponsiveContext ctx(this);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    // Two separate questions: the labels of the nature and the default purpose follow the
    // language, while the choice between the account's two names follows the reading direction.
    const bool arabic = !ctx.l10n()->isEnglish();
    const bool rtl = ctx.isRtl();
    clearColumn();
    _info.clear();
    _indicators.clear();
    // Cleared together with the column, so when no account is found the balance accessors answer
    // with an empty text and an invalid colour.
    _current = _opening = nullptr;
    _transactions = nullptr;
    if (!_shown) {
        _editShown->setVisible(false);
        appBar()->setTitle(ctx.text(QStringLiteral("Account Detail"), QStringLiteral("تفاصيل الحساب")));
        showNotFound();
        return;
    }
    // Refers to the member, as the parameter has been moved from. It holds for the rest of the
    // method because _shown is not assigned again here.
    const Account &a = *_shown;
    appBar()->setTitle(_displayName());
    // A system account can be looked at but not edited; openEdit makes the same test for calls
    // that do not come from the button.
    _editShown->setVisible(!a.isSystem);

    // The info card: code and name, the other name, the type and the nature.
    auto *info = new QWidget;
    auto *infoColumn = columnIn(info, {}, 8);
    auto *nameRow = rowIn(nullptr, {}, 10);
    nameRow->addWidget(accountCodeChip(a.code, info));
    auto *name = new VText(_displayName(), texts.titleMedium.withWeight(600).withColor(k.text), info);
    name->setObjectName(QStringLiteral("accountDetailName"));
    nameRow->addWidget(name, 1);
    infoColumn->addLayout(nameRow);
    // The name the title does not use. Reading left to right, an account named Cash with an Arabic
    // name shows the Arabic one here. Reading right to left it shows Cash, unless the title is
    // already Cash, which would print the same name twice.
    QString other;
    if (!rtl && a.nameAr && !a.nameAr->isEmpty())
        other = *a.nameAr;
    else if (rtl && !a.name.isEmpty() && _displayName() != a.name)
        other = a.name;
    if (!other.isEmpty())
        infoColumn->addWidget(new VText(other, texts.bodySmall.withColor(k.muted), info));
    auto *badges = rowIn(nullptr, {}, 8);
    auto *typeBadge = new AccountTypeBadge(a.type, info);
    badges->addWidget(typeBadge);
    // Any nature other than debit is labelled and coloured as credit, so the text and the colour
    // cannot disagree.
    const bool debit = a.nature == AccountNature::debit;
    _natureColor = debit ? AccountColors::debitNature : AccountColors::creditNature;
    const QString natureText = AccountForm::natureLabel(debit ? AccountNature::debit : AccountNature::credit, arabic);
    auto *nature = new LabelPill(natureText,
                                 {.fill = kit::withOpacity(_natureColor, 0.12),
                                  .text = texts.labelSmall.withWeight(600).withColor(_natureColor),
                                  .radius = AppCorner::field,
                                  .paddingV = 2,
                                  .textOverPadding = true},
                                 info);
    nature->setObjectName(QStringLiteral("accountNatureBadge"));
    badges->addWidget(nature);
    badges->addStretch(1);
    infoColumn->addLayout(badges);
    // The other name goes in even when it is empty and has no label on the card, so the type stays
    // at index 3 and the nature at index 4.
    _info << a.code << _displayName() << other << typeBadge->label() << natureText;
    column()->addWidget(new VCard(info, {.title = ctx.text(QStringLiteral("Account Detail"), QStringLiteral("تفاصيل الحساب"))}));

    // The balance card.
    auto *balance = new QWidget;
    auto *balanceColumn = columnIn(balance, {}, 6);
    balanceColumn->addWidget(new VText(ctx.text(QStringLiteral("Current Balance"), QStringLiteral("الرصيد الحالي")),
                                       texts.bodySmall.withColor(k.muted), balance));
    // Zero counts as positive: -0.5 takes the negative colour, 0 and 12 the positive one.
    _current = new VMonoText(Formatters::amount(a.currentBalance),
                             {.size = VMonoSize::stat,
                              .fontWeight = 700,
                              .color = a.currentBalance < 0 ? AccountColors::negative : AccountColors::positive},
                             balance);
    _current->setObjectName(QStringLiteral("accountCurrentBalance"));
    // Under its label at the reading start: figures run left to right on their own, so the side
    // is named, not left to the widget's direction.
    balanceColumn->addWidget(_current, 0, (ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    auto *openingRow = new QHBoxLayout;
    openingRow->addWidget(new VText(ctx.text(QStringLiteral("Opening Balance"), QStringLiteral("الرصيد الافتتاحي")),
                                    texts.bodyMedium.withColor(k.textSoft), balance));
    openingRow->addStretch(1);
    _opening = new VMonoText(Formatters::amount(a.openingBalance), {.size = VMonoSize::md, .color = k.text}, balance);
    _opening->setObjectName(QStringLiteral("accountOpeningBalance"));
    openingRow->addWidget(_opening);
    balanceColumn->addLayout(openingRow);
    column()->addWidget(new VCard(balance, {.title = ctx.text(QStringLiteral("Account Balance"), QStringLiteral("رصيد الحساب"))}));

    // The indicators.
    auto *marks = new QWidget;
    auto *marksColumn = columnIn(marks, {}, 4);
    // Adds the row and its text in one step, so indicators() lists just what the card shows, in
    // the same order. It captures locals by reference and is called within this method alone.
    auto addIndicator = [&](MaterialIcon icon, const QString &text, const QColor &color) {
        marksColumn->addWidget(indicatorRow(icon, text, color, marks));
        _indicators << text;
    };
    // One of these two rows is there for every account, so the card is not empty. The system and
    // default rows come on top: a system leaf account with a default purpose has three.
    if (a.isParent)
        addIndicator(Glyphs::folder, ctx.text(QStringLiteral("Parent Account"), QStringLiteral("حساب رئيسي")), k.primary);
    else
        addIndicator(Glyphs::document, ctx.text(QStringLiteral("Leaf Account"), QStringLiteral("حساب فرعي")), AccountColors::leafGrey);
    if (a.isSystem)
        addIndicator(MaterialIcon::lock, ctx.text(QStringLiteral("System Account"), QStringLiteral("حساب نظام")),
                     ctx.theme()->colorScheme.error);
    if (a.defaultFor && !a.defaultFor->isEmpty())
        addIndicator(Glyphs::star,
                     ctx.text(QStringLiteral("Default For"), QStringLiteral("الغرض الافتراضي")) + QStringLiteral(": ")
                         + AccountForm::defaultForLabel(*a.defaultFor, arabic),
                     AccountColors::defaultStar);
    column()->addWidget(new VCard(marks));

    _transactions = new VButton(ctx.text(QStringLiteral("View Transactions"), QStringLiteral("عرض الحركات")),
                                whileAlive(this, [this] { openStatement(); }),
                                {.variant = VButtonVariant::outlined, .size = VButtonSize::lg, .expanded = true,
                                 .icon = MaterialIcon::receiptLong},
                                content());
    _transactions->setObjectName(QStringLiteral("accountViewTransactions"));
    column()->addWidget(_transactions);
    column()->addStretch(1);
    // Switched to last, when the column is complete.
    showContent();
}

QStringList AccountDetailScreen::infoTexts() const
{
    return _info;
}

QColor AccountDetailScreen::natureColor() const
{
    return _natureColor;
}

QString AccountDetailScreen::currentBalanceText() const
{
    return _current ? _current->text() : QString();
}

// An invalid colour when no balance label exists, which callers can tell from either balance
// colour.
QColor AccountDetailScreen::currentBalanceColor() const
{
    return _current ? _current->textStyle().color : QColor();
}

QString AccountDetailScreen::openingBalanceText() const
{
    return _opening ? _opening->text() : QString();
}

QStringList AccountDetailScreen::indicators() const
{
    return _indicators;
}

// Opens the form and waits for it. The edit button drops the returned task; the coroutine goes on
// by itself, as a QCoro task starts at once and does not need its handle to finish.
QCoro::Task<void> AccountDetailScreen::openEdit()
{
    // The screen may be destroyed while the form is open, so after the await the code goes through
    // this guarded pointer and not through this.
    QPointer<AccountDetailScreen> self(this);
    auto router = AppRouter::of(this);
    if (!router || !_shown || _shown->isSystem)
        co_return;
    auto pushed = router->pushNamed(QStringLiteral("account-edit"), {{QStringLiteral("id"), _id}});
    co_await pushed;
    // What the form saved shows when the user comes back.
    if (self && self->scope())
        self->scope()->invalidate(accountDetailProvider(self->_id));
}

// Open to system accounts as well, unlike openEdit. The display name travels with the route next
// to the id.
void AccountDetailScreen::openStatement()
{
    auto router = AppRouter::of(this);
    if (!router || !_shown)
        return;
    auto pushed = router->pushNamed(QStringLiteral("account-statement"), {{QStringLiteral("id"), _id}}, {}, _displayName());
    // Not awaited: the statement changes nothing this screen shows, so there is nothing to read
    // again afterwards.
    Q_UNUSED(pushed);
}

} // namespace velmora
