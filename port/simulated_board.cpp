/*
 * Keeps each written byte in memory and passes it to the board model.
 */
#include "port/simulated_board.h"

namespace qor {

int SimulatedBoard::Inp32(int port) {
    return memory_.Inp32(port);
}

void SimulatedBoard::Out32(int port, int value) {
    memory_.Out32(port, value);
    boards_.feed(port, value);
}

} // namespace qor
