/*
 * Lays out a warning icon beside a wrapping, selectable label, with an empty column below for the
 * caller's own content. _applyTheme() sets the colours and font of the icon and label; it runs at
 * construction, on each theme change and from setStrong(). The panel's tinted box is painted in
 * paintEvent(), which looks the error colour up again. setMessage() sets the text, its alignment
 * and, for a panel that hides when empty, its visibility.
 */
#include "shared/widgets/v_error_panel.h"
#include "core/theme/app_metrics.h"

#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

VErrorPanel::VErrorPanel(QWidget *parent, bool hideWhenEmpty) : QWidget(parent), _hideWhenEmpty(hideWhenEmpty)
{
    setObjectName(QStringLiteral("errorPanel"));
    auto *column = columnIn(this, QMargins(12, 10, 12, 10), 8);
    auto *row = rowIn(nullptr, {}, 10);
    _icon = new VIcon(VIconData::warn, 18, std::nullopt, this);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("errorText"));
    _text->setWordWrap(true);
    // Markup in a message is shown as typed instead of being read as rich text.
    _text->setTextFormat(Qt::PlainText);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(_icon, 0, Qt::AlignTop);
    row->addWidget(_text, 1);
    column->addLayout(row);
    _body = columnIn(nullptr, {}, 8);
    column->addLayout(_body);
    // Maximum makes the size hint the upper limit, so a layout with spare height does not stretch
    // the panel.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    ResponsiveContext::watchTheme(this, [this](const ThemeData &) { _applyTheme(); });
    _applyTheme();
    if (_hideWhenEmpty)
        setVisible(false);
}

void VErrorPanel::setStrong(bool strong)
{
    // Kept in a field because _applyTheme() rebuilds the font from the theme each time, which
    // would otherwise lose the bold weight.
    _strong = strong;
    _applyTheme();
}

void VErrorPanel::_applyTheme()
{
    const auto theme = ResponsiveContext(this).theme();
    const QColor error = theme->colorScheme.error;
    _icon->setColor(error);
    QFont f = theme->textTheme.bodyMedium.font();
    f.setWeight(_strong ? QFont::Bold : QFont::Medium);
    _text->setFont(f);
    QPalette pal = _text->palette();
    pal.setColor(QPalette::WindowText, error);
    pal.setColor(QPalette::Text, error);
    _text->setPalette(pal);
    // A style sheet colour would win over the palette, so the label's colour is set there too.
    _text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kit::css(error)));
    update();
}

void VErrorPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The label's alignment is stored as a fixed side, so it has to be worked out again when the
    // direction flips.
    if (event->type() == QEvent::LayoutDirectionChange)
        alignToReadingStart(_text);
}

void alignToReadingStart(QLabel *label)
{
    // A label aligns by its text's own direction: an English message in the Arabic layout would
    // stand at the left. The layout's reading start decides instead.
    const bool rtl = label->layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute stops Qt from mirroring left and right in a right-to-left layout, which would
    // undo the side chosen here.
    label->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void VErrorPanel::setMessage(const QString &message)
{
    _text->setText(message);
    // The constructor sets no alignment, so the first message gets it here.
    alignToReadingStart(_text);
    if (_hideWhenEmpty)
        setVisible(!message.isEmpty());
}

QString VErrorPanel::message() const
{
    return _text->text();
}

void VErrorPanel::paintEvent(QPaintEvent *)
{
    const QColor error = ResponsiveContext(this).theme()->colorScheme.error;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::fillOutlinedBox(p, kit::hairlineBox(rect()), AppCorner::field, kit::withOpacity(error, 0.08), kit::withOpacity(error, 0.45));
}

} // namespace velmora
