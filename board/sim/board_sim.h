// The simulated board: fakes of the kernel and I2C bus services that the board objects call,
// and the device models behind the bus.
#pragma once

namespace board_sim {

// Puts every fake and device model back to its initial state.
void reset();

}  // namespace board_sim
