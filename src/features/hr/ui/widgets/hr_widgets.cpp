/*
 * Supplies the pieces HR screens are put together from: cards, avatars, badges, the faces for a
 * list's states and the placing of a floating button. Cards and avatars draw their background
 * through hrRoundedBox, which shares equal boxes through the pixmap cache. The card helpers build
 * on one another, from body to head to the whole employee face, and hand back loose layouts for
 * the caller to fill and place. TileFitter shapes grid tiles by measuring a sample card whenever
 * the viewport is resized or the view mode changes.
 */
#include "features/hr/ui/widgets/hr_widgets.h"

#include "core/db/ledger_values.h"
#include "core/theme/app_metrics.h"
#include "core/theme/design_constants.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmapCache>
#include <QVBoxLayout>

namespace velmora {

namespace {
constexpr int kFloatingMargin = 20;
constexpr int kShimmerRows = 6;
constexpr qreal kCardRadius = 14;

// Keeps the grid's tile proportions equal to those of a real card at the current tile width. The
// sample builder runs on each fit that gets past the first check, so it must be able to build a
// fresh card any number of times.
class TileFitter : public QObject {
public:
    TileFitter(AdaptiveItemGridBase *grid, std::function<QWidget *(QWidget *)> sample)
        : QObject(grid), _grid(grid), _sample(std::move(sample))
    {
        grid->viewport()->installEventFilter(this);
        connect(grid, &AdaptiveItemGridBase::modeChanged, this, [this] { fit(); });
        fit();
    }

    void fit()
    {
        const int columns = _grid->columns();
        // Fewer than two columns are not fitted. A viewport without width has not been laid out
        // yet, and its next resize brings another fit.
        if (columns < 2 || _grid->viewport()->width() <= 0)
            return;
        const QMargins pad = _grid->effectivePadding();
        const int inner = _grid->viewport()->width() - pad.left() - pad.right();
        // The gaps between columns come off before dividing: with 400 inside the padding, 3
        // columns and a gap of, say, 8, a tile is (400 - 16) / 3 = 128 wide. The lower bound of 1
        // covers a viewport narrower than its padding and gaps.
        const int tile = std::max(1, (inner - (columns - 1) * AdaptiveItemGridBase::gap) / columns);
        // Parented to the grid so it inherits the grid's settings, hidden so it does not appear,
        // and deleted as soon as its height is known.
        QWidget *card = _sample(_grid);
        card->hide();
        // A card with wrapping text grows taller as the tile narrows, so its height is asked for
        // at this very width when it can tell.
        const int height = card->hasHeightForWidth() ? card->heightForWidth(tile) : card->sizeHint().height();
        delete card;
        const qreal ratio = qreal(tile) / std::max(1, height);
        // Small differences are dropped: a tile 128 wide with a card 160 high gives 0.8, and a
        // later 0.805 would not lay the grid out again. This also helps a fit caused by the grid's
        // own relayout to come to rest.
        if (std::abs(ratio - _grid->tileAspectRatio()) > 0.01)
            _grid->setChildAspectRatio(ratio);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        // The event is only observed, so the viewport still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    AdaptiveItemGridBase *_grid;
    std::function<QWidget *(QWidget *)> _sample;
};
} // namespace

void fitGridTilesToCards(AdaptiveItemGridBase *grid, std::function<QWidget *(QWidget *parent)> sample)
{
    // Not leaked: the grid is its parent and deletes it.
    new TileFitter(grid, std::move(sample));
}

QPixmap hrRoundedBox(QSize size, qreal devicePixelRatio, qreal radius, QColor fill, QColor border)
{
    if (size.isEmpty())
        return {};
    // Each input that changes the pixels belongs in the key; one left out would hand a box drawn
    // for other values to the caller.
    const QString key = QStringLiteral("hrBox:%1x%2@%3:%4:%5:%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio)
                            .arg(radius)
                            .arg(fill.rgba(), 0, 16)
                            .arg(border.isValid() ? border.rgba() : 0u, 0, 16);
    QPixmap box;
    if (QPixmapCache::find(key, &box))
        return box;
    // Allocated in device pixels but drawn in logical ones: a 200 by 100 box at ratio 2 holds 400
    // by 200 pixels, and the painter below still works in 200 by 100.
    box = QPixmap(size * devicePixelRatio);
    box.setDevicePixelRatio(devicePixelRatio);
    box.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the pixmap is copied into the cache.
        QPainter p(&box);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF whole(QPointF(0, 0), QSizeF(size));
        if (border.isValid()) {
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            // A pen is centred on its path, so the path moves in by half the pen's width to keep
            // the whole line inside: at a width of 200 it runs from 0.5 to 199.5 and the line
            // covers 0 to 200. The radius shrinks by the same half to keep the corners parallel.
            p.drawRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(whole, radius, radius);
        }
    }
    QPixmapCache::insert(key, box);
    return box;
}

HrCard::HrCard(QWidget *body, QMargins padding, std::function<void()> onTap, QWidget *parent)
    : VCard(body, {.padding = padding, .onTap = std::move(onTap)}, parent)
{
}

// Replaces the base class's painting without calling it; the cached box is the card's whole
// background.
void HrCard::paintEvent(QPaintEvent *)
{
    const auto colors = kit::colors(this);
    QPainter p(this);
    p.drawPixmap(0, 0, hrRoundedBox(size(), devicePixelRatioF(), kCardRadius, colors.card, colors.border));
}

// The body has no parent, so the caller must give it to a card or another owner.
HrCardBody hrCardBody()
{
    auto *body = new QWidget;
    auto *column = columnIn(body, {}, 10);
    return {body, column};
}

HrCard *fillWithHrCard(QWidget *owner, QWidget *body, QMargins padding, std::function<void()> onTap)
{
    // Qt refuses a second layout on a widget, so `owner` must not have one yet.
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new HrCard(body, padding, std::move(onTap), owner);
    outer->addWidget(card);
    return card;
}

HrAvatar::HrAvatar(const QString &name, int radius, QWidget *parent) : QWidget(parent), _letter(letterOf(name))
{
    setObjectName(QStringLiteral("hrAvatar"));
    setFixedSize(2 * radius, 2 * radius);
    kit::followTheme(this);
}

QString HrAvatar::letterOf(const QString &name)
{
    // "sara" gives "S"; Arabic letters have no upper case and stay as they are.
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

void HrAvatar::setColors(QColor fill, QColor text)
{
    // An invalid colour is allowed and means the theme's own, chosen at paint time.
    _fill = fill;
    _text = text;
    update();
}

void HrAvatar::paintEvent(QPaintEvent *)
{
    const auto theme = ResponsiveContext(this).theme();
    QPainter p(this);
    const QColor fill = _fill.isValid() ? _fill : theme->colorScheme.primaryContainer;
    // Half the height as radius turns the square box into a circle.
    p.drawPixmap(0, 0, hrRoundedBox(size(), devicePixelRatioF(), height() / 2.0, fill));
    // The letter is laid out on the first paint and reused after that, as it is fixed at
    // construction. Its size follows the avatar: radius 20 gives a height of 40 and a font size of
    // 16.8.
    if (_letterText.text().isEmpty()) {
        TextStyle style = theme->textTheme.titleSmall.withWeight(700);
        style.fontSize = height() * 0.42;
        _letterFont = style.font();
        _letterText.setText(_letter);
        _letterText.setTextFormat(Qt::PlainText);
        _letterText.prepare(QTransform(), _letterFont);
    }
    p.setFont(_letterFont);
    p.setPen(_text.isValid() ? _text : theme->colorScheme.onPrimaryContainer);
    const QSizeF text = _letterText.size();
    p.drawStaticText(QPointF((width() - text.width()) / 2, (height() - text.height()) / 2), _letterText);
}

// Both `empty` and `onRetry` may be missing. Without `onRetry` the failure face is the text alone,
// with no icon, title or button, and the matching members stay null.
HrStateView::HrStateView(QWidget *content, VEmptyState *empty, std::function<void()> onRetry, QWidget *parent)
    : QStackedWidget(parent), _empty(empty), _content(content)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();

    _loading = new QWidget(this);
    auto *loadingColumn = new QVBoxLayout(_loading);
    loadingColumn->setContentsMargins(16, 16, 16, 16);
    auto *shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = kShimmerRows}, _loading);
    shimmer->setObjectName(QStringLiteral("hrLoading"));
    loadingColumn->addWidget(shimmer);
    loadingColumn->addStretch(1);
    addWidget(_loading);

    _failure = new QWidget(this);
    _failure->setObjectName(QStringLiteral("hrFailure"));
    auto *failureColumn = columnIn(_failure, QMargins(24, 24, 24, 24), 12);
    failureColumn->addStretch(1);
    if (onRetry) {
        auto *icon = new MaterialIconView(MaterialIcon::errorOutline, 48, theme->colorScheme.error, _failure);
        failureColumn->addWidget(icon, 0, Qt::AlignHCenter);
        _failureTitle = new VText(QString(), theme->textTheme.titleMedium.withWeight(700), _failure);
        _failureTitle->setAlignment(Qt::AlignHCenter);
        failureColumn->addWidget(_failureTitle);
    }
    _failureText = new VText(QString(), theme->textTheme.bodyMedium, _failure);
    _failureText->setObjectName(QStringLiteral("hrFailureText"));
    _failureText->setAlignment(Qt::AlignHCenter);
    failureColumn->addWidget(_failureText);
    if (onRetry) {
        // The callback is moved away here, so nothing after this may test or call it.
        _retry = new VButton(QString(), std::move(onRetry), {.variant = VButtonVariant::outlined, .icon = MaterialIcon::refresh},
                             _failure);
        _retry->setObjectName(QStringLiteral("hrRetry"));
        failureColumn->addWidget(_retry, 0, Qt::AlignHCenter);
    }
    failureColumn->addStretch(1);
    addWidget(_failure);

    if (_empty)
        addWidget(_empty);
    addWidget(_content);
    // Title and button were made blank above, so this must follow their creation.
    retranslate();
    showLoading();
}

// The failure text is left alone, since it came from the caller; whoever set it must call
// showFailure again to translate it.
void HrStateView::retranslate()
{
    const ResponsiveContext ctx(this);
    if (_failureTitle)
        _failureTitle->setText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")));
    if (_retry)
        _retry->setLabel(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")));
}

void HrStateView::showLoading()
{
    _state = State::loading;
    setCurrentWidget(_loading);
}

void HrStateView::showFailure(const QString &text)
{
    _state = State::failed;
    _failureText->setText(text);
    setCurrentWidget(_failure);
}

void HrStateView::showEmpty()
{
    // Without an empty face the content is shown, and the recorded state is then content, not
    // empty.
    if (!_empty) {
        showContent();
        return;
    }
    _state = State::empty;
    setCurrentWidget(_empty);
}

void HrStateView::showContent()
{
    _state = State::content;
    setCurrentWidget(_content);
}

QString HrStateView::failureText() const
{
    // The label still holds the last failure after another face takes over, so the state decides.
    return _state == State::failed ? _failureText->text() : QString();
}

HrCountChip::HrCountChip(const QString &name, const QString &label, int count, QColor color, QWidget *parent)
    : VCountMark(label, count, color, parent)
{
    setObjectName(name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

HrDivider::HrDivider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::followTheme(this);
}

void HrDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kit::colors(this).border);
}

PayrollBadge PayrollBadge::of(const QString &status, bool english)
{
    if (status == PayrollStatus::approved)
        return {english ? QStringLiteral("Approved") : QStringLiteral("معتمد"), VBadgeStatus::approved};
    if (status == PayrollStatus::paid)
        return {english ? QStringLiteral("Paid") : QStringLiteral("مدفوع"), VBadgeStatus::completed};
    // Any status other than the two above, an unknown or empty one included, is shown as a draft.
    return {english ? QStringLiteral("Draft") : QStringLiteral("مسودة"), VBadgeStatus::draft};
}

void hrSnackBar(QWidget *context, const QString &message)
{
    // The toast gets the top-level window; `context` only serves to find it, and a null one shows
    // nothing.
    if (context)
        VToast::show(context->window(), message);
}

VText *hrNameText(const QString &name, const QString &objectName, QWidget *body, const QWidget *card)
{
    // The theme is read through the card because the body may have no parent yet, as when
    // hrEmployeeFace passes one fresh from hrCardBody.
    auto *text = elidedLine(new VText(name, ResponsiveContext(card).theme()->textTheme.titleSmall.withWeight(700), body));
    text->setObjectName(objectName);
    return text;
}

// The texts column is not added to the row, nor the row to the body's column; the caller puts both
// in place.
HrCardHead hrCardHead(const QString &name, int radius, const QString &nameObject, QWidget *body, const QWidget *card)
{
    auto *row = rowIn(nullptr, {}, 12);
    auto *avatar = new HrAvatar(name, radius, body);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto *texts = columnIn(nullptr, {}, 2);
    texts->addWidget(hrNameText(name, nameObject, body, card));
    return {row, avatar, texts};
}

HrEmployeeFace hrEmployeeFace(const QString &name, int radius, const QString &nameObject, const QWidget *card)
{
    const HrCardBody face = hrCardBody();
    const HrCardHead head = hrCardHead(name, radius, nameObject, face.body, card);
    return {face.body, face.column, head.row, head.avatar, head.texts};
}

// Nothing keeps the button in position afterwards, so call this again when the screen's size or
// the button's label changes. On a 400 by 600 screen a 120 by 48 button goes to x 260, or x 20
// from right to left, and y 532.
void placeFloatingButton(QWidget *screen, QWidget *button)
{
    const QSize size = button->sizeHint().expandedTo(button->minimumSize());
    button->resize(size);
    const int x = screen->layoutDirection() == Qt::RightToLeft ? kFloatingMargin : screen->width() - size.width() - kFloatingMargin;
    button->move(x, screen->height() - size.height() - kFloatingMargin);
    // Siblings overlap in stacking order, so the button is lifted above the grid it floats over.
    button->raise();
}

} // namespace velmora
