#pragma once

// What the two return forms share: the page with its title, the source banner, the party field,
// the return date, reason and notes, the lines with their total (kept in returnItemsProvider) and
// the Save and Approve Return buttons, with their messages. Each form puts its own fields in the
// slots and says how its return is stored and approved.

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "features/returns/data/return_form_reader.h"
#include "features/returns/data/return_item_input.h"
#include "features/returns/providers/return_providers.h"
#include "features/returns/providers/return_save_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace velmora {

class PageAppBar;
class ReturnLineList;
class ReturnPickerField;
class ReturnSourceBanner;
class VButton;
class VText;
class VTextField;

class ReturnFormScreen : public QWidget {
    Q_OBJECT
public:
    ~ReturnFormScreen() override;

    // For the form's tests.
    VButton *saveButton() const { return _save; }
    VButton *approveButton() const { return _approve; }
    VButton *addItemButton() const { return _addLineButton; }
    ReturnPickerField *partyField() const { return _party; }
    ReturnPickerField *dateField() const { return _date; }
    ReturnSourceBanner *sourceBanner() const { return _banner; }
    ReturnLineList *lineList() const { return _lines; }
    VTextField *reasonField() const { return _reason; }
    VTextField *notesField() const { return _notes; }
    const QDateTime &returnDate() const { return _returnDate; }
    const std::optional<QString> &partyId() const { return _partyId; }
    const std::optional<QString> &partyName() const { return _partyName; }
    std::vector<ReturnItemInput> lines() const;
    bool isSaving() const;
    // The draft kept after its approval failed, which the next save approves.
    std::optional<QString> storedDraftId() const;

protected:
    ReturnFormScreen(ReturnSaveController::Approve approve, QWidget *parent = nullptr);

    // Called once, after the first frame, with the lines already emptied.
    virtual QCoro::Task<void> startUp() = 0;
    // The form's texts in the current language: the title, the party's label and placeholder (also
    // the title of the party picker), what the picker says when there is no party to pick, and
    // what follows a line's name the source document does not hold.
    struct Texts {
        QString title;
        QString partyLabel;
        QString partyPlaceholder;
        QString noParties;
        QString notOnSource;
    };
    virtual Texts texts() const = 0;
    // How this form's return is stored, from what the form holds now.
    virtual ReturnSaveController::Create creator() const = 0;
    virtual QString fallbackLocation() const = 0;
    virtual void retranslateOwn() {}
    virtual void pickParty() = 0;
    // The lines heading's Add Item: how this form adds a line.
    virtual void addLine() = 0;

    // The slot above the party field (the banner sits there already) and below the date field.
    QVBoxLayout *extraFieldsSlot() const { return _extraFields; }

    void setParty(std::optional<QString> id, std::optional<QString> name);
    // The banner shows while there is a title.
    void showSource(const std::optional<QString> &title, const QString &detail);
    void formChanged();
    std::shared_ptr<class ReturnItemsNotifier> items() const;
    std::optional<QString> reasonText() const;
    std::optional<QString> notesText() const;
    // A new return of this form's kind with what both kinds hold: the party, the lines, the
    // reason, the notes and the return date.
    template <typename Draft> Draft draft() const;
    void showError(const QString &message);
    void showFullyReturned(const QString &message);
    ProviderScope *scope() const { return _scope; }
    // The banner's close: the source document and the party go, and so do the lines.
    virtual void unlinkSource();

    // What `read` gives through the form's reader; none when there is no reader, when the form has
    // gone meanwhile, or when the read failed (then shown as the form's error).
    template <typename T, typename Read>
    QCoro::Task<std::optional<T>> readOrShow(Read read);
    // The party picker over the contacts `read` gives; the one picked becomes the party.
    template <typename Read>
    QCoro::Task<void> pickPartyFrom(Read read);
    // A product picked from the active ones, with its quantity asked, added as a line.
    QCoro::Task<void> addProductLine(bool sales);
    // A source document's preload: refused (and said) when it has been returned in full, else its
    // lines replace the form's and its party, when it names one, becomes the form's. False when
    // refused.
    bool takePreload(bool fullyReturned, const std::vector<ReturnItemInput> &lines, const std::optional<Contact> &party);

private:
    QCoro::Task<std::optional<Contact>> _showPartyPicker(std::vector<Contact> contacts);
    QCoro::Task<void> _pickDate();
    QCoro::Task<void> _submit(bool approve);
    void _retranslate();
    void _refreshButtons();
    void _refreshLines();
    void _close();

    ProviderScope *_scope;
    std::shared_ptr<ReturnSaveController> _saver;
    QDateTime _returnDate;
    std::optional<QString> _partyId;
    std::optional<QString> _partyName;
    std::optional<QString> _sourceTitle;

    PageAppBar *_bar;
    QWidget *_column;
    ReturnSourceBanner *_banner;
    VText *_partyLabel;
    ReturnPickerField *_party;
    VText *_dateLabel;
    ReturnPickerField *_date;
    QVBoxLayout *_extraFields;
    VTextField *_reason;
    VTextField *_notes;
    VText *_linesTitle;
    VButton *_addLineButton;
    ReturnLineList *_lines;
    VButton *_save;
    VButton *_approve;
};

template <typename Draft> Draft ReturnFormScreen::draft() const
{
    Draft out;
    out.contactId = partyId();
    out.items = lines();
    out.notes = notesText();
    out.reason = reasonText();
    out.returnDate = returnDate();
    return out;
}

template <typename T, typename Read>
QCoro::Task<std::optional<T>> ReturnFormScreen::readOrShow(Read read)
{
    QPointer<ReturnFormScreen> self(this);
    std::shared_ptr<ReturnFormReader> reader = scope() ? scope()->read(returnFormReaderProvider) : nullptr;
    if (!reader)
        co_return std::nullopt;
    std::optional<T> out;
    try {
        auto reading = read(*reader);
        out = co_await reading;
    } catch (...) {
        if (self)
            self->showError(exceptionText(std::current_exception()));
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    co_return out;
}

template <typename Read>
QCoro::Task<void> ReturnFormScreen::pickPartyFrom(Read read)
{
    QPointer<ReturnFormScreen> self(this);
    auto reading = readOrShow<std::vector<Contact>>(std::move(read));
    std::optional<std::vector<Contact>> contacts = co_await reading;
    if (!self || !contacts)
        co_return;
    auto picking = _showPartyPicker(std::move(*contacts));
    const std::optional<Contact> picked = co_await picking;
    if (!self || !picked)
        co_return;
    self->setParty(picked->id, picked->name);
}

} // namespace velmora
