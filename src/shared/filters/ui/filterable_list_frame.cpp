/*
 * Builds the page of a filtered list and turns its body between a loading, a failure, an empty and
 * a rows face. The constructor makes what the look asks for; the screen then places its chips and
 * rows, and only that puts the body into the layout. The faces are held by a VRetryStates, a
 * VListStates or the frame's own stack, and the show and query methods ask in that order. With a
 * banner set, the faces other than the rows sit in a second, inner stack. Presets and saves run as
 * coroutines that must expect the frame to be gone after a wait.
 */
#include "shared/filters/ui/filterable_list_frame.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/saved_filters_providers.h"
#include "shared/filters/ui/filter_app_bar_action.h"
#include "shared/filters/ui/manage_saved_filters_sheet.h"
#include "shared/filters/ui/save_filter_sheet.h"
#include "shared/filters/ui/saved_filters_strip.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_retry_states.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kSavedToastMs = 2000;

} // namespace

// Only what the look decides is made here. The callbacks that end in virtual methods are stored,
// not run, so a screen's overrides are first reached after its own construction. The texts stay
// blank until `_retranslate`.
FilterableListFrame::FilterableListFrame(FilterableListLook look, QWidget *parent)
    : QWidget(parent), _look(std::move(look)), _scope(ProviderScope::of(this))
{
    _layout = columnIn(this, _look.margins, _look.spacing);
    if (_look.appBar) {
        _bar = new PageAppBar(QString(), this);
        const QList<ListViewMode> modes = _look.viewModes.value_or(ListViewModeAction::defaultModes());
        // With an empty list `_viewMode` stays null, and the branches below put the filter action
        // alone in the bar, or nothing at all.
        if (!modes.isEmpty())
            _viewMode = new ListViewModeAction(_look.screenKey, modes, _bar);
        if (_look.savedFilters && _look.filterAction) {
            _filterAction = new FilterAppBarAction(whileAlive(this, [this] { _filterActionTapped(); }), _bar);
            _bar->addTrailing(_viewMode ? appBarActionRow({_viewMode, _filterAction}, _bar) : appBarActionRow({_filterAction}, _bar));
        } else if (_viewMode) {
            _bar->addTrailing(_viewMode);
        }
        _layout->addWidget(_bar);
    }

    if (_look.savedFilters) {
        // The strip starts with an empty filter: every list starts unfiltered.
        _strip = new SavedFiltersStrip(
            _look.screenKey, QStringLiteral("{}"), false, whileAlive(this, [this](SavedFilter preset) { _applyPreset(std::move(preset)); }),
            whileAlive(this, [this] { _openSaveSheet(); }), whileAlive(this, [this] { showManageSavedFiltersSheet(this, _look.screenKey); }), this);
        _layout->addWidget(_strip);
    }

    _body = new QStackedWidget(this);
    // A VListStates or VRetryStates brings its own loading and failure faces.
    const bool ownFaces = !_look.listStates && !_look.retryStates;
    // In the other two modes `_loading` and `_error` stay null, and the empty state is made below
    // only to be handed to the wrapper in `_placeChipsAndRows`.
    if (ownFaces) {
        _loading = _look.loadingRing ? busyRingPage(32, _body)
                                     : new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, _body);
        // The first page added to a QStackedWidget becomes its current one, so a new list opens on
        // the loading face.
        _body->addWidget(_loading);
    }
    // With `failureReadsEmpty` neither branch runs. `_error` then stays null, which is what
    // `_showFailure` tests for.
    if (ownFaces && _look.plainError && !_look.failureReadsEmpty) {
        const ResponsiveContext ctx(this);
        _errorText = new VText(QString(), ctx.textTheme().bodyMedium.withColor(ctx.theme()->colorScheme.error), _body);
        _errorText->setObjectName(_look.errorName);
        _errorText->setAlignment(Qt::AlignCenter);
        _error = _errorText;
        _body->addWidget(_error);
    } else if (ownFaces && !_look.failureReadsEmpty) {
        const ResponsiveContext ctx(this);
        _error = new QWidget(_body);
        auto *column = new QVBoxLayout(_error);
        column->addStretch(1);
        column->addWidget(new MaterialIconView(MaterialIcon::errorOutline, 48, kit::colors(this).danger, _error), 0, Qt::AlignHCenter);
        _errorTitle = new VText(QString(), ctx.theme()->textTheme.titleMedium.withWeight(700), _error);
        _errorTitle->setAlignment(Qt::AlignHCenter);
        column->addWidget(_errorTitle);
        _errorText = new VText(QString(), ctx.theme()->textTheme.bodyMedium.withColor(kit::colors(this).muted), _error);
        _errorText->setObjectName(_look.errorName);
        _errorText->setAlignment(Qt::AlignHCenter);
        column->addWidget(_errorText);
        if (_look.errorRetry) {
            _retry = new VButton(QString(), whileAlive(this, [this] { _retryTapped(); }), {.variant = VButtonVariant::outlined}, _error);
            _retry->setObjectName(_look.retryName);
            column->addWidget(_retry, 0, Qt::AlignHCenter);
        }
        column->addStretch(1);
        _body->addWidget(_error);
    }
    VEmptyStateOptions empty{.icon = _look.emptyIcon, .tone = VEmptyTone::neutral, .compact = _look.emptyCompact};
    if (_look.emptyHasAction) {
        // Placeholders, so that the line and the button exist; the screen's texts replace them.
        if (_look.emptyHelpLine)
            empty.subtitle = QStringLiteral(" ");
        empty.actionLabel = QStringLiteral(" ");
        empty.onAction = whileAlive(this, [this] { _emptyActionTapped(); });
    }
    _empty = new VEmptyState(QString(), empty, _body);
    _empty->setObjectName(_look.emptyName);
    // The pages now stand as loading 0, failure 1, empty 2, or loading 0, empty 1 without a
    // failure face. The rows are added after them.
    if (ownFaces)
        _body->addWidget(_empty);
}

// Without a provider scope nothing is watched and `_retranslate` is not run from here, so the
// title, the empty text and the labels keep their blank starts.
void FilterableListFrame::_followLanguage()
{
    // The watch answers at once: only a screen built whole can take it.
    if (_scope) {
        _scope->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>(
                          whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) { _retranslate(); })));
    }
}

FilterableListFrame::~FilterableListFrame() = default;

// The grid is remembered apart from `_rows`, which may come to point at a wrapper around it,
// because `_pageNearEnd` needs the grid's own scroll bar.
void FilterableListFrame::_placeChipsAndGrid(QWidget *chips, AdaptiveItemGridBase *grid)
{
    _grid = grid;
    _grid->setObjectName(_look.gridName);
    _placeChipsAndRows(chips, grid);
}

// Must run before the rows can be shown, since `_rows` is null until then. It appends to the
// layout, so the chips and the body end up below what stands there already.
void FilterableListFrame::_placeChipsAndRows(QWidget *chips, QWidget *rows)
{
    _layout->addWidget(chips);
    // Made after the body, the chips still come before it among the children, as on the screen:
    // whatever walks the page in order meets the filters before the rows.
    chips->stackUnder(_body);
    _rows = rows;
    // A wrapper takes both the rows and the empty state, and `_rows` then names the wrapper, the
    // only page the body gets here. If the look sets both flags, `listStates` wins.
    if (_look.listStates)
        _rows = _states = new VListStates(rows, _empty, _body);
    else if (_look.retryStates)
        _rows = _retryStates = new VRetryStates(rows, _empty, whileAlive(this, [this] { _retryTapped(); }), _body);
    _body->addWidget(_rows);
    _layout->addWidget(_body, 1);
}

// Each call inserts directly under the bar, so of two widgets placed this way the later one stands
// higher. With the bar at index 0 the widget goes to 1 and its gap to 2; without a bar they go to
// 0 and 1.
void FilterableListFrame::_placeUnderBar(QWidget *widget, int gapAfter)
{
    const int at = _bar ? _layout->indexOf(_bar) + 1 : 0;
    _layout->insertWidget(at, widget);
    if (gapAfter > 0)
        _layout->insertSpacing(at + 1, gapAfter);
}

void FilterableListFrame::_placeUnderStrip(QWidget *widget)
{
    // Without a strip the widget goes right under the bar, and without either to the top of the
    // column.
    QWidget *above = _strip ? static_cast<QWidget *>(_strip) : _bar;
    _layout->insertWidget(above ? _layout->indexOf(above) + 1 : 0, widget);
}

// Moves the frame's own faces out of the body into an inner stack below the banner. The body is
// then left with two kinds of page: the banner box, and the rows once they are placed.
void FilterableListFrame::_setBanner(std::function<QWidget *(QWidget *)> make, QMargins margins, int spacing)
{
    _makeBanner = std::move(make);
    _bannerBox = new QWidget(_body);
    auto *column = columnIn(_bannerBox, margins, spacing);
    _faces = new QStackedWidget(_bannerBox);
    column->addWidget(_faces, 1);
    // Read before the faces move, because a stack picks another current page when it loses the one
    // it shows.
    QWidget *shown = _body->currentWidget();
    for (QWidget *face : {_loading, _error, static_cast<QWidget *>(_empty)}) {
        if (!face)
            continue;
        _body->removeWidget(face);
        _faces->addWidget(face);
    }
    _body->insertWidget(0, _bannerBox);
    // Going through `_showFace` brings back the face that was showing and makes the first banner.
    // Rows that were showing stay, without a banner.
    if (shown && shown != _rows)
        _showFace(shown);
}

QStackedWidget *FilterableListFrame::_faceStack() const
{
    return _faces ? _faces : _body;
}

// Rows, or any face when there is no banner, only turn the body. Other faces get a newly made
// banner, even when the same face is shown twice running. The old banner stays in its hidden box
// while the rows show and is replaced when the next face comes.
void FilterableListFrame::_showFace(QWidget *face)
{
    if (!_faces || face == _rows) {
        _body->setCurrentWidget(face);
        return;
    }
    auto *column = static_cast<QVBoxLayout *>(_bannerBox->layout());
    if (_banner) {
        column->removeWidget(_banner);
        // `deleteLater` waits for the event loop, so the old banner is hidden at once; otherwise
        // it could still be painted beside the new one.
        _banner->hide();
        _banner->deleteLater();
    }
    _banner = _makeBanner(_bannerBox);
    column->insertWidget(0, _banner);
    _faces->setCurrentWidget(face);
    _body->setCurrentWidget(_bannerBox);
}

QWidget *FilterableListFrame::_bodyStack() const
{
    return _body;
}

// The new face takes the index of the old one, or 1, right after the loading face, when the frame
// had none. `message` has to live as long as the face, since `_showFailure` writes to it and
// `errorText` reads it.
void FilterableListFrame::_setErrorFace(QWidget *face, VText *message)
{
    QStackedWidget *stack = _faceStack();
    const int at = _error ? stack->indexOf(_error) : 1;
    if (_error) {
        stack->removeWidget(_error);
        _error->deleteLater();
    }
    _error = face;
    // The title and the retry button were children of the face being deleted; `_retranslate` skips
    // them once they are null.
    _errorTitle = nullptr;
    _retry = nullptr;
    _errorText = message;
    stack->insertWidget(at, _error);
}

// Needs the frame's own loading face, so it is not for a look with `listStates` or `retryStates`,
// where `_loading` is null.
void FilterableListFrame::_setLoadingFace(QWidget *face)
{
    QStackedWidget *stack = _faceStack();
    // Noted before the removal, which makes the stack turn to another page. Without turning back
    // at the end, a list still loading would show the wrong face.
    const bool shown = stack->currentWidget() == _loading;
    const int at = stack->indexOf(_loading);
    stack->removeWidget(_loading);
    _loading->deleteLater();
    _loading = face;
    stack->insertWidget(at, _loading);
    if (shown)
        stack->setCurrentWidget(_loading);
}

// Needs the grid from `_placeChipsAndGrid`. With a distance of 200 and a maximum of 1000, a value
// of 801 asks for the next page and 800 does not. Rows too few to scroll have a maximum of 0, and
// 0 > -200 asks as well. Every scroll step within the distance asks again, so `nextPage` has to
// bear repeated calls.
void FilterableListFrame::_pageNearEnd(int distance, std::function<void()> nextPage)
{
    QScrollBar *bar = _grid->verticalScrollBar();
    auto check = whileAlive(this, [this, bar, distance, nextPage = std::move(nextPage)] {
        if (_showsRows() && bar->value() > bar->maximum() - distance)
            nextPage();
    });
    connect(bar, &QScrollBar::valueChanged, this, check);
    connect(bar, &QScrollBar::rangeChanged, this, check);
}

void FilterableListFrame::_keepAtEndCorner(QWidget *button)
{
    // There is one slot for the corner: an end action from the look, made later in `_retranslate`,
    // takes the place of this button.
    _endButton = button;
    _placeEndButton();
}

// Parts the look left out are null and are skipped. The end button is placed again at the end,
// because a new label can change its size.
void FilterableListFrame::_retranslate()
{
    const ResponsiveContext ctx(this);
    if (_bar)
        _bar->setTitle(ctx.text(_look.title.en, _look.title.ar));
    if (_errorTitle)
        _errorTitle->setText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")));
    if (_retry)
        _retry->setLabel(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")));
    // The title depends on the filter as well as on the language, and `_showFilterState` does not
    // touch it. After a change of filter it is right only once this has run again.
    _empty->titleText()->setText(_filterIsEmpty() ? ctx.text(_look.empty.en, _look.empty.ar)
                                                  : ctx.text(QStringLiteral("No matching results"), QStringLiteral("لا نتائج مطابقة")));
    // Made with the first texts, once the screen's own parts exist.
    if (!_endAction && !_look.endAction.label.en.isEmpty()) {
        // The English label alone decides whether there is a button, and the null test keeps later
        // language changes from making a second one.
        _endAction = new VButton(QString(), whileAlive(this, [this] { _endActionTapped(); }),
                                 {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = _look.endAction.icon}, this);
        _endAction->setObjectName(_look.endAction.name);
        _endButton = _endAction;
    }
    if (_endAction)
        _endAction->setLabel(ctx.text(_look.endAction.label.en, _look.endAction.label.ar));
    _placeEndButton();
}

// The strip and the filter action are tested apart, since a look can keep the presets without the
// action. An empty filter cannot be saved as a preset.
void FilterableListFrame::_showFilterState(const QString &json, bool empty, int activeCount)
{
    if (_strip) {
        _strip->setCurrentJson(json);
        _strip->setCanSave(!empty);
    }
    if (_filterAction)
        _filterAction->setActiveCount(activeCount);
}

void FilterableListFrame::_showLoading()
{
    if (_retryStates)
        return _retryStates->showLoading();
    if (_states)
        return _states->showLoading();
    _showFace(_loading);
}

// The wrappers are asked first, so `failureReadsEmpty` has no effect on them. In the frame's own
// stack a missing failure face turns the failure into an empty answer: the message is dropped and
// `errorText` stays empty.
void FilterableListFrame::_showFailure(const QString &message)
{
    if (_retryStates)
        return _retryStates->showError(message);
    if (_states)
        return _states->showError(message);
    if (!_error) {
        _showAnswer(true);
        return;
    }
    _errorText->setText(message);
    _showFace(_error);
}

void FilterableListFrame::_showAnswer(bool empty)
{
    if (_retryStates)
        return empty ? _retryStates->showEmpty() : _retryStates->showContent();
    if (_states)
        return empty ? _states->showEmpty() : _states->showContent();
    _showFace(empty ? static_cast<QWidget *>(_empty) : _rows);
}

bool FilterableListFrame::_showsRows() const
{
    if (_retryStates)
        return _retryStates->face() == QLatin1String("content");
    if (_states)
        return _states->face() == VListStates::Face::content;
    // This holds with a banner too, as the body's current page is then the banner box and not the
    // rows.
    return _body->currentWidget() == _rows;
}

bool FilterableListFrame::showsLoading() const
{
    if (_retryStates)
        return _retryStates->face() == QLatin1String("loading");
    if (_states)
        return _states->face() == VListStates::Face::loading;
    // The inner stack under a banner keeps its last face while the rows show. After loading and
    // then rows it still points at the loading face, so the rows have to be ruled out first.
    return !_showsRows() && _faceStack()->currentWidget() == _loading;
}

bool FilterableListFrame::showsEmptyState() const
{
    if (_retryStates)
        return _retryStates->face() == QLatin1String("empty");
    if (_states)
        return _states->face() == VListStates::Face::empty;
    return !_showsRows() && _faceStack()->currentWidget() == _empty;
}

QString FilterableListFrame::errorText() const
{
    if (_retryStates)
        return _retryStates->face() == QLatin1String("error") ? _retryStates->errorText() : QString();
    if (_states)
        return _states->face() == VListStates::Face::error ? _states->errorText()->text() : QString();
    // `_error` is tested first because `_errorText` is null when there is no failure face.
    return _error && !_showsRows() && _faceStack()->currentWidget() == _error ? _errorText->text() : QString();
}

// A QCoro task starts at once, so the filter is applied before this returns. Dropping the task
// does not stop it, and the recording finishes on its own.
void FilterableListFrame::_applyPreset(SavedFilter preset)
{
    _applyPresetAndRecord(std::move(preset));
}

QCoro::Task<void> FilterableListFrame::_applyPresetAndRecord(SavedFilter preset)
{
    _applyFilterJson(preset.filterJson);
    if (!_scope)
        co_return;
    // Recording the use orders the strip; the filter is applied either way. Nothing of the frame
    // is used past the wait: it may be gone by then.
    auto controller = _scope->read(savedFiltersControllerProvider);
    const QString component = _look.component;
    // A failed recording is only logged: the filter is already in force, and the caller's wait
    // ends normally.
    try {
        auto touching = controller->touchLastUsed(preset.id);
        co_await touching;
    } catch (...) {
        debugLog(component, exceptionText(std::current_exception()));
    }
}

// A sheet closed without a choice, a frame gone meanwhile or a missing scope ends this quietly,
// with nothing saved.
QCoro::Task<void> FilterableListFrame::_openSaveSheet()
{
    QPointer<FilterableListFrame> self(this);
    auto asking = showSaveFilterSheet(this, std::nullopt, _suggestedPresetName());
    const std::optional<SaveFilterResult> chosen = co_await asking;
    if (!self || !chosen || !self->_scope)
        co_return;
    auto controller = self->_scope->read(savedFiltersControllerProvider);
    const QString component = self->_look.component;
    try {
        // The filter is read after the sheet has closed, so the preset holds the filter in force
        // at that moment, not the one from when the sheet opened.
        auto creating = controller->create(self->_look.screenKey, chosen->name, self->_filterJson(), chosen->icon, chosen->color);
        co_await creating;
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        // Logged even when the frame is gone, which is why the component name was copied before
        // the wait. The toast needs a living frame.
        debugLog(component, text);
        if (self && self->_look.saveFailureToast)
            VToast::show(self, ResponsiveContext(self).text(QStringLiteral("Error: "), QStringLiteral("خطأ: ")) + text,
                         {.kind = VToastKind::danger});
        co_return;
    }
    if (!self)
        co_return;
    // Earlier toasts are cleared, so an old failure message does not stand beside the success.
    VToast::removeAll(self);
    VToast::show(self, ResponsiveContext(self).text(QStringLiteral("Filter saved"), QStringLiteral("تم حفظ الفلتر")),
                 {.durationMs = kSavedToastMs, .kind = VToastKind::ok});
}

void FilterableListFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The end button made by the frame is in no layout, so each resize has to move it to the
    // corner by hand.
    _placeEndButton();
}

void FilterableListFrame::_placeEndButton()
{
    if (_endButton)
        VFloatingButton::placeAtEndCorner(_endButton);
}

} // namespace velmora
