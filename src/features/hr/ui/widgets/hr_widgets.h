#pragma once

// The pieces the HR screens share: the round initial of an employee, the stack of a list's states
// (loading, failed, empty, shown), a thin divider, the floating button's corner and the payroll's
// status badge.

#include "shared/widgets/v_card.h"
#include "shared/widgets/v_count_mark.h"
#include "shared/widgets/v_status_badge.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace velmora {

class AdaptiveItemGridBase;
class HrAvatar;
class VButton;
class VEmptyState;
class VText;

// A rounded box of `size` filled with `fill` and outlined by a one-pixel `border` (none when
// invalid), drawn once per look and size and then reused: a screen of a thousand rows paints the
// same few boxes on every scroll step, and anti-aliased rounded outlines are slow to rasterize.
QPixmap hrRoundedBox(QSize size, qreal devicePixelRatio, qreal radius, QColor fill, QColor border = {});

// The HR lists' card: the kit card around a body, with an optional tap; its box is drawn once per
// look and size (hrRoundedBox), as a list of many cards repaints it on every scroll step.
class HrCard : public VCard {
    Q_OBJECT
public:
    HrCard(QWidget *body, QMargins padding, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    QWidget *body() const { return child(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The face of an HR list card as the card fills it in: a body with a margin-less column, its
// blocks 10 apart.
struct HrCardBody {
    QWidget *body;
    QVBoxLayout *column;
};
HrCardBody hrCardBody();
// Gives `owner` a margin-less column holding an HR card around `body`; returns the card.
HrCard *fillWithHrCard(QWidget *owner, QWidget *body, QMargins padding, std::function<void()> onTap = {});

// A circle with the first character of a name in upper case, "?" for an empty name.
class HrAvatar : public QWidget {
    Q_OBJECT
public:
    HrAvatar(const QString &name, int radius, QWidget *parent = nullptr);

    static QString letterOf(const QString &name);
    QString letter() const { return _letter; }
    // None given: the primary container's colours.
    void setColors(QColor fill, QColor text);
    QColor fillColor() const { return _fill; }
    QColor textColor() const { return _text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _letter;
    QColor _fill, _text;
    // Laid out on the first paint and kept: the letter and its size never change.
    QFont _letterFont;
    QStaticText _letterText;
};

// A list's place on the screen in one of its states: a shimmer of six rows while loading; on a
// failure the failure's text (with a retry button when the list can retry); the empty state; or
// the content.
class HrStateView : public QStackedWidget {
    Q_OBJECT
public:
    enum class State { loading, failed, empty, content };

    // `empty` may be null (a list that never shows one); without `onRetry` a failure is its text
    // alone, centred.
    HrStateView(QWidget *content, VEmptyState *empty, std::function<void()> onRetry, QWidget *parent = nullptr);

    void showLoading();
    void showFailure(const QString &text);
    void showEmpty();
    void showContent();
    State state() const { return _state; }
    QString failureText() const;
    VButton *retryButton() const { return _retry; }
    VEmptyState *emptyState() const { return _empty; }
    // The texts of the failure view, for a change of language.
    void retranslate();

private:
    State _state = State::loading;
    QWidget *_loading;
    QWidget *_failure;
    VText *_failureTitle = nullptr;
    VText *_failureText;
    VButton *_retry = nullptr;
    VEmptyState *_empty;
    QWidget *_content;
};

// An employee's name on a card: bold, on one line, elided; `card` gives the theme (the body has no
// parent yet).
VText *hrNameText(const QString &name, const QString &objectName, QWidget *body, const QWidget *card);

// The head of an employee's card: the round initial beside a column that starts with the name;
// the card adds its own lines to the column and its own ends to the row.
struct HrCardHead {
    QHBoxLayout *row;
    HrAvatar *avatar;
    QVBoxLayout *texts;
};
HrCardHead hrCardHead(const QString &name, int radius, const QString &nameObject, QWidget *body, const QWidget *card);

// An employee's card as the card fills it in: the card's body and column, and the head standing
// first in it (placed by the card once it has added its own ends to the row).
struct HrEmployeeFace {
    QWidget *body;
    QVBoxLayout *column;
    QHBoxLayout *row;
    HrAvatar *avatar;
    QVBoxLayout *texts;
};
HrEmployeeFace hrEmployeeFace(const QString &name, int radius, const QString &nameObject, const QWidget *card);

// A count with its label, drawn in a colour: the attendance counts of the payslip and of the
// month's summary. The kinds differ only in how they paint.
class HrCountChip : public VCountMark {
    Q_OBJECT
public:
    HrCountChip(const QString &name, const QString &label, int count, QColor color, QWidget *parent);
};

// A hairline across its row in the theme's border colour.
class HrDivider : public QWidget {
    Q_OBJECT
public:
    explicit HrDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The label and look of a payroll's status: approved, paid, else draft.
struct PayrollBadge {
    QString label;
    VBadgeStatus status;

    static PayrollBadge of(const QString &status, bool english);
};

// Shows a message over the window for a moment, as the HR screens report what they did.
void hrSnackBar(QWidget *context, const QString &message);

// Gives the grid's tiles, in the two- and three-column modes, the height a card of the grid needs
// at the tile's width, measured on a sample card; refitted when the width or the mode changes.
void fitGridTilesToCards(AdaptiveItemGridBase *grid, std::function<QWidget *(QWidget *parent)> sample);

// Puts a floating button in the corner at the end of the bottom edge (bottom left in Arabic).
void placeFloatingButton(QWidget *screen, QWidget *button);

} // namespace velmora
