/*
 * Provides the common frame of the CSV pages: a title bar above a scrolling column of cards,
 * notices and buttons. A page adds its parts in the order they should appear and registers texts
 * in two languages as it goes. It then calls finish once, which closes the column and sets up the
 * callback that fills in the title, the texts and the button labels. Until that callback runs, the
 * registered views are empty.
 */
#include "shared/widgets/csv_page_frame.h"

#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace velmora {

CsvPageFrame::CsvPageFrame(const char *name, QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QLatin1String(name));
    auto *layout = columnIn(this);
    _bar = new PageAppBar(QString(), this);
    layout->addWidget(_bar);

    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    _page = new QWidget;
    _column = columnIn(_page, QMargins(16, 16, 16, 16), 16);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(_page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The bar stays outside the scroll area, so it remains in place while the column, which takes
    // the leftover height, scrolls.
    layout->addWidget(scroll, 1);
}

CsvPageFrame::Card CsvPageFrame::addHeadingCard(QWidget *lead, int spacing)
{
    Card card;
    card.body = new QWidget;
    card.column = columnIn(card.body, {}, spacing);
    // This row has no widget of its own; addLayout below attaches it to the card's column, and its
    // widgets then belong to the card's body.
    auto *head = rowIn(nullptr, {}, 10);
    head->addWidget(lead);
    card.heading = new VText(QString(), ResponsiveContext(this).theme()->textTheme.titleMedium.withWeight(700), card.body);
    head->addWidget(card.heading, 1);
    card.column->addLayout(head);
    _column->addWidget(new VCard(card.body, {}, _page));
    return card;
}

CsvPageFrame::Card CsvPageFrame::addCsvFormatCard()
{
    const KitColors k = kit::colors(this);
    const Card card = addHeadingCard(new MaterialIconView(MaterialIcon::description, 24, k.primary), 8);
    bilingual(card.heading, QStringLiteral("Export as CSV"), QStringLiteral("تصدير كملف CSV"));
    // The format's name reads the same in both languages.
    card.column->addWidget(new VText(QStringLiteral("CSV (Comma-Separated Values)"),
                                     ResponsiveContext(this).theme()->textTheme.bodyMedium.withColor(k.muted), card.body));
    return card;
}

void CsvPageFrame::showRunError(VToneNotice *notice, const std::optional<QString> &error, const QString &refusalCode,
                                const QString &refusalText) const
{
    // Shows or hides the notice on every call, so passing no error also clears away an earlier
    // one.
    notice->setVisible(error.has_value());
    if (!error)
        return;
    const ResponsiveContext ctx(this);
    // An empty code means the page has no refusal to word, so it must not match an empty error
    // text.
    const bool refused = !refusalCode.isEmpty() && *error == refusalCode;
    notice->setText(refused ? refusalText
                            : QString(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + *error));
}

VToneNotice *CsvPageFrame::addNotice(VToneNotice::Tone tone, MaterialIcon icon, const char *name)
{
    auto *notice = new VToneNotice(tone, icon, _page);
    notice->setObjectName(QLatin1String(name));
    _column->addWidget(notice);
    return notice;
}

// The button starts without a label and is not registered for translation, so the page has to set
// its label itself, for example in the callback given to finish.
VButton *CsvPageFrame::addWideButton(const char *name, VButtonVariant variant, MaterialIcon icon, std::function<void()> onTap)
{
    auto *button = new VButton(QString(), std::move(onTap),
                               {.variant = variant, .size = VButtonSize::lg, .expanded = true, .icon = icon}, _page);
    button->setObjectName(QLatin1String(name));
    _column->addWidget(button);
    return button;
}

// Only records the pair; the view gets its text when the callback set up in finish goes through
// the list.
VText *CsvPageFrame::bilingual(VText *view, QString english, QString arabic)
{
    _texts.append({view, std::move(english), std::move(arabic)});
    return view;
}

VText *CsvPageFrame::bilingual(const TextStyle &style, QString english, QString arabic, QWidget *parent)
{
    return bilingual(new VText(QString(), style, parent), std::move(english), std::move(arabic));
}

VButton *CsvPageFrame::bilingualButton(const char *name, QString english, QString arabic, std::function<void()> onPressed,
                                       const VButtonOptions &options, QWidget *parent)
{
    auto *button = new VButton(QString(), std::move(onPressed), options, parent);
    button->setObjectName(QLatin1String(name));
    _buttons.append({button, std::move(english), std::move(arabic)});
    return button;
}

void CsvPageFrame::bilingualTitle(QString english, QString arabic)
{
    _title = {std::move(english), std::move(arabic)};
}

void CsvPageFrame::pickCsvFile(const QString &english, const QString &arabic, std::function<void(const QString &path)> chosen)
{
    // One dialog at a time: a second request while one is still there is dropped, along with its
    // callback.
    if (csvFileDialog())
        return;
    auto *dialog = new QFileDialog(this, ResponsiveContext(this).text(english, arabic),
                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QStringLiteral("CSV (*.csv)"));
    // csvFileDialog finds the dialog by this very name, so the two must change together.
    dialog->setObjectName(QStringLiteral("importFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Once closed, the dialog deletes itself, the lookup finds nothing again and the next request
    // can open a new one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With the frame as context, the callback cannot run after the frame is destroyed. Cancelling
    // does not emit this signal, so `chosen` is then not called.
    connect(dialog, &QFileDialog::fileSelected, this, [chosen = std::move(chosen)](const QString &path) {
        if (!path.isEmpty())
            chosen(path);
    });
    // open() returns at once; the choice arrives later through the signal.
    dialog->open();
}

QFileDialog *CsvPageFrame::csvFileDialog() const
{
    return findChild<QFileDialog *>(QStringLiteral("importFileDialog"));
}

void CsvPageFrame::finish(std::function<void()> retranslate)
{
    // The stretch takes the spare height and keeps the parts at the top, so parts must be added
    // before finish; later ones would land below it.
    _column->addStretch(1);
    // The lists are read each time the callback runs, not copied here, so it works with whatever
    // is registered by then.
    ResponsiveContext::watchL10n(this, [this, retranslate = std::move(retranslate)](const AppLocalizations &) {
        const ResponsiveContext ctx(this);
        if (_title)
            _bar->setTitle(ctx.text(_title->first, _title->second));
        for (const Bilingual &text : std::as_const(_texts))
            text.view->setText(ctx.text(text.english, text.arabic));
        for (const BilingualButton &label : std::as_const(_buttons))
            label.button->setLabel(ctx.text(label.english, label.arabic));
        // Runs last, so the page's own step can replace texts set above and word those that depend
        // on its state.
        if (retranslate)
            retranslate();
    });
}

} // namespace velmora
