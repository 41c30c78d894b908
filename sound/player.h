#pragma once

// Plays the verdicts' tones through ALSA's own library, on a thread of its own: on a plain
// ALSA system through the sound card, on a PulseAudio or PipeWire desktop through ALSA's
// "default", which such a desktop routes to its sound server. Plain C++.
//
// play() never waits. A tone asked for while one plays replaces the one waiting; no sound
// device, or a busy one, leaves the program silent and says nothing.

#include "sound/tone.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qor::sound {

class Player {
public:
    // device: an ALSA device name; the tests give "file:FILE=...,FORMAT=raw".
    explicit Player(std::string device = "default");
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void play(Verdict v);
    void set_muted(bool muted);
    bool muted() const;

    // Tones played to the end, and tones the device refused, so far.
    int played() const;
    int failed() const;
    // Waits until nothing is waiting or playing (tests only; never on the GUI thread).
    void wait_idle();

private:
    void run();
    bool write(const std::vector<int16_t>& samples);

    const std::string device_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Verdict> next_;
    bool busy_ = false;
    bool quit_ = false;
    bool muted_ = false;
    int played_ = 0;
    int failed_ = 0;
    std::thread thread_;
};

} // namespace qor::sound
