#pragma once

// What the screens of the reports that ask the server first share: the app bar's date range (the
// base's), refresh and cloud actions, and the report's state drawn from its provider. A refresh
// keeps the figures shown until the new ones arrive; a new filter shows the progress instead.

#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/utils/while_alive.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/providers/report_frame_texts.h"
#include "features/reports/ui/widgets/report_screen_base.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"

#include <QBoxLayout>
#include <QFuture>

#include <memory>
#include <optional>

namespace velmora {

template <typename T> class ServerFirstReportScreen : public ReportScreenBase {
public:
    VButton *refreshAction() const { return _refreshAction; }
    VButton *cloudAction() const { return _cloudAction; }
    // Loading and failure; the figures themselves are `shownReport`.
    const LocalReportState<T> &reportState() const { return _state; }
    // The figures on screen (kept while a refresh runs), or null before the first.
    const T *shownReport() const { return _shown.get(); }

    // Invalidates the report, keeping the figures shown until the new ones arrive.
    void refresh()
    {
        _keepShown = true;
        if (_scope && _provider)
            _scope->invalidate(*_provider);
    }

protected:
    explicit ServerFirstReportScreen(QWidget *parent) : ReportScreenBase({.switching = false}, parent) {}

    // The date range action and strip, bound to the report's range.
    void addDateRange(const RangeFilterProvider &filter)
    {
        addRangeActions(filter, {});
        if (_scope)
            _scope->watch(this, filter, whileAlive(this, [this](const DateRangeFilter &value) {
                              _filter = value;
                              filterChanged();
                              retranslate();
                          }));
    }

    // The refresh and cloud actions after the report's own, then the report's state.
    void followReport(const Provider<QFuture<T>> &provider)
    {
        _provider = &provider;
        _refreshAction = _frame->makeAction(MaterialIcon::refresh, QString(), whileAlive(this, [this] { refresh(); }));
        _refreshAction->setObjectName(QStringLiteral("reportRefresh"));
        _frame->addAction(_refreshAction);
        // The report asks the server first whenever the device is online, so fetching again is
        // all the cloud does.
        _cloudAction = _frame->makeAction(MaterialIcon::cloudDownload, QString(), whileAlive(this, [this] { refresh(); }));
        _cloudAction->setObjectName(QStringLiteral("reportCloud"));
        _frame->addAction(_cloudAction);
        followLocalReport<T>(this, provider, whileAlive(this, [this](LocalReportState<T> state) {
                                 // The figures are held once, by the screen, and its rows read them in place.
                                 _fresh = state.data.has_value();
                                 if (state.data) {
                                     _shown = std::make_shared<const T>(std::move(*state.data));
                                     state.data.reset();
                                 }
                                 _state = std::move(state);
                                 render();
                             }));
    }

    // A new filter: the next computation shows its progress.
    void filterChanged() { _keepShown = false; }

    // The tooltips and the range strip in the current language; a screen adds its own texts.
    void retranslateShared()
    {
        const ResponsiveContext ctx(this);
        showRange(_filter);
        if (_refreshAction)
            _refreshAction->setToolTip(ctx.text(QStringLiteral("Refresh Data"), QStringLiteral("تحديث البيانات")));
        if (_cloudAction)
            _cloudAction->setToolTip(ReportFrameTexts::pullTooltip(!ctx.l10n()->isEnglish()));
    }

    void render() override
    {
        if (_fresh && _shown) {
            _frame->showContent(buildContent(*_shown));
            return;
        }
        if (_state.error) {
            _frame->showError(*_state.error, whileAlive(this, [this] { refresh(); }));
            return;
        }
        if (_keepShown && _shown) {
            _frame->showContent(buildContent(*_shown));
            return;
        }
        _frame->showLoading();
    }

    // `data` is the report shown (`shownReport`).
    virtual QWidget *buildContent(const T &data) = 0;

    // A part of the report shown, held by the report: for rows that read it without a copy.
    template <typename V> std::shared_ptr<const V> shared(const V &part) const { return std::shared_ptr<const V>(_shown, &part); }

    DateRangeFilter _filter;
    LocalReportState<T> _state;
    std::shared_ptr<const T> _shown;
    bool _fresh = false; // _shown is the outcome of the newest computation
    bool _keepShown = false;
    const Provider<QFuture<T>> *_provider = nullptr;
    VButton *_refreshAction = nullptr;
    VButton *_cloudAction = nullptr;
};

} // namespace velmora
