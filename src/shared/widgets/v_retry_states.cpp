/*
 * Shows one of four faces in a stacked widget for content that is fetched and may fail. The
 * constructor builds the loading and failure faces, takes the empty state and the content from the
 * caller, and starts on loading. Each show method then records the face's name and switches to its
 * fixed index, so the name and the visible page change together.
 */
#include "shared/widgets/v_retry_states.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

VRetryStates::VRetryStates(QWidget *content, VEmptyState *empty, std::function<void()> onRetry, QWidget *parent, const RetryStateNames &names)
    : QWidget(parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    layout->addWidget(_stack);
    _loading = busyRingPage(32, _stack);
    // The order of the addWidget calls fixes the indices the show methods use: 0 loading, 1
    // failure, 2 empty, 3 content.
    _stack->addWidget(_loading);
    _errorFace = new QWidget(_stack);
    _errorFace->setObjectName(names.error);
    auto *errorColumn = new QVBoxLayout(_errorFace);
    errorColumn->addStretch(1);
    _error = new VText(QString(), theme->textTheme.bodyMedium.withColor(theme->kit.text), _errorFace);
    _error->setAlignment(Qt::AlignHCenter);
    errorColumn->addWidget(_error);
    _retry = new VButton(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")), std::move(onRetry),
                         {.variant = VButtonVariant::outlined}, _errorFace);
    _retry->setObjectName(names.retry);
    errorColumn->addWidget(_retry, 0, Qt::AlignHCenter);
    // With 300 spare pixels, 100 go above the text and 200 below the button, which sets the pair
    // above the middle.
    errorColumn->addStretch(2);
    _stack->addWidget(_errorFace);
    _stack->addWidget(empty);
    _stack->addWidget(content);
    showLoading();
}

void VRetryStates::showLoading()
{
    _face = QStringLiteral("loading");
    _stack->setCurrentIndex(0);
}

void VRetryStates::showError(const QString &text)
{
    _face = QStringLiteral("error");
    _error->setText(text);
    _stack->setCurrentIndex(1);
}

void VRetryStates::showEmpty()
{
    _face = QStringLiteral("empty");
    _stack->setCurrentIndex(2);
}

void VRetryStates::showContent()
{
    _face = QStringLiteral("content");
    _stack->setCurrentIndex(3);
}

QString VRetryStates::errorText() const
{
    // Still holds the last failure while another face shows, as the other show methods leave the
    // label alone.
    return _error->text();
}

QWidget *VRetryStates::current() const
{
    return _stack->currentWidget();
}

} // namespace velmora
