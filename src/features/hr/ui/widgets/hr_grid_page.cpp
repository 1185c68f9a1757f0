/*
 * Builds the frame of a page that shows cards in a grid, with its bar, its state faces and its
 * floating button. Construction runs in two stages: the constructor makes only the bar, then
 * showList calls _place, sets _refresh and finishes with _follow. That order is needed because
 * _retranslate writes into the widgets _place made and calls _refresh, which throws while it is
 * still empty.
 */
#include "features/hr/ui/widgets/hr_grid_page.h"

#include "core/router/ui/page_app_bar.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kFabSize = 56;

} // namespace

HrGridPage::HrGridPage(Description description, QWidget *parent) : QWidget(parent), _description(std::move(description))
{
    setObjectName(_description.name);
    auto *layout = pageColumn(this);
    _bar = new PageAppBar(QString(), this);
    _modeAction = new ListViewModeAction(_description.listKey,
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact}, _bar);
    _bar->addTrailing(_modeAction);
    layout->addWidget(_bar);
}

QMarginsF HrGridPage::gridPadding() const
{
    const qreal inset = ResponsiveContext(this).contentPadding();
    return {inset, 12, inset, qreal(_description.bottomRoom)};
}

void HrGridPage::_place(QWidget *grid)
{
    const ResponsiveContext ctx(this);
    const QString action = ctx.text(_description.action.en, _description.action.ar);
    auto onAction = whileAlive(this, _description.onAction);
    // The title starts blank; _retranslate writes it, here and again in each new language.
    _empty = new VEmptyState(QString(), {.icon = _description.emptyIcon,
                                         .actionLabel = action,
                                         .onAction = onAction,
                                         .tone = VEmptyTone::neutral});
    _states = new HrStateView(grid, _empty, whileAlive(this, _description.onRetry), this);
    static_cast<QVBoxLayout *>(layout())->addWidget(_states, 1);

    // Kept out of the layout, so it floats over the grid and placeFloatingButton has to position
    // it.
    _button = new VButton(_description.iconOnlyButton ? QString() : action, onAction,
                          {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _button->setObjectName(_description.buttonName);
    // A fixed size is also the minimum size, which placeFloatingButton takes into account next to
    // the size hint.
    if (_description.iconOnlyButton)
        _button->setFixedSize(kFabSize, kFabSize);
}

void HrGridPage::_follow()
{
    followHrBackground(this);
    ResponsiveContext::watchL10n(this, whileAlive(this, [this](const AppLocalizations &) {
        _retranslate();
    }));
}

void HrGridPage::_retranslate()
{
    const ResponsiveContext ctx(this);
    const QString action = ctx.text(_description.action.en, _description.action.ar);
    _bar->setTitle(ctx.text(_description.title.en, _description.title.ar));
    _empty->titleText()->setText(ctx.text(_description.empty.en, _description.empty.ar));
    if (_empty->actionButton())
        _empty->actionButton()->setLabel(action);
    if (_description.iconOnlyButton)
        _button->setToolTip(action);
    else
        _button->setLabel(action);
    _states->retranslate();
    // Sets the items again after the faces have their new texts.
    _refresh();
    // A labelled button's width follows its language.
    if (!_description.iconOnlyButton)
        placeFloatingButton(this, _button);
}

void HrGridPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize can arrive before _place has run, while the button is still null.
    if (_button)
        placeFloatingButton(this, _button);
}

} // namespace velmora
