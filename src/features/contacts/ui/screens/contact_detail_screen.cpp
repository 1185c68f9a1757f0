/*
 * Builds the page of one contact from several reads that settle separately and in no fixed order.
 * The contact's own read picks the face of the frame and rebuilds the body; the balance, the
 * statement, the time of the last balance update and the online state each land in a field, and
 * the refresh methods then redraw what depends on it. A figure can arrive before the body exists,
 * so a fresh body is filled from those same fields. Reads that come as futures carry a generation
 * number, which keeps a late answer from replacing a newer one. Export, edit and payment start
 * from the fields too.
 */
#include "features/contacts/ui/screens/contact_detail_screen.h"

#include "core/platform/clock.h"
#include "core/platform/exception_text.h"
#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/sync/engine/sync_providers.h"
#include "core/theme/app_metrics.h"
#include "core/theme/contact_colors.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_view_values.h"
#include "features/contacts/providers/contact_providers.h"
#include "features/contacts/providers/contact_statement_providers.h"
#include "features/contacts/ui/widgets/contact_balance_box.h"
#include "features/contacts/ui/widgets/contact_card.h"
#include "features/contacts/ui/widgets/contact_detail_tabs.h"
#include "features/contacts/ui/widgets/contact_export_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/record_sync_notice.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/spread_tab_bar.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_read_faces.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_page_parts.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QVariantMap>

#include <functional>

namespace velmora {

namespace {

constexpr MaterialIcon kDetailPersonOff{0xe510};  // person_off
constexpr MaterialIcon kDetailPlace{0xe55f};      // place

// The :id part of the route becomes the contact id, so /contacts/detail/42 opens the screen with
// "42".
const ScreenRegistration contactDetailScreens{
    {"/contacts/detail/:id", [](const RouteMatch &m) -> QWidget * { return new ContactDetailScreen(m.pathParameter(QStringLiteral("id"))); }},
};

// Settles one read the screen follows, a failed one as none; nothing is settled once the screen has
// gone or a newer read of the same kind has started (its count of reads has moved on).
template <typename T>
QCoro::Task<void> settleLatest(QPointer<ContactDetailScreen> screen, QFuture<T> future, quint64 generation,
                               quint64 ContactDetailScreen::*reads, std::function<void(std::optional<T>)> settle)
{
    // The parameters are taken by value because the coroutine outlives the call that starts it:
    // after the first suspension a reference to a caller's local would dangle.
    std::optional<T> value;
    try {
        value = co_await future;
    } catch (...) {
    }
    // Tested after the await, since both can change during it, and the pointer first, since the
    // counter is a member of the screen. A read started as number 3 is dropped once the counter
    // stands at 4. The settle callbacks capture a bare this and rely on this test.
    if (screen && generation == screen.data()->*reads)
        settle(std::move(value));
}

} // namespace

// The actions, the faces and the error label are made before any read is followed, because the
// callbacks of the reads write to them.
ContactDetailScreen::ContactDetailScreen(QString contactId, QWidget *parent)
    : DocumentFrame(QString(), {.spacing = 0, .top = 0, .bottom = 0, .sides = 0}, parent), _id(std::move(contactId))
{
    setObjectName(QStringLiteral("contactDetail"));
    const ResponsiveContext ctx(this);
    appBar()->setTitle(ctx.text(QStringLiteral("Contact Detail"), QStringLiteral("تفاصيل جهة الاتصال")));
    appBar()->setFallbackLocation(QStringLiteral("/contacts"));
    auto *actions = new QWidget(appBar());
    auto *actionRow = rowIn(actions, {}, 4);
    _export = new VIconButton(VIconData::download, whileAlive(this, [this] { openExport(); }),
                              {.tooltip = ctx.text(QStringLiteral("Export / Print"), QStringLiteral("تصدير / طباعة"))}, actions);
    _export->setObjectName(QStringLiteral("contactDetailExport"));
    // Stays off until _refreshExport() finds the contact, the balance and the statement all
    // present.
    _export->setEnabled(false);
    actionRow->addWidget(_export);
    _edit = new VIconButton(VIconData::edit, whileAlive(this, [this] { openEdit(); }),
                            {.tooltip = ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل"))}, actions);
    _edit->setObjectName(QStringLiteral("contactDetailEdit"));
    actionRow->addWidget(_edit);
    appBar()->addTrailing(actions);

    const RetryFace failed = retryFace(QStringLiteral("contactDetailError"), readAgain(contactDetailProvider(_id)), body());
    _error = failed.face;
    _errorLabel = failed.text;
    _retry = failed.retry;
    _retry->setObjectName(QStringLiteral("contactDetailRetry"));
    _empty = new VEmptyState(ctx.text(QStringLiteral("No contacts found"), QStringLiteral("لا توجد جهات اتصال")),
                             {.icon = kDetailPersonOff, .tone = VEmptyTone::neutral}, body());
    // stateName() turns the index of the current face into a word and counts on this order:
    // shimmer 0, error 1, empty 2, anything else the contact.
    setFaces(shimmerFace(body()), _error, _empty);
    scroll()->setObjectName(QStringLiteral("contactDetailScroll"));
    // The view has its size only once the scroll area is laid out: the pages are fitted again
    // whenever it changes, not only when the window does.
    scroll()->viewport()->installEventFilter(this);

    followDocument(contactDetailProvider(_id), whileAlive(this, [this](std::optional<Contact> contact) { _showContact(std::move(contact)); }),
                   whileAlive(this, [this](const QString &failure) {
                       // The title may still hold the name from an earlier successful read, so it
                       // goes back to the general one.
                       appBar()->setTitle(ResponsiveContext(this).text(QStringLiteral("Contact Detail"), QStringLiteral("تفاصيل جهة الاتصال")));
                       _errorLabel->setText(failure);
                       showError();
                   }));
    // Without a scope none of these reads start and the figures keep their initial values, the
    // balance as still loading.
    if (ProviderScope *providers = scope()) {
        // Watched from the start, so the export action and the tabs share the same computations.
        providers->watch(this, contactBalanceProvider(_id), whileAlive(this, [this](const QFuture<ContactBalanceSummary> &future) {
            // A new read drops the old figure at once, so the box goes back to loading and export
            // is off until the new figure has settled.
            _balance.reset();
            _balanceLoading = true;
            _balanceFailed = false;
            _refreshBalance();
            _refreshExport();
            // Raising the counter in the call makes a still pending read of the former future
            // outdated. The task is not awaited: QCoro starts a task at once and it runs on
            // without its handle.
            settleLatest<ContactBalanceSummary>(this, future, ++_balanceGeneration, &ContactDetailScreen::_balanceGeneration,
                                                [this](std::optional<ContactBalanceSummary> summary) {
                                                    _balanceLoading = false;
                                                    // An empty optional means the read failed. This flag
                                                    // tells that case apart from loading, where _balance
                                                    // is empty as well.
                                                    _balanceFailed = !summary;
                                                    _balance = std::move(summary);
                                                    _refreshBalance();
                                                    _refreshExport();
                                                });
        }));
        providers->watch(this, contactStatementProvider(_id), whileAlive(this, [this](const QFuture<std::vector<StatementEntry>> &future) {
            _entries.reset();
            // A statement read again counts as unsettled, so figuresSettled() turns false until it
            // ends.
            _statementDone = false;
            _refreshExport();
            // A failure shows on the Statement tab; export stays disabled.
            settleLatest<std::vector<StatementEntry>>(this, future, ++_statementGeneration, &ContactDetailScreen::_statementGeneration,
                                                      [this](std::optional<std::vector<StatementEntry>> entries) {
                                                          _entries = std::move(entries);
                                                          // Set after a failure too: figuresSettled() can then
                                                          // be true while _entries is empty and export stays
                                                          // off.
                                                          _statementDone = true;
                                                          _refreshExport();
                                                      });
        }));
        providers->watch(this, contactBalanceLastUpdatedProvider(_id), whileAlive(this, [this](const QFuture<std::optional<QDateTime>> &future) {
            _updated.reset();
            _refreshBalance();
            settleLatest<std::optional<QDateTime>>(this, future, ++_updatedGeneration, &ContactDetailScreen::_updatedGeneration,
                                                   [this](std::optional<std::optional<QDateTime>> updated) {
                                                       // The outer optional is empty when the read failed,
                                                       // the inner one when there is no time to give. Both
                                                       // end as no time, so a failure here doesn't hide the
                                                       // balance.
                                                       _updated = updated.value_or(std::nullopt);
                                                       _refreshBalance();
                                                   });
        }));
        // The online state comes as a plain value rather than a future, so there is nothing to
        // await and no generation to compare.
        providers->watch(this, isOnlineProvider, whileAlive(this, [this](const bool &online) {
            _online = online;
            _refreshBalance();
        }));
    }
}

QString ContactDetailScreen::stateName() const
{
    switch (body()->currentIndex()) {
    case 0:
        return QStringLiteral("loading");
    case 1:
        return QStringLiteral("error");
    case 2:
        return QStringLiteral("empty");
    default:
        return QStringLiteral("contact");
    }
}

QString ContactDetailScreen::errorText() const
{
    return _errorLabel->text();
}

bool ContactDetailScreen::showsBalance() const
{
    // isHidden() tells whether the box itself was hidden, so the answer holds even while the whole
    // screen is not on display, when isVisible() would be false. The box is null until a contact
    // has been shown.
    return _balanceBox && !_balanceBox->isHidden();
}

void ContactDetailScreen::_refreshExport()
{
    // openExport() needs these same three values, so this runs after each change to one of them.
    _export->setEnabled(_contact.has_value() && _entries.has_value() && _balance.has_value());
}

void ContactDetailScreen::_showContact(std::optional<Contact> contact)
{
    const ResponsiveContext ctx(this);
    _contact = std::move(contact);
    // No value means that no contact has this id, which is not a failure. A body from an earlier
    // read stays recorded in _loaded, and the next contact found clears it.
    if (!_contact) {
        appBar()->setTitle(ctx.text(QStringLiteral("Contact Detail"), QStringLiteral("تفاصيل جهة الاتصال")));
        showNotFound();
        _refreshExport();
        return;
    }
    appBar()->setTitle(_contact->name);
    // The old body must go first: _buildBody() adds to the column and would otherwise put a second
    // body below it. Until it has run, _balanceBox, _tabs and _pages still point at the old
    // widgets.
    if (_loaded) {
        clearColumn();
        _loaded = nullptr;
    }
    _buildBody();
    // The new box starts without figures. A balance that settled before the contact did is drawn
    // here, from the fields.
    _refreshBalance();
    _refreshExport();
}

// Needs _contact to be set. It replaces the widget pointers and the header texts, then switches
// the frame to its content.
void ContactDetailScreen::_buildBody()
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = theme->kit;
    const bool arabic = !ctx.l10n()->isEnglish();
    const Contact &c = *_contact;

    _loaded = new QWidget(content());
    _loaded->setObjectName(QStringLiteral("contactDetailContent"));
    auto *column = columnIn(_loaded);
    auto *header = new QWidget(_loaded);
    const int inset = int(ctx.contentPadding());
    auto *headerColumn = columnIn(header, QMargins(inset, inset, inset, 8), 12);

    // Who the contact is.
    auto *info = new QWidget;
    auto *infoColumn = columnIn(info, {}, 8);
    auto *top = rowIn(nullptr, {}, 12);
    _avatarText = ContactAvatar::letterOf(c.name);
    top->addWidget(new ContactAvatar(_avatarText, 24, kit::withOpacity(theme->colorScheme.primary, 0.15), theme->colorScheme.primary, info),
                   0, Qt::AlignTop);
    auto *nameColumn = columnIn(nullptr, {}, 6);
    nameColumn->addWidget(new VText(c.name, theme->textTheme.titleMedium.withWeight(700).withColor(k.text), info));
    // This list and _detailTexts are filled again by each build; without clearing, a second read
    // would list the same texts twice.
    _badgeTexts.clear();
    const auto badges = contactTypeBadges(c, arabic, info);
    if (!badges.isEmpty()) {
        auto *badgeRow = rowIn(nullptr, {}, 6);
        for (ContactTypeBadge *b : badges) {
            _badgeTexts << b->label();
            badgeRow->addWidget(b);
        }
        // The stretch takes the spare width, so the badges keep their own size at the leading
        // edge.
        badgeRow->addStretch(1);
        nameColumn->addLayout(badgeRow);
    }
    top->addLayout(nameColumn, 1);
    infoColumn->addLayout(top);
    _detailTexts.clear();
    // A missing value and an empty one are both skipped, in the header as in _detailTexts. A
    // contact with a phone, an empty e-mail and a tax number gives two lines, phone first.
    auto detail = [&](const std::optional<QString> &value, MaterialIcon icon) {
        if (!value || value->isEmpty())
            return;
        _detailTexts << *value;
        auto *line = rowIn(nullptr, {}, 8);
        line->addWidget(new MaterialIconView(icon, 16, k.muted, info));
        line->addWidget(new VText(*value, theme->textTheme.bodyMedium.withColor(k.textSoft), info), 1);
        infoColumn->addLayout(line);
    };
    detail(c.phone, MaterialIcon::phone);
    detail(c.email, MaterialIcon::mail);
    detail(c.address, kDetailPlace);
    detail(c.taxNumber, MaterialIcon::receipt);
    headerColumn->addWidget(new VCard(info, {.title = ctx.text(QStringLiteral("Contact Info"), QStringLiteral("معلومات جهة الاتصال"))}));

    // What the sync has to say of the contact (an offline edit that met a newer copy).
    headerColumn->addWidget(new RecordSyncNotice(QStringLiteral("contact"), c.id, header));

    // Where the account stands.
    _balanceBox = new ContactBalanceBox(header);
    auto *box = _balanceBox;
    headerColumn->addWidget(box);

    // The payment buttons.
    _receive = _make = nullptr;
    // A contact that is neither customer nor supplier gets no payment row and both pointers stay
    // null. One that is both gets two buttons that share the width equally, each having a stretch
    // of 1.
    if (c.isCustomer || c.isSupplier) {
        auto *payments = rowIn(nullptr, {}, 12);
        if (c.isCustomer) {
            _receive = new VButton(ctx.text(QStringLiteral("Receive Payment"), QStringLiteral("استلام دفعة")),
                                   whileAlive(this, [this] { openPayment(true); }),
                                   {.expanded = true, .icon = MaterialIcon::arrowDownward, .color = ContactColors::owedToUs}, header);
            _receive->setObjectName(QStringLiteral("contactReceivePayment"));
            payments->addWidget(_receive, 1);
        }
        if (c.isSupplier) {
            _make = new VButton(ctx.text(QStringLiteral("Make Payment"), QStringLiteral("تسليم دفعة")),
                                whileAlive(this, [this] { openPayment(false); }),
                                {.expanded = true, .icon = MaterialIcon::arrowUpward}, header);
            _make->setObjectName(QStringLiteral("contactMakePayment"));
            payments->addWidget(_make, 1);
        }
        headerColumn->addLayout(payments);
    }
    column->addWidget(header);

    _tabs = spreadTabBar(_loaded, "contactDetailTabs",
                         {ctx.text(QStringLiteral("Statement"), QStringLiteral("كشف حساب")),
                          ctx.text(QStringLiteral("Orders"), QStringLiteral("الطلبات")),
                          ctx.text(QStringLiteral("Purchases"), QStringLiteral("المشتريات"))});
    _tabs->setAutoFillBackground(true);
    column->addWidget(_tabs);
    // Pages and tab bar are made anew with each body; the chosen tab and the scroll positions of
    // the former ones are not carried over.
    _pages = new QStackedWidget(_loaded);
    _statementTab = new _StatementTab(c.id, _pages);
    _ordersTab = new _OrdersTab(c.id, _pages);
    _purchasesTab = new _PurchaseOrdersTab(c.id, _pages);
    _pages->addWidget(_statementTab);
    _pages->addWidget(_ordersTab);
    _pages->addWidget(_purchasesTab);
    // The tab index is used unchanged as the page index, so the labels and the addWidget() calls
    // must keep one order: 0 statement, 1 orders, 2 purchases.
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
    column->addWidget(_pages);

    // The local variable column hides the frame's method of the same name, hence the qualified
    // call.
    DocumentFrame::column()->addWidget(_loaded);
    // A contact read again is shown from its top, as a first one is.
    scroll()->verticalScrollBar()->setValue(0);
    // A rebuild need not change the size of the view, so no resize event can be counted on to fit
    // the new pages.
    _fitPages();
    showContent();
}

void ContactDetailScreen::_fitPages()
{
    // Resize events can come before the first contact has been shown, when there are no pages yet.
    if (!_pages || !_tabs)
        return;
    // The pages fill the view below the tab bar, so once the header has scrolled away the tab bar
    // stays at the top and each page scrolls its own list.
    const int height = std::max(240, scroll()->viewport()->height() - _tabs->sizeHint().height());
    // With a view 700 high and a tab bar of 48 the pages get 652. A view of 200 would leave 152,
    // which is raised to 240 so that the lists stay usable.
    _pages->setFixedHeight(height);
}

bool ContactDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == scroll()->viewport() && event->type() == QEvent::Resize)
        _fitPages();
    // The event is only observed: the base class decides whether it goes on to the viewport.
    return DocumentFrame::eventFilter(watched, event);
}

void ContactDetailScreen::resizeEvent(QResizeEvent *event)
{
    // The base class handles the new size first. If the viewport changes later than this,
    // eventFilter() fits the pages again.
    DocumentFrame::resizeEvent(event);
    _fitPages();
}

void ContactDetailScreen::_refreshBalance()
{
    // Figures often settle before there is a box to draw them in. They wait in the fields, and
    // _showContact() calls this again after the build.
    if (!_balanceBox || !_contact)
        return;
    // Cleared before the failure test, so that the text getters don't go on giving the last figure
    // while the box is hidden.
    _balanceAmount.clear();
    _balanceLabel.clear();
    _freshness.clear();
    _waiting.clear();
    if (_balanceFailed) {
        _balanceBox->hide();
        return;
    }
    // An earlier failure may have hidden the box, and a retried read has to bring it back, if only
    // to show loading.
    _balanceBox->show();
    // The time comes from the scope's clock, so that the age of the figure is measured by the same
    // clock the scope provides; the system time stands in without a scope.
    const ContactBalanceBox::Shown shown = _balanceBox->render({.loading = _balanceLoading,
                                                                .balance = _balance,
                                                                .isSupplier = _contact->isSupplier,
                                                                .online = _online,
                                                                .updated = _updated,
                                                                .now = scope() ? scope()->read(clockProvider)->now() : QDateTime::currentDateTime()});
    _balanceAmount = shown.amount;
    _balanceLabel = shown.label;
    _freshness = shown.freshness;
    _waiting = shown.waiting;
    // An answer without a color leaves the previous one in place, unlike the texts, which start
    // empty each time.
    if (shown.color)
        _balanceColor = *shown.color;
}

void ContactDetailScreen::openEdit()
{
    // Uses the id the screen was opened with rather than _contact, so it works while the contact
    // is still loading or its read failed.
    if (auto router = AppRouter::of(this))
        router->pushNamed(QStringLiteral("contact-edit"), {{QStringLiteral("id"), _id}});
}

void ContactDetailScreen::openPayment(bool receive)
{
    // The form is given the name as well as the id, so there must be a loaded contact.
    if (!_contact)
        return;
    QVariantMap extra{{QStringLiteral("contactId"), _contact->id}, {QStringLiteral("contactName"), _contact->name}};
    if (auto router = AppRouter::of(this))
        router->pushNamed(receive ? QStringLiteral("quick-receipt") : QStringLiteral("quick-payment"), {}, {}, extra);
}

QCoro::Task<void> ContactDetailScreen::openExport()
{
    // Repeats the test behind the button, since this method is public and can be called while the
    // button is off.
    if (!_contact || !_balance || !_entries || !scope())
        co_return;
    const std::optional<StatementDateRange> range = scope()->read(statementDateRangeProvider);
    // Start and end are given together or not at all: without a chosen range both are empty.
    auto showing = showContactExportSheet(this, *_balance, *_contact, range ? std::optional<QDateTime>(range->start) : std::nullopt,
                                          range ? std::optional<QDateTime>(range->end) : std::nullopt, *_entries);
    co_await showing;
}

} // namespace velmora
