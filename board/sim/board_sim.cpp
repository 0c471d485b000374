#include "board_sim.h"

namespace board_sim {

void reset() {}

}  // namespace board_sim
