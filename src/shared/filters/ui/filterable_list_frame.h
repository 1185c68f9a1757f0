#pragma once

// A list of rows narrowed by a filter, live from a watched query: the app bar with the view modes
// and the filter action, the strip of saved presets, the chips of the criteria in force and a body
// that shows one face at a time (loading, failure, empty, the rows). A screen of this kind is a
// description: its look (texts, icons, names), its filter and the query it watches, its row card
// and its own actions; the frame owns the rest.
//
//     class PaymentList : public FilterableList<PaymentsFilter, Payment, PaymentChips> {
//         PaymentList() : FilterableList({.screenKey = "payments", .title = {"Payments", "الدفعات"}, ...})
//         {
//             _describeRows(&PaymentsQuery::watchMatching, &showPaymentsFilter);
//             _start();
//         }
//         QWidget *_buildItem(const Payment &p, QWidget *parent) override { return new PaymentCard(p, parent); }
//     };

#include "shared/filters/list_view_mode.h"
#include "shared/filters/saved_filter.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_empty_state.h"

#include <QCoroTask>
#include <QList>
#include <QMargins>
#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class AdaptiveItemGridBase;
class FilterAppBarAction;
class ListViewModeAction;
class PageAppBar;
class ProviderScope;
class SavedFiltersStrip;
class VButton;
class VListStates;
class VRetryStates;
class VText;

// A text in both languages.
struct ListText {
    QString en;
    QString ar;
};

struct FilterableListLook {
    // Presets and the view mode are kept under it.
    QString screenKey;
    // The name failures are logged under.
    QString component;
    // None: the modes every list offers; an empty list: no view mode action.
    std::optional<QList<ListViewMode>> viewModes;
    // False: the list is narrowed by chips of its own, with neither saved presets nor the filter action.
    bool savedFilters = true;
    // False: the screen puts a filter button of its own in the bar (the presets stay).
    bool filterAction = true;
    // A preset that fails to save says so in a toast, besides the log.
    bool saveFailureToast = false;
    ListText title;
    // The empty face's title with no filter set; with one, "No matching results".
    ListText empty;
    // Set when the empty face carries a line of help and a button (texts set by the screen).
    bool emptyHasAction = false;
    MaterialIcon emptyIcon = MaterialIcon::receiptLong;
    // A busy ring in place of the shimmer while the first rows load.
    bool loadingRing = false;
    // A failing query shows as an empty list rather than as the failure face.
    bool failureReadsEmpty = false;
    // The failure face is the message alone, in the error colour.
    bool plainError = false;
    // The full failure face carries a button that asks for the rows again (`_retryTapped`).
    bool errorRetry = false;
    enum class Reload {
        // Every new filter shows the loading face until its rows arrive.
        loading,
        // The rows shown stay until the new filter's arrive.
        keepShown,
        // Only the very first query shows the loading face.
        keepAnswered,
    };
    Reload reload = Reload::loading;
    // Object names the tests and the style find the faces by.
    QString errorName;
    QString emptyName;
    QString gridName;
    QString retryName;
    // Room around the rows; the bottom leaves the floating action clear of the last row.
    QMarginsF gridPadding;
    // The faces are one VListStates over the rows (its shimmer, its centred failure text and the
    // empty state), for a list whose tests and style know that one; banners and faces of the
    // screen's own do not go with it.
    bool listStates = false;
    // With emptyHasAction: false gives the empty face its button without a line of help.
    bool emptyHelpLine = true;
    // A labelled button kept at the bottom end corner that runs `_endActionTapped`; none without
    // a label.
    struct EndAction {
        ListText label;
        MaterialIcon icon = MaterialIcon::add;
        QString name;
    };
    EndAction endAction;
    // False: no app bar, for a list on a tab of a screen that has its own.
    bool appBar = true;
    // The faces are one VRetryStates over the rows (a centred ring, the failure over Retry that
    // runs `_retryTapped`, the empty state), for a list on a tab; like listStates, no faces of the
    // screen's own go with it.
    bool retryStates = false;
    // The empty face in its compact size.
    bool emptyCompact = false;
    // Room around the column of the strip, the chips and the body, and between them.
    QMargins margins;
    int spacing = 0;
};

class FilterableListFrame : public QWidget {
    Q_OBJECT
public:
    ~FilterableListFrame() override;

    const FilterableListLook &look() const { return _look; }
    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *viewModeAction() const { return _viewMode; }
    FilterAppBarAction *filterAction() const { return _filterAction; }
    SavedFiltersStrip *savedFilters() const { return _strip; }
    VEmptyState *emptyState() const { return _empty; }
    AdaptiveItemGridBase *grid() const { return _grid; }
    VButton *retryButton() const { return _retry; }
    // The look's end action, once the screen has started.
    VButton *endActionButton() const { return _endAction; }
    // With the look's listStates, the faces; else none.
    VListStates *listStates() const { return _states; }
    // With the look's retryStates, the faces; else none.
    VRetryStates *retryStates() const { return _retryStates; }
    bool showsLoading() const;
    bool showsEmptyState() const;
    // The failure shown, or nothing while another face shows.
    QString errorText() const;

    void _applyPreset(SavedFilter preset);
    // The same, done once the use is recorded.
    QCoro::Task<void> _applyPresetAndRecord(SavedFilter preset);
    QCoro::Task<void> _openSaveSheet();

protected:
    FilterableListFrame(FilterableListLook look, QWidget *parent);

    ProviderScope *_providerScope() const { return _scope; }
    // Retranslates now and whenever the language changes.
    void _followLanguage();
    // Lays out the chips and the body under the strip, and takes the grid into the body.
    void _placeChipsAndGrid(QWidget *chips, AdaptiveItemGridBase *grid);
    // The same with a face of the rows that is not a single grid (a list shown in several layouts).
    void _placeChipsAndRows(QWidget *chips, QWidget *rows);
    // A widget between the bar and the presets (a search field), then `gapAfter` points of room.
    void _placeUnderBar(QWidget *widget, int gapAfter = 0);
    // A widget between the presets and the chips (a filter button of the screen's own).
    void _placeUnderStrip(QWidget *widget);
    // A banner over the loading, failure and empty faces, made again each time one of them shows so
    // that it reads its figures afresh; the rows face carries it itself if it wants it.
    void _setBanner(std::function<QWidget *(QWidget *parent)> make, QMargins margins, int spacing);
    // A labelled action kept at the bottom end corner (a floating button places itself).
    void _keepAtEndCorner(QWidget *button);
    // The parent of the grid.
    QWidget *_bodyStack() const;
    // A failure face of the screen's own in place of the frame's; `message` shows the failure.
    void _setErrorFace(QWidget *face, VText *message);
    // A loading face of the screen's own in place of the frame's.
    void _setLoadingFace(QWidget *face);
    // A list read page by page: `nextPage` is asked for whenever the rows show and are scrolled to
    // within `distance` points of their end, also when a page grows them less than a screen.
    void _pageNearEnd(int distance, std::function<void()> nextPage);

    void _showLoading();
    void _showFailure(const QString &message);
    void _showAnswer(bool empty);
    bool _showsRows() const;
    // The filter action's count and the strip's current preset, after a change of filter.
    void _showFilterState(const QString &json, bool empty, int activeCount);

    // The texts of the bar and the faces; a screen adds its own after calling this.
    virtual void _retranslate();
    // A list narrowed by its chips and search alone has no filter of presets: these defaults say so,
    // and a list with a filter sheet gives its own.
    virtual bool _filterIsEmpty() const { return true; }
    virtual QString _filterJson() const { return QStringLiteral("{}"); }
    virtual void _applyFilterJson(const QString &) {}
    virtual void _filterActionTapped() {}
    // What the save sheet offers as the preset's name.
    virtual std::optional<QString> _suggestedPresetName() const { return std::nullopt; }
    virtual void _emptyActionTapped() {}
    virtual void _endActionTapped() {}
    virtual void _retryTapped() {}

    void resizeEvent(QResizeEvent *event) override;

private:
    void _placeEndButton();
    // The stack the loading, failure and empty faces sit in.
    QStackedWidget *_faceStack() const;
    void _showFace(QWidget *face);

    FilterableListLook _look;
    ProviderScope *_scope;
    QVBoxLayout *_layout = nullptr;
    PageAppBar *_bar = nullptr;
    ListViewModeAction *_viewMode = nullptr;
    FilterAppBarAction *_filterAction = nullptr;
    SavedFiltersStrip *_strip = nullptr;
    QStackedWidget *_body = nullptr;
    QWidget *_loading = nullptr;
    QWidget *_error = nullptr;
    VText *_errorTitle = nullptr;
    VText *_errorText = nullptr;
    VButton *_retry = nullptr;
    VEmptyState *_empty = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    QWidget *_rows = nullptr;
    QWidget *_endButton = nullptr;
    VButton *_endAction = nullptr;
    // With a banner: the box of the banner over the faces' own stack.
    std::function<QWidget *(QWidget *)> _makeBanner;
    QWidget *_bannerBox = nullptr;
    QWidget *_banner = nullptr;
    QStackedWidget *_faces = nullptr;
    VListStates *_states = nullptr;
    VRetryStates *_retryStates = nullptr;
};

} // namespace velmora
