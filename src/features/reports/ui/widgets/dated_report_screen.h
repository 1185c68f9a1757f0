#pragma once

// The frame of a report whose figures follow one filter (a range, a day or a side) and that can
// show the server's figures instead of the local ones. A screen of it is a description (its
// providers, its title, the server's request and its reading, its range action) and the drawing
// of one set of figures; the frame owns the date action, its clear action and strip, the refresh,
// pull and revert, the source switch and the following of the local report.
//
//     TrialBalanceScreen::TrialBalanceScreen(QWidget *parent) : DatedReportScreen(description(), parent)
//     {
//         follow();
//     }

#include "core/utils/while_alive.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/providers/report_providers.h"
#include "features/reports/ui/widgets/report_screen_base.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"

#include <QBoxLayout>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace velmora {

template <typename T, typename F> struct DatedReportDescription {
    // The screen's object name.
    QString name;
    QString titleEn;
    QString titleAr;
    const Provider<QFuture<T>> *report = nullptr;
    const StateNotifierProvider<StateController<F>> *filter = nullptr;
    // The server's figures for a filter, and their reading at the given scale, as of the moment
    // the pull began.
    std::function<QCoro::Task<ServerReportResult>(ServerReportClient &, const F &)> fetch;
    std::function<T(const Json &, const F &, int scale, const QDateTime &moment)> parse;
    // The range action of a report of a range.
    ReportRangeOptions range;
};

// The fetch of a report the server gives for the chosen range.
inline auto fetchRange(QCoro::Task<ServerReportResult> (ServerReportClient::*request)(std::optional<QDateTime>, std::optional<QDateTime>))
{
    return [request](ServerReportClient &client, const DateRangeFilter &f) { return (client.*request)(f.from, f.to); };
}

// The reading of an answer that needs only the amount scale, whatever the filter and the moment.
template <typename F, typename T> auto readAtScale(T (*read)(const Json &, int))
{
    return [read](const Json &data, const F &, int scale, const QDateTime &) { return read(data, scale); };
}

template <typename T, typename F> class DatedReportScreen : public ReportScreenBase {
public:
    using Description = DatedReportDescription<T, F>;

    const ReportSourceSwitch<T> &sourceSwitch() const { return *_switch; }

    QCoro::Task<void> _pullFromServer()
    {
        if (!_scope)
            co_return;
        const F filter = _scope->read(*_d.filter);
        std::shared_ptr<ServerReportClient> client = _scope->read(serverReportClientProvider);
        const int scale = amountScale();
        const QDateTime moment = now();
        std::shared_ptr<ReportSourceSwitch<T>> source = _switch;
        auto pulling = source->pull([fetch = _d.fetch, client, filter] { return fetch(*client, filter); },
                                    [parse = _d.parse, filter, scale, moment](const Json &data) { return parse(data, filter, scale, moment); });
        co_await pulling;
    }

protected:
    DatedReportScreen(Description description, QWidget *parent)
        : ReportScreenBase({.switching = true}, parent), _d(std::move(description))
    {
        setObjectName(_d.name);
    }

    // Once the screen's own parts are placed: the date actions (a range, or the day of a report as
    // of a day, before the refresh) and the strip naming what is chosen, the frame's actions, the
    // filter and the report.
    void follow()
    {
        if constexpr (std::is_same_v<F, DateRangeFilter>)
            addRangeActions(*_d.filter, _d.range);
        else if constexpr (std::is_same_v<F, std::optional<QDateTime>>)
            addDayActions(*_d.filter);
        _frame->setOnRefresh(whileAlive(this, [this] { _refresh(); }));
        _frame->setOnPull(whileAlive(this, [this] { _pullFromServer(); }));
        _frame->setOnRevert(whileAlive(this, [this] { _switch->revert(); }));
        _switch->onChanged = whileAlive(this, [this] { render(); });
        _switch->onPullFailed = whileAlive(this, [this](std::exception_ptr) { tellPullFailed(); });
        if (_scope) {
            _scope->watch(this, *_d.filter, whileAlive(this, [this](const F &filter) {
                              _filter = filter;
                              retranslate();
                          }));
            followLocalReport<T>(this, *_d.report, whileAlive(this, [this](const LocalReportState<T> &state) {
                                     _local = state;
                                     render();
                                 }));
        }
        followLook();
    }

    // The screen's own texts, after the frame's.
    virtual void retranslateReport() {}
    // The content of one set of figures.
    virtual QWidget *buildContent(const T &data) = 0;

    void retranslate() override
    {
        const ResponsiveContext ctx(this);
        _frame->setTitle(ctx.text(_d.titleEn, _d.titleAr));
        if constexpr (std::is_same_v<F, DateRangeFilter>)
            showRange(_filter);
        else if constexpr (std::is_same_v<F, std::optional<QDateTime>>)
            showDay(_filter);
        retranslateReport();
    }

    void render() override
    {
        renderSwitching<T>(*_switch, _local, whileAlive(this, [this](const T &data) { return buildContent(data); }),
                           whileAlive(this, [this] {
                               if (_scope)
                                   _scope->invalidate(*_d.report);
                           }));
    }

    Description _d;
    std::shared_ptr<ReportSourceSwitch<T>> _switch = ReportSourceSwitch<T>::create();
    LocalReportState<T> _local;
    F _filter{};

private:
    void _refresh()
    {
        if (_scope)
            _scope->invalidate(*_d.report);
        _switch->revert();
    }
};

} // namespace velmora
