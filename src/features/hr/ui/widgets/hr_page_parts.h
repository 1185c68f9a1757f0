#pragma once

// What the HR pages share around their content: the theme's background, followed, the state of a
// list not ready to show, and a detail page's body, which waits with a busy ring, says why there is
// nothing to show, or shows the page.

#include "features/hr/ui/widgets/hr_widgets.h"

#include <QStackedWidget>
#include <QString>

namespace velmora {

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

} // namespace velmora
