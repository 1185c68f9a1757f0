#pragma once

// The page of a record's form: the document frame's bar and column, a Save in the bar and another
// at the end of the form, both busy while the record is written, and a way back to where the form
// was opened from (or to its list when it was the first page). A form of that kind says only its
// fields, how it reads the record it edits and what its Save writes.

#include "shared/widgets/bilingual_text.h"
#include "shared/widgets/document_frame.h"
#include "shared/widgets/v_button.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace velmora {

class ResponsiveContext;

class FormPageFrame : public DocumentFrame {
    Q_OBJECT
public:
    struct Form {
        QString title;
        QString fallback; // the list the form leaves to when there is no page to go back to
        const char *barSaveName = "";
        const char *saveName = "";
        VButtonSize barSaveSize = VButtonSize::md;
    };
    // The form of a record that is either added or edited: titled by which, in the page's language.
    struct RecordForm {
        bool editing = false;
        BilingualText add;
        BilingualText edit;
        QString fallback;
        const char *barSaveName = "";
        const char *saveName = "";
        VButtonSize barSaveSize = VButtonSize::md;
    };

    bool isSaving() const { return _saving; }
    VButton *barSaveButton() const { return _barSave; }
    VButton *saveButton() const { return _saveButton; }

    // What both Save buttons run.
    virtual QCoro::Task<void> save() = 0;

protected:
    // The form is worded in the language of the page's context.
    FormPageFrame(Options options, const std::function<Form(const ResponsiveContext &)> &form, QWidget *parent);
    FormPageFrame(Options options, const RecordForm &form, QWidget *parent);

    // The form's own Save, at the end of the column, under what the form has laid out so far.
    void addSaveButton();
    void setSaving(bool saving);
    // Runs the record's write with both Saves busy; a failure is said on the form ("Error: " in the
    // page's language), which stays open. True once written while the form still stands.
    QCoro::Task<bool> writeRecord(std::function<QCoro::Task<void>()> write);
    // Back to the page before the form, or to its list.
    void leave();

private:
    QString _fallback;
    const char *_saveName;
    bool _saving = false;
    VButton *_barSave = nullptr;
    VButton *_saveButton = nullptr;
};

} // namespace velmora
