#pragma once

// The rows of a return picker: a title and an optional line under it, tapped to choose one. Drawn
// by a delegate over a model, so a catalogue of many thousand products stays one widget. A long
// list can hand in a row source instead of the rows: a row is then built only when it is drawn,
// read or picked, and a list whose rows all have the same parts can say so with
// setUniformItemSizes(true), so the view measures one row instead of every one.

#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QListView>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

// Drawn in the theme's primary colours, or in its error colours when `danger` is set.
struct ReturnPickIcon {
    MaterialIcon icon;
    bool danger = false;
};

struct ReturnPickRow {
    QString title;
    QString subtitle; // empty: none
    int index = -1;   // where the row's record sits in the caller's list
    QString trailing; // a text at the end; empty: none
    bool trailingDanger = false;
    std::optional<ReturnPickIcon> avatar;      // a round tile before the title
    QString badge;                             // a small pill after the title, in white; empty: none
    std::optional<QColor> badgeColour;         // none: the error colour
    std::optional<ReturnPickIcon> trailingIcon; // after the trailing text
    // Struck through, tinted with the error colour and faded; it cannot be chosen.
    bool disabled = false;
};

class ReturnPickList : public QListView {
    Q_OBJECT
public:
    explicit ReturnPickList(QWidget *parent = nullptr);
    ~ReturnPickList() override;

    void setRows(std::vector<ReturnPickRow> rows);
    // `count` rows, row i being `rowAt(i)`; the source is asked again whenever a row is needed, so
    // what it reads must outlive the list or the next call.
    void setRowSource(int count, std::function<ReturnPickRow(int)> rowAt);
    int rowCount() const;
    ReturnPickRow rowAt(int row) const;
    // As a tap on the row does: nothing for a disabled row.
    void pick(int row);

Q_SIGNALS:
    // The caller's index of the row chosen.
    void picked(int index);

private:
    class Model;
    Model *_model;
};

} // namespace velmora

Q_DECLARE_METATYPE(velmora::ReturnPickRow)
