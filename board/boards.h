#pragma once

#include "board/logic.h"

#include <map>
#include <vector>

namespace qor::board {

// What the board behind each port address holds now, as the bytes written there left it.
// The simulated board keeps its boards here; the board view reads the one written last.
class BoardsByAddress {
public:
    // Every board made with these faults (none: good boards), on this supply.
    explicit BoardsByAddress(std::vector<Fault> faults = {}, double supply = kDefaultSupply)
        : untouched_(faults, supply), faults_(std::move(faults)), supply_(supply) {}

    // A byte put on the data lines at an address.
    void feed(int port, int byte) {
        boards_.try_emplace(port, faults_, supply_).first->second.feed(byte);
        last_port_ = port;
    }
    // The board at an address; one never written to holds nothing.
    const BoardLogic& at(int port) const {
        auto it = boards_.find(port);
        return it == boards_.end() ? untouched_ : it->second;
    }
    const std::vector<Fault>& faults() const { return faults_; }
    // The address written last, -1 before the first write.
    int last_port() const { return last_port_; }
    const BoardLogic& last() const { return at(last_port_); }

private:
    BoardLogic untouched_;
    std::vector<Fault> faults_;
    double supply_;
    std::map<int, BoardLogic> boards_;
    int last_port_ = -1;
};

} // namespace qor::board
