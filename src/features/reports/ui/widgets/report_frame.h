#pragma once

// The page every report screen is built on: an app bar with the report's own actions, then (for a
// report that can show the server's figures) the refresh action and the pull button; under it the
// report's filter strips, the content, which is the computation's progress, its failure with a
// retry or the report itself, and (again for a switching report) the source strip.
//
//     auto *frame = new ReportFrame({.switching = true}, this);
//     frame->addAction(frame->makeAction(MaterialIcon::dateRange, tooltip, [this] { _pickDateRange(); }));
//     frame->setOnRefresh([this] { _refresh(); });
//     frame->showContent(_buildContent(data));

#include "features/reports/data/report_source.h"
#include "shared/widgets/material_icon.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class PageAppBar;
class PullFromServerButton;
class ReportSourceIndicator;
class VButton;
class VText;

class ReportFrame : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // With the refresh action, the pull button and the source strip.
        bool switching = true;
    };
    enum class State { loading, error, content };

    explicit ReportFrame(Options options, QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _bar; }
    void setTitle(const QString &title);
    // An app-bar action placed before the refresh action, in the order added.
    void addAction(QWidget *action);
    // A square icon button for the app bar.
    VButton *makeAction(MaterialIcon icon, const QString &tooltip, std::function<void()> onPressed);
    // Where the report's filter controls and strips go, above the content.
    QVBoxLayout *headerArea() const { return _header; }

    VButton *refreshButton() const { return _refresh; }
    PullFromServerButton *pullButton() const { return _pull; }
    ReportSourceIndicator *indicator() const { return _indicator; }
    void setOnRefresh(std::function<void()> onRefresh) { _onRefresh = std::move(onRefresh); }
    void setOnPull(std::function<void()> onPull) { _onPull = std::move(onPull); }
    void setOnRevert(std::function<void()> onRevert) { _onRevert = std::move(onRevert); }
    void setPulling(bool pulling);
    void setSource(ReportSource source, std::optional<QDateTime> computedAt);

    void showLoading();
    // "Error: " and the message, with a filled retry button.
    void showError(const QString &message, std::function<void()> retry);
    // Takes the content over, replacing the one shown before.
    void showContent(QWidget *content);
    State state() const { return _state; }
    QString errorText() const;
    VButton *retryButton() const { return _retry; }
    QWidget *content() const { return _content; }

    // The frame's own texts in the current language.
    void retranslate();

private:
    Options _options;
    PageAppBar *_bar;
    QHBoxLayout *_actions;
    int _ownActions = 0;
    QVBoxLayout *_header;
    QStackedWidget *_body;
    QWidget *_contentPage;
    QWidget *_content = nullptr;
    VText *_error;
    VButton *_retry;
    std::function<void()> _retryAction;
    VButton *_refresh = nullptr;
    PullFromServerButton *_pull = nullptr;
    ReportSourceIndicator *_indicator = nullptr;
    std::function<void()> _onRefresh;
    std::function<void()> _onPull;
    std::function<void()> _onRevert;
    QString _errorMessage;
    State _state = State::loading;
};

} // namespace velmora
