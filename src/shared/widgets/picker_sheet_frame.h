#pragma once

#include "shared/widgets/material_icon.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace velmora {

class ResponsiveContext;
class VIconButton;

// A sheet that picks one record from a searchable list: the title, the search box with its clear
// button, an optional line of help, and the list's faces (a shimmer until the first rows, the rows,
// the empty face). A picker of that kind describes its names and texts, its model and how a row is
// drawn, runs its query in query() and closes with a row in choose(); the frame owns the layout,
// the search box and the faces. The search box takes the keyboard once the sheet is on screen.
class PickerSheetFrame : public QWidget {
    Q_OBJECT
public:
    struct Description {
        const char *name = "";
        const char *searchName = "";
        const char *clearName = nullptr;
        const char *listName = "";
        int searchSpacing = -1; // the style's own when negative
        int shimmerRows = 4;
        std::optional<MaterialIcon> emptyIcon;
    };
    struct Texts {
        QString title;
        QString placeholder;
        QString hint; // none when empty
        QString empty;
    };

    QLineEdit *searchBox() const { return _search; }
    QListView *listView() const { return _list; }
    bool isLoading() const { return !_loaded; }
    // The empty face is showing.
    bool showsEmpty() const;
    // Closes the sheet with the row's record.
    virtual void choose(int row) = 0;

protected:
    // The texts are worded in the language of the sheet's context.
    PickerSheetFrame(Description description, const std::function<Texts(const ResponsiveContext &)> &texts, QWidget *parent);

    // Takes the model and its delegate over; a click on a row chooses it.
    void setModel(QAbstractItemModel *model, QAbstractItemDelegate *delegate);
    // Ends construction: runs the first query and follows the search box.
    void start();
    // Runs the search for `text` (empty: every record); rows come back through showRows().
    virtual void query(const QString &text) = 0;
    // The rows are delivered: the list, or the empty face when there are none.
    void showRows(bool empty);

private:
    QLineEdit *_search;
    VIconButton *_clear;
    QStackedWidget *_body;
    QListView *_list;
    QWidget *_empty;
    bool _loaded = false;
};

} // namespace velmora
