/*
 * Keeps a page about one sale in step with its read, the language and the theme, while a subclass
 * decides what is drawn. _followSale sets up the watches, and their reports end in the subclass's
 * hooks. A drawing starts with _restartPage, which empties the face holders and the column; the
 * subclass can then call one of the face methods, which put a widget in its holder before showing
 * that face.
 */
#include "features/orders/ui/widgets/sale_page_frame.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"
#include "features/orders/providers/order_providers.h"
#include "features/orders/ui/widgets/order_read_faces.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_loading_shimmer.h"

#include <QPalette>
#include <QVBoxLayout>

namespace velmora {

SalePageFrame::SalePageFrame(QString orderId, const QString &objectName, int spacing, QWidget *parent)
    : DocumentFrame(QString(), {.spacing = spacing}, parent)
    , _orderId(std::move(orderId))
{
    setObjectName(objectName);
    // Without this the widget would not paint the Window colour that _restartPage puts in its
    // palette.
    setAutoFillBackground(true);
    // Each face holds its widgets only while it shows, built in the language of the moment.
    setFaces(orderFaceHolder(body()), orderFaceHolder(body()), orderFaceHolder(body()));
    // The page's blocks keep their own room around them.
    column()->setContentsMargins(0, 0, 0, 0);
}

void SalePageFrame::_followSale()
{
    // Without a scope the language and theme are not watched; the sale's read is still followed
    // below.
    if (auto *scope = this->scope()) {
        scope->watch(this, appLocalizationsProvider, whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) { _rebuild(); }));
        scope->watch(this, appThemeProvider, whileAlive(this, [this](const std::shared_ptr<const ThemeData> &) { _rebuild(); }));
    }
    // At most one argument of _readEnds holds a value: the sale, the failure's text, or neither
    // when the read found no sale.
    followDocument(
        orderDetailProvider(_orderId), [this](std::optional<OrderWithItems> order) { _readEnds(std::move(order), std::nullopt); },
        [this](const QString &failure) { _readEnds(std::nullopt, failure); },
        // A new read shows the loading face as the page builds it, in the language of the moment.
        [this] {
            // The subclass is told of the new read before the redraw, so _rebuild can already draw
            // it as running.
            _readStarts();
            _rebuild();
            return true;
        });
}

void SalePageFrame::_restartPage(const QString &title)
{
    ResponsiveContext ctx(this);
    appBar()->setTitle(title);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ctx.theme()->kit.background);
    setPalette(pal);
    for (QWidget *holder : {loadingFace(), errorFace(), notFoundFace()})
        fillOrderFaceHolder(holder);
    clearColumn();
}

QWidget *SalePageFrame::_showLoadingFace()
{
    auto *shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, loadingFace());
    fillOrderFaceHolder(loadingFace(), shimmer, 1, Qt::AlignVCenter);
    showLoading();
    return shimmer;
}

QWidget *SalePageFrame::_showFailureFace(const QString &name, const QString &error, std::function<void()> retry)
{
    QWidget *face = orderErrorFace(name, error, std::move(retry), errorFace());
    fillOrderFaceHolder(errorFace(), face);
    showError();
    return face;
}

QWidget *SalePageFrame::_showEmptyFace(const QString &title, const QString &name)
{
    auto *state = new VEmptyState(title, {.icon = MaterialIcon::receiptLong}, notFoundFace());
    state->setObjectName(name);
    fillOrderFaceHolder(notFoundFace(), state);
    showNotFound();
    return state;
}

} // namespace velmora
