#pragma once

#include "shared/widgets/master_page_frame.h"
#include "shared/widgets/material_icon.h"

#include <QString>
#include <QWidget>

#include <functional>

class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class PageAppBar;
class VButton;
class VEmptyState;
class VSearchBar;
class VText;

// A list of master records as cards, each opening the record's form sheet: the app bar, optional
// headers (a summary, a search), the faces of the list (loading, failure, empty with its "add"
// action, the cards) and the floating add button at the end corner. A screen of that kind
// describes its names, its faces and its texts, builds its cards in refresh() and opens its sheet in
// openAddSheet(); the frame owns the layout and the guarded watches.
//
//     class PartnersScreen : public MasterListFrame {
//         PartnersScreen() : MasterListFrame({.name = "partners", .emptyIcon = MaterialIcon::people, ...})
//         { refreshOn(filteredPartnersProvider); start(); }
//     };
class MasterListFrame : public MasterPageFrame {
    Q_OBJECT
public:
    struct Description {
        const char *name = "";      // the screen's object name
        const char *emptyName = ""; // the empty face's
        const char *addName = "";   // the floating add button's
        const char *listName = nullptr;
        MaterialIcon emptyIcon;
        bool emptySubtitle = false;
        // Faces shown before the first rows and on failure; none gives no such face.
        std::function<QWidget *(QWidget *parent)> loadingFace;
        std::function<VText *(QWidget *parent)> errorFace;
        int listTopMargin = 8;
    };
    struct Texts {
        QString title;
        QString add;
        QString empty;
        QString emptySubtitle;
        bool addTooltip = true;
    };

    ~MasterListFrame() override;

    VEmptyState *emptyState() const { return _empty; }
    VButton *addButton() const { return _add; }
    // The failure face's text while it is shown, otherwise empty.
    QString errorText() const;

protected:
    MasterListFrame(Description description, QWidget *parent);

    void applyTexts(const Texts &texts);
    // Headers stand between the app bar and the list, in the order they are added.
    void addHeader(QWidget *header);
    VSearchBar *addSearch(std::function<void(const QString &)> onChange);

    void showLoading();
    // Keeps the face's text when none is given.
    void showError(const QString &text = QString());
    void showEmpty();
    void clearRows();
    QWidget *rowParent() const { return _list; }
    void addRow(QWidget *row);
    void showRows();
    QWidget *loadingFace() const { return _loading; }
    VText *errorFace() const { return _error; }

    void resizeEvent(QResizeEvent *event) override;

    // The add button keeps to the end corner, which moves with the language.
    void placeFrameParts() override;

private:
    QStackedWidget *_body = nullptr;
    QWidget *_loading = nullptr;
    VText *_error = nullptr;
    VEmptyState *_empty = nullptr;
    QWidget *_listPage = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    VButton *_add = nullptr;
};

} // namespace velmora
