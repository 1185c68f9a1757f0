#pragma once

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace velmora {

class PageAppBar;

// What the master screens' frames (a grid of tiles, a list of cards) share: a column topped by the
// app bar, texts that follow the language and rows shown again whenever a watched provider
// delivers. A screen describes retranslate(), refresh() and openAddSheet() and ends its
// constructor with start().
class MasterPageFrame : public QWidget {
    Q_OBJECT
public:
    ~MasterPageFrame() override;

    PageAppBar *appBar() const { return _bar; }

protected:
    MasterPageFrame(const char *name, QWidget *parent);

    // The texts of the current language; called at start and on each change of language, before refresh().
    virtual void retranslate() {}
    // Shows what the watched providers hold.
    virtual void refresh() {}
    // What the empty face's action and the add button open.
    virtual void openAddSheet() {}
    // What the frame itself lays out again once the texts changed, before refresh().
    virtual void placeFrameParts() {}

    // Ends construction: follows the language, then lays out the texts and the rows once.
    void start();
    template <typename P> void refreshOn(const P &provider)
    {
        if (_scope)
            _scope->watch(this, provider,
                          std::function<void(const typename P::Value &)>(whileAlive(this, [this](const auto &) { refresh(); })));
    }
    ProviderScope *scope() const { return _scope; }
    // A search box's handler that hands what is typed to the text state `provider` holds.
    template <typename P> std::function<void(const QString &)> searchInto(const P &provider)
    {
        return [this, &provider](const QString &text) {
            if (_scope)
                _scope->notifier(provider)->set(text);
        };
    }
    // The column under the app bar holds the frame's body.
    QVBoxLayout *column() const { return _layout; }

private:
    void _follow();

    ProviderScope *_scope;
    QVBoxLayout *_layout;
    PageAppBar *_bar;
};

} // namespace velmora
