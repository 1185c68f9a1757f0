/*
 * Draws a tappable field that holds one account's id and name, and fills the bottom sheet from
 * which an account is picked. A tap or key press reaches activate(), which runs the locked handler
 * if one is set and otherwise awaits the sheet. The sheet searches the repository, keeps the
 * non-parent accounts of the wanted type, and shows them through a model whose roles feed the row
 * painter. Choosing a row finishes the modal layer with an AccountSelection, which travels back
 * through show() to the _onSelected callback.
 */
#include "features/accounts/ui/widgets/account_search_field.h"

#include "core/db/ledger_values.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "features/accounts/data/account_repository.h"
#include "features/accounts/ui/widgets/account_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/picker_row_delegate.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPointer>

namespace velmora {

namespace {

constexpr int kFieldHeight = 48;
constexpr int kRowHeight = 60;
constexpr qreal kBadgeRadius = 18;

// The sheet's rows: the round type badge with the code, the name, and the code and type under it.
void paintAccountRow(const PickerRowPaint &row, const QModelIndex &index)
{
    QPainter &p = row.painter;
    const TextTheme &texts = row.texts();
    const QRectF &box = row.box;
    const QColor colour = index.data(AccountSheetModel::ColorRole).value<QColor>();
    // The disc spans 16 to 52 from the box's left edge, since a radius of 18 makes it 36 wide.
    // Positions are worked out left to right, then passed through mirrored().
    row.disc(row.mirrored(QRectF(box.left() + 16, box.center().y() - kBadgeRadius, 2 * kBadgeRadius, 2 * kBadgeRadius)),
             kit::withOpacity(colour, 0.15), colour, texts.labelSmall.withWeight(700).withColor(colour),
             index.data(AccountSheetModel::BadgeRole).toString());

    // 16 + 36 + 12 starts the text at 64, so a box 360 wide leaves 360 - 64 - 16 = 280 for it. The
    // title runs from 9 to 31 and the subtitle from 31 to 51, within the 60 of kRowHeight; change
    // one of these and the others have to follow.
    const qreal textStart = 16 + 2 * kBadgeRadius + 12;
    const qreal textWidth = box.width() - textStart - 16;
    const Qt::Alignment align = row.lineAlignment();
    const TextStyle title = texts.bodyMedium.withWeight(500).withColor(row.k.text);
    p.setFont(kit::fontOf(title));
    p.setPen(title.color);
    const QRectF titleBox = row.mirrored(QRectF(box.left() + textStart, box.top() + 9, textWidth, 22));
    p.drawText(titleBox, align, p.fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(textWidth)));
    const TextStyle sub = texts.bodySmall.withColor(kit::withOpacity(row.k.text, 0.55));
    p.setFont(kit::fontOf(sub));
    p.setPen(sub.color);
    const QRectF subBox = row.mirrored(QRectF(box.left() + textStart, box.top() + 31, textWidth, 20));
    p.drawText(subBox, align, p.fontMetrics().elidedText(index.data(AccountSheetModel::SubtitleRole).toString(), Qt::ElideRight, int(textWidth)));
}

} // namespace

QColor accountTypeColor(const QString &type)
{
    // Built once, on the first call. The colours go in by position, so their order has to match
    // that of AccountTypePalette.
    static const AccountTypePalette picker{VoucherColors::blue,  VoucherColors::red,   VoucherColors::violet,
                                           VoucherColors::green, VoucherColors::amber, VoucherColors::slate};
    return picker.of(type);
}

QString accountBadgeCode(const QString &code)
{
    // Cut to fit the round badge: "1101" becomes "110", while "11" stays whole.
    return code.size() <= 3 ? code : code.left(3);
}

QString accountDisplayName(const Account &account, bool rightToLeft)
{
    return rightToLeft && account.nameAr ? *account.nameAr : account.name;
}

// ---- AccountSearchField ----

AccountSearchField::AccountSearchField(QWidget *parent) : VTapCard([this] { activate(); }, parent)
{
    setObjectName(QStringLiteral("accountSearchField"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kFieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    // The 40 on the right keeps the text off the arrow that paintEvent() draws there in a
    // left-to-right layout: 10 of edge and 22 of arrow leave a gap of 8.
    row->setContentsMargins(14, 0, 40, 0);
    _text = new VText(QString(), {}, this);
    _text->setMaxLines(1);
    _text->setElide(true);
    // Lets clicks on the text fall through to the card, which would otherwise not see them.
    _text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(_text, 1, Qt::AlignVCenter);
    // The text style holds colours already resolved from the theme, so a theme change has to set
    // the selection again. The members are passed as copies, which are then moved back into them.
    kit::followTheme(this, [this] { setSelectedAccount(_id, _name); });
    setSelectedAccount(std::nullopt, std::nullopt);
}

QSize AccountSearchField::sizeHint() const
{
    return {240, kFieldHeight};
}

void AccountSearchField::setSelectedAccount(std::optional<QString> id, std::optional<QString> name)
{
    _id = std::move(id);
    _name = std::move(name);
    const ResponsiveContext ctx(this);
    const KitColors k = ctx.theme()->kit;
    const TextStyle body = ctx.theme()->textTheme.bodyMedium;
    // An empty id counts as no selection, even if a name came with it; showsPrompt() uses the same
    // test, so the two must change together.
    if (_id && !_id->isEmpty()) {
        _text->setText(_name.value_or(QString()));
        _text->setTextStyle(body.withColor(k.text));
    } else {
        _text->setText(ctx.text(QStringLiteral("Select Account"), QStringLiteral("اختر حساب")));
        _text->setTextStyle(body.withColor(kit::withOpacity(k.text, 0.45)));
    }
    update();
}

QString AccountSearchField::shownText() const
{
    return _text->text();
}

bool AccountSearchField::showsPrompt() const
{
    return !_id || _id->isEmpty();
}

void AccountSearchField::activate()
{
    // A locked handler replaces the picker altogether: the sheet is not opened after it runs.
    if (_lockedTap) {
        _lockedTap();
        return;
    }
    _showAccountPicker();
}

QCoro::Task<void> AccountSearchField::_showAccountPicker()
{
    // The field can be destroyed while the sheet is open, so after the co_await it is reached only
    // through this guarded pointer.
    QPointer<AccountSearchField> self(this);
    auto picking = AccountSearchSheet::show(this, _type);
    const std::optional<AccountSelection> chosen = co_await picking;
    // self is tested first because the last test dereferences it. An empty result ends here
    // without a callback. The field does not update its own selection; whoever handles _onSelected
    // has to call setSelectedAccount().
    if (!self || !chosen || !self->_onSelected)
        co_return;
    self->_onSelected(chosen->id, chosen->name, chosen->code);
}

void AccountSearchField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    kit::fillOutlinedBox(p, kit::hairlineBox(rect()), AppCorner::card, hovered() ? k.hover : k.card, hasFocus() ? k.primary : k.border);
    const qreal arrow = 22;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The arrow is painted, not laid out, so its side is flipped by hand. At a width of 240 and a
    // height of 48 it starts at x 208, or 10 when right to left, and at y 13.
    const QRectF arrowBox(rtl ? 10 : width() - 10 - arrow, (height() - arrow) / 2, arrow, arrow);
    MaterialIcon::paint(p, arrowBox, MaterialIcon::arrowDropDown, k.muted);
}

void AccountSearchField::keyPressEvent(QKeyEvent *event)
{
    // These keys share activate() with the tap, so a locked field answers them in the same way.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    VTapCard::keyPressEvent(event);
}

// ---- AccountSheetModel ----

AccountSheetModel::AccountSheetModel(bool rightToLeft, QObject *parent) : PickerRowsModel<Account>(parent), _rtl(rightToLeft) {}

QVariant AccountSheetModel::_valueOf(const Account &a, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return accountDisplayName(a, _rtl);
    case CodeRole:
        return a.code;
    case BadgeRole:
        return accountBadgeCode(a.code);
    case SubtitleRole:
        return QString(a.code + QStringLiteral(" - ") + a.type);
    case ColorRole:
        return accountTypeColor(a.type);
    case IdRole:
        return a.id;
    default:
        return {};
    }
}

// ---- AccountSearchSheet ----

namespace {

// Only posting accounts take a voucher side: parents never do, and a form may ask for one type.
std::vector<Account> postingAccounts(std::vector<Account> found, const std::optional<QString> &type)
{
    // The input vector is this function's own, so kept accounts are moved out of it instead of
    // copied. Their order is unchanged, and without a type only the parent accounts are left out.
    std::vector<Account> offered;
    offered.reserve(found.size());
    for (Account &a : found) {
        if (a.isParent || (type && a.type != *type))
            continue;
        offered.push_back(std::move(a));
    }
    return offered;
}

} // namespace

// The base is constructed before the members, so listView() can already be used to parent the
// model. The text direction is read once here, and the model keeps it for its lifetime.
AccountSearchSheet::AccountSearchSheet(std::optional<QString> accountType, QWidget *parent)
    : PickerSheetOf<Account>({.name = "accountSearchSheet",
                              .searchName = "accountSearch",
                              .clearName = "accountSearchClear",
                              .listName = "accountList",
                              .searchSpacing = 6,
                              .shimmerRows = 5,
                              .emptyIcon = MaterialIcon::accountBalance},
                             [](const ResponsiveContext &ctx) {
                                 return Texts{.title = ctx.text(QStringLiteral("Select Account"), QStringLiteral("اختر حساب")),
                                              .placeholder = ctx.text(QStringLiteral("Search accounts..."), QStringLiteral("بحث في الحسابات...")),
                                              .hint = ctx.text(QStringLiteral("Only leaf accounts can receive transactions"),
                                                               QStringLiteral("فقط الحسابات الفرعية يمكنها استقبال القيود")),
                                              .empty = ctx.text(QStringLiteral("No accounts found"), QStringLiteral("لا توجد حسابات"))};
                             },
                             parent)
    , _type(std::move(accountType))
    , _model(new AccountSheetModel(ResponsiveContext(parent ? parent : this).isRtl(), listView()))
{
    startWith(_model, new PickerRowDelegate(kRowHeight, &paintAccountRow, listView()));
}

AccountSearchSheet::~AccountSearchSheet() = default;

QCoro::Task<std::optional<AccountSelection>> AccountSearchSheet::show(QWidget *context, std::optional<QString> accountType)
{
    // accountType is taken by value and moved into the sheet, which keeps it for every later
    // query. The awaited result is what choose() hands to the layer.
    auto *sheet = new AccountSearchSheet(std::move(accountType), context);
    auto shown = VBottomSheet::show<AccountSelection>(context, sheet, {.heightFactor = 0.75, .maxHeightFactor = 0.95, .dragHandle = true});
    co_return co_await shown;
}

void AccountSearchSheet::query(const QString &text)
{
    // The type is copied into the callbacks because they outlive this call. Filtering happens on
    // each delivered list before onRows sees it, so row numbers count posting accounts only.
    followSearch(accountRepositoryProvider, text, QStringLiteral("AccountSearchSheet"), QStringLiteral("account search failed: "),
                 [type = _type](AccountRepository &accounts, std::optional<QString> search, auto onRows, auto onError) {
                     return accounts.watchAll(
                         std::move(search),
                         [onRows = std::move(onRows), type](std::vector<Account> found) { onRows(postingAccounts(std::move(found), type)); },
                         std::move(onError));
                 });
}

QStringList AccountSearchSheet::listedCodes() const
{
    QStringList out;
    for (const Account &a : rows())
        out << a.code;
    return out;
}

QStringList AccountSearchSheet::listedNames() const
{
    QStringList out;
    // Goes through the model, not rows(), to get the name in the language the sheet shows.
    for (int i = 0; i < _model->rowCount(); ++i)
        out << _model->data(_model->index(i), Qt::DisplayRole).toString();
    return out;
}

void AccountSearchSheet::choose(int row)
{
    // The range is checked before the cast to size_t, which would turn -1 into a huge index.
    if (row < 0 || row >= int(rows().size()))
        return;
    // The name comes from the model, so the field receives the same text the user picked. The
    // AccountSelection is complete before finish() runs; outside a modal layer the choice does
    // nothing.
    const Account &a = rows()[size_t(row)];
    if (auto *layer = VModalLayer::of(this))
        layer->finish(AccountSelection{a.id, _model->data(_model->index(row), Qt::DisplayRole).toString(), a.code});
}

} // namespace velmora
