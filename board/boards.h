#pragma once

#include "board/logic.h"

#include <map>

namespace qor::board {

// What the board behind each port address holds now, as the bytes written there left it.
// The simulated board keeps its boards here; the board view reads the one written last.
class BoardsByAddress {
public:
    // A byte put on the data lines at an address.
    void feed(int port, int byte) {
        boards_[port].feed(byte);
        last_port_ = port;
    }
    // The board at an address; one never written to holds nothing.
    const BoardLogic& at(int port) const {
        static const BoardLogic untouched;
        auto it = boards_.find(port);
        return it == boards_.end() ? untouched : it->second;
    }
    // The address written last, -1 before the first write.
    int last_port() const { return last_port_; }
    const BoardLogic& last() const { return at(last_port_); }

private:
    std::map<int, BoardLogic> boards_;
    int last_port_ = -1;
};

} // namespace qor::board
