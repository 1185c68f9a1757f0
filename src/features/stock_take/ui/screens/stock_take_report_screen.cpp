#include "features/stock_take/ui/screens/stock_take_report_screen.h"

#include "core/platform/exception_text.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/stock_take/ui/widgets/stock_take_icons.h"
#include "features/stock_take/providers/stock_take_providers.h"
#include "features/stock_take/ui/widgets/stock_take_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration reportScreens{
    {"/stock-take/:id/report",
     [](const RouteMatch &m) -> QWidget * { return new StockTakeReportScreen(m.pathParameter(QStringLiteral("id"))); }},
};

} // namespace

StockTakeReportScreen::StockTakeReportScreen(QString stockTakeId, QWidget *parent)
    : QWidget(parent), _id(std::move(stockTakeId)), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("stockTakeReport"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(ctx.text(QStringLiteral("Stock Take Report"), QStringLiteral("تقرير الجرد")), this);
    // Opened in the count screen's place: back leads to the list.
    _bar->setFallbackLocation(QStringLiteral("/stock-take"));
    layout->addWidget(_bar);
    _stack = new QStackedWidget(this);
    _shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, _stack);
    _stack->addWidget(_shimmer);
    _error = new VText(QString(), theme->textTheme.bodyMedium.withColor(theme->colorScheme.error), _stack);
    _error->setObjectName(QStringLiteral("reportLoadError"));
    _error->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    _stack->addWidget(_error);
    _none = new VEmptyState(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")),
                            {.icon = StockTakeIcons::assignment, .tone = VEmptyTone::neutral}, _stack);
    _none->setObjectName(QStringLiteral("reportNoData"));
    _stack->addWidget(_none);
    layout->addWidget(_stack, 1);

    if (_scope) {
        _scope->watch(this, stockTakeDetailProvider(_id), whileAlive(this, [this](const QFuture<std::optional<StockTakeWithItems>> &future) {
            _stack->setCurrentWidget(_shimmer);
            _await(future, ++_generation);
        }));
    }
}

StockTakeReportScreen::~StockTakeReportScreen() = default;

QCoro::Task<void> StockTakeReportScreen::_await(QFuture<std::optional<StockTakeWithItems>> future, quint64 generation)
{
    QPointer<StockTakeReportScreen> self(this);
    std::optional<StockTakeWithItems> take;
    std::optional<QString> failure;
    try {
        take = co_await future;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self || generation != self->_generation)
        co_return;
    if (failure) {
        self->_error->setText(*failure);
        self->_stack->setCurrentWidget(self->_error);
        co_return;
    }
    self->_show(std::move(take));
}

void StockTakeReportScreen::_show(std::optional<StockTakeWithItems> take)
{
    if (!take) {
        _stack->setCurrentWidget(_none);
        return;
    }
    if (_report) {
        _stack->removeWidget(_report);
        _report->deleteLater();
    }
    _report = new StockTakeReportBody(std::move(*take), ResponsiveContext(this).isTablet(), whileAlive(this, [this](const QString &view) { setView(view); }), _stack);
    _report->setView(_view);
    _stack->addWidget(_report);
    _stack->setCurrentWidget(_report);
}

void StockTakeReportScreen::setView(const QString &view)
{
    _view = view;
    if (_report)
        _report->setView(view);
}

bool StockTakeReportScreen::showsLoading() const
{
    return _stack->currentWidget() == _shimmer;
}

QString StockTakeReportScreen::errorText() const
{
    return _stack->currentWidget() == _error ? _error->text() : QString();
}

bool StockTakeReportScreen::showsNoData() const
{
    return _stack->currentWidget() == _none;
}

} // namespace velmora
