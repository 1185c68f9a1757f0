/*
 * Builds a modal warning whose two buttons finish the enclosing modal layer with false or true,
 * and turns that result into an awaited bool. A form calls askOnce, which goes through show and
 * then open; open puts the new widget in a dialog, and show waits on the layer around it. The
 * content has to sit in a layer before its result can be awaited, so opening comes first. Texts
 * and accent are settled once, in the constructor, from the kind and the direction of the calling
 * widget.
 */
#include "features/vouchers/ui/widgets/expert_warning_dialog.h"

#include "core/theme/voucher_colors.h"
#include "core/utils/while_alive.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

ExpertWarningDialog::ExpertWarningDialog(ExpertWarningKind kind, QWidget *context) : QWidget(nullptr)
{
    setObjectName(QStringLiteral("expertWarningDialog"));
    // This widget starts without a parent, so theme and direction are read from `context`, and the
    // direction is then set by hand.
    const ResponsiveContext ctx(context);
    const bool rtl = ctx.isRtl();
    const auto pick = [rtl](const QString &english, const QString &arabic) { return rtl ? arabic : english; };
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const bool counterpart = kind == ExpertWarningKind::counterpart;

    auto *column = columnIn(this, QMargins(24, 22, 24, 16), 12);
    const QColor accent = counterpart ? VoucherColors::orange : VoucherColors::amber;
    column->addWidget(new MaterialIconView(VoucherIcons::warningAmber, counterpart ? 40 : 52, accent, this), 0, Qt::AlignHCenter);
    _title = new VText(pick(QStringLiteral("Warning - Advanced Account Change"), QStringLiteral("تحذير - تعديل حساب متقدم")),
                       texts.titleMedium.withWeight(700).withColor(k.text), this);
    _title->setAlignment(Qt::AlignHCenter);
    column->addWidget(_title);
    QString body;
    // The Arabic text for default accounts carries the pledge as its last paragraph, after a blank
    // line; the counterpart kind shows the pledge as a row of its own further down.
    if (counterpart)
        body = pick(QStringLiteral("Changing this account may cause accounting entry issues. This action is for qualified accountants only."),
                    QStringLiteral("تعديل هذا الحساب قد يسبب مشاكل في القيود المحاسبية. هذا الإجراء مخصص للمحاسبين المختصين فقط."));
    else
        body = pick(QStringLiteral("Changing default accounts may cause accounting issues. This is for qualified accountants only."),
                    QStringLiteral("تعديل الحسابات الافتراضية قد يسبب مشاكل في القيود المحاسبية. هذا الإجراء مخصص للمحاسبين المختصين فقط."
                                   "\n\n"
                                   "أنا محاسب مختص وأي تعديل هو بناءً عن معرفة كاملة بما أقوم به."));
    _body = new VText(body, texts.bodyMedium.withColor(k.textSoft), this);
    _body->setAlignment(Qt::AlignHCenter);
    column->addWidget(_body);
    if (counterpart) {
        auto *pledge = new QHBoxLayout;
        // Shown, never ticked: the pledge is read, the button is the answer.
        auto *box = new QCheckBox(this);
        // The two settings go together: this one keeps clicks off the box, the next keeps the Tab
        // key, and with it the space bar, from reaching it.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        pledge->addWidget(box, 0, Qt::AlignTop);
        pledge->addWidget(new VText(pick(QStringLiteral("I am a qualified accountant and any change is made with full knowledge"),
                                         QStringLiteral("أنا محاسب مختص وأي تعديل هو بناءً عن معرفة كاملة بما أقوم به")),
                                    texts.bodySmall.withColor(k.textSoft), this),
                          1);
        column->addLayout(pledge);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The layer is looked up when the button is pressed, because the widget is not in one yet
    // while the constructor runs. Outside a layer the press does nothing.
    _cancel = new VButton(pick(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), whileAlive(this, [this] {
        if (auto *layer = VModalLayer::of(this))
            layer->finish(false);
    }), {.variant = VButtonVariant::ghost}, this);
    _cancel->setObjectName(QStringLiteral("expertCancel"));
    buttons->addWidget(_cancel);
    _proceed = new VButton(pick(QStringLiteral("I'm an expert, proceed"), QStringLiteral("أنا مختص، متابعة")), whileAlive(this, [this] {
        if (auto *layer = VModalLayer::of(this))
            layer->finish(true);
    }), {.variant = VButtonVariant::primary, .color = VoucherColors::orange}, this);
    _proceed->setObjectName(QStringLiteral("expertProceed"));
    buttons->addWidget(_proceed);
    column->addLayout(buttons);
}

QString ExpertWarningDialog::titleText() const
{
    return _title->text();
}

QString ExpertWarningDialog::bodyText() const
{
    return _body->text();
}

ExpertWarningDialog *ExpertWarningDialog::open(QWidget *context, ExpertWarningKind kind)
{
    auto *content = new ExpertWarningDialog(kind, context);
    VDialog::open(context, content, {.maxWidth = 460, .stretch = true});
    return content;
}

QCoro::Task<bool> ExpertWarningDialog::show(QWidget *context, ExpertWarningKind kind)
{
    auto *content = open(context, kind);
    // Relies on open having already put the content in a layer, since the layer is found from the
    // content right here.
    auto answer = VModalLayer::of(content)->awaitResult<bool>();
    const std::optional<bool> proceed = co_await answer;
    // A close that brings no answer arrives as an empty optional and counts as a refusal.
    co_return proceed.value_or(false);
}

QCoro::Task<bool> ExpertWarningDialog::askOnce(QWidget *form, ExpertWarningKind kind, bool unlocked, std::function<void()> remember)
{
    // An accepted form gets its yes without a dialog, and `remember` is not run again.
    if (unlocked)
        co_return true;
    // The form can be deleted while the coroutine is suspended. This pointer then turns null,
    // which a raw one would not.
    QPointer<QWidget> alive(form);
    auto asking = show(form, kind);
    const bool yes = co_await asking;
    if (!alive)
        co_return false;
    // Reached only while the form still exists, so `remember` may touch it. An empty `remember` is
    // skipped and the yes still counts.
    if (yes && remember)
        remember();
    co_return yes;
}

} // namespace velmora
