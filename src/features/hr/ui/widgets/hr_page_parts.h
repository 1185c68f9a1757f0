#pragma once

// What the HR pages share around their content: the theme's background, followed, the state of a
// list not ready to show, and a detail page's body, which waits with a busy ring, says why there is
// nothing to show, or shows the page, and the page about one record built on that body.

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "shared/extensions/responsive_context.h"

#include <QStackedWidget>
#include <QString>

namespace velmora {

class PageAppBar;
class VText;

// Shows the state of a list that is not ready to show (loading, failed, empty); true when it holds
// items to show.
template <typename V> bool hrListReady(HrStateView *states, const V &value)
{
    if (value.isLoading()) {
        states->showLoading();
        return false;
    }
    if (value.error) {
        states->showFailure(*value.error);
        return false;
    }
    if (value.data->empty()) {
        states->showEmpty();
        return false;
    }
    return true;
}

// Fills `page` with the theme's background now and whenever the theme changes.
void followHrBackground(QWidget *page);

class HrDetailBody : public QStackedWidget {
    Q_OBJECT
public:
    // `messageName` names the message, which tests and the screen's readers look up.
    HrDetailBody(const QString &messageName, QWidget *parent = nullptr);

    void showLoading();
    void showMessage(const QString &text);
    bool isLoading() const;
    // The message when it is the one shown, else empty.
    QString message() const;

private:
    QWidget *_loading;
    VText *_message;
};

// An HR page about one record: the app bar over a body that waits with a busy ring, says why there
// is nothing to show, or shows the page, on the theme's background. A screen of that kind builds
// its content into the body, names the providers it shows and draws them; the page follows them,
// the theme and the language.
class HrDetailPage : public QWidget {
    Q_OBJECT
public:
    PageAppBar *appBar() const { return _bar; }
    bool isLoading() const;
    // The centred text shown in place of the record (a failure, "No data available"), or empty.
    QString messageText() const;

protected:
    // `messageName` names the body's message, which tests and the screen's readers look up.
    HrDetailPage(const QString &name, const QString &messageName, QWidget *parent);

    // The last step of the screen's constructor: draws the record again whenever one of the
    // providers changes, and the texts in each language. Providers live for the program.
    template <typename... P> void follow(const P &...providers)
    {
        if (auto *scope = ProviderScope::of(this)) {
            const auto refresh = whileAlive(this, [this](const auto &) { _refresh(); });
            (scope->watch(this, providers, refresh), ...);
        }
        followHrBackground(this);
        ResponsiveContext::watchL10n(this, whileAlive(this, [this](const AppLocalizations &) { _retranslate(); }));
    }

    // The page's texts in the current language, then the record drawn again.
    virtual void _retranslate() = 0;
    virtual void _refresh() = 0;

    PageAppBar *_bar;
    HrDetailBody *_body;
};

} // namespace velmora
