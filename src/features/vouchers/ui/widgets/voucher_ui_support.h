#pragma once

// What the voucher screens share: the colour, icon and label of each voucher type, the icons no
// other screen draws, and a few plain building blocks (how a tap is taken, an outlined box) drawn
// in the theme's colours.

#include "core/theme/theme_data.h"
#include "core/theme/voucher_colors.h"
#include "shared/widgets/label_pill.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_tap_area.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace velmora {

class AppLocalizations;
class VButton;

// Glyphs only the voucher screens draw; the shared ones are the kit's Glyphs.
namespace VoucherIcons {
inline constexpr MaterialIcon arrowIn{0xe0b5};  // call_received
inline constexpr MaterialIcon arrowOut{0xe0b2}; // call_made
inline constexpr MaterialIcon smallWallet{0xf8ff};
inline constexpr MaterialIcon warningAmber{0xf083};
} // namespace VoucherIcons

// The accent of a type code ("RV" green, "PV" red, "JV" blue, "CV" violet, any other slate).
QColor voucherTypeColor(const QString &type);
// The icon of a card's tile for a type code.
MaterialIcon voucherTypeIcon(const QString &type);
// "Receipt" / "سند قبض" and the like for the four types entered here; any other code itself.
QString voucherTypeLabel(const AppLocalizations &l10n, const QString &type);
// The tone of a type's small label (slate for any other code).
const VoucherColors::LabelTone &voucherTypeTone(const QString &type);

// How the voucher screens' tappable areas take a tap: the press too, so that the release comes
// back to them and not to a tappable parent (a card), and Space and Enter while focused.
inline constexpr VTapAreaOptions kVoucherTap{.takesPress = true, .keys = true};

struct OutlinedBoxLook {
    QColor fill;
    QColor border;
    qreal borderWidth = 1;
    qreal radius = 12;
};

// A rounded box with a fill and an outline, around whatever layout it is given; tappable once
// given an action.
class OutlinedBox : public VTapArea {
    Q_OBJECT
public:
    using Look = OutlinedBoxLook;
    explicit OutlinedBox(Look look = {}, QWidget *parent = nullptr);
    void setLook(Look look);
    const Look &look() const { return _look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look _look;
};

// A field's caption: an icon before its label, both in `style`'s colour, the label taking the rest
// of the row.
QHBoxLayout *voucherFieldCaption(MaterialIcon icon, int iconSize, const QString &label, const TextStyle &style, QWidget *parent);

// The amber box that warns what only an accountant should change: an info icon and `text`.
OutlinedBox *voucherNotice(const QString &name, const QString &text, QWidget *parent);

// Makes `box` a square of `side` with the icon centred in it: a type's tile, a small icon button.
void centreIconIn(QWidget *box, int side, MaterialIcon icon, int iconSize, const QColor &color);

// A voucher form's page: the kit's barred scroll page with Save at the end of the bar, its column
// inset by the page's padding (and `bottomRoom` more at its end). The page's own layout takes what
// stands under the column.
struct VoucherFormPage : BarredScrollPage {
    VButton *save = nullptr;
};
VoucherFormPage voucherFormPage(QWidget *page, const QString &title, const QString &saveName, std::function<void()> onSave,
                                int bottomRoom = 0);

// A vertical scroll area with a transparent background around `content`.
QScrollArea *voucherScrollArea(QWidget *content, QWidget *parent);
// The form's row of choice chips, 44 high, scrolling sideways where it is wider than the form.
QScrollArea *voucherChipScroll(QWidget *chips, QWidget *parent);

// What a failed voucher step says: a refusal of the voucher in its own words, anything else
// after `failedWord` ("Failed to save voucher: ...").
QString voucherFailureText(std::exception_ptr failure, const QString &failedWord);

// After a form's Save: the saved voucher's detail takes the form's place on the stack, so going
// back passes over the form (which would store the voucher again) to the page the form was opened
// from. A form that is the only page leaves the detail alone on the stack. False outside a router.
bool openSavedVoucher(const QObject *form, const QString &voucherId);

} // namespace velmora
