#include "shared/widgets/v_modal.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/v_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace velmora {

VModalLayer::VModalLayer(QWidget *content, const Style &style)
    : QWidget(nullptr), _content(content), _barrier(style.barrier), _dismissible(style.dismissible),
      _exitMs(style.exitMs), _animation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    if (_content)
        _content->setParent(this);
    _animation->setDuration(style.enterMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _setProgress(v.toReal()); });
}

VModalLayer::~VModalLayer()
{
    // A layer that goes with its window unanswered counts as dismissed, so nobody waits for ever.
    if (!_outcome->finished) {
        _outcome->finished = true;
        auto waiter = std::exchange(_outcome->waiter, {});
        if (waiter && qApp)
            QMetaObject::invokeMethod(qApp, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

QColor VModalLayer::defaultBarrier()
{
    return AppTheme::shared(Brightness::light).kit.modalBarrier;
}

VModalLayer *VModalLayer::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *layer = qobject_cast<const VModalLayer *>(w))
            return const_cast<VModalLayer *>(layer);
    return nullptr;
}

void VModalLayer::openIn(QWidget *context)
{
    _previousFocus = QApplication::focusWidget();
    VOverlayHost::of(context)->insert(this, true);
    _place();
    setFocus(Qt::OtherFocusReason);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->start();
}

void VModalLayer::finish(std::any result)
{
    _end(std::move(result));
}

void VModalLayer::dismiss()
{
    _end(std::any());
}

void VModalLayer::_end(std::any result)
{
    if (_outcome->finished)
        return;
    _outcome->finished = true;
    _outcome->result = std::move(result);
    if (parentWidget())
        VOverlayHost::of(this)->release(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_previousFocus && _previousFocus->isVisible())
        _previousFocus->setFocus(Qt::OtherFocusReason);
    else if (hasFocus() || isAncestorOf(QApplication::focusWidget()))
        clearFocus();
    Q_EMIT finished();
    // The waiter resumes from the event loop, never inside the code that ended the layer.
    if (auto waiter = std::exchange(_outcome->waiter, {}))
        QMetaObject::invokeMethod(qApp, [waiter] { waiter.resume(); }, Qt::QueuedConnection);

    _animation->stop();
    _animation->setDuration(_exitMs);
    _animation->setEasingCurve(QEasingCurve::InCubic);
    _animation->setStartValue(_progress);
    _animation->setEndValue(0.0);
    connect(_animation, &QAbstractAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    _animation->start();
}

void VModalLayer::_setProgress(qreal t)
{
    _progress = t;
    _place();
    update();
}

void VModalLayer::_place()
{
    if (!_content)
        return;
    _content->setGeometry(contentGeometry(rect(), _progress));
    kit::fadeTo(_content, contentOpacity(_progress));
}

void VModalLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor barrier = _barrier;
    barrier.setAlphaF(float(barrier.alphaF() * _progress));
    p.fillRect(rect(), barrier);
    if (!_content)
        return;
    p.setOpacity(contentOpacity(_progress));
    paintSurface(p, _content->geometry());
}

bool VModalLayer::event(QEvent *event)
{
    // The content asks for another size when what it shows changes (a message appears): the
    // layer places it anew rather than squeezing it into the old box.
    if (event->type() == QEvent::LayoutRequest)
        _place();
    return QWidget::event(event);
}

void VModalLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _place();
}

void VModalLayer::mousePressEvent(QMouseEvent *event)
{
    _pressOnBarrier = !(_content && _content->geometry().contains(event->position().toPoint()));
    event->accept();
}

void VModalLayer::mouseReleaseEvent(QMouseEvent *event)
{
    const bool outside = !(_content && _content->geometry().contains(event->position().toPoint()));
    if (_pressOnBarrier && outside && _dismissible && event->button() == Qt::LeftButton)
        dismiss();
    _pressOnBarrier = false;
    event->accept();
}

void VModalLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (_dismissible)
            dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QList<QWidget *> VModalLayer::_focusable() const
{
    QList<QWidget *> out;
    if (!_content)
        return out;
    // The focus chain of the content, in order.
    QWidget *w = _content;
    do {
        if (_content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()
            && w->isVisibleTo(const_cast<VModalLayer *>(this)) && !w->focusProxy())
            out << w;
        w = w->nextInFocusChain();
    } while (w && w != _content);
    return out;
}

bool VModalLayer::focusNextPrevChild(bool next)
{
    const QList<QWidget *> chain = _focusable();
    if (chain.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return true;
    }
    QWidget *current = QApplication::focusWidget();
    int i = int(chain.indexOf(current));
    if (i < 0)
        i = next ? -1 : int(chain.size());
    const int n = int(chain.size());
    const int target = ((next ? i + 1 : i - 1) % n + n) % n;
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace velmora
