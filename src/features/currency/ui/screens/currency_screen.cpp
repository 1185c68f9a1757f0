/*
 * Builds the currency screen on the shared grid frame: three tabs for the list, the converter and
 * the history, with one card per currency in the list. Data flows from the providers through
 * refresh into the list, and a card's taps come back through handlers that open the edit sheet,
 * the rate dialog or the delete question. Each of these works on the currency repository, whose
 * changes reach the list again through the watched provider. A focus code from the route is
 * handled once, after the first show.
 */
#include "features/currency/ui/screens/currency_screen.h"

#include "core/auth/current_user_profile.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/sync/engine/sync_providers.h"
#include "features/currency/providers/currency_screen_providers.h"
#include "features/currency/ui/widgets/currency_card.h"
#include "features/currency/ui/widgets/currency_converter_tab.h"
#include "features/currency/ui/widgets/currency_history_tab.h"
#include "features/currency/ui/widgets/currency_rate_dialog.h"
#include "features/currency/ui/widgets/currency_sheet.h"
#include "features/currency/ui/widgets/rate_freshness_banner.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/after_first_show.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"

#include <QPointer>
#include <QTabBar>

namespace velmora {

namespace {

// Registered while the program's static objects are set up. The route's "focus" query parameter
// becomes the screen's focus code.
const ScreenRegistration currencyScreens{
    {"/currency", [](const RouteMatch &m) -> QWidget * { return new CurrencyScreen(m.queryParameter(QStringLiteral("focus"))); }},
};

} // namespace

CurrencyScreen::CurrencyScreen(std::optional<QString> focusCode, QWidget *parent)
    : MasterGridFrame("currency", "currencyAdd", parent), _focusCode(std::move(focusCode))
{
    _modeAction = new ListViewModeAction(QStringLiteral("currencies"),
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact},
                                         appBar());
    appBar()->addTrailing(_modeAction);
    // The pages are added below in the order of the tab texts set in retranslate: list, converter,
    // history. Changing one order means changing the other.
    _tabs = addTabs("currencyTabs", 3);

    // The list: the freshness warning, the search, then the cards or the empty state.
    _list = addList<CurrencyItem>(
        {.key = "currencies",
         .name = "currencyGrid",
         .emptyIcon = MaterialIcon::currencyExchange,
         .emptyName = "currencyEmpty",
         .searchName = "currencySearch",
         .onSearch = searchInto(currencySearchProvider),
         .banner = [this](QWidget *page) { return _banner = new RateFreshnessBanner(page); },
         .emptyAdds = false,
         .topPadding = 12,
         .bottomPadding = 88},
        [this](const CurrencyItem &currency, QWidget *parent) -> QWidget * {
            // The card receives these values as a snapshot and does not follow the providers
            // itself, which is why the refresh triggers below include the connection and the
            // profile.
            CurrencyCardContext context;
            context.rightToLeft = _arabic();
            context.owner = scope() && scope()->read(currentUserProfileProvider).roleId == 1;
            // Without a scope the card is built as online but not as the owner's, so it gets no
            // rate button.
            context.online = !scope() || scope()->read(isOnlineProvider);
            if (scope()) {
                // Looks for the base currency in the full list, not the filtered one, so the rate
                // lines keep their base code when the search hides the base currency.
                for (const CurrencyItem &c : scope()->read(currencyRepositoryProvider)) {
                    if (c.isBase) {
                        context.baseCode = c.code;
                        break;
                    }
                }
            }
            // The rate and delete handlers start coroutines whose tasks are not kept. A QCoro task
            // begins to run when it is called and carries on after its handle is dropped.
            CurrencyCardActions actions{
                .onEdit = whileAlive(this, [this](const CurrencyItem &c) { _showAddEditSheet(c); }),
                .onUpdateRate = whileAlive(this, [this](const CurrencyItem &c) { _showRateDialog(c); }),
                .onDelete = whileAlive(this, [this](const CurrencyItem &c) { _confirmDelete(c); }),
            };
            return new CurrencyCard(currency, context, std::move(actions), parent);
        });

    _converter = new CurrencyConverterTab(pageParent());
    addPage(_converter);
    _history = new CurrencyHistoryTab(pageParent());
    addPage(_history);

    if (scope()) {
        // The search keeps its text between visits; the field shows what the list is narrowed by.
        const QString search = scope()->read(currencySearchProvider);
        if (!search.isEmpty())
            _list.search->controller()->setText(search);
    }
    // The first trigger covers the search text and the currencies; the other two cover what the
    // cards show for the owner and while online.
    refreshOn(filteredCurrenciesProvider);
    refreshOn(isOnlineProvider);
    refreshOn(currentUserProfileProvider);
    // Comes after the tabs, list and pages are in place, since retranslate and refresh use them
    // without checking.
    start();
    // The list the focus is looked up in is the one shown then.
    afterFirstShow(this, [this] { _handleDeepLink(); });
}

CurrencyScreen::~CurrencyScreen() = default;

// Null without a scope; callers test for it and then do nothing.
std::shared_ptr<CurrencyRepository> CurrencyScreen::_repository() const
{
    return scope() ? scope()->notifier(currencyRepositoryProvider) : nullptr;
}

bool CurrencyScreen::_arabic() const
{
    // Any language other than English is treated as Arabic, for the texts as well as the
    // direction.
    return !ResponsiveContext(this).l10n()->isEnglish();
}

void CurrencyScreen::retranslate()
{
    const ResponsiveContext ctx(this);
    setLayoutDirection(_arabic() ? Qt::RightToLeft : Qt::LeftToRight);
    applyTexts({.title = ctx.text(QStringLiteral("Currency"), QStringLiteral("العملات")),
                .add = ctx.text(QStringLiteral("Add Currency"), QStringLiteral("إضافة عملة"))});
    _tabs->setTabText(0, ctx.text(QStringLiteral("Currencies"), QStringLiteral("العملات")));
    _tabs->setTabText(1, ctx.text(QStringLiteral("Converter"), QStringLiteral("المحول")));
    _tabs->setTabText(2, ctx.text(QStringLiteral("History"), QStringLiteral("السجل")));
    _list.setEmptyTexts(ctx.text(QStringLiteral("No currencies found"), QStringLiteral("لا توجد عملات")), QString());
}

void CurrencyScreen::refresh()
{
    // Without a scope the list is shown empty.
    _list.show(scope() ? scope()->read(filteredCurrenciesProvider) : std::vector<CurrencyItem>{});
}

void CurrencyScreen::_handleDeepLink()
{
    if (_focusHandled || !_focusCode || _focusCode->isEmpty())
        return;
    // Set before the checks below, so a focus code gets a single attempt: if the user is offline
    // at that moment, coming online later does not open the dialog.
    _focusHandled = true;
    if (!scope() || scope()->read(currentUserProfileProvider).roleId != 1 || !scope()->read(isOnlineProvider))
        return;
    const QString wanted = _focusCode->toUpper();
    // Searches the full list, so a search text kept from an earlier visit cannot hide the wanted
    // currency. Both codes are upper-cased, so "usd" finds "USD".
    for (const CurrencyItem &c : scope()->read(currencyRepositoryProvider)) {
        if (c.code.toUpper() != wanted)
            continue;
        // The first currency with the code decides. If it is the base or inactive, no dialog opens
        // and no later entry is tried.
        if (!c.isBase && c.isActive)
            _showRateDialog(c);
        return;
    }
}

void CurrencyScreen::_showAddEditSheet(std::optional<CurrencyItem> currency)
{
    if (std::shared_ptr<CurrencyRepository> repository = _repository())
        CurrencySheet::open(this, std::move(currency), std::move(repository));
}

// The currency is taken by value because the coroutine outlives the call; a reference into a card
// could dangle once the list is rebuilt.
QCoro::Task<void> CurrencyScreen::_showRateDialog(CurrencyItem currency)
{
    std::shared_ptr<CurrencyRepository> repository = _repository();
    if (!repository)
        co_return;
    auto showing = showCurrencyUpdateRateDialog(this, std::move(repository), std::move(currency));
    co_await showing;
}

QCoro::Task<void> CurrencyScreen::_confirmDelete(CurrencyItem currency)
{
    // The screen may be closed while the question is open. After the wait only this guarded
    // pointer and the coroutine's own copy of the currency are used, never the bare this.
    QPointer<CurrencyScreen> self(this);
    const ResponsiveContext ctx(this);
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("Delete ") + currency.code + QStringLiteral("?"),
                                                QStringLiteral("هل أنت متأكد من حذف عملة ") + currency.code + QStringLiteral("؟")),
                                       ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                       {.destructive = true, .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    // The repository is fetched after the answer, so none is held while the dialog is open.
    if (std::shared_ptr<CurrencyRepository> repository = self->_repository())
        repository->remove(currency.id);
}

} // namespace velmora
