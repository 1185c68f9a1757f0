/*
 * Plays the server for salaries, attendance and payrolls, with records kept in the tenant's
 * stores. The routes build on each other: salaries and attendance stored earlier are the input of
 * generate, which writes a payroll with one item per salary that is not inactive. approve then
 * finds that payroll by its period, and pay finds an item by its id and marks the payroll paid
 * once no item is left unpaid. A test that calls them out of this order gets a 404 for what does
 * not exist yet.
 */
#include "support/fake_hr_endpoints.h"

#include <algorithm>
#include <memory>

namespace velmora::test {

namespace {

// Lets ids be compared whatever their JSON type, so a contact_id of 12 matches "12". A missing
// field, read as null by the callers, becomes an empty string.
QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

// Amounts may arrive as numbers or as text: 1500 and "1500" both give 1500.0. A missing key,
// another type or text that does not parse counts as 0, so an incomplete salary still yields a
// payroll item.
double numberOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0.0;
    if (it->is_number())
        return it->get<double>();
    if (it->is_string())
        return textOf(*it).toDouble();
    return 0.0;
}

ScriptedResponse refusedReply(int status, const QString &message)
{
    return ScriptedResponse::json(status, Json{{"success", false}, {"message", message.toStdString()}});
}

ScriptedResponse accepted(int status, const Json &record)
{
    return ScriptedResponse::json(status, Json{{"success", true}, {"data", record}});
}

// Gives a value just for a JSON object, so a route that has one may read keys from it directly.
std::optional<Json> bodyOf(const RecordedRequest &r)
{
    std::optional<Json> body = r.json();
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

} // namespace

void serveHrEndpoints(FakeTenant &tenant)
{
    tenant.addEntity({.store = QStringLiteral("salaries"), .path = QStringLiteral("/hr/salary/list"), .listKey = QStringLiteral("salaries")});
    tenant.addEntity(
        {.store = QStringLiteral("attendance"), .path = QStringLiteral("/hr/attendance/list"), .listKey = QStringLiteral("attendance")});
    tenant.addEntity({.store = QStringLiteral("payrolls"), .path = QStringLiteral("/hr/payroll/list"), .listKey = QStringLiteral("payrolls")});
    FakeTenant *t = &tenant;
    // Shared with the generate handler, which outlives this function. The count runs on across
    // payrolls, starting with 7001, so an item id is not handed out twice. pay relies on that,
    // since it searches by item id alone.
    auto nextItemId = std::make_shared<qint64>(7000);

    tenant.route("POST", QStringLiteral("/hr/salary/store"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        if (!body)
            return refusedReply(422, QStringLiteral("The body must be an object"));
        // One salary per employee: a second one for the same contact is refused, whatever its
        // status.
        const QString contact = textOf(body->value("contact_id", Json()));
        for (const Json &record : t->store(QStringLiteral("salaries")).records()) {
            if (textOf(record.value("contact_id", Json())) == contact)
                return refusedReply(422, QStringLiteral("Salary configuration already exists for this employee"));
        }
        Json fields = *body;
        fields.erase("local_id");
        // Overwrites a status sent in the body, so a new salary takes part in the next payroll.
        fields["status"] = "active";
        return accepted(201, t->store(QStringLiteral("salaries")).create(fields));
    });
    tenant.route("POST", QStringLiteral("/hr/salary/update"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        // Without a usable id this is 0, and the store's lookup decides between the change and a
        // 404.
        const qint64 id = body ? textOf(body->value("id", Json())).toLongLong() : 0;
        Json fields = body ? *body : Json::object();
        fields.erase("id");
        const std::optional<Json> updated = t->store(QStringLiteral("salaries")).update(id, fields);
        return updated ? accepted(200, *updated) : refusedReply(404, QStringLiteral("Not found"));
    });
    tenant.route("POST", QStringLiteral("/hr/salary/delete"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        const qint64 id = body ? textOf(body->value("id", Json())).toLongLong() : 0;
        return t->store(QStringLiteral("salaries")).remove(id) ? accepted(200, Json{{"id", id}}) : refusedReply(404, QStringLiteral("Not found"));
    });

    tenant.route("POST", QStringLiteral("/hr/attendance/store"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        if (!body)
            return refusedReply(422, QStringLiteral("The body must be an object"));
        Json fields = *body;
        fields.erase("local_id");
        // The tenant's attendance list names the employee as its admin.
        fields["admin_id"] = fields.value("contact_id", Json());
        EntityStore &store = t->store(QStringLiteral("attendance"));
        for (const Json &record : store.records()) {
            // Contact and date together identify an attendance record. Sending the same day again
            // updates the stored record and answers 200, while a new day is created and answers
            // 201. The return follows the update directly, so the loop does not go on over records
            // it has just changed.
            if (textOf(record.value("contact_id", Json())) == textOf(fields.value("contact_id", Json()))
                && textOf(record.value("date", Json())) == textOf(fields.value("date", Json())))
                return accepted(200, *store.update(record["id"].get<qint64>(), fields));
        }
        return accepted(201, store.create(fields));
    });

    tenant.route("POST", QStringLiteral("/hr/payroll/generate"), [t, nextItemId](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        // Both must be JSON integers; "3" as text is refused. The check also makes the two
        // conversions below valid.
        if (!body || !body->value("month", Json()).is_number_integer() || !body->value("year", Json()).is_number_integer())
            return refusedReply(422, QStringLiteral("month and year are required"));
        const qint64 month = (*body)["month"].get<qint64>();
        const qint64 year = (*body)["year"].get<qint64>();
        EntityStore &payrolls = t->store(QStringLiteral("payrolls"));
        for (const Json &record : payrolls.records()) {
            // A month is generated at most once. Attendance or salaries changed afterwards do not
            // alter a payroll that is already stored.
            if (record.value("month", Json()) == Json(month) && record.value("year", Json()) == Json(year))
                return refusedReply(422, QStringLiteral("Payroll already exists for this period"));
        }
        const QString period = textOf(body->value("period", Json()));
        Json items = Json::array();
        double total = 0.0;
        for (const Json &salary : t->store(QStringLiteral("salaries")).records()) {
            // Other statuses, and a salary without one, are still paid.
            if (textOf(salary.value("status", Json())) == QLatin1String("inactive"))
                continue;
            const QString contact = textOf(salary.value("contact_id", Json()));
            int worked = 0;
            int absent = 0;
            for (const Json &day : t->store(QStringLiteral("attendance")).records()) {
                // Dates are matched by prefix: the period "2026-03" takes in "2026-03-15". The
                // period comes from the body as sent and is not derived from month and year, so a
                // test has to keep the three consistent.
                if (textOf(day.value("contact_id", Json())) != contact || !textOf(day.value("date", Json())).startsWith(period))
                    continue;
                const QString status = textOf(day.value("status", Json()));
                // A day with a status outside these four counts neither as worked nor as absent. A
                // half day counts as one whole worked day.
                if (status == QLatin1String("absent"))
                    ++absent;
                else if (status == QLatin1String("present") || status == QLatin1String("late") || status == QLatin1String("half_day"))
                    ++worked;
            }
            const double base = numberOf(salary, "basic_salary");
            // An absence costs a thirtieth of the basic salary, whatever the length of the month.
            // With a basic salary of 3000, allowances of 200, deductions of 100 and 2 days absent,
            // the net is 3000 + 200 - 100 - 2 * 100 = 2900. The result does not go below zero, and
            // the days worked do not enter into it.
            const double net = std::max(0.0, base + numberOf(salary, "allowances") - numberOf(salary, "deductions") - absent * (base / 30));
            total += net;
            // The amounts are copied into the item, so a later salary change leaves this payroll
            // as it was.
            items.push_back(Json{{"id", ++*nextItemId},
                                 {"contact_id", salary.value("contact_id", Json())},
                                 {"basic_salary", base},
                                 {"allowances", numberOf(salary, "allowances")},
                                 {"deductions", numberOf(salary, "deductions")},
                                 {"days_worked", worked},
                                 {"days_absent", absent},
                                 {"net_salary", net},
                                 {"status", "pending"}});
        }
        // The items are stored inside the payroll record, which is where pay looks for them. With
        // no salary to pay, the payroll is still created, with an empty list and a total of 0.
        const Json record = payrolls.create(Json{{"reference", body->value("reference", Json())},
                                                 {"month", month},
                                                 {"year", year},
                                                 {"status", "draft"},
                                                 {"total_amount", total},
                                                 {"items", items}});
        return accepted(201, record);
    });
    tenant.route("POST", QStringLiteral("/hr/payroll/approve"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        const QString period = body ? textOf(body->value("period", Json())) : QString();
        EntityStore &payrolls = t->store(QStringLiteral("payrolls"));
        for (const Json &record : payrolls.records()) {
            // Rebuilds the period from the stored numbers with zero padding, so year 2026 and
            // month 3 give "2026-03". The period in the request must have this exact form to
            // match.
            const QString own = QStringLiteral("%1-%2")
                                    .arg(record.value("year", Json()).get<qint64>(), 4, 10, QLatin1Char('0'))
                                    .arg(record.value("month", Json()).get<qint64>(), 2, 10, QLatin1Char('0'));
            if (own == period)
                return accepted(200, *payrolls.update(record["id"].get<qint64>(), Json{{"status", "approved"}}));
        }
        return refusedReply(404, QStringLiteral("Payroll not found"));
    });
    tenant.route("POST", QStringLiteral("/hr/payroll/pay"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        const Json id = body ? body->value("id", Json()) : Json();
        // Unlike the salary routes, this one takes the id as a JSON integer and refuses text. The
        // comparison with the items below is on JSON values, where 7001 and "7001" differ.
        if (!id.is_number_integer())
            return refusedReply(422, QStringLiteral("The item id must be a number"));
        EntityStore &payrolls = t->store(QStringLiteral("payrolls"));
        for (const Json &record : payrolls.records()) {
            // A copy to edit; the stored payroll changes when the whole list is written back.
            Json items = record.value("items", Json::array());
            bool found = false;
            bool allPaid = true;
            for (Json &item : items) {
                if (item.value("id", Json()) == id) {
                    item["status"] = "paid";
                    found = true;
                }
                // Evaluated after the status change above, so the item being paid counts as paid.
                // With two items, paying the first leaves this false because the other is still
                // pending; paying the second makes it true.
                allPaid = allPaid && item.value("status", Json()) == Json("paid");
            }
            if (!found)
                continue;
            Json change{{"items", items}};
            // Until the last item is paid, the payroll keeps the status it had. Approval is not
            // required for paying.
            if (allPaid)
                change["status"] = "paid";
            payrolls.update(record["id"].get<qint64>(), change);
            return accepted(200, Json{{"id", id}, {"status", "paid"}});
        }
        return refusedReply(404, QStringLiteral("Payroll item not found"));
    });
}

} // namespace velmora::test
