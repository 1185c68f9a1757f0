#include "features/vouchers/ui/widgets/contact_picker_sheet.h"

#include "core/platform/provider_scope.h"
#include "features/contacts/data/contact_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace velmora {

namespace {

constexpr int kRowHeight = 58;
constexpr qreal kAvatar = 36;

class ContactRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override { return {option.rect.width(), kRowHeight}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ResponsiveContext ctx(option.widget);
        const KitColors k = ctx.theme()->kit;
        const TextTheme &texts = ctx.theme()->textTheme;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF row = option.rect;
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(row, k.hover);
        const bool rtl = option.direction == Qt::RightToLeft;
        const auto mirrored = [rtl, &row](QRectF r) {
            return rtl ? QRectF(row.left() + row.right() - r.right(), r.top(), r.width(), r.height()) : r;
        };
        const QRectF avatar = mirrored(QRectF(row.left() + 16, row.center().y() - kAvatar / 2, kAvatar, kAvatar));
        p->setPen(Qt::NoPen);
        p->setBrush(k.primaryTint);
        p->drawEllipse(avatar);
        p->setPen(k.primaryDeep);
        p->setFont(kit::fontOf(texts.titleSmall.withWeight(700)));
        p->drawText(avatar, Qt::AlignCenter, index.data(ContactSheetModel::LetterRole).toString());

        const qreal start = 16 + kAvatar + 12;
        const qreal width = row.width() - start - 16;
        const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        const QString phone = index.data(ContactSheetModel::PhoneRole).toString();
        p->setPen(k.text);
        p->setFont(kit::fontOf(texts.bodyMedium.withWeight(500)));
        const QRectF nameBox = mirrored(QRectF(row.left() + start, phone.isEmpty() ? row.top() : row.top() + 8, width,
                                               phone.isEmpty() ? row.height() : 22));
        kit::drawText(*p, nameBox, align, p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(width)),
                      option.direction);
        if (!phone.isEmpty()) {
            p->setPen(k.muted);
            p->setFont(kit::fontOf(texts.bodySmall));
            kit::drawText(*p, mirrored(QRectF(row.left() + start, row.top() + 30, width, 20)), align, phone, option.direction);
        }
        p->setPen(QPen(kit::withOpacity(k.border, 0.6), 1));
        p->drawLine(QPointF(row.left() + 16, row.bottom()), QPointF(row.right() - 16, row.bottom()));
        p->restore();
    }
};

} // namespace

QString contactAvatarLetter(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

QVariant ContactSheetModel::_valueOf(const Contact &c, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return c.name;
    case PhoneRole:
        return c.phone.value_or(QString());
    case LetterRole:
        return contactAvatarLetter(c.name);
    default:
        return {};
    }
}

ContactPickerSheet::ContactPickerSheet(std::optional<QString> type, Texts texts, QWidget *parent)
    : PickerSheetOf<Contact>({.name = "contactPickerSheet", .searchName = "contactSearch", .listName = "contactList", .shimmerRows = 4},
                             [&texts](const ResponsiveContext &ctx) {
                                 return PickerSheetFrame::Texts{.title = texts.title,
                                                                .placeholder = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")),
                                                                .empty = texts.empty};
                             },
                             parent)
    , _type(std::move(type))
{
    startWith(new ContactSheetModel(listView()), new ContactRowDelegate(listView()));
}

ContactPickerSheet::~ContactPickerSheet() = default;

QCoro::Task<std::optional<Contact>> ContactPickerSheet::show(QWidget *context, std::optional<QString> type, Texts texts)
{
    auto *sheet = new ContactPickerSheet(std::move(type), std::move(texts), context);
    auto shown = VBottomSheet::show<Contact>(context, sheet, {.heightFactor = 0.6, .maxHeightFactor = 0.9, .dragHandle = true});
    co_return co_await shown;
}

void ContactPickerSheet::query(const QString &text)
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    follow(QStringLiteral("ContactPickerSheet"), QStringLiteral("contact search failed: "), [&](auto onRows, auto onError) {
        return scope->read(contactRepositoryProvider)
            ->watchAll(text.isEmpty() ? std::nullopt : std::optional<QString>(text), _type, std::move(onRows), std::move(onError));
    });
}

QStringList ContactPickerSheet::listedNames() const
{
    QStringList out;
    for (const Contact &c : rows())
        out << c.name;
    return out;
}

} // namespace velmora
