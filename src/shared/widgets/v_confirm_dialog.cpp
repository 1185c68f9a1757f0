/*
 * Asks a yes-or-no question in a modal dialog and returns the answer as a bool to a waiting
 * coroutine. open() builds the content without a parent and hands it to a VDialog; show() does the
 * same and then waits for the result. The buttons look up the dialog that holds them when clicked
 * and finish it with false or true. Colours are read from the theme at paint time or set again by
 * _restyle().
 */
#include "shared/widgets/v_confirm_dialog.h"
#include "core/theme/app_metrics.h"

#include "core/l10n/app_localizations.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QBoxLayout>
#include <QPainter>

namespace velmora {


namespace {

constexpr int kPadding = 28;

class IconBox : public QWidget {
public:
    IconBox(const VConfirmDialog *dialog, const VConfirmOptions &options, QWidget *parent)
        : QWidget(parent), _dialog(dialog), _options(options)
    {
        setFixedSize(52, 52);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colours come from the dialog on every paint, so nothing has to be stored here when
        // the theme changes. The icon is drawn in the box that the tile call returns.
        const QRectF box = kit::fillIconTile(p, rect(), AppCorner::card, _dialog->iconBoxColor(), 24);
        // The line icon wins when both kinds are given.
        if (_options.dsIcon)
            VIconPainter::paint(p, box, *_options.dsIcon, _dialog->iconColor());
        else if (_options.icon)
            MaterialIcon::paint(p, box, *_options.icon, _dialog->iconColor());
    }

private:
    const VConfirmDialog *_dialog;
    VConfirmOptions _options;
};

QString choose(const QWidget *context, const QString &english, const QString &arabic)
{
    const auto table = AppLocalizations::of(context);
    // Without a localization table for the context the English text is used.
    return table ? table->choose(english, arabic) : english;
}

} // namespace

VConfirmDialog::VConfirmDialog(const QString &body, const QString &heading, const VConfirmOptions &options, QWidget *context)
    : QWidget(nullptr), _options(options)
{
    auto *column = columnIn(this, QMargins(kPadding, kPadding, kPadding, kPadding));
    if (_options.dsIcon || _options.icon) {
        _iconBox = new IconBox(this, _options, this);
        column->addWidget(_iconBox, 0, Qt::AlignLeading);
        column->addSpacing(14);
    }
    // Heading and body start with a default style; _restyle() gives them their font and colour at
    // the end of the constructor.
    _heading = new VText(heading, TextStyle(), this);
    column->addWidget(_heading);
    column->addSpacing(6);
    _body = new VText(body, TextStyle(), this);
    column->addWidget(_body);
    column->addSpacing(20);

    auto *row = rowIn(nullptr, {}, 10);
    // The default labels are chosen through `context`, because this widget has no parent yet from
    // which a language could be found. An empty label in the options means the default.
    const QString cancel = _options.cancelLabel.isEmpty() ? choose(context, QStringLiteral("Cancel"), QStringLiteral("إلغاء"))
                                                          : _options.cancelLabel;
    const QString confirm = _options.confirmLabel.isEmpty()
                                ? choose(context, QStringLiteral("Confirm"), QStringLiteral("تأكيد"))
                                : _options.confirmLabel;
    // The dialog does not exist yet at this point, so the handler looks it up on each click, and
    // does nothing if none is found.
    _cancel = new VButton(cancel, [this] {
        if (auto *d = dialog())
            d->finish(false);
    }, {.variant = VButtonVariant::outlined, .size = VButtonSize::md, .expanded = true}, this);
    _confirm = new VButton(confirm, [this] {
        if (auto *d = dialog())
            d->finish(true);
    }, {.variant = _options.destructive ? VButtonVariant::danger : VButtonVariant::primary, .size = VButtonSize::md, .expanded = true},
                           this);
    // The stretch factors share the width 1 to 2: with 300 pixels to divide, cancel gets 100 and
    // confirm 200, as long as their minimum widths allow it.
    row->addWidget(_cancel, 1);
    row->addWidget(_confirm, 2);
    column->addLayout(row);
    kit::followTheme(this, [this] { _restyle(); });
    _restyle();
}

VDialog *VConfirmDialog::dialog() const
{
    // The cast gives null when the enclosing layer is not a VDialog, so callers have to check the
    // result.
    return qobject_cast<VDialog *>(VModalLayer::of(this));
}

QColor VConfirmDialog::iconBoxColor() const
{
    const KitColors k = kit::colors(this);
    return (_options.destructive ? k.confirmIconDestructive : k.confirmIcon).fill;
}

QColor VConfirmDialog::iconColor() const
{
    const KitColors k = kit::colors(this);
    return (_options.destructive ? k.confirmIconDestructive : k.confirmIcon).foreground;
}

void VConfirmDialog::_restyle()
{
    const KitColors k = kit::colors(this);
    _heading->setTextStyle(kit::textStyle(18, 700, 1.35, k.text));
    _body->setTextStyle(kit::textStyle(13, 400, 1.6, k.textSoft));
    // No dialog holds the content yet when the constructor calls this, hence the check.
    if (auto *d = dialog())
        d->update();
}

VConfirmDialog *VConfirmDialog::open(QWidget *context, const QString &body, const QString &heading, const VConfirmOptions &options)
{
    auto *content = new VConfirmDialog(body, heading, options, context);
    // The background and barrier colours are taken from `context`, since the content is not yet
    // part of its widget tree.
    const KitColors k = kit::colors(context);
    VDialogOptions dialog;
    dialog.background = k.card;
    dialog.radius = 20;
    dialog.minWidth = 0;
    dialog.maxWidth = 440;
    dialog.stretch = true;
    dialog.insets = QMargins(20, 20, 20, 20);
    dialog.barrier = k.confirmBarrier;
    dialog.dismissible = true;
    VDialog::open(context, content, dialog);
    return content;
}

QCoro::Task<bool> VConfirmDialog::show(QWidget *context, QString body, QString heading, VConfirmOptions options)
{
    VConfirmDialog *content = open(context, body, heading, options);
    // This relies on open() having already placed the content in its dialog, as the lookup result
    // is used directly.
    auto answer = content->dialog()->awaitResult<bool>();
    // Neither `content` nor `context` is used after this suspension, as both may be gone by the
    // time the answer arrives.
    const std::optional<bool> confirmed = co_await answer;
    // A dialog that closes without a result counts as a refusal: an empty optional becomes false,
    // and only the confirm button yields true.
    co_return confirmed.value_or(false);
}

} // namespace velmora
