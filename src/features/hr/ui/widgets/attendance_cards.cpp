/*
 * Builds an employee's day card and month card, with the small painted controls they are made of.
 * The day card's state is fixed at construction: a tap combines that state with the current time
 * into an entry, which goes to the attendance repository, and the card itself does not change. The
 * month card starts reading at the end of its constructor and swaps its ring for count chips when
 * the summary arrives. Both look up the repository through ProviderScope, do nothing without a
 * scope, and check after the wait that they still exist.
 */
#include "features/hr/ui/widgets/attendance_cards.h"

#include "core/db/ledger_values.h"
#include "core/platform/clock.h"
#include "core/platform/exception_text.h"
#include "core/theme/app_metrics.h"
#include "core/theme/hr_colors.h"
#include "core/utils/while_alive.h"
#include "features/hr/providers/hr_labels.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kLogin{0xea77};
constexpr int kAvatarRadius = 20;
constexpr qreal kChipHeight = 30;
constexpr qreal kChipPadding = 14;
constexpr qreal kQuickHeight = 28;

bool isEnglish(const QWidget *widget)
{
    return ResponsiveContext(widget).l10n()->isEnglish();
}

TextStyle chipStyle(const QWidget *widget)
{
    return ResponsiveContext(widget).textTheme().labelMedium.withWeight(600);
}

} // namespace

// The last return serves every status not named above, an empty or unknown string included.
QColor attendanceStatusColor(const QString &status)
{
    if (status == AttendanceStatus::present)
        return HrColors::green;
    if (status == AttendanceStatus::absent)
        return HrColors::red;
    if (status == AttendanceStatus::late)
        return HrColors::amber;
    if (status == AttendanceStatus::halfDay)
        return HrColors::blue;
    return HrColors::violet;
}

// Font, text layout and label colour on the accent are fixed here, so a later setText or theme
// change does not reach the painting; build a new chip instead. The status colour is looked up at
// each paint.
AttendanceStatusChip::AttendanceStatusChip(QString status, const QString &label, bool selected, QWidget *parent)
    : QAbstractButton(parent), _status(std::move(status)), _selected(selected), _font(chipStyle(this).font()), _text(label)
{
    setText(label);
    // The default format detects markup by itself; plain text shows a label exactly as given.
    _text.setTextFormat(Qt::PlainText);
    // Lays the text out now with the font that paintEvent sets. The two must stay the same,
    // because sizeHint and the centring both rely on this size.
    _text.prepare(QTransform(), _font);
    _onAccent = kit::colors(this).onAccent;
    setObjectName(QStringLiteral("attendanceChip:") + _status);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize AttendanceStatusChip::sizeHint() const
{
    // Rounded up so that a fraction of a pixel does not cut the label: a text 41.3 wide gives 41.3
    // + 28 = 69.3, hence 70.
    return {int(std::ceil(_text.size().width() + 2 * kChipPadding)), int(kChipHeight)};
}

void AttendanceStatusChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor accent = color();
    p.drawPixmap(0, 0, hrRoundedBox(size(), devicePixelRatioF(), height() / 2.0, _selected ? accent : kit::withOpacity(accent, 0.12)));
    p.setFont(_font);
    p.setPen(_selected ? _onAccent : accent);
    const QSizeF size = _text.size();
    // drawStaticText takes the top left corner of the text, not its baseline, so halving the free
    // space centres it both ways.
    p.drawStaticText(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), _text);
}

QuickTimeButton::QuickTimeButton(const QString &label, MaterialIcon icon, QColor color, std::function<void()> onTap,
                                 QWidget *parent)
    : QAbstractButton(parent), _icon(icon), _color(color)
{
    setText(label);
    setObjectName(QStringLiteral("quickTimeButton"));
    setCursor(Qt::PointingHandCursor);
    // An empty onTap is allowed; calling an empty std::function would throw, hence the check.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

QSize QuickTimeButton::sizeHint() const
{
    const QFontMetricsF metrics(chipStyle(this).font());
    // Start margin 10, icon 16, gap 6, label, end margin 12. paintEvent uses the same figures, so
    // change them together. A label 50.5 wide gives 94.5, rounded up to 95.
    return {int(std::ceil(10 + 16 + 6 + metrics.horizontalAdvance(text()) + 12)), int(kQuickHeight)};
}

void QuickTimeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, hrRoundedBox(size(), devicePixelRatioF(), height() / 2.0, kit::withOpacity(_color, underMouse() ? 0.2 : 0.12)));
    p.setRenderHint(QPainter::Antialiasing);
    // The icon leads the label in the reading direction.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal iconSize = 16;
    // Painter coordinates are not mirrored for right-to-left, so both places are worked out by
    // hand. At a width of 100 the icon spans 10 to 26 and the text 32 to 88; mirrored, the icon
    // spans 74 to 90 and the text 12 to 68.
    const qreal iconX = rtl ? width() - 10 - iconSize : 10;
    MaterialIcon::paint(p, QRectF(iconX, (height() - iconSize) / 2, iconSize, iconSize), _icon, _color);
    p.setFont(chipStyle(this).font());
    p.setPen(_color);
    const QRectF textBox = rtl ? QRectF(12, 0, width() - 12 - 10 - iconSize - 6, height())
                               : QRectF(10 + iconSize + 6, 0, width() - 10 - iconSize - 6 - 12, height());
    p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
}

EmployeeAttendanceCard::EmployeeAttendanceCard(Contact employee, AttendanceCardState state, QWidget *parent)
    : QWidget(parent), _employee(std::move(employee)), _state(std::move(state))
{
    setObjectName(QStringLiteral("employeeAttendanceCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const bool english = isEnglish(this);

    const HrEmployeeFace face = hrEmployeeFace(_employee.name, kAvatarRadius, QStringLiteral("employeeName"), this);
    _avatar = face.avatar;
    // A day without a status gets no times line at all. With a status but no times the line is
    // still added, with empty text.
    if (_state.status) {
        QString line;
        if (_state.checkIn)
            line += ctx.text(QStringLiteral("Check In"), QStringLiteral("تسجيل حضور")) + QStringLiteral(": ") + *_state.checkIn;
        // The dash appears only between two times; a lone check-in or check-out stands without it.
        if (_state.checkIn && _state.checkOut)
            line += QStringLiteral(" - ");
        if (_state.checkOut)
            line += ctx.text(QStringLiteral("Check Out"), QStringLiteral("تسجيل انصراف")) + QStringLiteral(": ") + *_state.checkOut;
        _times = elidedLine(new VText(line, theme->textTheme.bodySmall.withColor(kit::colors(this).muted), face.body));
        _times->setObjectName(QStringLiteral("attendanceTimes"));
        face.texts->addWidget(_times);
    }
    // The stretch gives the texts the free width, which keeps the quick button at the end of the
    // row.
    face.row->addLayout(face.texts, 1);

    // Only present and late offer the button, and only while a time is missing. No check-in gives
    // Check In, even if a check-out exists; a check-in alone gives Check Out; both times give no
    // button.
    const bool working = _state.status == AttendanceStatus::present || _state.status == AttendanceStatus::late;
    if (working && !(_state.checkIn && _state.checkOut)) {
        if (!_state.checkIn)
            _quick = new QuickTimeButton(ctx.text(QStringLiteral("Check In"), QStringLiteral("تسجيل حضور")), kLogin, HrColors::green,
                                         whileAlive(this, [this] { recordCheckIn(); }), face.body);
        else
            _quick = new QuickTimeButton(ctx.text(QStringLiteral("Check Out"), QStringLiteral("تسجيل انصراف")), MaterialIcon::logout,
                                         HrColors::red, whileAlive(this, [this] { recordCheckOut(); }), face.body);
        face.row->addWidget(_quick, 0, Qt::AlignVCenter);
    }
    face.column->addLayout(face.row);

    auto *chipsBox = new QWidget(face.body);
    auto *flow = new FlowLayout(chipsBox, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &status : HrLabels::attendanceStatuses()) {
        // An empty optional equals no status, so a day without a record leaves all chips
        // unselected.
        auto *chip = new AttendanceStatusChip(status, HrLabels::attendanceStatus(status, english), _state.status == status, chipsBox);
        // The click does not change the chip's own selection, which is fixed when it is built. The
        // returned task may be dropped, since a QCoro task starts at once and runs on without its
        // handle.
        connect(chip, &QAbstractButton::clicked, this, whileAlive(this, [this, status] {
            setStatus(status);
        }));
        flow->addWidget(chip);
        _chips.append(chip);
    }
    face.column->addWidget(chipsBox);

    fillWithHrCard(this, face.body, QMargins(14, 12, 14, 14));
}

QString EmployeeAttendanceCard::timesText() const
{
    return _times ? _times->text() : QString();
}

QTime EmployeeAttendanceCard::_now() const
{
    // Converted to local time before the date is dropped; otherwise a clock in UTC would record
    // 21:30 for 00:30 at UTC+3. Without a scope the system clock is used.
    if (auto *scope = ProviderScope::of(this))
        return scope->read(clockProvider)->now().toLocalTime().time();
    return QTime::currentTime();
}

QCoro::Task<void> EmployeeAttendanceCard::setStatus(QString status)
{
    // Like the two methods below, it builds the whole entry from the state the card was created
    // with and the time of the call, before any waiting.
    return _record(AttendanceActions::status(_state, std::move(status), _now()));
}

QCoro::Task<void> EmployeeAttendanceCard::recordCheckIn()
{
    return _record(AttendanceActions::checkIn(_state, _now()));
}

QCoro::Task<void> EmployeeAttendanceCard::recordCheckOut()
{
    return _record(AttendanceActions::checkOut(_state, _now()));
}

QCoro::Task<void> EmployeeAttendanceCard::_record(AttendanceEntry entry)
{
    // The card may be destroyed during the wait, for instance when the list is rebuilt, so after
    // it members may be used only through this pointer.
    QPointer<EmployeeAttendanceCard> self(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    // The local shared pointer keeps the repository alive until the write ends, even if the card
    // goes first.
    std::shared_ptr<AttendanceRepository> repository = scope->read(attendanceRepositoryProvider);
    std::optional<QString> failure;
    try {
        auto recording = repository->recordAttendance(std::move(entry));
        co_await recording;
    } catch (...) {
        // The text must be taken inside the handler, because std::current_exception is null once
        // it is left.
        failure = exceptionText(std::current_exception());
    }
    // The day list brings the new record by itself; a failure is told while the card is shown.
    if (failure && self && self->isVisible())
        hrSnackBar(self, *failure);
}

SummaryChip::SummaryChip(const QString &label, int count, QColor color, QWidget *parent)
    : HrCountChip(QStringLiteral("summaryChip"), label, count, color, parent)
{
}

QSize SummaryChip::sizeHint() const
{
    return {64, 64};
}

QSize SummaryChip::minimumSizeHint() const
{
    // Lets a narrow row squeeze the chips down to 24 wide; the height stays, since paintEvent
    // needs 40 for the box, 4 for the gap and 20 for the label.
    return {24, 64};
}

void SummaryChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto theme = ResponsiveContext(this).theme();
    // Inset by 2 on each side so that neighbouring boxes stay apart; the label below uses the full
    // width. A chip 64 wide has a box of 60 by 40.
    const QRectF box(2, 0, width() - 4, 40);
    p.drawPixmap(box.topLeft(), hrRoundedBox(box.size().toSize(), devicePixelRatioF(), AppCorner::field, kit::withOpacity(color(), 0.1)));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color());
    p.setFont(theme->textTheme.titleMedium.withWeight(700).font());
    p.drawText(box, Qt::AlignCenter, QString::number(count()));
    const QFont labelFont = theme->textTheme.labelSmall.font();
    p.setFont(labelFont);
    const QFontMetrics metrics(labelFont);
    p.drawText(QRectF(0, 44, width(), height() - 44), Qt::AlignHCenter | Qt::AlignTop,
               metrics.elidedText(label(), Qt::ElideRight, width()));
}

EmployeeMonthlySummaryCard::EmployeeMonthlySummaryCard(Contact employee, int month, int year, QWidget *parent)
    : QWidget(parent), _employee(std::move(employee))
{
    setObjectName(QStringLiteral("employeeMonthlySummaryCard"));
    const auto theme = ResponsiveContext(this).theme();
    const HrCardBody face = hrCardBody();
    QWidget *body = face.body;
    QVBoxLayout *column = face.column;
    auto *header = rowIn(nullptr, {}, 12);
    _avatar = new HrAvatar(_employee.name, kAvatarRadius, body);
    header->addWidget(_avatar);
    header->addWidget(hrNameText(_employee.name, QStringLiteral("employeeName"), body, this), 1, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(new HrDivider(body));

    _body = new QWidget(body);
    // The same height as a SummaryChip, so the card does not jump when the chips replace the ring.
    _body->setFixedHeight(64);
    auto *row = rowIn(_body, {}, 6);
    _ring = new BusyRing(24, _body);
    row->addWidget(_ring, 0, Qt::AlignCenter);
    column->addWidget(_body);

    fillWithHrCard(this, body, QMargins(14, 12, 14, 12));
    // Must stay last: the task runs at once up to its first real wait, and a read that is already
    // complete would reach _show from here, which needs _body, its layout and _ring.
    _load(month, year);
}

QCoro::Task<void> EmployeeMonthlySummaryCard::_load(int month, int year)
{
    QPointer<EmployeeMonthlySummaryCard> self(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    std::shared_ptr<AttendanceRepository> repository = scope->read(attendanceRepositoryProvider);
    // Stays empty when the read throws, so the one check at the end covers both a failure and a
    // card that is gone.
    std::optional<AttendanceMonthSummary> summary;
    try {
        auto reading = repository->getMonthSummary(_employee.id, month, year);
        summary = co_await reading;
    } catch (...) {
        // The ring stays: the counts are not known.
    }
    if (summary && self)
        self->_show(*summary);
}

void EmployeeMonthlySummaryCard::_show(const AttendanceMonthSummary &summary)
{
    const bool english = isEnglish(this);
    // The cast holds only while rowIn gives _body a QHBoxLayout.
    auto *row = static_cast<QHBoxLayout *>(_body->layout());
    _ring->hide();
    // The ring leaves the layout but remains a hidden child of _body, so _ring stays valid.
    row->removeWidget(_ring);
    // Paired with the statuses by position, so the order must match
    // HrLabels::attendanceStatuses(): index 2 puts the late count under the third label. A longer
    // status list would read past the end of this array.
    const int counts[] = {summary.present, summary.absent, summary.late, summary.halfDay, summary.leave};
    const QStringList &statuses = HrLabels::attendanceStatuses();
    for (int i = 0; i < statuses.size(); ++i) {
        auto *chip = new SummaryChip(HrLabels::attendanceStatus(statuses[i], english), counts[i], attendanceStatusColor(statuses[i]), _body);
        row->addWidget(chip, 1);
        // The first append makes isLoaded() true. Nothing clears earlier chips, so this method is
        // meant to run once per card.
        _chips.append(chip);
    }
}

} // namespace velmora
