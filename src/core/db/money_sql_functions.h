#pragma once

// SQL functions that read REAL amounts the way Money does, so a sum the database makes is the exact
// sum of amounts each rounded once, to the scale, half away from zero, from the decimal a person
// reads (1.005 at two places is 1.01; ROUND(1.005 * 100) in binary is 100):
//
//     money_minor(amount, scale)               the amount in minor units of the scale
//     money_times_minor(amount, factor, scale) the amount taken to the scale, times the factor
//                                              (a quantity), rounded once, in minor units
//
// NULL reads as 0. An amount no shop holds fails the statement ("Amount is out of range").

struct sqlite3;

namespace velmora {

void registerMoneySqlFunctions(sqlite3 *db);

} // namespace velmora
