/*
 * Lets the user search the contacts and pick one from a bottom sheet. show opens the sheet and
 * awaits the choice; query asks the repository for the contacts matching the search text and the
 * type fixed at construction. The model turns each contact into a name, a phone and a letter by
 * role, and paintContactRow reads those roles back to draw the row.
 */
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"

#include "features/contacts/data/contact_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/picker_row_delegate.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QListView>
#include <QPainter>

namespace velmora {

namespace {

// Fits the two-line layout: the name runs from 8 to 30, the phone from 30 to 50, leaving 8 below.
constexpr int kRowHeight = 58;
constexpr qreal kAvatar = 36;

// The round initial, the name, and the phone under it when there is one.
void paintContactRow(const PickerRowPaint &row, const QModelIndex &index)
{
    QPainter &p = row.painter;
    const KitColors &k = row.k;
    const TextTheme &texts = row.texts();
    const QRectF &box = row.box;
    // Positions are worked out from the left edge and passed through row.mirrored, as for the text
    // boxes below. The disc is centred in height, with (58 - 36) / 2 = 11 above and below.
    row.disc(row.mirrored(QRectF(box.left() + 16, box.center().y() - kAvatar / 2, kAvatar, kAvatar)), k.primaryTint,
             k.primaryDeep, texts.titleSmall.withWeight(700), index.data(ContactSheetModel::LetterRole).toString());

    // Text starts at 16 + 36 + 12 = 64 and ends 16 before the far edge, so a row 360 wide leaves
    // 280 for it.
    const qreal start = 16 + kAvatar + 12;
    const qreal width = box.width() - start - 16;
    const Qt::Alignment align = row.lineAlignment();
    const QString phone = index.data(ContactSheetModel::PhoneRole).toString();
    p.setPen(k.text);
    p.setFont(kit::fontOf(texts.bodyMedium.withWeight(500)));
    // Without a phone the name gets the full row height instead of the upper line.
    const QRectF nameBox = row.mirrored(QRectF(box.left() + start, phone.isEmpty() ? box.top() : box.top() + 8, width,
                                               phone.isEmpty() ? box.height() : 22));
    // The name's font must already be set on the painter, since the elision measures with the
    // painter's current font.
    kit::drawText(p, nameBox, align, p.fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(width)),
                  row.direction);
    if (!phone.isEmpty()) {
        p.setPen(k.muted);
        p.setFont(kit::fontOf(texts.bodySmall));
        kit::drawText(p, row.mirrored(QRectF(box.left() + start, box.top() + 30, width, 20)), align, phone, row.direction);
    }
}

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
        // A missing phone becomes empty text, which paintContactRow takes as a one-line row.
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
                                 // texts is a constructor parameter captured by reference, so this
                                 // function may be called only while the constructor runs.
                                 return PickerSheetFrame::Texts{.title = texts.title,
                                                                .placeholder = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")),
                                                                .empty = texts.empty};
                             },
                             parent)
    , _type(std::move(type))
{
    // The base is built before _type, so the start belongs in the body, where _type is already set
    // for query.
    startWith(new ContactSheetModel(listView()), new PickerRowDelegate(kRowHeight, &paintContactRow, listView()));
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
    followSearch(contactRepositoryProvider, text, QStringLiteral("ContactPickerSheet"), QStringLiteral("contact search failed: "),
                 [type = _type](ContactRepository &contacts, std::optional<QString> search, auto onRows, auto onError) {
                     // type is captured as a copy, so the search function doesn't reach back into
                     // the sheet for it.
                     return contacts.watchAll(std::move(search), type, std::move(onRows), std::move(onError));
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
