/*
 * Builds the shared pieces of the sign-in forms and hands them back for the caller to fill with
 * text and connect. Fonts and colours are taken from the theme passed in at the time of the call;
 * nothing here watches for a later theme. Some pieces come back without a parent, such as the
 * check row and the step's column, and belong to the caller until they are placed in a layout or
 * page.
 */
#include "features/auth/ui/widgets/auth_page_parts.h"

#include "core/theme/theme_data.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_error_panel.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Toggles a check box when the sentence it watches is released under the left button.
class TogglesOnTap : public QObject {
public:
    // The box is only pointed to, not owned, and must live as long as the sentence can receive
    // events. The filter's parent is the sentence, so the two are destroyed together.
    TogglesOnTap(QCheckBox *box, QObject *parent) : QObject(parent), _box(box) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // setChecked emits toggled but not clicked, so code that must notice a tap on the
            // sentence has to listen for toggled.
            _box->setChecked(!_box->isChecked());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QCheckBox *_box;
};

} // namespace

QLabel *authHeading(QWidget *parent, const ThemeData &theme)
{
    auto *l = new QLabel(parent);
    l->setFont(theme.textTheme.headlineSmall.withWeight(700).font());
    l->setWordWrap(true);
    return l;
}

QLabel *authMutedLabel(QWidget *parent, const ThemeData &theme, const TextStyle &style)
{
    auto *l = new QLabel(parent);
    l->setFont(style.font());
    l->setStyleSheet(QStringLiteral("color: %1;").arg(theme.palette.textMuted.name()));
    l->setWordWrap(true);
    return l;
}

QPushButton *authButton(QWidget *parent, const QString &name, const char *variant, int height)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    // Kept as a dynamic property, which style sheet rules can select on. It is set before the
    // button is first shown, so no new polish is needed here.
    b->setProperty("variant", QString::fromLatin1(variant));
    if (height > 0)
        b->setFixedHeight(height);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QHBoxLayout *authCheckRow(QCheckBox *box, QLabel *sentence)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    sentence->setCursor(Qt::PointingHandCursor);
    sentence->setWordWrap(true);
    sentence->installEventFilter(new TogglesOnTap(box, sentence));
    row->addWidget(box, 0, Qt::AlignVCenter);
    row->addWidget(sentence, 1);
    return row;
}

AuthStep authStep(const ThemeData &theme)
{
    // Has no parent yet; the layout or page that takes the column becomes responsible for deleting
    // it.
    auto *column = new QWidget;
    auto *form = columnIn(column, {}, 14);
    QLabel *heading = authHeading(column, theme);
    QLabel *subheading = authMutedLabel(column, theme, theme.textTheme.bodyMedium);
    form->addWidget(heading);
    form->addWidget(subheading);
    form->addSpacing(6);
    return {column, form, heading, subheading};
}

VErrorPanel *authErrorBanner(QWidget *parent, const QString &name)
{
    auto *banner = new VErrorPanel(parent);
    banner->setObjectName(name);
    banner->messageLabel()->setObjectName(QStringLiteral("authErrorText"));
    return banner;
}

// `outer` is written without a check and so must not be null. It receives the layout of the
// scrolled content, not that of the scroll area.
QScrollArea *authFormPage(QWidget *column, QWidget *parent, QVBoxLayout **outer)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so text wraps to it; with the horizontal bar
    // switched off, only vertical scrolling is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    *outer = new QVBoxLayout(content);
    auto *centring = new QHBoxLayout;
    // The column has the only stretch and takes the width first. Once it reaches its maximum of
    // 420, the two spacers share the rest: a row 1000 wide leaves 290 on each side.
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);
    (*outer)->addLayout(centring);
    (*outer)->addStretch(1);
    column->setMaximumWidth(420);
    // The content must have its layout before this call, or the scroll area would not show it. The
    // call also makes the scroll area the owner of the content and the column in it.
    scroll->setWidget(content);
    return scroll;
}

} // namespace velmora
