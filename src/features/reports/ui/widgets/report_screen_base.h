#pragma once

// What every report screen does alike around its own figures: it is built on a ReportFrame, shows
// its texts again when the language or the theme changes, and tells of a failed pull with the one
// message for 4 seconds. A screen that can show the server's figures keeps a ReportSourceSwitch
// and draws through render().

#include "features/reports/providers/report_source_switch.h"
#include "features/reports/ui/widgets/local_report_follower.h"
#include "features/reports/ui/widgets/report_frame.h"

#include <QDate>
#include <QWidget>

#include <memory>

namespace velmora {

class ProviderScope;

class ReportScreenBase : public QWidget {
    Q_OBJECT
public:
    ReportFrame *frame() const { return _frame; }

    // The first day the date pickers offer.
    static QDate firstPickableDate() { return QDate(2020, 1, 1); }

protected:
    ReportScreenBase(ReportFrame::Options options, QWidget *parent);

    // Watches the language and the theme; each change calls retranslate() and render().
    void followLook();
    virtual void retranslate() = 0;
    virtual void render() = 0;

    // Shows the failed pull's message.
    void tellPullFailed();
    // A widget of the content shown (the first of its type, or the one of that name), else null.
    template <typename W = QWidget> W *contentChild(const QString &name = QString()) const
    {
        QWidget *content = _frame->content();
        return content ? content->findChild<W *>(name) : nullptr;
    }
    // Local time, from the scope's clock.
    QDateTime now() const;
    // The places the server's amounts are read to.
    int amountScale() const;

    // Draws the switch's state: its server figures, or the local state, with the pull button's busy
    // state and the source strip. `build` makes the content of one set of figures.
    template <typename T>
    void renderSwitching(const ReportSourceSwitch<T> &source, const LocalReportState<T> &local,
                         const std::function<QWidget *(const T &)> &build, std::function<void()> retry)
    {
        _frame->setPulling(source.isPulling());
        _frame->setSource(source.source(), source.computedAt());
        if (const T *server = source.shownServerData()) {
            _frame->showContent(build(*server));
            return;
        }
        if (local.data)
            _frame->showContent(build(*local.data));
        else if (local.error)
            _frame->showError(*local.error, std::move(retry));
        else
            _frame->showLoading();
    }

    ProviderScope *_scope;
    ReportFrame *_frame;
};

} // namespace velmora
