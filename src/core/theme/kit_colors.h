#pragma once

#include "core/theme/app_colors.h"

#include <QColor>

namespace velmora {

// A fill and what is drawn on it (text, icon, dot).
struct ToneColors {
    QColor fill, foreground;
    bool operator==(const ToneColors &) const = default;
};

// The four colours of a button look: the surface, the base of the hover, pressed and splash
// overlays, the label (and icon and spinner), and the outline.
struct ButtonLookColors {
    QColor fill, tint, foreground, border;
    bool operator==(const ButtonLookColors &) const = default;
};

// The colours the navigation shell and the V control kit draw with, for one brightness. The
// shell and every control read them from the theme of their place and never type a colour of
// their own, so both themes change in one place.
struct KitColors {
    // Neutrals.
    QColor text;          // headings, values, selected tab labels
    QColor textSoft;      // dialog bodies, chip labels, idle sidebar entries, neutral badges
    QColor muted;         // captions, sub-headings, field labels, idle tabs, icons in fields
    QColor hint;          // the hint inside an empty field or search bar
    QColor border;        // card, chip, field and bar outlines, dividers
    QColor dashedOutline; // the dashed outline of an empty icon tile
    QColor surface;       // the bottom bar, the sidebar, sheets
    QColor card;          // cards, chips, fields, dialogs
    QColor background;    // behind the page
    QColor paper;         // outlined-button tint, the tag after a field's text
    QColor hover;         // ghost-button tint, sidebar hover, count capsules, the shimmer's base
    QColor pressedCard;   // a module card while pressed
    QColor shimmerHighlight;
    // The fill of selected chips, tab bars and sidebar entries.
    QColor selection;
    // Text and icons on the teal, ink, red and ochre fills.
    QColor onAccent;
    QColor primary, primaryDeep, primaryTint;
    QColor danger, warn, info;
    // A box that is owed something (a remaining amount), and a count badge over the app bar.
    QColor dangerTint, dangerDeep;
    // A check that passed (a sub-domain that is free).
    QColor available;
    // Behind the confirmation dialog, and behind the other dialogs and sheets.
    QColor confirmBarrier, modalBarrier;
    // Shadows: the floating point-of-sale button's.
    QColor fabShadow;
    // A line icon with no colour of its own and none around it, as a toolkit icon is drawn.
    QColor iconFallback;

    // Buttons, one per look of VButtonVariant.
    ButtonLookColors buttonPrimary, buttonInk, buttonOutlined, buttonOutlineAccent, buttonGhost, buttonDanger, buttonWarn;

    // Chips: not selected (fill and label) and selected, and the count capsule on each.
    ToneColors chip, chipSelected;
    QColor chipCount, chipSelectedCount;

    // Icon tiles, one per VIconTileTone (the dashed tone has no fill).
    ToneColors tilePaper, tileAccentSoft, tileAccentSolid, tileInkSolid, tileWarnSoft, tileDangerSoft, tileInfoSoft,
        tileDashed;

    // Status badges, one per VBadgeVariant; only the outline variant draws its border.
    ToneColors badgeDef, badgeOk, badgeWarn, badgeDanger, badgeInfo, badgeOkSolid, badgeDangerSolid, badgeOutline;
    QColor badgeOutlineBorder;

    // Status pills, one per VStatusTone (text and dot in the foreground).
    ToneColors pillOk, pillWarn, pillDanger, pillInfo, pillNeutral;

    // Toasts, one fill per VToastKind; the text is onAccent.
    QColor toastNeutral, toastOk, toastWarn, toastDanger, toastInfo;
    QColor toastSideBorder, toastIconBox;

    // Empty states, one per VEmptyTone (the icon box and its icon).
    ToneColors emptyNeutral, emptyAccent, emptyWarn, emptyDanger;

    // Behind the header row of a small table of figures.
    QColor tableHeader;

    // The logo mark, one per VLogoTone (the fill and its letter).
    ToneColors logoInk, logoAccent, logoPaper, logoWhite;

    // The confirmation dialog's icon box, plain and destructive.
    ToneColors confirmIcon, confirmIconDestructive;

    // The onboarding pages' accents, in page order.
    QColor onboardingPos, onboardingAccounting, onboardingOffline, onboardingDevices;

    // The splash screen: the wash behind the logo (top, middle, bottom) and the logo.
    QColor splashTop, splashMiddle, splashBottom;
    ToneColors splashLogo;

    static KitColors of(Brightness brightness);
};

} // namespace velmora
