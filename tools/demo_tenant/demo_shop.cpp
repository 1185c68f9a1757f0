/*
 * Fills an empty fake tenant with a small shop: currencies, units, taxes, warehouses, contacts, a
 * priced catalogue with stock, staff, accounts and some opened business. seedShop creates the base
 * records first and keeps the ids the stores hand back, because later records refer to earlier
 * ones by id. The helpers then add accounts, variant products, purchase orders, vouchers and web
 * orders, some finding what they need by reading the stores again, so their order matters. Prices,
 * stock and codes are computed from loop counters and dates are fixed, with no random input.
 */
#include "demo_shop.h"

#include "core/auth/current_user_profile.h"
#include "core/db/ledger_values.h"
#include "support/fake_tenant_routes.h"

#include <cmath>

namespace velmora::demo {

namespace {

// Both pointers refer to string literals in this file, so a Name owns nothing and can be copied
// freely.
struct Name {
    const char *en;
    const char *ar;
};

// Builds the two-language object used for names throughout the seed. The inner pairs each start
// with a string, which makes the result an object with the keys en and ar, not a list of lists.
Json names(const Name &n)
{
    return Json{{"en", n.en}, {"ar", n.ar}};
}

// EAN-13 with its check digit, from the 12 digits before it.
std::string ean13(qint64 twelveDigits)
{
    std::string digits = std::to_string(twelveDigits);
    // Pads short numbers with leading zeros to 12 digits. The min keeps the unsigned subtraction
    // from wrapping when there are more than 12, but such a number is not cut, so callers must
    // pass at most 12 digits.
    digits.insert(0, 12 - std::min<size_t>(12, digits.size()), '0');
    int sum = 0;
    // Weights alternate 1, 3, 1, 3 from the left. For 628100000001 the sum is 6 + 6 + 8 + 3 + 3 =
    // 26.
    for (int i = 0; i < 12; ++i)
        sum += (digits[size_t(i)] - '0') * (i % 2 ? 3 : 1);
    // The check digit lifts the sum to the next multiple of ten: 26 gives 4, so the code ends in
    // 0014. The outer remainder matters when the sum is already a multiple of ten, where 10 - 0
    // would otherwise give 10 and not a single digit.
    digits += char('0' + (10 - sum % 10) % 10);
    return digits;
}

// Rounds to two decimals, with halves going away from zero. Derived prices pass through here
// before they are stored, so that 7.2 * 0.72 = 5.184 becomes 5.18.
double money(double x)
{
    return std::round(x * 100.0) / 100.0;
}

// One row of the catalogue. seedShop makes a product from each pairing of an item with a size, so
// the order of both lists matters: the position in each raises the price.
struct Category {
    Name name;
    const char *code;
    std::vector<Name> items;
    std::vector<Name> sizes;
    // Price of the first item in the first size, before tax; the others are scaled up from it.
    double basePrice;
    // The English name of a unit that seedShop creates. It is stored as text and not as an id, so
    // the spelling must stay the same in both places.
    const char *unit;
    bool inBoxes = false; // sold by the piece, bought by the box of 12
};

// Ten categories of eight items in three sizes give 240 products. Adding, removing or moving an
// entry shifts the running number of those after it, and with it their codes, stock, brand and
// supplier. seedOrders also picks products by position.
const std::vector<Category> &catalogue()
{
    static const std::vector<Category> all{
        {{"Beverages", "مشروبات"}, "BEV",
         {{"Orange juice", "عصير برتقال"}, {"Apple juice", "عصير تفاح"}, {"Mango juice", "عصير مانجو"},
          {"Mineral water", "مياه معدنية"}, {"Sparkling water", "مياه غازية"}, {"Cola", "كولا"},
          {"Lemon drink", "مشروب ليمون"}, {"Iced tea", "شاي مثلج"}},
         {{"250 ml", "250 مل"}, {"1 L", "1 لتر"}, {"1.5 L", "1.5 لتر"}}, 2.5, "Piece", true},
        {{"Dairy", "ألبان"}, "DAI",
         {{"Fresh milk", "حليب طازج"}, {"Laban", "لبن"}, {"Yoghurt", "زبادي"}, {"Labneh", "لبنة"},
          {"White cheese", "جبنة بيضاء"}, {"Cheddar cheese", "جبنة شيدر"}, {"Butter", "زبدة"}, {"Cream", "قشطة"}},
         {{"small", "صغير"}, {"medium", "وسط"}, {"large", "كبير"}}, 4.0, "Piece"},
        {{"Bakery", "مخبوزات"}, "BAK",
         {{"Arabic bread", "خبز عربي"}, {"Toast bread", "خبز توست"}, {"Croissant", "كرواسون"}, {"Samoon", "صامولي"},
          {"Date cake", "كعك بالتمر"}, {"Ka'ak", "كعك"}, {"Brown bread", "خبز أسمر"}, {"Bread sticks", "أصابع خبز"}},
         {{"single", "حبة"}, {"pack of 6", "عبوة 6"}, {"family pack", "عبوة عائلية"}}, 1.5, "Piece"},
        {{"Snacks", "وجبات خفيفة"}, "SNK",
         {{"Potato chips", "شيبس بطاطس"}, {"Salted peanuts", "فول سوداني مملح"}, {"Chocolate bar", "لوح شوكولاتة"},
          {"Wafer", "ويفر"}, {"Biscuits", "بسكويت"}, {"Popcorn", "فشار"}, {"Mixed nuts", "مكسرات مشكلة"},
          {"Date bar", "لوح تمر"}},
         {{"small", "صغير"}, {"medium", "وسط"}, {"large", "كبير"}}, 3.0, "Piece"},
        {{"Canned food", "معلبات"}, "CAN",
         {{"Tuna", "تونة"}, {"Chickpeas", "حمص حب"}, {"Fava beans", "فول مدمس"}, {"Sweet corn", "ذرة حلوة"},
          {"Tomato paste", "معجون طماطم"}, {"Peeled tomatoes", "طماطم مقشرة"}, {"Green peas", "بازلاء"},
          {"Sardines", "سردين"}},
         {{"small can", "علبة صغيرة"}, {"large can", "علبة كبيرة"}, {"pack of 4", "عبوة 4"}}, 3.5, "Piece", true},
        {{"Rice and grains", "أرز وحبوب"}, "GRN",
         {{"Basmati rice", "أرز بسمتي"}, {"Egyptian rice", "أرز مصري"}, {"Bulgur", "برغل"}, {"Red lentils", "عدس أحمر"},
          {"Freekeh", "فريكة"}, {"Oats", "شوفان"}, {"Couscous", "كسكس"}, {"White beans", "فاصوليا بيضاء"}},
         {{"1 kg", "1 كغ"}, {"2 kg", "2 كغ"}, {"5 kg", "5 كغ"}}, 6.0, "Kilogram"},
        {{"Spices", "بهارات"}, "SPC",
         {{"Cumin", "كمون"}, {"Black pepper", "فلفل أسود"}, {"Turmeric", "كركم"}, {"Cardamom", "هيل"},
          {"Cinnamon", "قرفة"}, {"Saffron", "زعفران"}, {"Sumac", "سماق"}, {"Za'atar", "زعتر"}},
         {{"50 g", "50 غ"}, {"100 g", "100 غ"}, {"250 g", "250 غ"}}, 5.0, "Piece"},
        {{"Frozen food", "مجمدات"}, "FRZ",
         {{"Chicken breast", "صدر دجاج"}, {"Minced beef", "لحم مفروم"}, {"Mixed vegetables", "خضار مشكلة"},
          {"French fries", "بطاطس مقلية"}, {"Samosa", "سمبوسة"}, {"Shrimp", "روبيان"}, {"Kibbeh", "كبة"},
          {"Ice cream", "آيس كريم"}},
         {{"400 g", "400 غ"}, {"1 kg", "1 كغ"}, {"2.5 kg", "2.5 كغ"}}, 9.0, "Piece"},
        {{"Cleaning", "منظفات"}, "CLN",
         {{"Dish soap", "سائل جلي"}, {"Laundry powder", "مسحوق غسيل"}, {"Floor cleaner", "منظف أرضيات"},
          {"Glass cleaner", "منظف زجاج"}, {"Bleach", "مبيض"}, {"Fabric softener", "منعم ملابس"},
          {"Kitchen towels", "مناديل مطبخ"}, {"Garbage bags", "أكياس نفايات"}},
         {{"small", "صغير"}, {"medium", "وسط"}, {"large", "كبير"}}, 7.0, "Piece"},
        {{"Personal care", "عناية شخصية"}, "PRC",
         {{"Shampoo", "شامبو"}, {"Toothpaste", "معجون أسنان"}, {"Hand soap", "صابون يدين"}, {"Body lotion", "لوشن"},
          {"Deodorant", "مزيل عرق"}, {"Shaving foam", "رغوة حلاقة"}, {"Tissues", "مناديل"}, {"Toothbrush", "فرشاة أسنان"}},
         {{"small", "صغير"}, {"medium", "وسط"}, {"large", "كبير"}}, 8.0, "Piece"},
    };
    return all;
}

// Products take their brand by running number modulo the length of this list. It has six entries,
// as has the supplier list, so each brand goes together with one supplier; a different length here
// would mix them.
const std::vector<Name> &brandNames()
{
    static const std::vector<Name> all{{"Al Waha", "الواحة"}, {"Nakheel", "نخيل"}, {"Golden Valley", "الوادي الذهبي"},
                                       {"Sahara", "الصحراء"},  {"Barakah", "بركة"},   {"Riyada", "ريادة"}};
    return all;
}

// Expects a record that a store has already returned, since the id is read as a number and there
// is no fallback for a missing one.
qint64 recordIdOf(const Json &record)
{
    return record["id"].get<qint64>();
}

// Creates the chart of accounts with its opening balances. It must run before the vouchers, which
// look accounts up by role or by code.
void seedAccounts(test::FakeTenant &tenant, qint64 sar)
{
    auto &accounts = tenant.store(QStringLiteral("accounts"));
    // The text fields use an empty string for "none" and must not be null, because the loop reads
    // their first character to decide between a value and a JSON null.
    struct Row {
        const char *code;
        Name name;
        const char *type;
        const char *parent; // code of the parent, "" for a root
        // The role that the program finds this account by. An account with a role is also marked
        // as a system account.
        const char *defaultFor;
        const char *subType;
        double balance;
    };
    namespace R = AccountRole;
    // The rows hold bare pointers into these strings. They need names of their own here, because a
    // temporary from toStdString() would be gone before the loop reads it.
    const std::string cash = R::mainCash.toStdString(), petty = R::pettyCash.toStdString(), bank = R::bank.toStdString(),
                      receivable = R::accountsReceivable.toStdString(), inventory = R::inventory.toStdString(),
                      payable = R::accountsPayable.toStdString(), capital = R::capital.toStdString(),
                      sales = R::salesRevenue.toStdString(), cogs = R::cogs.toStdString(),
                      vatOut = R::vatOutput.toStdString(), vatIn = R::vatInput.toStdString(), card = R::card.toStdString();
    const std::string cashSub = kCashAccountSubType.toStdString();
    // Parents must stand above their children, as the loop looks a parent's id up by code. The
    // opening figures balance: 5000 + 500 + 25000 + 42000 + 12000 on the asset side equals the
    // 84500 of capital. Changing one of them means changing the capital too.
    const std::vector<Row> rows{
        {"1", {"Assets", "الأصول"}, "asset", "", "", "", 0},
        {"11", {"Current assets", "الأصول المتداولة"}, "asset", "1", "", "", 0},
        {"1101", {"Main cash", "الصندوق الرئيسي"}, "asset", "11", cash.c_str(), cashSub.c_str(), 5000},
        {"1102", {"Petty cash", "صندوق النثرية"}, "asset", "11", petty.c_str(), cashSub.c_str(), 500},
        {"1103", {"Bank account", "الحساب البنكي"}, "asset", "11", bank.c_str(), "asset_bank", 25000},
        {"1104", {"Card settlements", "تسويات البطاقات"}, "asset", "11", card.c_str(), "asset_bank", 0},
        // What customers owe and suppliers are owed comes from each one's opening voucher.
        {"1105", {"Accounts receivable", "الذمم المدينة"}, "asset", "11", receivable.c_str(), "asset_receivable", 0},
        {"1106", {"Inventory", "المخزون"}, "asset", "11", inventory.c_str(), "asset_current", 42000},
        {"1107", {"VAT input", "ضريبة المدخلات"}, "asset", "11", vatIn.c_str(), "asset_current", 0},
        {"12", {"Fixed assets", "الأصول الثابتة"}, "asset", "1", "", "", 0},
        {"1201", {"Shop equipment", "معدات المحل"}, "asset", "12", "", "asset_fixed", 12000},
        {"2", {"Liabilities", "الخصوم"}, "liability", "", "", "", 0},
        {"2101", {"Accounts payable", "الذمم الدائنة"}, "liability", "2", payable.c_str(), "liability_payable", 0},
        {"2102", {"VAT output", "ضريبة المخرجات"}, "liability", "2", vatOut.c_str(), "liability_current", 0},
        {"3", {"Equity", "حقوق الملكية"}, "equity", "", "", "", 0},
        {"3101", {"Owner's capital", "رأس المال"}, "equity", "3", capital.c_str(), "equity", 84500},
        {"4", {"Revenue", "الإيرادات"}, "revenue", "", "", "", 0},
        {"4101", {"Sales", "المبيعات"}, "revenue", "4", sales.c_str(), "income", 0},
        {"4102", {"Other income", "إيرادات أخرى"}, "revenue", "4", "", "income", 0},
        {"5", {"Expenses", "المصروفات"}, "expense", "", "", "", 0},
        {"5101", {"Cost of goods sold", "تكلفة البضاعة المباعة"}, "expense", "5", cogs.c_str(), "expense_direct_cost", 0},
        {"5102", {"Rent", "الإيجار"}, "expense", "5", "", "expense", 0},
        {"5103", {"Salaries", "الرواتب"}, "expense", "5", "", "expense", 0},
        {"5104", {"Electricity and water", "الكهرباء والماء"}, "expense", "5", "", "expense", 0},
    };
    // Maps a code to the id the store gave it. The lookup with at() throws when a parent has not
    // been created yet, so a wrong order of rows stops the seeding at once.
    std::map<std::string, qint64> byCode;
    for (const Row &r : rows) {
        // Headings have codes of one or two characters, such as 1 or 11; the accounts with four
        // are the ones that carry balances and bookings.
        const bool isParent = std::string(r.code).size() <= 2 && std::string(r.code) != "2101";
        // Assets and expenses grow on the debit side, and liabilities, equity and revenue on the
        // credit side. Balances are therefore entered as positive numbers for both natures.
        Json a{{"code", r.code},
               {"name", names(r.name)},
               {"type", r.type},
               {"nature", std::string(r.type) == "asset" || std::string(r.type) == "expense" ? "debit" : "credit"},
               {"parent_id", *r.parent ? Json(byCode.at(r.parent)) : Json()},
               {"is_parent", isParent},
               {"is_system", *r.defaultFor != 0},
               {"default_for", *r.defaultFor ? Json(r.defaultFor) : Json()},
               {"sub_type", *r.subType ? Json(r.subType) : Json()},
               {"currency_id", sar},
               {"current_balance", r.balance},
               {"opening_balance", r.balance},
               {"status", 1}};
        byCode[r.code] = recordIdOf(accounts.create(std::move(a)));
    }
}

// Two products sold in variants, each variant with its own price, code and stock in both
// warehouses.
void seedVariants(test::FakeTenant &tenant, qint64 currency, qint64 mainStore, qint64 backStore, qint64 category, qint64 brand,
                  const std::vector<qint64> &suppliers)
{
    // The price is the selling price before tax; the purchase price is taken as 70 percent of it.
    struct Variant {
        Name name;
        double price;
    };
    struct Product {
        Name name;
        std::vector<Variant> variants;
    };
    const std::vector<Product> products{
        {{"Arabic coffee 250 g", "قهوة عربية 250 غ"},
         {{{"Light roast", "تحميص فاتح"}, 24.0}, {{"Medium roast", "تحميص متوسط"}, 26.0}, {{"Dark roast", "تحميص غامق"}, 28.0}}},
        {{"Dates 1 kg", "تمور 1 كغ"}, {{{"Sukkari", "سكري"}, 35.0}, {{"Ajwa", "عجوة"}, 60.0}, {{"Khalas", "خلاص"}, 30.0}}},
    };
    auto &stocks = tenant.store(QStringLiteral("warehouse_stocks"));
    // Starts far above the 240 running numbers of the main catalogue, so the barcodes cannot meet.
    // Products and variants share the counter: the first product gets 901 and its variants 902 to
    // 904, the second 905 and 906 to 908.
    int serial = 900;
    for (const Product &p : products) {
        double total = 0;
        const std::string code = ean13(628100000000LL + ++serial);
        // The product comes first because its variants and stock rows need its id. Its quantity
        // starts at 0 and is set once the variants are added up. It shows the first variant's
        // price, so the coffee is listed at 24.0 with a purchase price of 16.8.
        const Json product = tenant.store(QStringLiteral("products"))
                                 .create({{"title", Json{{"en", p.name.en}, {"ar", p.name.ar}}},
                                          {"product_code", code},
                                          {"barcode", code},
                                          {"sku", "VAR-" + std::to_string(serial)},
                                          {"selling_price", p.variants.front().price},
                                          {"purchase_price", money(p.variants.front().price * 0.7)},
                                          {"quantity", 0},
                                          {"tax", 15},
                                          {"discount", 0},
                                          {"discount_type", "flat"},
                                          {"category", Json{{"id", category}}},
                                          {"brand", Json{{"id", brand}}},
                                          {"supplier_id", suppliers.front()},
                                          {"unit_type", "Piece"},
                                          {"item_type", "product"},
                                          {"reorder_level", 5},
                                          {"has_variants", true},
                                          {"multi_unit_enabled", false},
                                          {"pricing_currency_id", currency},
                                          {"price_in_pricing_currency", p.variants.front().price}});
        int order = 0;
        for (const Variant &v : p.variants) {
            const std::string variantCode = ean13(628100000000LL + ++serial);
            // The stock differs by position so that the variants can be told apart: 12 and 20,
            // then 16 and 17, then 20 and 14. Both figures are worked out before the create call
            // below raises the counter for sort_order, which therefore runs from 1.
            const double atMain = 12 + 4 * order;
            const double atBack = 20 - 3 * order;
            const Json variant = tenant.store(QStringLiteral("product_variants"))
                                     .create({{"product_id", recordIdOf(product)},
                                              {"name", v.name.en},
                                              {"name_ar", v.name.ar},
                                              {"product_code", variantCode},
                                              {"barcode", variantCode},
                                              {"selling_price", v.price},
                                              {"purchase_price", money(v.price * 0.7)},
                                              {"quantity", atMain + atBack},
                                              {"tax", 15},
                                              {"discount", 0},
                                              {"discount_type", "flat"},
                                              {"reorder_level", 5},
                                              {"sort_order", ++order},
                                              {"status", 1},
                                              {"variant_attributes", Json{{"type", v.name.en}}}});
            // Stock is kept per warehouse and variant. The two rows must add up to the quantity
            // written on the variant, here atMain + atBack.
            stocks.create({{"warehouse_id", mainStore}, {"product_id", recordIdOf(product)}, {"variant_id", recordIdOf(variant)}, {"quantity", atMain}});
            stocks.create({{"warehouse_id", backStore}, {"product_id", recordIdOf(product)}, {"variant_id", recordIdOf(variant)}, {"quantity", atBack}});
            total += atMain + atBack;
        }
        // The product's quantity is the sum over its variants: 32 + 33 + 34 = 99 for each of the
        // two products.
        tenant.store(QStringLiteral("products")).update(recordIdOf(product), {{"quantity", total}});
    }
}

// Orders sent to suppliers and not received yet: juice and canned food by the box of 12.
void seedPurchaseOrders(test::FakeTenant &tenant, const std::vector<qint64> &suppliers, qint64 box)
{
    auto &products = tenant.store(QStringLiteral("products"));
    // A copy taken once, so the products must already be in the store. The lambda below searches
    // it for both orders.
    const std::vector<Json> all = products.records();
    const auto inBoxes = [&all](const char *sku) -> std::vector<Json> {
        std::vector<Json> out;
        for (const Json &p : all) {
            // The rfind from position 0 tests whether the sku begins with the given letters. At
            // most three products are taken, in the order of the store, and only those that can be
            // bought by the box; the variant products have that switched off.
            if (p.value("multi_unit_enabled", false) && p.value("sku", std::string()).rfind(sku, 0) == 0 && out.size() < 3)
                out.push_back(p);
        }
        return out;
    };
    struct Order {
        // Position in the supplier list that seedShop built, counted from 0, and not a record id.
        size_t supplier;
        const char *sku;
        const char *status;
        const char *date;
    };
    auto &orders = tenant.store(QStringLiteral("purchase_orders"));
    for (const Order &o : {Order{1, "BEV", "approved", "2026-01-05"}, Order{3, "CAN", "draft", "2026-01-07"}}) {
        Json items = Json::array();
        double total = 0;
        // Created without items at first, because both the ids of the lines and the order number
        // are built from the id that the store assigns here.
        const Json created = orders.create({{"supplier_id", suppliers[o.supplier]}, {"status", o.status}, {"date", o.date},
                                            {"invoice_status", "no"}, {"notes", "Monthly restock"}});
        int line = 0;
        for (const Json &p : inBoxes(o.sku)) {
            // The quantities run 4, 6, 8. The counter is raised inside the item below, so it is
            // still 0 for the first line here.
            const double boxes = 4 + 2 * line;
            // The purchase price is for one piece and the order is priced by the box. A piece at
            // 1.8 makes a box of 21.6, and four boxes come to 86.4 for 48 pieces.
            const double boxPrice = money(p.value("purchase_price", 0.0) * 12);
            // Line ids are the order's id times 100 plus the line number: order 7 would have 701,
            // 702 and 703. They stay distinct between orders as long as an order has fewer than
            // 100 lines.
            items.push_back(Json{{"id", recordIdOf(created) * 100 + ++line},
                                 {"product_id", recordIdOf(p)},
                                 {"quantity", boxes},
                                 {"unit_id", box},
                                 {"conversion_factor", 12},
                                 {"unit_quantity", boxes * 12},
                                 {"unit_price", boxPrice},
                                 {"tax", 0},
                                 {"discount", 0},
                                 {"total", money(boxes * boxPrice)},
                                 {"received_quantity", 0},
                                 {"qty_invoiced", 0}});
            total += boxes * boxPrice;
        }
        // Fills in what could not be known at creation. The total is added up unrounded and
        // rounded once here.
        orders.update(recordIdOf(created), {{"items", items}, {"total_amount", money(total)},
                                      {"po_number", test::tenant_routes::documentNumber("PO", recordIdOf(created))}});
    }
}

// A few approved vouchers of the shop's month, booked as the server books them (balances moved).
void seedVouchers(test::FakeTenant &tenant)
{
    using test::tenant_routes::defaultAccount;
    // Finds an account's id by its code, because ids are given out by the store. The codes must
    // match those in seedAccounts; an unknown one gives a JSON null in place of an id.
    const auto account = [&tenant](const char *code) {
        const auto found = test::tenant_routes::findRecord(tenant, QStringLiteral("accounts"),
                                                           [code](const Json &a) { return a.value("code", std::string()) == code; });
        return found ? (*found)["id"] : Json();
    };
    // One amount moved between two accounts. It is written to both lines of the voucher, so debit
    // and credit are equal by construction.
    struct Entry {
        const char *date;
        const char *description;
        Json debit;
        Json credit;
        double amount;
    };
    // The first account is debited and the second credited. Together the three take 455.5 + 1500 =
    // 1955.5 out of main cash and, net of the transfer, 1500 out of the bank.
    for (const Entry &e : {Entry{"2026-01-02", "Shop rent, January", account("5102"), account("1103"), 3000},
                           Entry{"2026-01-03", "Electricity and water, December", account("5104"), account("1101"), 455.5},
                           Entry{"2026-01-04", "Cash moved to the bank", account("1103"), account("1101"), 1500}}) {
        tenant.createRecord(QStringLiteral("voucher"),
                            Json{{"type", "JV"},
                                 {"voucher_date", e.date},
                                 {"description", e.description},
                                 {"auto_approve", true},
                                 {"items", Json::array({Json{{"account_id", e.debit}, {"debit", e.amount}, {"credit", 0}, {"description", e.description}},
                                                        Json{{"account_id", e.credit}, {"debit", 0}, {"credit", e.amount}, {"description", e.description}}})}});
    }
}

// What each customer owes and each supplier is owed when the books open: a voucher of its own
// against the owner's capital, so a party's statement and dues start from it.
void seedOpeningBalances(test::FakeTenant &tenant)
{
    using test::tenant_routes::defaultAccount;
    // Looked up by role, so this depends on the accounts seeded before. One lookup of each serves
    // all the vouchers.
    const Json capital = defaultAccount(tenant, AccountRole::capital.toUtf8().constData());
    const Json receivable = defaultAccount(tenant, AccountRole::accountsReceivable.toUtf8().constData());
    const Json payable = defaultAccount(tenant, AccountRole::accountsPayable.toUtf8().constData());
    // Reads the balances that seedShop wrote on the contacts. Six suppliers from 1200 to 2700 make
    // 11700, and four customers with 150, 750, 1350 and 1950 make 4200, so ten vouchers come out
    // of this loop.
    for (const Json &c : tenant.store(QStringLiteral("contacts")).records()) {
        const double balance = c.value("balance", 0.0);
        // Contacts with a zero or missing balance get no voucher; a negative one is left out as
        // well.
        if (!(balance > 0))
            continue;
        const bool supplier = c.value("type", std::string()) == "supplier";
        // A customer's debt is an asset, so receivables are debited against capital. What a
        // supplier is owed is a liability, so the sides turn round: capital is debited and
        // payables are credited. A supplier with 1500 thus gives debit capital 1500, credit
        // payables 1500.
        const Json debit = supplier ? capital : receivable;
        const Json credit = supplier ? payable : capital;
        tenant.createRecord(QStringLiteral("voucher"),
                            Json{{"type", "JV"},
                                 {"voucher_date", "2026-01-01"},
                                 {"description", "Opening balance"},
                                 {"contact_id", recordIdOf(c)},
                                 {"auto_approve", true},
                                 {"items", Json::array({Json{{"account_id", debit}, {"debit", balance}, {"credit", 0}},
                                                        Json{{"account_id", credit}, {"debit", 0}, {"credit", balance}}})}});
    }
}

// Two orders of the web shop, paid and not yet closed: one delivered, one confirmed, so the
// refund of an order has something to refund.
void seedOrders(test::FakeTenant &tenant, const std::vector<qint64> &customers, qint64 mainStore)
{
    // The order lines pick products by position in this list, so at least 25 must exist; the main
    // catalogue alone supplies 240.
    const std::vector<Json> products = tenant.store(QStringLiteral("products")).records();
    struct Line {
        size_t product;
        double quantity;
    };
    struct Order {
        // Position in the customer list. Position 0 is the walk-in customer, so the web orders use
        // 1 and 2.
        size_t customer;
        const char *status;
        std::vector<Line> lines;
    };
    for (const Order &o : {Order{1, "delivered", {{0, 2}, {24, 1}}}, Order{2, "confirmed", {{9, 3}}}}) {
        Json cart = Json::array();
        double total = 0;
        for (const Line &l : o.lines) {
            const Json &p = products[l.product];
            const double price = p.value("selling_price", 0.0);
            // Prices are before tax, and each line's tax is rounded by itself. Two pieces at 2.5
            // give 5.0 plus 0.75 tax.
            const double tax = money(price * l.quantity * 0.15);
            cart.push_back(Json{{"id", recordIdOf(p)}, {"quantity", l.quantity}, {"price", price},
                                {"purchase_price", p.value("purchase_price", 0.0)}, {"tax", tax}, {"discount", 0.0},
                                {"warehouse_id", mainStore}});
            total += price * l.quantity + tax;
        }
        // The paid amount equals the whole total with tax, which is what makes the order fully
        // paid. Going through createRecord, as the vouchers do, leaves the handling of a new order
        // to the tenant and does not just put a row in a store.
        tenant.createRecord(QStringLiteral("order"), Json{{"user_id", customers[o.customer]}, {"source", "web"},
                                                          {"payment_method", "cash"}, {"paid_amount", money(total)},
                                                          {"order_status", o.status}, {"warehouse_id", mainStore}, {"cart", cart}});
    }
}

} // namespace

// Meant to be called once on a fresh tenant: nothing here looks for existing records, so a second
// call would add the shop again.
void seedShop(test::FakeTenant &tenant)
{
    auto &currencies = tenant.store(QStringLiteral("currencies"));
    // The base currency, with a rate of 1. Its id is kept because the products and the accounts
    // refer to it.
    const qint64 sar = recordIdOf(currencies.create({{"currency_code", "SAR"}, {"currency_symbol", "ر.س"},
                                               {"name", Json{{"en", "Saudi Riyal"}, {"ar", "ريال سعودي"}}},
                                               {"exchange_rate", 1.0}, {"is_base", true}, {"decimal_places", 2},
                                               {"country", "SA"}, {"is_active", true}}));
    // The rate counts units of the base currency for one of this: 100 dollars are 375 riyals.
    currencies.create({{"currency_code", "USD"}, {"currency_symbol", "$"},
                       {"name", Json{{"en", "US Dollar"}, {"ar", "دولار أمريكي"}}},
                       {"exchange_rate", 3.75}, {"is_base", false}, {"decimal_places", 2},
                       {"country", "US"}, {"is_active", true}});

    auto &units = tenant.store(QStringLiteral("units"));
    // Only the ids of the piece and the box are kept: the conversion needs both, and the purchase
    // orders need the box.
    const qint64 piece = recordIdOf(units.create({{"name", Json{{"en", "Piece"}, {"ar", "قطعة"}}}, {"short_name", "pc"}, {"status", 1}}));
    const qint64 box = recordIdOf(units.create({{"name", Json{{"en", "Box"}, {"ar", "كرتونة"}}}, {"short_name", "box"}, {"status", 1}}));
    units.create({{"name", Json{{"en", "Kilogram"}, {"ar", "كيلوغرام"}}}, {"short_name", "kg"}, {"status", 1}});
    units.create({{"name", Json{{"en", "Litre"}, {"ar", "لتر"}}}, {"short_name", "L"}, {"status", 1}});
    // 12 pieces make a box: the factor counts the from-units in one to-unit.
    tenant.store(QStringLiteral("unit_conversions"))
        .create({{"from_unit_id", piece}, {"to_unit_id", box}, {"conversion_factor", 12}});

    auto &taxes = tenant.store(QStringLiteral("tax_configurations"));
    // Not inclusive means that the tax comes on top of the price: 10.00 is paid as 11.50. The rate
    // matches the 15 set on each product and the 0.15 used in seedOrders.
    taxes.create({{"name", Json{{"en", "VAT 15%"}, {"ar", "ضريبة القيمة المضافة 15%"}}}, {"type", "vat"}, {"rate", 15},
                  {"scope", "all"}, {"is_inclusive", false}, {"is_default", true}, {"is_active", true}});
    taxes.create({{"name", Json{{"en", "Zero rated"}, {"ar", "معفاة"}}}, {"type", "vat"}, {"rate", 0},
                  {"scope", "all"}, {"is_inclusive", false}, {"is_default", false}, {"is_active", true}});

    auto &warehouses = tenant.store(QStringLiteral("warehouses"));
    // The default warehouse, which the web orders also sell from. Both ids are needed for the
    // stock rows of each product.
    const qint64 mainStore = recordIdOf(warehouses.create({{"name", Json{{"en", "Main shop"}, {"ar", "المحل الرئيسي"}}},
                                                     {"code", "WH-MAIN"}, {"address", "King Fahd Road, Riyadh"},
                                                     {"phone", "+966 11 555 0100"}, {"is_default", true}, {"is_active", true},
                                                     {"sort_order", 1}}));
    const qint64 backStore = recordIdOf(warehouses.create({{"name", Json{{"en", "Back store"}, {"ar", "المستودع الخلفي"}}},
                                                     {"code", "WH-BACK"}, {"address", "Industrial Area, Riyadh"},
                                                     {"phone", "+966 11 555 0101"}, {"is_default", false},
                                                     {"is_active", true}, {"sort_order", 2}}));

    auto &contacts = tenant.store(QStringLiteral("contacts"));
    // Their positions are used later: products are spread over the list by running number, and the
    // purchase orders name positions 1 and 3.
    const std::vector<Name> suppliers{{"Al Marai Trading", "شركة المراعي للتجارة"}, {"Gulf Foods Co.", "شركة أغذية الخليج"},
                                      {"Najd Wholesale", "نجد للجملة"},            {"Red Sea Imports", "البحر الأحمر للاستيراد"},
                                      {"Clean Home Supplies", "مستلزمات البيت النظيف"}, {"Eastern Bakery", "المخبز الشرقي"}};
    std::vector<qint64> supplierIds;
    // The index makes the contact details differ and sets the balance: 1200 for the first, then
    // 300 more for each one after. seedOpeningBalances turns these balances into vouchers.
    for (size_t i = 0; i < suppliers.size(); ++i) {
        supplierIds.push_back(recordIdOf(contacts.create({{"type", "supplier"}, {"name", names(suppliers[i])},
                                                    {"phone", "+966 50 " + std::to_string(4000100 + i * 37)},
                                                    {"email", "orders" + std::to_string(i + 1) + "@supplier.example"},
                                                    {"address", "Riyadh"}, {"balance", double(1200 + 300 * i)},
                                                    {"tax_number", "3" + std::to_string(100000000000001ULL + i)}})));
    }
    const std::vector<Name> customers{
        {"Walk-in customer", "عميل نقدي"}, {"Ahmed Al-Harbi", "أحمد الحربي"},   {"Fatimah Al-Qahtani", "فاطمة القحطاني"},
        {"Khalid Al-Otaibi", "خالد العتيبي"}, {"Noura Al-Shehri", "نورة الشهري"}, {"Omar Al-Zahrani", "عمر الزهراني"},
        {"Sara Al-Dosari", "سارة الدوسري"},  {"Yousef Al-Mutairi", "يوسف المطيري"}, {"Huda Al-Ghamdi", "هدى الغامدي"},
        {"Ibrahim Al-Shammari", "إبراهيم الشمري"}, {"Layla Al-Anazi", "ليلى العنزي"}, {"Corner Café", "مقهى الزاوية"},
        {"Al Noor School", "مدرسة النور"},   {"Rawdah Restaurant", "مطعم الروضة"}, {"Salma Al-Juhani", "سلمى الجهني"}};
    std::vector<qint64> customerIds;
    // Position 0 is the system's walk-in customer, with no email and no balance. A balance goes to
    // positions 1, 5, 9 and 13, at 150 times the position, so most customers owe nothing and a few
    // owe clearly different sums.
    for (size_t i = 0; i < customers.size(); ++i) {
        customerIds.push_back(recordIdOf(contacts.create({{"type", "customer"}, {"name", names(customers[i])},
                         {"phone", "+966 55 " + std::to_string(7100200 + i * 53)},
                         {"email", i == 0 ? Json() : Json("customer" + std::to_string(i) + "@mail.example")},
                         {"address", "Riyadh"}, {"balance", i % 4 == 1 ? double(150 * i) : 0.0},
                         {"is_system", i == 0}})));
    }

    auto &brands = tenant.store(QStringLiteral("brands"));
    std::vector<qint64> brandIds;
    for (const Name &b : brandNames())
        brandIds.push_back(recordIdOf(brands.create({{"name", names(b)}, {"status", 1}})));

    auto &categories = tenant.store(QStringLiteral("categories"));
    auto &products = tenant.store(QStringLiteral("products"));
    auto &stocks = tenant.store(QStringLiteral("warehouse_stocks"));
    // Counts products across all categories and is never reset, because the sku and the barcode
    // are built from it and must stay unique.
    int serial = 0;
    int position = 0;
    for (const Category &c : catalogue()) {
        const qint64 category = recordIdOf(categories.create({{"name", names(c.name)}, {"parent_id", nullptr}, {"position", ++position}}));
        int item = 0;
        for (const Name &base : c.items) {
            int size = 0;
            for (const Name &s : c.sizes) {
                ++serial;
                // Each later item adds 15 percent of the base price, and each later size adds 80
                // percent to the result. Yoghurt is the third dairy item, so its medium size costs
                // 4.0 * 1.3 * 1.8 = 9.36, and its cost at 72 percent is 6.74.
                const double price = money(c.basePrice * (1.0 + 0.15 * item) * (1.0 + 0.8 * size));
                const double cost = money(price * 0.72);
                // The remainders scatter the stock without random numbers: 10 to 69 in the main
                // shop and 0 to 89 in the back store. Product 32 gets 10 + 224 % 60 = 54 and 416 %
                // 90 = 56, while products 90 and 180 have none in the back store.
                const qint64 atMain = 10 + (serial * 7) % 60;
                const qint64 atBack = (serial * 13) % 90;
                const std::string code = ean13(628100000000LL + serial);
                // The quantity must equal the two stock rows added below. Brand and supplier come
                // from the running number: product 32 takes position 32 % 6 = 2 in both lists, and
                // its sku is DAI-1032.
                const Json product =
                    products.create({{"title", Json{{"en", std::string(base.en) + " " + s.en},
                                                    {"ar", std::string(base.ar) + " " + s.ar}}},
                                     {"product_code", code},
                                     {"barcode", code},
                                     {"sku", std::string(c.code) + "-" + std::to_string(1000 + serial)},
                                     {"selling_price", price},
                                     {"purchase_price", cost},
                                     {"quantity", atMain + atBack},
                                     {"tax", 15},
                                     {"discount", 0},
                                     {"discount_type", "flat"},
                                     {"category", Json{{"id", category}}},
                                     {"brand", Json{{"id", brandIds[size_t(serial) % brandIds.size()]}}},
                                     {"supplier_id", supplierIds[size_t(serial) % supplierIds.size()]},
                                     {"unit_type", c.unit},
                                     {"item_type", "product"},
                                     {"reorder_level", 10},
                                     {"has_variants", false},
                                     {"multi_unit_enabled", c.inBoxes},
                                     {"pricing_currency_id", sar},
                                     {"price_in_pricing_currency", price}});
                // The variant is an explicit null, since these products have none; the rows of
                // seedVariants carry a variant id in the same field.
                stocks.create({{"warehouse_id", mainStore}, {"product_id", recordIdOf(product)}, {"variant_id", nullptr},
                               {"quantity", atMain}, {"product_code", code}});
                stocks.create({{"warehouse_id", backStore}, {"product_id", recordIdOf(product)}, {"variant_id", nullptr},
                               {"quantity", atBack}, {"product_code", code}});
                ++size;
            }
            ++item;
        }
    }

    // Built from the program's own list of permissions, so a new module reaches the owner without
    // a change here.
    Json everything = Json::array();
    for (ModulePermission p : allModulePermissions())
        everything.push_back(modulePermissionKey(p).toStdString());
    const qint64 ownerRole =
        recordIdOf(tenant.store(QStringLiteral("roles")).create({{"name", "Owner"}, {"modules", everything}, {"is_system", true}}));
    // The counter and what follows a sale; no catalogue, purchasing, accounts, reports or settings.
    Json counter = Json::array();
    for (ModulePermission p : {ModulePermission::dashboard, ModulePermission::pos, ModulePermission::order, ModulePermission::returns,
                               ModulePermission::customer})
        counter.push_back(modulePermissionKey(p).toStdString());
    const qint64 cashierRole =
        recordIdOf(tenant.store(QStringLiteral("roles")).create({{"name", "Cashier"}, {"modules", counter}, {"is_system", false}}));
    auto &employees = tenant.store(QStringLiteral("employees"));
    // Each employee gets the rights of a role through its id, so the two roles had to be created
    // first. Between them the accounts show the program with full and with limited access.
    employees.create({{"f_name", "Demo"}, {"l_name", "Owner"}, {"email", "owner@demo.shop"}, {"phone", "+966 50 000 0001"},
                      {"role_id", ownerRole}, {"status", 1}, {"is_active", true}});
    employees.create({{"f_name", "Reem"}, {"l_name", "Al-Salem"}, {"email", "cashier@demo.shop"}, {"phone", "+966 50 000 0002"},
                      {"role_id", cashierRole}, {"status", 1}, {"is_active", true}});
    tenant.store(QStringLiteral("cost_centers")).create({{"name", names({"Main shop", "المحل الرئيسي"})}, {"code", "CC-01"},
                                                         {"type", "cost_center"}, {"is_active", true}});
    // The accounts come first among these calls, because the vouchers and opening balances look
    // them up. The purchase orders and web orders read the products created above.
    seedAccounts(tenant, sar);
    // The variant products go into the first category and the first brand. They are created after
    // the main catalogue, while seedOrders picks its products from the front of the list.
    seedVariants(tenant, sar, mainStore, backStore, categories.records().front()["id"].get<qint64>(), brandIds.front(), supplierIds);
    seedPurchaseOrders(tenant, supplierIds, box);
    seedOpeningBalances(tenant);
    seedVouchers(tenant);
    seedOrders(tenant, customerIds, mainStore);
}

} // namespace velmora::demo
