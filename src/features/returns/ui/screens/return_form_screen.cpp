/*
 * Holds what the sales and purchase return forms share: the fields, the line list, and saving or
 * approving. The lines live in returnItemsProvider, not in the widgets; an edit goes to the
 * notifier, and the watch set up in the constructor redraws the list and buttons. Subclasses
 * supply texts, pickers and the creator through virtual methods, which are called only once the
 * constructor has ended. Opening clears the lines and then runs startUp, so a preload has to begin
 * there. Both buttons go through _submit, which closes the form on success and otherwise leaves it
 * open with its content.
 */
#include "features/returns/ui/screens/return_form_screen.h"

#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/returns/providers/return_providers.h"
#include "features/returns/ui/widgets/return_contact_picker_sheet.h"
#include "features/returns/ui/widgets/return_form_parts.h"
#include "features/returns/ui/widgets/return_item_quantity_dialog.h"
#include "features/returns/ui/widgets/return_product_picker_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/after_first_show.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The earliest day the date dialog offers. The latest is today, so a return cannot be dated ahead.
const QDate kFirstReturnDay(2020, 1, 1);

// An empty field is passed on as no value at all. Nothing is trimmed, so a single space still
// counts as text.
std::optional<QString> textOrNone(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// Builds the controls without words, since texts() is virtual and a call from here would not reach
// the subclass. The scope is looked up through the parent chain and may be null; then there are no
// lines, and neither button gets a handler.
ReturnFormScreen::ReturnFormScreen(ReturnSaveController::Approve approve, QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(this)), _returnDate(QDateTime::currentDateTime())
{
    setAutoFillBackground(true);
    auto *layout = columnIn(this);
    _bar = new PageAppBar(QString(), this);
    layout->addWidget(_bar);

    QScrollArea *scroll = pageScroll(this);
    _column = new QWidget(scroll);
    _column->setMaximumWidth(760);
    auto *column = columnIn(_column, QMargins(16, 16, 16, 24), 8);
    scroll->setWidget(_column);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(scroll, 1);

    // The virtual call sits inside a lambda that runs on a click, long after construction, so it
    // reaches a subclass's override. The same holds for pickParty and addLine below.
    _banner = new ReturnSourceBanner(whileAlive(this, [this] { unlinkSource(); }), _column);
    _banner->hide();
    column->addWidget(_banner);
    column->addSpacing(4);

    _partyLabel = new VText(QString(), {}, _column);
    column->addWidget(_partyLabel);
    _party = new ReturnPickerField(MaterialIcon::arrowDropDown, whileAlive(this, [this] { pickParty(); }), _column);
    _party->setObjectName(QStringLiteral("returnParty"));
    column->addWidget(_party);
    column->addSpacing(6);

    _dateLabel = new VText(QString(), {}, _column);
    column->addWidget(_dateLabel);
    _date = new ReturnPickerField(MaterialIcon::calendarToday, whileAlive(this, [this] {
        auto picking = _pickDate();
        Q_UNUSED(picking);
    }), _column);
    _date->setObjectName(QStringLiteral("returnDate"));
    column->addWidget(_date);

    // Added to the column while still empty, which fixes the place of any extra fields between the
    // date and the reason, whenever they are put in.
    _extraFields = columnIn(nullptr, {}, 8);
    column->addLayout(_extraFields);
    column->addSpacing(6);

    _reason = new VTextField({.maxLines = 2, .textInputAction = VTextInputAction::next}, _column);
    _reason->setObjectName(QStringLiteral("returnReason"));
    // The text itself is not copied anywhere; the saver is only told that something changed, and
    // reasonText reads the field when it is asked.
    connect(_reason, &VTextField::changed, this, [this](const QString &) { formChanged(); });
    column->addWidget(_reason);
    _notes = new VTextField({.maxLines = 2, .textInputAction = VTextInputAction::done}, _column);
    _notes->setObjectName(QStringLiteral("returnNotes"));
    connect(_notes, &VTextField::changed, this, [this](const QString &) { formChanged(); });
    column->addWidget(_notes);
    column->addSpacing(6);

    auto *linesHeading = new QHBoxLayout;
    _linesTitle = new VText(QString(), {}, _column);
    linesHeading->addWidget(_linesTitle, 1, Qt::AlignVCenter);
    _addLineButton = new VButton(QString(), whileAlive(this, [this] { addLine(); }),
                           {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::add}, _column);
    _addLineButton->setObjectName(QStringLiteral("returnAddItem"));
    linesHeading->addWidget(_addLineButton, 0, Qt::AlignVCenter);
    column->addLayout(linesHeading);
    // Deleting changes the provider's list, and the row disappears when the watch below answers.
    // items() is not checked for null here because rows exist only when there is a scope to read
    // them from.
    _lines = new ReturnLineList(whileAlive(this, [this](int index) { items()->removeItem(index); }), _column);
    _lines->setObjectName(QStringLiteral("returnLines"));
    column->addWidget(_lines);
    column->addSpacing(10);

    auto *buttons = rowIn(nullptr, {}, 10);
    // Both buttons start without a handler. _refreshButtons gives them one once there are lines,
    // so an empty return cannot be submitted from here.
    _save = new VButton(QString(), {}, {.variant = VButtonVariant::primary, .size = VButtonSize::md}, _column);
    _save->setObjectName(QStringLiteral("returnSave"));
    buttons->addWidget(_save);
    _approve = new VButton(QString(), {}, {.variant = VButtonVariant::outlined, .size = VButtonSize::md}, _column);
    _approve->setObjectName(QStringLiteral("returnApprove"));
    buttons->addWidget(_approve);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    // Without a scope the saver gets a null repository. It is still created, because isSaving,
    // storedDraftId and formChanged use it unconditionally.
    std::shared_ptr<ReturnRepository> repository = _scope ? _scope->read(returnRepositoryProvider) : nullptr;
    _saver = std::make_shared<ReturnSaveController>(std::move(repository), approve);

    if (_scope) {
        // Watching keeps the lines alive for as long as this form is shown.
        _scope->watch(this, returnItemsProvider, whileAlive(this, [this](const std::vector<ReturnItemInput> &) {
            formChanged();
            _refreshLines();
        }));
    }
    // Put off until the first show because _retranslate calls texts, fallbackLocation and
    // retranslateOwn, which need the finished subclass.
    onFirstShow(this, [this] {
        ResponsiveContext::watchL10n(this, whileAlive(this, [this](const AppLocalizations &) { _retranslate(); }));
    });
    // After the first frame: lines a caller left in the list before opening the form are dropped.
    afterFirstShow(this, [this] {
        // The order matters: startUp may load lines from a source, and clearing after it would
        // throw them away.
        if (auto notifier = items())
            notifier->clear();
        auto starting = startUp();
        Q_UNUSED(starting);
    });
}

ReturnFormScreen::~ReturnFormScreen() = default;

// Null when the form has no provider scope; the callers that can run without one check for it.
std::shared_ptr<ReturnItemsNotifier> ReturnFormScreen::items() const
{
    return _scope ? _scope->notifier(returnItemsProvider) : nullptr;
}

// Returns the lines by value, so the caller's list does not change with the provider. Without a
// scope it is empty, which also keeps both buttons inactive.
std::vector<ReturnItemInput> ReturnFormScreen::lines() const
{
    return _scope ? _scope->read(returnItemsProvider) : std::vector<ReturnItemInput>{};
}

bool ReturnFormScreen::isSaving() const
{
    return _saver->isSaving();
}

std::optional<QString> ReturnFormScreen::storedDraftId() const
{
    return _saver->storedDraftId();
}

std::optional<QString> ReturnFormScreen::reasonText() const
{
    return textOrNone(_reason->text());
}

std::optional<QString> ReturnFormScreen::notesText() const
{
    return textOrNone(_notes->text());
}

// Sets every word and text style of the form, and runs again on each language change. What the
// user has entered is left alone; party and date are written again from their members.
void ReturnFormScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &k = theme->kit;
    const TextTheme &t = theme->textTheme;
    setLayoutDirection(ctx.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    // The constructor turned on auto-fill, so Qt paints the form's background with this Window
    // colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, k.background);
    setPalette(pal);
    _bar->setFallbackLocation(fallbackLocation());

    const Texts own = texts();
    _bar->setTitle(own.title);
    const TextStyle label = t.labelLarge.withWeight(600).withColor(k.textSoft);
    _partyLabel->setTextStyle(label);
    _partyLabel->setText(own.partyLabel);
    _party->setValue(_partyName, own.partyPlaceholder);
    _dateLabel->setTextStyle(label);
    _dateLabel->setText(ctx.text(QStringLiteral("Return Date"), QStringLiteral("تاريخ المرتجع")));
    _date->setValue(Formatters::date(_returnDate), QString());
    const QString reason = ctx.text(QStringLiteral("Reason"), QStringLiteral("السبب"));
    _reason->setLabel(reason);
    _reason->setHint(reason);
    const QString notes = ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات"));
    _notes->setLabel(notes);
    _notes->setHint(notes);
    _linesTitle->setTextStyle(t.titleMedium.withWeight(700).withColor(k.text));
    _linesTitle->setText(ctx.text(QStringLiteral("Return Items"), QStringLiteral("عناصر المرتجع")));
    const QString addItem = ctx.text(QStringLiteral("Add Item"), QStringLiteral("إضافة عنصر"));
    _addLineButton->setLabel(addItem);
    _lines->setTexts(addItem,
                     ctx.text(QStringLiteral("Return Total"), QStringLiteral("إجمالي المرتجع")),
                     ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")));
    _save->setLabel(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")));
    _approve->setLabel(ctx.text(QStringLiteral("Approve Return"), QStringLiteral("اعتماد المرتجع")));
    // Comes after the shared texts, so a subclass can build on them or replace them.
    retranslateOwn();
    // Besides the lines, this sets the button handlers that the constructor left empty.
    _refreshLines();
}

// Reads the lines afresh instead of taking them as an argument, so the provider watch and
// _retranslate can both call it.
void ReturnFormScreen::_refreshLines()
{
    _lines->setLines(lines());
    _refreshButtons();
}

// Has to be called whenever the lines or the saving state change. With two lines and no save
// running both buttons work; during a save the first shows its loading state and the second loses
// its handler; with no lines neither has one.
void ReturnFormScreen::_refreshButtons()
{
    const bool hasLines = !lines().empty();
    const bool saving = _saver->isSaving();
    _save->setLoading(saving);
    // The handler stays in place during a save; a second press is stopped by the isSaving check in
    // _submit.
    _save->setOnPressed(hasLines ? std::function<void()>(whileAlive(this, [this] {
        auto submitting = _submit(false);
        Q_UNUSED(submitting);
    }))
                                 : std::function<void()>());
    _approve->setOnPressed(hasLines && !saving ? std::function<void()>(whileAlive(this, [this] {
        auto submitting = _submit(true);
        Q_UNUSED(submitting);
    }))
                                               : std::function<void()>());
}

// Passing nullopt twice clears the party, and the field falls back to its placeholder. Id and name
// are kept together: the name is only for display.
void ReturnFormScreen::setParty(std::optional<QString> id, std::optional<QString> name)
{
    _partyId = std::move(id);
    _partyName = std::move(name);
    _party->setValue(_partyName, texts().partyPlaceholder);
    formChanged();
}

// The title decides: with one the banner is shown, without one it is hidden and the detail is
// ignored.
void ReturnFormScreen::showSource(const std::optional<QString> &title, const QString &detail)
{
    _sourceTitle = title;
    if (title) {
        // Arabic in both languages.
        _banner->setTexts(*title, detail, QStringLiteral("إزالة الربط بالفاتورة"));
        _banner->show();
    } else {
        _banner->hide();
    }
    formChanged();
}

// Removes the source, its party and the lines together, since the lines were taken from that
// source. Date, reason and notes stay as entered.
void ReturnFormScreen::unlinkSource()
{
    showSource(std::nullopt, QString());
    setParty(std::nullopt, std::nullopt);
    if (auto notifier = items())
        notifier->clear();
}

// The one way by which edits reach the saver. A control added to the form has to call this when it
// changes, as the fields above do.
void ReturnFormScreen::formChanged()
{
    _saver->formChanged();
}

void ReturnFormScreen::showError(const QString &message)
{
    VToast::show(this, message, {.durationMs = 4000});
}

void ReturnFormScreen::showFullyReturned(const QString &message)
{
    VToast::show(this, message, {.durationMs = 4000, .kind = VToastKind::danger});
}

QCoro::Task<std::optional<Contact>> ReturnFormScreen::_showPartyPicker(std::vector<Contact> contacts)
{
    const Texts own = texts();
    auto picking = ReturnContactPickerSheet::show(this, std::move(contacts), own.partyPlaceholder, own.noParties);
    co_return co_await picking;
}

// Three waits in a row: reading the products, choosing one, and asking for the quantity. After
// each the form may be gone or the answer empty, and either ends the method with no line added.
QCoro::Task<void> ReturnFormScreen::addProductLine(bool sales)
{
    // Guards against the form being closed while a sheet or dialog is open; after a wait, members
    // are reached only through this pointer.
    QPointer<ReturnFormScreen> self(this);
    auto reading = readOrShow<std::vector<Product>>([](const ReturnFormReader &reader) { return reader.activeProducts(); });
    std::optional<std::vector<Product>> products = co_await reading;
    if (!self || !products)
        co_return;
    auto picking = sales ? ReturnProductPickerSheet::show(self, std::move(*products), &ReturnProductPickerSheet::salesSubtitle, true)
                         : ReturnProductPickerSheet::show(self, std::move(*products));
    const std::optional<Product> product = co_await picking;
    if (!self || !product)
        co_return;
    auto asking = ReturnItemQuantityDialog::show(self, *product, sales ? ReturnItemQuantityDialog::Kind::sales
                                                                       : ReturnItemQuantityDialog::Kind::purchase);
    const std::optional<ReturnItemInput> line = co_await asking;
    if (!self || !line)
        co_return;
    // The same product may come more than once: lines are not merged.
    if (auto notifier = self->items())
        notifier->addItem(*line);
}

// Takes over what was loaded from a source and tells the caller whether it did. False means that
// nothing is left to return and that neither lines nor party were touched.
bool ReturnFormScreen::takePreload(bool fullyReturned, const std::vector<ReturnItemInput> &lines, const std::optional<Contact> &party)
{
    if (fullyReturned) {
        // Arabic in both languages; the form stays as it was.
        showFullyReturned(QStringLiteral("تم ارتجاع هذه الفاتورة بالكامل — لا يمكن إنشاء مرتجع جديد"));
        return false;
    }
    // Replaces the list instead of adding to it, so loading a second source cannot mix its lines
    // with those of the first.
    if (auto notifier = items())
        notifier->replaceAll(lines);
    // A source without a (known) party leaves the one chosen before.
    if (party)
        setParty(party->id, party->name);
    return true;
}

// The picked day is stored with the time 00:00. A form opened at 14:30 and left alone keeps 14:30,
// while picking that same day turns it into midnight. Leaving the dialog without a day changes
// nothing.
QCoro::Task<void> ReturnFormScreen::_pickDate()
{
    QPointer<ReturnFormScreen> self(this);
    auto picking = ReturnDateDialog::show(this, _returnDate.date(), kFirstReturnDay, QDate::currentDate());
    const std::optional<QDate> day = co_await picking;
    if (!self || !day)
        co_return;
    self->_returnDate = QDateTime(*day, QTime(0, 0));
    self->_date->setValue(Formatters::date(self->_returnDate), QString());
    self->formChanged();
}

// Saves the return and, if approve is set, approves it as well. Any outcome but created or
// approved keeps the form open, so the user can correct it and try again.
QCoro::Task<void> ReturnFormScreen::_submit(bool approve)
{
    if (_saver->isSaving())
        co_return;
    QPointer<ReturnFormScreen> self(this);
    // A second owner for the saver: if the form is destroyed during the wait, the controller still
    // lives until its save has ended.
    std::shared_ptr<ReturnSaveController> saver = _saver;
    // The task starts running at this call, so the refresh on the next line can already show the
    // saving state before the wait begins.
    auto saving = saver->save(creator(), approve);
    _refreshButtons();
    const ReturnSaveResult result = co_await saving;
    if (!self)
        co_return;
    // Run for each outcome, so the buttons become usable again after a failure.
    self->_refreshButtons();
    const ResponsiveContext ctx(self);
    switch (result.outcome) {
    case ReturnSaveResult::Outcome::created:
    case ReturnSaveResult::Outcome::approved: {
        const QString message = result.outcome == ReturnSaveResult::Outcome::approved
                                    ? ctx.text(QStringLiteral("Return approved successfully"), QStringLiteral("تم اعتماد المرتجع بنجاح"))
                                    : ctx.text(QStringLiteral("Return created successfully"), QStringLiteral("تم إنشاء المرتجع بنجاح"));
        // Fetched before closing, because leaving the route may destroy the form; the toast needs
        // a widget that stays.
        QWidget *window = self->window();
        self->_close();
        VToast::show(window, message, {.kind = VToastKind::ok});
        break;
    }
    case ReturnSaveResult::Outcome::fullyReturned:
        // Arabic in both languages.
        self->showFullyReturned(QStringLiteral("تم ارتجاع هذه الفاتورة بالكامل: ") + result.message);
        break;
    case ReturnSaveResult::Outcome::failed:
        // A refused limit is told in the form's language with the line's name and what is left.
        // Otherwise the saver's message is shown, and an empty message shows no toast.
        if (result.limit)
            self->showError(returnLimitText(self, result.limit->lineName, result.limit->left, self->texts().notOnSource));
        else if (!result.message.isEmpty())
            self->showError(result.message);
        break;
    }
}

// Goes back to the page before, if there is one. A form opened directly by its address has none,
// and goes to its fallback, "/returns/sales" for a sales return. Without a router it stays where
// it is.
void ReturnFormScreen::_close()
{
    auto router = AppRouter::of(this);
    if (!router)
        return;
    if (router->canPop())
        router->pop();
    else
        router->go(fallbackLocation());
}

} // namespace velmora
