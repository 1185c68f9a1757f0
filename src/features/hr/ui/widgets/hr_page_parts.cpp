/*
 * Gives HR pages a background that follows the theme and a stacked body for their loading ring,
 * message and content. HrDetailPage sets that body under an app bar and answers questions about
 * its state from it. The body keeps no separate flag: the widget on top of the stack is the state.
 */
#include "features/hr/ui/widgets/hr_page_parts.h"

#include "core/router/ui/page_app_bar.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_text.h"

#include <QVBoxLayout>

namespace velmora {

void followHrBackground(QWidget *page)
{
    ResponsiveContext::watchTheme(page, whileAlive(page, [page](const ThemeData &theme) {
        // Works on a copy of the page's current palette, so roles other than Window keep their
        // colours.
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, theme.kit.background);
        page->setPalette(pal);
    }));
}

HrDetailBody::HrDetailBody(const QString &messageName, QWidget *parent) : QStackedWidget(parent)
{
    _loading = new QWidget(this);
    auto *loadingColumn = new QVBoxLayout(_loading);
    loadingColumn->addWidget(new BusyRing(32, _loading), 0, Qt::AlignCenter);
    // A stacked widget shows the first widget it is given, so a new body starts on the ring.
    addWidget(_loading);
    _message = new VText(QString(), ResponsiveContext(this).textTheme().bodyMedium, this);
    _message->setObjectName(messageName);
    _message->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    addWidget(_message);
}

void HrDetailBody::showLoading()
{
    setCurrentWidget(_loading);
}

void HrDetailBody::showMessage(const QString &text)
{
    _message->setText(text);
    setCurrentWidget(_message);
}

bool HrDetailBody::isLoading() const
{
    return currentWidget() == _loading;
}

QString HrDetailBody::message() const
{
    // The label keeps its last text when another face is shown, so the text alone does not tell
    // whether it is visible.
    return currentWidget() == _message ? _message->text() : QString();
}

HrDetailPage::HrDetailPage(const QString &name, const QString &messageName, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    auto *layout = pageColumn(this);
    _bar = new PageAppBar(QString(), this);
    layout->addWidget(_bar);
    _body = new HrDetailBody(messageName, this);
    layout->addWidget(_body, 1);
}

bool HrDetailPage::isLoading() const
{
    return _body->isLoading();
}

QString HrDetailPage::messageText() const
{
    return _body->message();
}

} // namespace velmora
