/*
 * Shows a form's failure message in a painted panel, and supplies the alignment helper that the
 * form field uses as well. The label holds the message itself: setMessage writes it there,
 * message() reads it back, and the banner is visible only if the text is not empty. Text and icon
 * colours are stored by _applyTheme, run from the theme watch, while paintEvent reads the theme at
 * each paint.
 */
#include "features/auth/ui/widgets/auth_error_banner.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

AuthErrorBanner::AuthErrorBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("authErrorBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    _icon = new VIcon(VIconData::warn, 18, std::nullopt, this);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("authErrorText"));
    _text->setWordWrap(true);
    // Plain text keeps markup in a message literal: "<b>" shows as those three characters.
    _text->setTextFormat(Qt::PlainText);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(_icon, 0, Qt::AlignTop);
    row->addWidget(_text, 1);
    // With Maximum the size hint is the upper limit, so spare height in a layout does not stretch
    // the panel.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    ResponsiveContext::watchTheme(this, [this](const ThemeData &) { _applyTheme(); });
    setVisible(false);
}

void AuthErrorBanner::_applyTheme()
{
    const auto theme = ResponsiveContext(this).theme();
    const QColor error = theme->colorScheme.error;
    _icon->setColor(error);
    QFont f = theme->textTheme.bodyMedium.font();
    f.setWeight(QFont::Medium);
    _text->setFont(f);
    QPalette pal = _text->palette();
    pal.setColor(QPalette::WindowText, error);
    pal.setColor(QPalette::Text, error);
    _text->setPalette(pal);
    // A style sheet colour would win over the palette, so the label's colour is set there too.
    _text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(error.name()));
}

void AuthErrorBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        alignToReadingStart(_text);
}

void alignToReadingStart(QLabel *label)
{
    // A label aligns by its text's own direction: an English message in the Arabic layout would
    // stand at the left. The layout's reading start decides instead.
    const bool rtl = label->layoutDirection() == Qt::RightToLeft;
    // Without AlignAbsolute Qt mirrors left and right in a right-to-left layout, and AlignRight
    // would put the text at the left edge.
    label->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void AuthErrorBanner::setMessage(const QString &message)
{
    _text->setText(message);
    alignToReadingStart(_text);
    setVisible(!message.isEmpty());
}

QString AuthErrorBanner::message() const
{
    return _text->text();
}

void AuthErrorBanner::paintEvent(QPaintEvent *)
{
    const auto theme = ResponsiveContext(this).theme();
    QColor tint = theme->colorScheme.error;
    tint.setAlphaF(0.08);
    QColor edge = theme->colorScheme.error;
    edge.setAlphaF(0.45);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1-wide pen inside the widget: at width 200 the outline runs
    // from 0.5 to 199.5 and its stroke covers 0 to 200.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, tint);
    p.setPen(QPen(edge, 1));
    p.drawPath(path);
}

} // namespace velmora
