/*
 * Shows the chart of accounts as a tree of roots or, while there is search text, as a flat list of
 * matches. The search bar and the type chips do not touch the rows: they write to the scope's two
 * providers, and the watches set up in the constructor answer by calling _refresh, which tells the
 * tree and list body which query to follow. The text and type therefore live in the scope and not
 * in the screen. The flat row and the chip's painting are defined here too.
 */
#include "features/accounts/ui/screens/account_list_screen.h"

#include "core/router/open_named.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/accounts/providers/account_form.h"
#include "features/accounts/providers/account_providers.h"
#include "features/accounts/ui/widgets/account_tree_tile.h"
#include "features/accounts/ui/widgets/account_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/sideways_scroll.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/tree_list_body.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velmora {

namespace {

// The flat list keeps its own key: its rows are always a list, whatever another screen's mode.
const QString kFlatKey = QStringLiteral("accounts_search");

const ScreenRegistration accountListScreens{
    {"/accounts", [](const RouteMatch &) -> QWidget * { return new AccountListScreen; }},
};

// A search result: the code, the name over the type, and at the end the balance of a posting
// account, a folder for a parent and a lock for a system account.
class FlatRow : public AccountTapRow {
public:
    // The object name carries the account id, so one row can be found among many. Taps are handled
    // by the base class, which gets the callback before anything else is built.
    FlatRow(const Account &account, std::function<void()> onTap, QWidget *parent) : AccountTapRow(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("accountFlatRow:") + account.id);
        const ResponsiveContext ctx(parent);
        const KitColors k = ctx.theme()->kit;
        const TextTheme &texts = ctx.theme()->textTheme;
        auto *column = columnIn(this);
        auto *line = rowIn(nullptr, QMargins(4, 8, 4, 8), 10);
        line->addWidget(accountCodeChip(account.code, this));
        auto *names = columnIn(nullptr, {}, 4);
        _name = new VText(AccountForm::rowName(account, ctx.isRtl()), texts.bodyMedium.withColor(k.text), this);
        _name->setObjectName(QStringLiteral("accountFlatName"));
        // A long name is cut with an ellipsis on one line, which leaves the balance and the icons
        // their room and keeps the rows equally high.
        _name->setMaxLines(1);
        _name->setElide(true);
        names->addWidget(_name);
        auto *badgeRow = new QHBoxLayout;
        badgeRow->setContentsMargins(0, 0, 0, 0);
        badgeRow->addWidget(new AccountTypeBadge(account.type, this));
        badgeRow->addStretch(1);
        names->addLayout(badgeRow);
        line->addLayout(names, 1);
        if (!account.isParent) {
            auto *balance = new VMonoText(AccountListScreen::_formatBalance(account.currentBalance),
                                          {.size = VMonoSize::sm, .color = accountBalanceColor(account.currentBalance)}, this);
            balance->setObjectName(QStringLiteral("accountFlatBalance"));
            line->addWidget(balance);
        } else {
            line->addWidget(new MaterialIconView(Glyphs::folder, 18, k.muted, this));
        }
        if (account.isSystem) {
            auto *lock = new MaterialIconView(MaterialIcon::lock, 18, k.muted, this);
            lock->setObjectName(QStringLiteral("accountFlatLock"));
            line->addWidget(lock);
        }
        column->addLayout(line);
        column->addWidget(accountDivider(this, 24));
    }
    VText *name() const { return _name; }

private:
    VText *_name;
};

} // namespace

// ---- AccountFilterChip ----

AccountFilterChip::AccountFilterChip(QString label, std::optional<QColor> color, std::function<void()> onTap, QWidget *parent)
    : ToneChip(label, std::move(color), std::move(onTap), parent), _change(kit::repaintingTween(this, 200, _shown))
{
    // The chip row is tabbed through, not focused by a click.
    setFocusPolicy(Qt::TabFocus);
    // The row may widen these chips, unlike the kit's fixed ones.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

// Keeps _shown, the share of the selected look from 0 to 1, in step with _selected. paintEvent
// blends by that share.
void AccountFilterChip::selectionChanged()
{
    // A hidden chip takes its new look at once; a shown one changes over the animation.
    if (isVisible()) {
        // Starts from the present share, not from an end: a chip deselected when it is 0.6 of the
        // way in runs from 0.6 back to 0 without a jump.
        kit::animateFromTo(_change, _shown, _selected ? 1.0 : 0.0);
    } else {
        // Stopped before the value is set, or an animation still running would overwrite it with
        // its next step.
        _change->stop();
        _shown = _selected ? 1.0 : 0.0;
    }
}

// Measured at weight 600, the selected weight, even for an unselected chip. The chip so keeps its
// width when it is chosen and its neighbours stay put. A text 61.2 wide gives 62 plus 28 for the
// sides, 90 in all.
QSize AccountFilterChip::sizeHint() const
{
    const ResponsiveContext ctx(this);
    const TextStyle style = ctx.theme()->textTheme.labelMedium.withWeight(600);
    const QFontMetricsF metrics(kit::fontOf(style));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 28, 34);
}

// The border, fill and text colour and the border width follow the animated share. The font weight
// follows _selected and changes at once, which fits because the size hint already allows for the
// heavier one.
void AccountFilterChip::paintEvent(QPaintEvent *)
{
    const ResponsiveContext ctx(this);
    const KitColors k = ctx.theme()->kit;
    const QColor shade = color();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = _shown;
    const auto mix = [t](const QColor &from, const QColor &to) { return kit::lerp(from, to, t); };
    const qreal width = 1.0 + 0.5 * t;
    // Pulled in by half the pen, since a stroke is centred on its path and its outer half would be
    // clipped. The pen is 1 wide at rest and 1.5 when selected, so the inset grows from 0.5 to
    // 0.75.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    // Half the height gives round ends: a chip 34 high at rest has a box of 33 and a radius of
    // 16.5.
    const qreal radius = box.height() / 2;
    // The kit's hairline is already the outline colour at a low strength.
    p.setPen(QPen(mix(k.border, shade), width));
    p.setBrush(mix(k.card, kit::withOpacity(shade, 0.15)));
    p.drawRoundedRect(box, radius, radius);
    TextStyle style = ctx.theme()->textTheme.labelMedium.withWeight(_selected ? 600 : 400);
    p.setFont(kit::fontOf(style));
    p.setPen(mix(k.textSoft, shade));
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- AccountListScreen ----

QString AccountListScreen::_formatBalance(double balance)
{
    return formatAccountBalance(balance);
}

// Builds the bar, the search, the chips and the body from top to bottom, then connects them to the
// scope. The scope may be null; the widgets are built all the same, and each use of it is guarded.
AccountListScreen::AccountListScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("accounts"));
    const ResponsiveContext ctx(this);
    auto *layout = columnIn(this);
    _bar = new PageAppBar(ctx.text(QStringLiteral("Chart of Accounts"), QStringLiteral("شجرة الحسابات")), this);
    layout->addWidget(_bar);

    auto *searchRow = new QVBoxLayout;
    const int inset = int(ctx.contentPadding());
    searchRow->setContentsMargins(inset, 12, inset, 4);
    // The text is passed on after a pause of 300 ms, so fast typing does not run a query for every
    // letter.
    _search = new VSearchBar(
        whileAlive(this, [this](const QString &text) {
            if (_scope)
                _scope->notifier(accountSearchProvider)->set(text);
        }),
        {.debounceMs = 300}, this);
    _search->setObjectName(QStringLiteral("accountSearch"));
    searchRow->addWidget(_search);
    layout->addLayout(searchRow);

    auto *chipRow = new QWidget;
    auto *chipLine = rowIn(chipRow, QMargins(inset, 6, inset, 6), 8);
    // Makes the tap action of one chip. The type is captured by value, as the action outlives this
    // call. Tapping the chip already selected sets the same type again; the All chip is the way to
    // clear the filter.
    auto chooser = [this](std::optional<QString> type) {
        return whileAlive(this, [this, type] {
            if (_scope)
                _scope->notifier(accountTypeFilterProvider)->set(type);
        });
    };
    // This chip must stay first and the others in the order of typeKeys, because _refreshChips
    // matches chips to types by position.
    _chips << new AccountFilterChip(ctx.text(QStringLiteral("All"), QStringLiteral("الكل")), std::nullopt, chooser(std::nullopt), chipRow);
    for (const QString &type : AccountForm::typeKeys())
        _chips << new AccountFilterChip(AccountForm::typeGroupLabel(type, ctx.isRtl()), accountTypeShade(type), chooser(type), chipRow);
    for (AccountFilterChip *chip : std::as_const(_chips))
        chipLine->addWidget(chip);
    chipLine->addStretch(1);
    layout->addWidget(sidewaysScroll(chipRow, 48, this));

    const QString addLabel = ctx.text(QStringLiteral("Add Account"), QStringLiteral("إضافة حساب"));
    _empty = new VEmptyState(ctx.text(QStringLiteral("No accounts found"), QStringLiteral("لا توجد حسابات")),
                             {.icon = Glyphs::accountTree, .actionLabel = addLabel, .onAction = whileAlive(this, [this] { _openAdd(); }),
                              .tone = VEmptyTone::neutral},
                             this);
    using Body = TreeListBody<AccountTreeTile, Account>;
    _body = std::make_unique<Body>(
        this,
        Body::Description{
            .screenKey = kFlatKey,
            .flatName = "accountFlatList",
            .treeName = "accountTree",
            .flatPadding = QMarginsF(inset, 4, inset, VFloatingButton::clearance),
            // Room at the bottom so the floating button covers no row; tree rows carry their own indent.
            .treeMargins = QMargins(0, 4, 0, int(VFloatingButton::clearance)),
            .plainTree = true,
        },
        [this](const Account &account, QWidget *parent) -> QWidget * { return _buildFlatTile(account, parent); }, _empty,
        Body::Roots{
            .make = [this](const Account &root, QWidget *parent) {
                // The actions keep the root's id and not the account, since the tile can be given
                // newer data through update while the actions stay the same.
                return new AccountTreeTile(
                    root, 0, whileAlive(this, [this, id = root.id] { _navigateEdit(id); }),
                    whileAlive(this, [this, id = root.id] {
                        // Looked up when the action runs, so the user confirms the account as it
                        // now stands. If the root has left the tree meanwhile, nothing happens.
                        if (AccountTreeTile *shown = _body->rootTile(id))
                            _confirmDelete(shown->account());
                    }),
                    parent);
            },
            .update = &AccountTreeTile::keepUpToDate,
            .divider = [](QWidget *parent) { return accountDivider(parent, 24); },
        });
    layout->addWidget(_body->states(), 1);

    // Made after the body, so it is stacked above the rows as a later sibling; it is in no layout.
    _add = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] { _openAdd(); }), this);
    _add->setObjectName(QStringLiteral("accountAdd"));
    _add->setToolTip(addLabel);

    if (_scope) {
        // The search text and the filter outlive the screen: the bar shows the text kept.
        const QString kept = _scope->read(accountSearchProvider);
        if (!kept.isEmpty())
            _search->controller()->setText(kept);
        _scope->watch(this, accountSearchProvider, whileAlive(this, [this](const QString &) {
            _refresh();
        }));
        // A new type moves the selected chip and also changes the query, in the tree and in the
        // flat list alike.
        _scope->watch(this, accountTypeFilterProvider, whileAlive(this, [this](const std::optional<QString> &) {
            _refreshChips();
            _refresh();
        }));
    }
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    // The refresh key works while the focus is in this screen or one of its children, so another
    // screen kept in the same window does not react to it.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, &AccountListScreen::refresh);
    _refreshChips();
    // Comes last because it needs the body and the providers' kept values in place.
    _refresh();
}

// Defined where the type behind _body is complete, which its unique_ptr needs in order to delete
// it.
AccountListScreen::~AccountListScreen() = default;

VListStates *AccountListScreen::states() const
{
    return _body->states();
}

AdaptiveItemGridBase *AccountListScreen::flatList() const
{
    return _body->grid();
}

QScrollArea *AccountListScreen::tree() const
{
    return _body->tree();
}

bool AccountListScreen::showsTree() const
{
    return !_body->isFlat();
}

QList<AccountTreeTile *> AccountListScreen::rootTiles() const
{
    return _body->rootTiles();
}

// Runs the shown query again. Just the query in use is invalidated: the flat one when there is
// search text, the roots otherwise. The order matters: first invalidate, then let go of the
// followed stream, then follow again through _refresh.
void AccountListScreen::refresh()
{
    if (!_scope)
        return;
    const bool flat = !_scope->read(accountSearchProvider).isEmpty();
    if (flat)
        _scope->invalidate(accountListProvider);
    else
        _scope->invalidate(accountRootsProvider);
    // Followed anew: the rows come from the query run again.
    _body->refollow();
    _refresh();
}

std::vector<Account> AccountListScreen::flatAccounts() const
{
    return _body->flatRows();
}

// The first chip stands for no filter, and chip i for type key i - 1: with the third key chosen,
// chip 3 is selected. An empty filter equals no key, so then the first chip alone is selected, as
// it is without a scope.
void AccountListScreen::_refreshChips()
{
    const std::optional<QString> type = _scope ? _scope->read(accountTypeFilterProvider) : std::nullopt;
    _chips.front()->setSelected(!type);
    for (qsizetype i = 1; i < _chips.size(); ++i)
        _chips[i]->setSelected(type == AccountForm::typeKeys().at(i - 1));
}

// Picks the mode by the same test as refresh(), whether the search text is empty, so both work on
// the same query. It passes itself on as the callback, with which the body can ask for the whole
// step again.
void AccountListScreen::_refresh()
{
    if (!_scope)
        return;
    _body->followAndShow(*_scope, !_scope->read(accountSearchProvider).isEmpty(), accountListProvider, accountRootsProvider,
                         whileAlive(this, [this] { _refresh(); }));
}

// A search result opens the read-only detail, while a root tile's action opens the form.
QWidget *AccountListScreen::_buildFlatTile(const Account &account, QWidget *parent)
{
    return new FlatRow(account, whileAlive(this, [this, id = account.id] { _navigateDetail(id); }), parent);
}

void AccountListScreen::_openAdd()
{
    openNamed(this, QStringLiteral("account-add"));
}

void AccountListScreen::_navigateEdit(const QString &id)
{
    openAccountRoute(this, QStringLiteral("account-edit"), id);
}

void AccountListScreen::_navigateDetail(const QString &id)
{
    openAccountRoute(this, QStringLiteral("account-detail"), id);
}

// Takes the account by value: the coroutine waits on the user, and the tile the account came from
// may be gone or changed before the answer.
QCoro::Task<void> AccountListScreen::_confirmDelete(Account account)
{
    auto deleting = confirmAccountDelete(this, std::move(account));
    co_await deleting;
}

} // namespace velmora
