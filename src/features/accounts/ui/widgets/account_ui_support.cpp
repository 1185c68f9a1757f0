/*
 * Gives the account screens their shared colours, balance format, small widgets and delete flow. A
 * single lookup by type key colours the type badge. A single sign test, showsNegative(), decides
 * both the parentheses and the colour of a balance, so the two cannot disagree. The delete refuses
 * a system account before asking, then leaves the question and the removal to confirmRemoval() and
 * adds its own wording for two refusals of the store.
 */
#include "features/accounts/ui/widgets/account_ui_support.h"

#include "core/db/ledger_values.h"
#include "core/platform/provider_scope.h"
#include "core/router/open_named.h"
#include "core/theme/account_colors.h"
#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "features/accounts/data/account_repository.h"
#include "features/accounts/providers/account_form.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/confirmed_removal.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_toast.h"

#include <QFrame>
#include <QHBoxLayout>

namespace velmora {

// Keys are compared exactly, so an empty or unknown key ends at `other`.
QColor AccountTypePalette::of(const QString &type) const
{
    if (type == AccountType::asset)
        return asset;
    if (type == AccountType::liability)
        return liability;
    if (type == AccountType::equity)
        return equity;
    if (type == AccountType::revenue)
        return revenue;
    if (type == AccountType::expense)
        return expense;
    return other;
}

QColor accountTypeShade(const QString &type)
{
    // Built once, at the first call. The values go in by position, so they must keep the order of
    // the struct's fields: all are colours, and a swapped pair would still compile.
    static const AccountTypePalette chart{AccountColors::asset,   AccountColors::liability, AccountColors::equity,
                                          AccountColors::revenue, AccountColors::expense,   AccountColors::otherType};
    return chart.of(type);
}

namespace {

// Negative only when it shows as non-zero: −0.0 and −0.001 read "0.00" in green.
bool showsNegative(double balance)
{
    // The comparison already drops −0.0. For a tiny value such as −0.001 the formatted text
    // decides, so the sign follows the same rounding as the figure on screen.
    return balance < 0 && Formatters::amount(balance).startsWith(QLatin1Char('-'));
}

} // namespace

QString formatAccountBalance(double balance)
{
    // The minus sign is dropped here, so that parentheses alone mark a negative: −1500 gives
    // "1,500.00" and then "(1,500.00)".
    const QString magnitude = Formatters::amount(std::abs(balance));
    return showsNegative(balance) ? QLatin1Char('(') + magnitude + QLatin1Char(')') : magnitude;
}

QColor accountBalanceColor(double balance)
{
    return showsNegative(balance) ? AccountColors::negative : AccountColors::positive;
}

// ---- AccountTypeBadge ----

AccountTypeBadge::AccountTypeBadge(QString type, QWidget *parent) : LabelPill(QString(), {.paddingV = 2, .textOverPadding = true}, parent), _type(std::move(type))
{
    setObjectName(QStringLiteral("accountTypeBadge"));
    // The pill is built with no text; its label and colours come from _restyle(), which therefore
    // has to set both.
    kit::followTheme(this, [this] { _restyle(); });
}

void AccountTypeBadge::_restyle()
{
    const ResponsiveContext ctx(this);
    const QColor shade = color();
    setLabel(AccountForm::typeGroupLabel(_type, ctx.isRtl()));
    // This is a whole new look, and a field left out would take its default. That is why the
    // padding settings given in the constructor are repeated.
    setLook({.fill = kit::withOpacity(shade, 0.12),
             .border = kit::withOpacity(shade, 0.30),
             .borderWidth = 0.5,
             .text = ctx.theme()->textTheme.labelSmall.withWeight(600).withColor(shade),
             .radius = AppCorner::field,
             .paddingV = 2,
             .textOverPadding = true});
}

LabelPill *accountCodeChip(const QString &code, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const KitColors k = ctx.theme()->kit;
    TextStyle style = VMonoText::sizeStyle(VMonoSize::sm);
    style.color = k.textSoft;
    auto *chip = new LabelPill(code, {.fill = k.hover, .text = style, .radius = AppCorner::tag, .paddingH = 6, .paddingV = 2, .textOverPadding = true}, parent);
    chip->setObjectName(QStringLiteral("accountCode"));
    // A direction set explicitly on a widget is not overridden by its parent's, so the code keeps
    // its reading order inside a right-to-left row.
    chip->setLayoutDirection(Qt::LeftToRight);
    return chip;
}

QWidget *accountDivider(QWidget *parent, int startIndent)
{
    // The indent is the holder's margin and the rule fills what is left: an indent of 52 in a
    // holder 300 wide leaves a line of 248.
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    // The layout mirrors itself in a right-to-left layout: the indent stays at the start.
    row->setContentsMargins(startIndent, 0, 0, 0);
    auto *rule = new QFrame(holder);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(kit::css(kit::colors(parent).border)));
    row->addWidget(rule);
    return holder;
}

QCoro::Task<void> confirmAccountDelete(QWidget *context, Account account)
{
    // The texts are fetched before the first wait, because the context may be gone after it.
    const ResponsiveContext ctx(context);
    const QString deleted = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف"));
    const QString system = ctx.text(QStringLiteral("Cannot delete a system account."), QStringLiteral("لا يمكن حذف حساب نظام."));
    const QString hasChildren =
        ctx.text(QStringLiteral("Cannot delete an account that has sub-accounts. Please delete the sub-accounts first."),
                 QStringLiteral("لا يمكن حذف حساب يحتوي على حسابات فرعية. يرجى حذف الحسابات الفرعية أولاً."));
    // Spares the user a question whose answer could not matter. This copy of the account may be
    // older than the stored one, so the same refusal is handled again when the store raises it.
    if (account.isSystem) {
        VToast::show(context, system, {.kind = VToastKind::warn});
        co_return;
    }
    // The row leaves when the watched lists deliver again.
    auto removing = confirmRemoval(
        context,
        {.question = ctx.text(QStringLiteral("Are you sure you want to delete this account?"), QStringLiteral("هل أنت متأكد من حذف هذا الحساب؟")),
         .confirm = deleted,
         .done = deleted,
         .errorPrefix = ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ")},
        {.destructive = true, .dsIcon = VIconData::trash},
        [id = account.id](ProviderScope &scope) { return scope.read(accountRepositoryProvider)->remove(id); },
        [system, hasChildren](std::exception_ptr failure) -> std::optional<std::pair<QString, VToastKind>> {
            // The type of a stored exception can be told only by throwing it again. The two known
            // refusals become warnings with their own text, such as the advice to delete the
            // sub-accounts first.
            try {
                std::rethrow_exception(failure);
            } catch (const AccountIsSystemException &) {
                return std::pair{system, VToastKind::warn};
            } catch (const AccountHasChildrenException &) {
                return std::pair{hasChildren, VToastKind::warn};
            } catch (...) {
            }
            // None means there is no special wording for this failure. The catch-all above is
            // needed to get here; without it any other exception would leave the callback.
            return std::nullopt;
        });
    co_await removing;
}

void openAccountRoute(QWidget *context, const QString &routeName, const QString &accountId)
{
    openNamed(context, routeName, {{QStringLiteral("id"), accountId}});
}

} // namespace velmora
