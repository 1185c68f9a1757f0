/*
 * Lays out the page that reports share and turns its body between progress, failure and content.
 * showLoading(), showError() and showContent() each record the state and select the matching page
 * of one stack. The buttons are made once, and their handlers look up the stored callbacks when
 * pressed, so a callback may be set later, replaced or left empty. Without the switching option
 * the refresh button, the pull button and the source strip stay null, and the calls meant for them
 * do nothing.
 */
#include "features/reports/ui/widgets/report_frame.h"

#include "core/router/ui/page_app_bar.h"
#include "core/utils/while_alive.h"
#include "features/reports/providers/report_frame_texts.h"
#include "features/reports/ui/widgets/pull_from_server_button.h"
#include "features/reports/ui/widgets/report_source_indicator.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {
constexpr int kActionSize = 36;
}

ReportFrame::ReportFrame(Options options, QWidget *parent) : QWidget(parent), _options(options)
{
    setObjectName(QStringLiteral("reportFrame"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *layout = columnIn(this);

    _bar = new PageAppBar(QString(), this);
    auto *actions = new QWidget(_bar);
    // Kept at its own width: the tool bar would otherwise spread the buttons over its free space.
    actions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Must be set before the first makeAction() call, which takes the new button's parent from
    // this row.
    _actions = rowIn(actions, {}, 4);
    _bar->addTrailing(actions);
    layout->addWidget(_bar);

    if (_options.switching) {
        _refresh = makeAction(MaterialIcon::refresh, QString(), whileAlive(this, [this] {
            if (_onRefresh)
                _onRefresh();
        }));
        _refresh->setObjectName(QStringLiteral("reportRefresh"));
        _actions->addWidget(_refresh);
        _pull = new PullFromServerButton(false, whileAlive(this, [this] {
            if (_onPull)
                _onPull();
        }), ReportFrameTexts::pullTooltip(!ResponsiveContext(this).l10n()->isEnglish()), actions);
        _actions->addWidget(_pull);
    }

    auto *header = new QWidget(this);
    _header = columnIn(header);
    layout->addWidget(header);

    // The pages are later selected by number, so the order of adding matters: 0 is progress, 1 the
    // failure, 2 the content.
    _body = new QStackedWidget(this);
    auto *loading = new QWidget(_body);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new BusyRing(32, loading), 0, Qt::AlignCenter);
    _body->addWidget(loading);

    auto *failure = new QWidget(_body);
    failure->setObjectName(QStringLiteral("reportError"));
    auto *failureColumn = columnIn(failure, QMargins(24, 24, 24, 24), 16);
    failureColumn->addStretch(1);
    _error = new VText(QString(), theme->textTheme.bodyMedium.withColor(theme->colorScheme.error), failure);
    _error->setObjectName(QStringLiteral("reportErrorText"));
    _error->setAlignment(Qt::AlignHCenter);
    failureColumn->addWidget(_error);
    _retry = new VButton(QString(), whileAlive(this, [this] {
        if (_retryAction)
            _retryAction();
    }), {}, failure);
    _retry->setObjectName(QStringLiteral("reportRetry"));
    failureColumn->addWidget(_retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);
    _body->addWidget(failure);

    // This page stays for the life of the frame; showContent() only exchanges the widget inside
    // its column.
    _contentPage = new QWidget(_body);
    columnIn(_contentPage);
    _body->addWidget(_contentPage);
    layout->addWidget(_body, 1);

    if (_options.switching) {
        _indicator = new ReportSourceIndicator(ReportSource::local, std::nullopt, whileAlive(this, [this] {
            if (_onRevert)
                _onRevert();
        }), this);
        layout->addWidget(_indicator);
    }
    // Comes last because it writes to widgets made above: the error label, the retry button and
    // the refresh tooltip were created with empty texts.
    retranslate();
}

void ReportFrame::setTitle(const QString &title)
{
    _bar->setTitle(title);
}

// Only makes the button. Its place in the row comes from addAction(), or from the constructor for
// the refresh button.
VButton *ReportFrame::makeAction(MaterialIcon icon, const QString &tooltip, std::function<void()> onPressed)
{
    auto *button = new VButton(QString(), std::move(onPressed), {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = icon},
                               _actions->parentWidget());
    button->setFixedSize(kActionSize, kActionSize);
    button->setToolTip(tooltip);
    return button;
}

void ReportFrame::addAction(QWidget *action)
{
    action->setParent(_actions->parentWidget());
    // The counter is the index of the next free place ahead of the frame's own buttons. With
    // refresh and pull in the row, the first action goes in at 0 and the second at 1, giving
    // first, second, refresh, pull.
    _actions->insertWidget(_ownActions++, action);
}

void ReportFrame::setPulling(bool pulling)
{
    if (_pull)
        _pull->setLoading(pulling);
}

void ReportFrame::setSource(ReportSource source, std::optional<QDateTime> computedAt)
{
    if (_indicator)
        _indicator->setSource(source, std::move(computedAt));
}

// The last content stays alive behind the progress page, and content() still returns it.
void ReportFrame::showLoading()
{
    _state = State::loading;
    _body->setCurrentIndex(0);
}

void ReportFrame::showError(const QString &message, std::function<void()> retry)
{
    _state = State::error;
    // The bare message is kept apart from the label, so that retranslate() can put it together
    // again with the prefix of another language.
    _errorMessage = message;
    _retryAction = std::move(retry);
    retranslate();
    _body->setCurrentIndex(1);
}

void ReportFrame::showContent(QWidget *content)
{
    _state = State::content;
    // Passing the widget already shown must not delete it. A replaced one is hidden at once, since
    // deleteLater() leaves it in the layout until control returns to the event loop, where it
    // would appear next to its successor.
    if (_content && _content != content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = content;
    // Null is allowed: it leaves the content page empty and content() returns null.
    if (content) {
        content->setParent(_contentPage);
        static_cast<QVBoxLayout *>(_contentPage->layout())->addWidget(content);
        // Changing the parent hides a widget in Qt, so it has to be shown again.
        content->show();
    }
    _body->setCurrentIndex(2);
}

QString ReportFrame::errorText() const
{
    // The label holds the "Error: " prefix in the other states too, so its text counts only in the
    // error state.
    return _state == State::error ? _error->text() : QString();
}

// Covers only the frame's own texts. The title and the tooltips of added actions belong to the
// screen, which has to set them again itself.
void ReportFrame::retranslate()
{
    const ResponsiveContext ctx(this);
    _error->setText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + _errorMessage);
    _retry->setLabel(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")));
    if (_refresh)
        _refresh->setToolTip(ctx.text(QStringLiteral("Refresh Data"), QStringLiteral("تحديث البيانات")));
    if (_pull)
        _pull->setTooltip(ReportFrameTexts::pullTooltip(!ctx.l10n()->isEnglish()));
}

} // namespace velmora
