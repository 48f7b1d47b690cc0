#pragma once

// The columns of the equipment table, the cells of StringGrid1.
namespace equipment {

inline constexpr int kStatusColumn = 0; // empty while the unit is available, the lend marker while it is lent
inline constexpr int kIdColumn = 1;     // the unit's equipment ID, as the register lists it
inline constexpr int kHolderColumn = 2; // the student number of the holder while the unit is lent

} // namespace equipment
