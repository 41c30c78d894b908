#include "port/simulated_board.h"

namespace qor {

int SimulatedBoard::Inp32(int port) {
    return memory_.Inp32(port);
}

void SimulatedBoard::Out32(int port, int value) {
    memory_.Out32(port, value);
    boards_[port].feed(value);
}

board::BoardLogic SimulatedBoard::board(int port) const {
    auto it = boards_.find(port);
    return it == boards_.end() ? board::BoardLogic{} : it->second;
}

} // namespace qor
