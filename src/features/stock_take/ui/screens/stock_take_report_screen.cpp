/*
 * Shows one stock take as a report and registers the route that opens it. The constructor sets up
 * the loading, error and no-data faces, then follows the detail provider. A value that arrives
 * goes to _show, which puts a new report body in the stack, while a failure fills the error text
 * and shows that face. The chosen view is kept on the screen and not only in the body, so it
 * carries over when a body is replaced.
 */
#include "features/stock_take/ui/screens/stock_take_report_screen.h"

#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/stock_take/providers/stock_take_providers.h"
#include "features/stock_take/ui/widgets/stock_take_ui_support.h"
#include "features/warehouses/ui/widgets/stock_icons.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QStackedWidget>

namespace velmora {

namespace {

const ScreenRegistration reportScreens{
    {"/stock-take/:id/report",
     [](const RouteMatch &m) -> QWidget * { return new StockTakeReportScreen(m.pathParameter(QStringLiteral("id"))); }},
};

} // namespace

StockTakeReportScreen::StockTakeReportScreen(QString stockTakeId, QWidget *parent)
    : DocumentFrame(QString(), {}, parent), _id(std::move(stockTakeId))
{
    setObjectName(QStringLiteral("stockTakeReport"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    appBar()->setTitle(ctx.text(QStringLiteral("Stock Take Report"), QStringLiteral("تقرير الجرد")));
    // Opened in the count screen's place: back leads to the list.
    appBar()->setFallbackLocation(QStringLiteral("/stock-take"));
    // Qualified because this class has its own body(), which returns the report and not the stack.
    QStackedWidget *stack = DocumentFrame::body();
    auto *shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, stack);
    _error = new VText(QString(), theme->textTheme.bodyMedium.withColor(theme->colorScheme.error), stack);
    _error->setObjectName(QStringLiteral("reportLoadError"));
    _error->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    _none = new VEmptyState(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")),
                            {.icon = StockIcons::assignment, .tone = VEmptyTone::neutral}, stack);
    _none->setObjectName(QStringLiteral("reportNoData"));
    // The faces have to be set before followDocument, as its callbacks switch between them.
    setFaces(shimmer, _error, _none);
    followDocument(
        stockTakeDetailProvider(_id), [this](std::optional<StockTakeWithItems> take) { _show(std::move(take)); },
        [this](const QString &failure) {
            _error->setText(failure);
            showError();
        });
}

StockTakeReportScreen::~StockTakeReportScreen() = default;

void StockTakeReportScreen::_show(std::optional<StockTakeWithItems> take)
{
    // An empty optional is a load that succeeded without finding the stock take, so it doesn't go
    // to the error face.
    if (!take) {
        showNotFound();
        return;
    }
    // removeWidget takes the page out of the stack but leaves it a child widget, so without
    // deleteLater each reload would keep one more hidden body.
    QStackedWidget *stack = DocumentFrame::body();
    if (_report) {
        stack->removeWidget(_report);
        _report->deleteLater();
    }
    _report = new StockTakeReportBody(std::move(*take), ResponsiveContext(this).isTablet(), whileAlive(this, [this](const QString &view) { setView(view); }), stack);
    _report->setView(_view);
    stack->addWidget(_report);
    stack->setCurrentWidget(_report);
}

void StockTakeReportScreen::setView(const QString &view)
{
    // Stored even when no report exists yet; _show applies it to the body it builds.
    _view = view;
    if (_report)
        _report->setView(view);
}

bool StockTakeReportScreen::showsLoading() const
{
    return showing(loadingFace());
}

QString StockTakeReportScreen::errorText() const
{
    // Empty unless the error face is up, so an old failure isn't reported after a later load
    // succeeds.
    return showing(_error) ? _error->text() : QString();
}

bool StockTakeReportScreen::showsNoData() const
{
    return showing(_none);
}

} // namespace velmora
