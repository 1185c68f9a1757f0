/*
 * Lays a dimmed layer over the context's window, places the content on a panel inside it and ends
 * exactly once. open() creates, places and shows the host; finish(), dismiss() and the destructor
 * are the ways to end it. The outcome lives in a shared object, so a coroutine waiting for the
 * result can still read it after the widget is deleted. That coroutine is resumed from the event
 * loop, not from inside the call that ended the sheet.
 */
#include "shared/filters/ui/filter_sheet_host.h"

#include "shared/filters/ui/filter_chip.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace velmora {

// The content must not be null, and the host becomes its parent. A null context gives a separate
// 480 by 720 window.
FilterSheetHost *FilterSheetHost::open(QWidget *context, QWidget *content, Placement placement,
                                       std::optional<qreal> heightFactor)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *host = new FilterSheetHost(window, content, placement, heightFactor);
    if (context)
        host->setLayoutDirection(context->layoutDirection());
    host->_place();
    host->show();
    host->raise();
    // Keys the content leaves unhandled travel up to the host, which is how Escape reaches
    // keyPressEvent.
    content->setFocus();
    return host;
}

FilterSheetHost *FilterSheetHost::of(const QWidget *widget)
{
    for (auto *w = widget; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<FilterSheetHost *>(const_cast<QWidget *>(w)))
            return host;
    }
    return nullptr;
}

FilterSheetHost::FilterSheetHost(QWidget *window, QWidget *content, Placement placement, std::optional<qreal> heightFactor)
    : QWidget(window), _content(content), _placement(placement), _heightFactor(heightFactor)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    content->setParent(this);
    content->show();
    if (window)
        window->installEventFilter(this);
    else
        resize(480, 720);
}

FilterSheetHost::~FilterSheetHost()
{
    // After finish() or dismiss() the waiter is already scheduled. Otherwise the result stays
    // empty and reads as dismissed, and finished() is not emitted.
    if (_outcome->finished)
        return;
    _outcome->finished = true;
    auto outcome = _outcome;
    QTimer::singleShot(0, [outcome] {
        if (auto h = std::exchange(outcome->waiter, {}))
            h.resume();
    });
}

QRect FilterSheetHost::_panelRect() const
{
    const QRect area = rect();
    if (!_content)
        return {};
    if (_placement == Placement::dialog) {
        // Keeps 24 px free at each side: a 400 px window gives a 352 px dialog, a 1000 px one the
        // full 420.
        const int w = std::min(area.width() - 48, 420);
        const int h = std::min(area.height() - 48, std::max(_content->sizeHint().height(), _content->minimumSizeHint().height()));
        return QRect(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
    }
    const int w = std::min(area.width(), 640);
    int h = _heightFactor ? int(area.height() * *_heightFactor) : _content->sizeHint().height();
    if (!_heightFactor && _content->hasHeightForWidth())
        h = _content->heightForWidth(w);
    // Caps a given height factor as well: in a window 800 px high the sheet gets at most 760.
    h = std::min(h, int(area.height() * 0.95));
    // QRect::bottom() is the last row inside, 799 for a height of 800, so the 1 makes a 400 px
    // sheet start at 400 and end flush.
    return QRect(area.center().x() - w / 2, area.bottom() + 1 - h, w, h);
}

void FilterSheetHost::_place()
{
    if (auto *w = parentWidget())
        setGeometry(w->rect());
    if (_content)
        _content->setGeometry(_panelRect());
    update();
}

bool FilterSheetHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _place();
    if (event->type() == QEvent::LayoutRequest && watched == _content)
        _place();
    return QWidget::eventFilter(watched, event);
}

void FilterSheetHost::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
    const QRectF panel = _panelRect();
    QPainterPath path;
    if (_placement == Placement::dialog) {
        path.addRoundedRect(panel, 20, 20);
    } else {
        // Rounded top corners, square bottom ones.
        path.addRoundedRect(panel.adjusted(0, 0, 0, 20), 20, 20);
        path = path.intersected([&] {
            QPainterPath clip;
            clip.addRect(panel);
            return clip;
        }());
    }
    p.fillPath(path, FilterColors::of(this).card);
}

void FilterSheetHost::mousePressEvent(QMouseEvent *event)
{
    // Presses ignored by the content arrive here too, so only those outside the panel dismiss.
    if (!_panelRect().contains(event->position().toPoint()))
        dismiss();
}

void FilterSheetHost::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The stored type must be the T awaited, or the waiter gets no value, as if dismissed.
void FilterSheetHost::finish(std::any result)
{
    _end(std::move(result));
}

void FilterSheetHost::dismiss()
{
    _end({});
}

void FilterSheetHost::_end(std::any result)
{
    if (_outcome->finished)
        return;
    // Set before the signal, so a slot that calls finish() or dismiss() again has no effect.
    _outcome->finished = true;
    _outcome->result = std::move(result);
    Q_EMIT finished();
    hide();
    deleteLater();
    // Resumed from the event loop, after whatever ended the sheet has returned.
    auto outcome = _outcome;
    QTimer::singleShot(0, [outcome] {
        // Emptying the handle as it is taken ensures the coroutine is resumed only once.
        if (auto h = std::exchange(outcome->waiter, {}))
            h.resume();
    });
}

} // namespace velmora
