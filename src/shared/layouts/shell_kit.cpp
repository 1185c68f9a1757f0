/*
 * Builds small controls from plain Qt widgets and painter calls. Icon glyphs go through
 * paintToolkitIcon(), whether they end up in a widget or in a button's pixmap. The pill comes in
 * two halves that must agree on font and insets: statusPillSize() measures and paintStatusPill()
 * draws. Widgets made here belong to the parent passed in, while the toast and the dialog attach
 * to the top-level window and delete themselves. Presses and answers come back through callbacks,
 * which may be empty.
 */
#include "shared/layouts/shell_kit.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_icons.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

DirectionalLabel::DirectionalLabel(QString text, QWidget *parent) : QLabel(parent), _text(std::move(text))
{
    _apply();
}

void DirectionalLabel::setDirectionalText(QString text)
{
    // Stored without the direction mark, so that marks do not pile up when _apply() runs again.
    // text() returns the marked form, directionalText() this one.
    _text = std::move(text);
    _apply();
}

void DirectionalLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // Qt also sends this event when the direction is inherited from a parent, so a language switch
    // needs no call to the label.
    if (event->type() == QEvent::LayoutDirectionChange)
        _apply();
}

void DirectionalLabel::_apply()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute keeps Qt from mirroring the side a second time; without it AlignRight would
    // land on the left in a right-to-left layout.
    setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    // A direction mark makes the paragraph take the layout's direction.
    setText(QChar(rtl ? 0x200F : 0x200E) + _text);
}

} // namespace velmora

namespace velmora::ShellKit {

void paintToolkitIcon(QPainter &painter, const QRectF &box, char16_t codePoint, const QColor &color)
{
    // The face is looked up by its family name below, so it has to be registered before that.
    AppFonts::ensureRegistered();
    QFont f(QStringLiteral("Material Icons"));
    // The glyph is sized by the height of the box alone. QFont refuses pixel sizes of 0 and below,
    // hence the floor: 17.6 gives 18 and 0.3 gives 1.
    f.setPixelSize(std::max(1, int(std::lround(box.height()))));
    // Without this, a glyph missing from the face would be borrowed from some other font.
    f.setStyleStrategy(QFont::NoFontMerging);
    painter.save();
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(codePoint)));
    painter.restore();
}

namespace {

class ToolkitIcon : public QWidget {
public:
    ToolkitIcon(char16_t cp, qreal size, QColor color, QWidget *parent)
        : QWidget(parent), _cp(cp), _size(size), _color(std::move(color))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintToolkitIcon(p, QRectF(0, 0, _size, _size), _cp, _color);
    }

private:
    char16_t _cp;
    qreal _size;
    QColor _color;
};

class LogoDot : public QWidget {
public:
    LogoDot(qreal size, QWidget *parent) : QWidget(parent), _size(size)
    {
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::primary);
        p.drawEllipse(QRectF(0, 0, _size, _size));
        p.setPen(Qt::white);
        // The letter grows with the disc: a size of 36 asks for a font of 18.
        p.setFont(AppFonts::font(AppFonts::family, _size * 0.5, 800));
        p.drawText(QRectF(0, 0, _size, _size), Qt::AlignCenter, QStringLiteral("ف"));
    }

private:
    qreal _size;
};

} // namespace

QWidget *toolkitIcon(char16_t codePoint, qreal size, const QColor &color, QWidget *parent)
{
    return new ToolkitIcon(codePoint, size, color, parent);
}

QWidget *primaryButton(const QString &label, char16_t icon, QWidget *parent, std::function<void()> onPress)
{
    auto *button = new QPushButton(label, parent);
    button->setProperty("variant", QStringLiteral("filled"));
    button->setCursor(Qt::PointingHandCursor);
    QPixmap pm(QSize(36, 36));
    // Set before the painter opens, so that 36 real pixels are drawn on as 18 logical ones and the
    // icon stays sharp on a double-density screen.
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
        // The block closes the painter before the pixmap is handed to QIcon.
        QPainter p(&pm);
        paintToolkitIcon(p, QRectF(0, 0, 18, 18), icon, Qt::white);
    }
    button->setIcon(QIcon(pm));
    button->setIconSize(QSize(18, 18));
    QObject::connect(button, &QPushButton::clicked, button, [onPress] {
        if (onPress)
            onPress();
    });
    return button;
}

QSize statusPillSize(const QString &text)
{
    // Must be the font paintStatusPill() draws with. The 20 before the text is 10 of inset, the 6
    // wide dot and a gap of 4; another 10 follows it. A text 41.3 wide gives a pill of 72 by 22.
    const QFontMetricsF fm(AppFonts::font(AppFonts::family, 11, 600));
    return QSize(int(std::ceil(fm.horizontalAdvance(text) + 20 + 10)), 22);
}

void paintStatusPill(QPainter &p, const QRectF &box, const QString &text, bool warn, bool dark)
{
    const QColor fg = warn ? AppColors::tertiary : AppColors::primary;
    QColor bg = fg;
    bg.setAlphaF(dark ? 0.22f : 0.12f);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(pill, bg);
    p.setPen(Qt::NoPen);
    p.setBrush(fg);
    const bool rtl = p.layoutDirection() == Qt::RightToLeft;
    // The dot sits 10 in from the leading edge. In a box from 0 to 72 it starts at 10, or at 72 -
    // 16 = 56 in right-to-left.
    const qreal dotX = rtl ? box.right() - 10 - 6 : box.left() + 10;
    p.drawEllipse(QRectF(dotX, box.center().y() - 3, 6, 6));
    p.setPen(fg);
    p.setFont(AppFonts::font(AppFonts::family, 11, 600));
    // Keeps 20 clear on the dot's side and 8 on the other, which leaves 2 to spare at the width
    // statusPillSize() returns.
    const QRectF textBox = rtl ? box.adjusted(8, 0, -20, 0) : box.adjusted(20, 0, -8, 0);
    p.drawText(textBox, Qt::AlignCenter, text);
    p.restore();
}

QWidget *logoDot(qreal size, QWidget *parent)
{
    return new LogoDot(size, parent);
}

void showToast(QWidget *anchor, const QString &message)
{
    QWidget *host = anchor->window();
    auto *toast = new QLabel(message, host);
    toast->setObjectName(QStringLiteral("toast"));
    toast->setFont(AppFonts::font(AppFonts::family, 13, 500));
    toast->setStyleSheet(QStringLiteral("background-color: %1; color: white; border-radius: 12px; padding: 10px 16px;")
                             .arg(AppColors::ink.name()));
    // The move below needs the final size, so this follows the text, the font and the style sheet
    // with its padding.
    toast->adjustSize();
    // Centred, with 96 left free below: in a window of 400 by 800, a toast of 200 by 40 goes to
    // 100, 664.
    toast->move((host->width() - toast->width()) / 2, host->height() - toast->height() - 96);
    toast->show();
    toast->raise();
    // The toast is the timer's context, so nothing fires if the window has already destroyed it.
    QTimer::singleShot(2000, toast, &QObject::deleteLater);
}

void confirm(QWidget *context, const QString &title, const QString &message, const QString &confirmLabel,
             const QString &cancelLabel, std::function<void(bool)> answer)
{
    auto *dialog = new QDialog(context->window());
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    auto *heading = new QLabel(title, dialog);
    heading->setFont(AppFonts::font(AppFonts::family, 18, 700));
    column->addWidget(heading);
    auto *text = new QLabel(message, dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(cancelLabel, dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto *ok = new QPushButton(confirmLabel, dialog);
    ok->setObjectName(QStringLiteral("confirm"));
    ok->setStyleSheet(QStringLiteral("QPushButton { background-color: #B4503B; color: white; border: none; }"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // finished is also emitted for Escape and for closing the window, so those ways out answer
    // false just as the cancel button does.
    QObject::connect(dialog, &QDialog::finished, dialog, [answer](int result) {
        if (answer)
            answer(result == QDialog::Accepted);
    });
    // Returns at once, unlike exec(): the caller's next lines run before the user has answered.
    dialog->open();
}

} // namespace velmora::ShellKit
