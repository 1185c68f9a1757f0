/*
 * Builds every page of the stack once, in the constructor, and afterwards switches between them.
 * Each show call goes through one helper that records the face and raises its page. The error face
 * has two possible pages, and the optional state widget wins over the plain text.
 */
#include "shared/widgets/v_list_states.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QVBoxLayout>

namespace velmora {

VListStates::VListStates(QWidget *content, VEmptyState *empty, QWidget *parent, VEmptyState *errorState)
    : QStackedWidget(parent), _empty(empty), _errorState(errorState), _content(content)
{
    setObjectName(QStringLiteral("vListStates"));
    auto *loadingPage = new QWidget(this);
    auto *loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->setContentsMargins(16, 12, 16, 12);
    _shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, loadingPage);
    loadingColumn->addWidget(_shimmer);
    loadingColumn->addStretch(1);
    addWidget(loadingPage);

    _errorPage = new QWidget(this);
    auto *errorColumn = new QVBoxLayout(_errorPage);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    // This page is built even when an error state is given, so the text label exists in both
    // cases.
    _error = new VText(QString(), ResponsiveContext(this).textTheme().bodyMedium, _errorPage);
    _error->setObjectName(QStringLiteral("vListStatesError"));
    _error->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    errorColumn->addStretch(1);
    errorColumn->addWidget(_error);
    errorColumn->addStretch(1);
    addWidget(_errorPage);

    if (_errorState)
        addWidget(_errorState);
    if (_empty)
        addWidget(_empty);
    if (_content)
        addWidget(_content);
    showLoading();
}

// With a null widget the face still changes but the page shown before stays on screen, so the face
// alone does not prove what is visible.
void VListStates::_show(Face face, QWidget *widget)
{
    _face = face;
    if (widget)
        setCurrentWidget(widget);
}

void VListStates::showLoading()
{
    // The loading page is reached as the shimmer's parent, so the shimmer must stay a direct child
    // of that page.
    _show(Face::loading, _shimmer->parentWidget());
}

void VListStates::showError(const QString &text)
{
    _error->setText(text);
    if (_errorState) {
        _errorState->titleText()->setText(text);
        _show(Face::error, _errorState);
        return;
    }
    _show(Face::error, _errorPage);
}

void VListStates::showEmpty()
{
    _show(Face::empty, _empty);
}

void VListStates::showContent()
{
    _show(Face::content, _content);
}

} // namespace velmora
