#pragma once

#include "model/LaneTypes.h"

#include <ostream>

namespace vesk
{

/** Lanes and slots in test messages and failures: "lane 3", "slot 1". */
inline std::ostream& operator<< (std::ostream& out, Lane lane) { return out << "lane " << toIndex (lane); }
inline std::ostream& operator<< (std::ostream& out, LaneSlot slot) { return out << "slot " << toIndex (slot); }

} // namespace vesk
