#pragma once

// A meter read through libsigrok, on the calling thread. Plain C++ (libsigrok's C API and
// GLib underneath, never Qt).
//
// libsigrok has one context for the program; a Link holds it for as long as run() or
// scan() is busy, so two links take turns. run() streams on a GLib main context of its own,
// pushed as the thread's default, so it never touches another thread's main loop.

#include "meter/sample.h"
#include "meter/spec.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct sr_session;
struct sr_dev_inst;
struct sr_datafeed_packet;

namespace qor::meter {

struct DriverInfo {
    std::string name;     // uni-t-ut61e-ser
    std::string longname; // UNI-T UT61E (UT-D02 cable)
};

// The drivers libsigrok has for multimeters, by name.
std::vector<DriverInfo> meter_drivers();
// Whether libsigrok has a driver of that name (a multimeter's or another).
bool has_driver(const std::string& name);

struct Found {
    std::string name;       // as the meter reports itself: Agilent 34405A
    std::string connection; // where it was found: /dev/ttyUSB0, tcp-raw/127.0.0.1/5025
};

class Link {
public:
    struct Events {
        std::function<void(const Found&)> connected;
        std::function<void(const Sample&)> sample; // every sample kept, on run()'s thread
        std::function<void()> dropped;             // a sample that is no reading
        std::function<void()> tick;                // about every 50 ms while streaming
    };

    Link();
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Opens the meter and streams its first analog channel until stop() or until the meter
    // goes away. Returns after stop(); throws MeterError (Lost when the stream ended by
    // itself, Garbled when the driver ended it on a reply it could not read, NoDevice when
    // nothing answers, Setup for a driver or option libsigrok does not have).
    void run(const Spec& spec, const Events& events);
    // The meters the meter string's driver finds (at its connection, if one is given).
    std::vector<Found> scan(const Spec& spec);

    // From any thread: run() returns soon. Sticks until the next run().
    void stop();
    // From any thread: a meter that stopped answering holds libsigrok's network transport
    // in a read without a time limit; this ends the stream and shuts the sockets to the
    // meter's address, so that the read returns and run() throws Lost.
    void abort_io();

private:
    struct Peer;
    static void feed(const sr_dev_inst* sdi, const sr_datafeed_packet* packet, void* self);

    void stop_session(); // mutex_ held

    std::mutex mutex_; // session_, session_stopped_, stopping_, peers_
    sr_session* session_ = nullptr;
    bool session_stopped_ = false;
    bool stopping_ = false;
    std::vector<Peer> peers_;

    const Events* events_ = nullptr;
    const void* channel_ = nullptr; // the sr_channel streamed
};

} // namespace qor::meter
