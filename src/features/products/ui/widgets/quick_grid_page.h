#pragma once

// What the screens of both quick product grids are: a column under the app bar, whose one
// trailing group holds the column choice and the save, with the column dialog on the grid's model
// behind the first. A screen of that kind says its grid, its filters or options and its footer.

#include <QCoroTask>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace velmora {

class PageAppBar;
class ProviderScope;
class QuickProductGridModel;
class VButton;

class QuickGridPage : public QWidget {
    Q_OBJECT
public:
    PageAppBar *appBar() const { return _bar; }
    VButton *columnsButton() const { return _columns; }

    // The column chooser on the grid's columns; Save shows the choice and keeps it.
    QCoro::Task<void> showColumnDialog();

protected:
    QuickGridPage(const char *name, QWidget *parent);

    // Puts the app bar at the head of the column, its group holding the column choice (on
    // `model`) and the save button, which runs `onSave`; yields the save button.
    VButton *_placeBar(QuickProductGridModel *model, std::function<void()> onSave, const char *columnsName,
                       const char *saveName, QMargins groupMargins = {});
    // The bar's title and the column choice's tip, in the language shown now.
    void _retitle(const QString &title);
    // Now and at every change of language: the grid's model takes the direction shown, then
    // `retranslate` words the page.
    void _followLanguage(std::function<void()> retranslate);
    // Starts reading the kept column choice and the lists the grid's references offer.
    void _startLoading();

    ProviderScope *_scope;
    QVBoxLayout *_layout;
    PageAppBar *_bar = nullptr;
    VButton *_columns = nullptr;

private:
    QuickProductGridModel *_gridModel = nullptr;
};

} // namespace velmora
