#pragma once

// What the shop trials' users typed, and the end check that holds every till and the tenant to it.
//
// The generator (the child that works a till, and the harness where the server's own users change
// a record) appends one entry per record it makes or edits to "typed.log" in its folder, a JSON
// line each, flushed to the disk before the step counts as done:
//
//     {"at": ms, "till": "A", "kind": "order", "op": "create", "id": "<local id>", "places": 2,
//      "fields": {"customer": "<local id>", "payment_method": "cash"},
//      "lines": [{"product": "<local id>", "unit_factor": 12, "quantity": 2, "discount": 0.25, ...}]}
//
// Links hold the typing till's local id of the record linked to; the server's users type server
// ids ("till": "server", "server_id" in place of "id"). An edit carries only what its user changed.
// A till's entries name the step of its day that typed them and the attempt at it ("step": 15,
// "attempt": 2; a step a kill cut short is made again as the next attempt). Before a write goes
// in, the entry it will make is logged as tentative: an edit's with its id, a create's without
// one. A create begun and never typed was cut short before its write or after it; a record of its
// kind on its till that no typed create names and that holds what it was to type is the one it
// made, typed with those fields. An edit begun and never typed leaves either value standing.
//
// The end check finds each typed record on the tenant (by the server id the typing till holds) and
// on every till (by that server id), merges the entries of one record in the order they were
// typed, works out what follows from them by the rules of the record's kind (a line's price for
// its unit, its net, its tax and the document's totals, each rounded once at the currency's
// places; quantities in their unit and their factor), and names the first field that differs on
// each side. Local equals remote stays a check of its own (trial_shop.cpp).

#include "core/db/query_row.h"
#include "core/platform/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace velmora::test {
class FakeTenant;
}

namespace velmora::trials {

inline constexpr const char *kTypedLog = "typed.log";

// Appends the entry to the folder's log ("at" set to now when missing), flushed before it returns.
void appendTyped(const QString &folder, Json entry);
// Every entry of the folder's log; a torn last line (a run killed while writing it) is left out.
std::vector<Json> readTyped(const QString &folder);

// One till at the end: its name ("A") and a way to query its database.
struct TillView {
    QString name;
    std::function<std::vector<QueryRow>(const QString &sql, SqlArgs args)> rows;
};

// The end check: the first differing field of each typed record on each side, one line each.
QStringList checkTyped(const std::vector<Json> &entries, const std::vector<TillView> &tills, test::FakeTenant &tenant);

} // namespace velmora::trials
