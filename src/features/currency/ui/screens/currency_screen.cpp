#include "features/currency/ui/screens/currency_screen.h"

#include "core/auth/current_user_profile.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/sync/engine/sync_providers.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_screen_providers.h"
#include "features/currency/ui/widgets/currency_card.h"
#include "features/currency/ui/widgets/currency_converter_tab.h"
#include "features/currency/ui/widgets/currency_history_tab.h"
#include "features/currency/ui/widgets/currency_rate_dialog.h"
#include "features/currency/ui/widgets/currency_sheet.h"
#include "features/currency/ui/widgets/rate_freshness_banner.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"

#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kFabMargin = 20;

const ScreenRegistration currencyScreens{
    {"/currency", [](const RouteMatch &m) -> QWidget * { return new CurrencyScreen(m.queryParameter(QStringLiteral("focus"))); }},
};

} // namespace

CurrencyScreen::CurrencyScreen(std::optional<QString> focusCode, QWidget *parent)
    : QWidget(parent), _focusCode(std::move(focusCode)), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("currency"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _bar = new PageAppBar(QString(), this);
    _modeAction = new ListViewModeAction(QStringLiteral("currencies"),
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact},
                                         _bar);
    _bar->addTrailing(_modeAction);
    layout->addWidget(_bar);

    _tabs = new QTabBar(this);
    _tabs->setObjectName(QStringLiteral("currencyTabs"));
    _tabs->setExpanding(true);
    _tabs->setDrawBase(false);
    for (int i = 0; i < 3; ++i)
        _tabs->addTab(QString());
    layout->addWidget(_tabs);

    _pages = new QStackedWidget(this);
    layout->addWidget(_pages, 1);

    // The list: the freshness warning, the search, then the cards or the empty state.
    auto *listPage = new QWidget(_pages);
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto *top = new QVBoxLayout;
    top->setContentsMargins(16, 12, 16, 4);
    top->setSpacing(10);
    _banner = new RateFreshnessBanner(listPage);
    top->addWidget(_banner);
    _search = new VSearchBar(
        [this](const QString &text) {
            if (_scope)
                _scope->notifier(currencySearchProvider)->set(text);
        },
        {.debounceMs = 300}, listPage);
    _search->setObjectName(QStringLiteral("currencySearch"));
    top->addWidget(_search);
    listColumn->addLayout(top);
    _listBody = new QStackedWidget(listPage);
    auto *grid = new AdaptiveItemGrid<CurrencyItem>(
        QStringLiteral("currencies"), {},
        [this](const CurrencyItem &currency, QWidget *parent) -> QWidget * {
            CurrencyCardContext context;
            context.rightToLeft = _arabic();
            context.owner = _scope && _scope->read(currentUserProfileProvider).roleId == 1;
            context.online = !_scope || _scope->read(isOnlineProvider);
            if (_scope) {
                for (const CurrencyItem &c : _scope->read(currencyRepositoryProvider)) {
                    if (c.isBase) {
                        context.baseCode = c.code;
                        break;
                    }
                }
            }
            CurrencyCardActions actions{
                .onEdit = whileAlive(this, [this](const CurrencyItem &c) { _showAddEditSheet(c); }),
                .onUpdateRate = whileAlive(this, [this](const CurrencyItem &c) { _showRateDialog(c); }),
                .onDelete = whileAlive(this, [this](const CurrencyItem &c) { _confirmDelete(c); }),
            };
            return new CurrencyCard(currency, context, std::move(actions), parent);
        },
        QMarginsF(16, 12, 16, 88), std::nullopt, _listBody);
    _grid = grid;
    _grid->setObjectName(QStringLiteral("currencyGrid"));
    _listBody->addWidget(_grid);
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::currencyExchange, .tone = VEmptyTone::neutral}, _listBody);
    _empty->setObjectName(QStringLiteral("currencyEmpty"));
    _listBody->addWidget(_empty);
    listColumn->addWidget(_listBody, 1);
    _pages->addWidget(listPage);

    _converter = new CurrencyConverterTab(_pages);
    _pages->addWidget(_converter);
    _history = new CurrencyHistoryTab(_pages);
    _pages->addWidget(_history);
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);

    _add = new VButton(QString(), [this] { _showAddEditSheet(); },
                       {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _add->setObjectName(QStringLiteral("currencyAdd"));
    _add->setFixedSize(56, 56);
    _add->raise();

    if (_scope) {
        // The search keeps its text between visits; the field shows what the list is narrowed by.
        const QString search = _scope->read(currencySearchProvider);
        if (!search.isEmpty())
            _search->controller()->setText(search);
        QPointer<CurrencyScreen> guard(this);
        const auto refresh = [guard] {
            if (guard)
                guard->_refreshList();
        };
        _scope->watch(this, filteredCurrenciesProvider, [refresh](const std::vector<CurrencyItem> &) { refresh(); });
        _scope->watch(this, isOnlineProvider, [refresh](const bool &) { refresh(); });
        _scope->watch(this, currentUserProfileProvider, [refresh](const CurrentUserProfile &) { refresh(); });
        _scope->watch(this, appLocalizationsProvider, [guard](const std::shared_ptr<const AppLocalizations> &) {
            if (guard) {
                guard->_retranslate();
                guard->_refreshList();
            }
        });
    }
    _retranslate();
    _refreshList();
}

CurrencyScreen::~CurrencyScreen() = default;

std::shared_ptr<CurrencyRepository> CurrencyScreen::_repository() const
{
    return _scope ? _scope->notifier(currencyRepositoryProvider) : nullptr;
}

bool CurrencyScreen::_arabic() const
{
    return !ResponsiveContext(this).l10n()->isEnglish();
}

void CurrencyScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    setLayoutDirection(_arabic() ? Qt::RightToLeft : Qt::LeftToRight);
    _bar->setTitle(ctx.text(QStringLiteral("Currency"), QStringLiteral("العملات")));
    _tabs->setTabText(0, ctx.text(QStringLiteral("Currencies"), QStringLiteral("العملات")));
    _tabs->setTabText(1, ctx.text(QStringLiteral("Converter"), QStringLiteral("المحول")));
    _tabs->setTabText(2, ctx.text(QStringLiteral("History"), QStringLiteral("السجل")));
    _add->setToolTip(ctx.text(QStringLiteral("Add Currency"), QStringLiteral("إضافة عملة")));
    _empty->titleText()->setText(ctx.text(QStringLiteral("No currencies found"), QStringLiteral("لا توجد عملات")));
}

void CurrencyScreen::_refreshList()
{
    std::vector<CurrencyItem> currencies = _scope ? _scope->read(filteredCurrenciesProvider) : std::vector<CurrencyItem>{};
    const bool empty = currencies.empty();
    static_cast<AdaptiveItemGrid<CurrencyItem> *>(_grid)->setItems(std::move(currencies));
    _listBody->setCurrentWidget(empty ? static_cast<QWidget *>(_empty) : _grid);
}

void CurrencyScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _placeAddButton();
    if (_focusScheduled)
        return;
    _focusScheduled = true;
    // After the first frame, once: the list the focus is looked up in is the one shown then.
    QPointer<CurrencyScreen> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (guard)
            guard->_handleDeepLink();
    });
}

void CurrencyScreen::_handleDeepLink()
{
    if (_focusHandled || !_focusCode || _focusCode->isEmpty())
        return;
    _focusHandled = true;
    if (!_scope || _scope->read(currentUserProfileProvider).roleId != 1 || !_scope->read(isOnlineProvider))
        return;
    const QString wanted = _focusCode->toUpper();
    for (const CurrencyItem &c : _scope->read(currencyRepositoryProvider)) {
        if (c.code.toUpper() != wanted)
            continue;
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
    if (std::shared_ptr<CurrencyRepository> repository = self->_repository())
        repository->remove(currency.id);
}

void CurrencyScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeAddButton();
}

void CurrencyScreen::_placeAddButton()
{
    // At the end corner: bottom right, bottom left in Arabic.
    const int x = layoutDirection() == Qt::RightToLeft ? kFabMargin : width() - _add->width() - kFabMargin;
    _add->move(x, height() - _add->height() - kFabMargin);
    _add->raise();
}

} // namespace velmora
