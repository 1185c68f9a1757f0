/*
 * Asks a question with two buttons and turns the click into a bool. The widget is only the
 * content: open places it in a dialog, and each button finishes the modal layer around it with its
 * answer. show builds on open and suspends until that layer gives a result.
 */
#include "features/vouchers/ui/widgets/confirm_action_dialog.h"

#include "core/l10n/app_localizations.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

// The content starts without a parent, so theme, direction and strings are all read from the
// context widget, and the layout direction is set explicitly.
ConfirmActionDialog::ConfirmActionDialog(const QString &title, const QString &message, const QString &confirmLabel,
                                         const QColor &confirmColor, QWidget *context)
    : QWidget(nullptr), _title(title), _message(message), _color(confirmColor)
{
    setObjectName(QStringLiteral("confirmActionDialog"));
    const ResponsiveContext ctx(context);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    setLayoutDirection(ctx.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *column = columnIn(this, QMargins(24, 22, 24, 14), 14);
    column->addWidget(new VText(title, texts.titleLarge.withWeight(700).withColor(k.text), this));
    column->addWidget(new VText(message, texts.bodyMedium.withColor(k.textSoft), this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Without a string table the English word still reads.
    std::shared_ptr<const AppLocalizations> l10n = AppLocalizations::of(context);
    const QString cancel = l10n ? l10n->choose(QStringLiteral("Cancel"), QStringLiteral("إلغاء")) : QStringLiteral("Cancel");
    _cancel = new VButton(cancel, whileAlive(this, [this] {
        // The layer is looked up at the click, because the content isn't inside one yet while it
        // is being built. Without a layer the click does nothing.
        if (auto *layer = VModalLayer::of(this))
            layer->finish(false);
    }), {.variant = VButtonVariant::ghost}, this);
    _cancel->setObjectName(QStringLiteral("confirmActionCancel"));
    buttons->addWidget(_cancel);
    _confirm = new VButton(confirmLabel, whileAlive(this, [this] {
        if (auto *layer = VModalLayer::of(this))
            layer->finish(true);
    }), {.variant = VButtonVariant::ghost, .color = confirmColor}, this);
    _confirm->setObjectName(QStringLiteral("confirmActionConfirm"));
    buttons->addWidget(_confirm);
    column->addLayout(buttons);
}

ConfirmActionDialog *ConfirmActionDialog::open(QWidget *context, const QString &title, const QString &message,
                                               const QString &confirmLabel, const QColor &confirmColor)
{
    auto *content = new ConfirmActionDialog(title, message, confirmLabel, confirmColor, context);
    VDialog::open(context, content, {.maxWidth = 440, .stretch = true});
    return content;
}

// The texts and the colour are taken by value so that they live in the coroutine frame and outlast
// the caller's temporaries. A QCoro task starts at once, so the dialog is opened by the call
// itself, before the caller awaits it.
QCoro::Task<bool> ConfirmActionDialog::show(QWidget *context, QString title, QString message, QString confirmLabel,
                                            QColor confirmColor)
{
    auto *content = open(context, title, message, confirmLabel, confirmColor);
    auto answer = VModalLayer::of(content)->awaitResult<bool>();
    const std::optional<bool> confirmed = co_await answer;
    // An empty result counts as false, so a caller goes ahead only on an explicit finish(true).
    co_return confirmed.value_or(false);
}

} // namespace velmora
