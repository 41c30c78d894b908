// The port layer on a real kernel, driven from the shell of the test guest (see run.sh).
//   portcheck detect                       the start-up line
//   portcheck roundtrip ADDR BYTE...       write and read back each byte; prints the access
//   portcheck write ADDR BYTE              one write; prints the error, if any
//   portcheck hold ADDR SECONDS [BYTE]     write once (0x5A), then keep the port for a while
//   portcheck repeat ADDR BYTE SECONDS     write every 100 ms; prints each change of outcome
//   portcheck kmsg [FROM]                  the kernel log's next sequence number, or the
//                                          records from FROM on: their count, then the first few
//   portcheck peek ADDR | poke ADDR BYTE   the data register by raw I/O (root only)
//   portcheck as UID GID [GROUP...] -- COMMAND...   run a command as another user

#include "port/detect.h"
#include "port/hardware.h"
#include "port/select.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <unistd.h>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

using namespace qor;

namespace {

int number(const char* text) {
    return int(std::strtol(text, nullptr, 0));
}

const char* access_name(HardwarePorts::Access a) {
    switch (a) {
    case HardwarePorts::Access::Ppdev:
        return "ppdev";
    case HardwarePorts::Access::Raw:
        return "raw";
    default:
        return "none";
    }
}

int run_as(int argc, char** argv) {
    // as UID GID [GROUP...] -- COMMAND...
    if (argc < 6)
        return 64;
    const uid_t uid = uid_t(number(argv[2]));
    const gid_t gid = gid_t(number(argv[3]));
    std::vector<gid_t> groups;
    int i = 4;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        groups.push_back(gid_t(number(argv[i])));
    if (i + 1 >= argc)
        return 64;
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
        std::perror("portcheck as");
        return 70;
    }
    execv(argv[i + 1], argv + i + 1);
    std::perror("portcheck as: exec");
    return 71;
}

int raw(int argc, char** argv, bool write) {
#if defined(__x86_64__) || defined(__i386__)
    const int port = number(argv[2]);
    if (ioperm(unsigned(port), 1, 1) != 0) {
        std::perror("portcheck: ioperm");
        return 1;
    }
    if (write && argc > 3)
        outb(static_cast<unsigned char>(number(argv[3])), static_cast<unsigned short>(port));
    else
        std::printf("%d\n", inb(static_cast<unsigned short>(port)));
    return 0;
#else
    (void)argc;
    (void)argv;
    (void)write;
    return 1;
#endif
}

// Reads /dev/kmsg without waiting. With from < 0 prints the next sequence number; else the
// number of records from that one on and the text of the first three.
int kmsg(long long from) {
    const int fd = open("/dev/kmsg", O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        std::perror("portcheck: /dev/kmsg");
        return 1;
    }
    long long next = 0, count = 0;
    std::string first;
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf - 1);
        if (n < 0 && errno == EPIPE)
            continue; // overwritten before we read it
        if (n <= 0)
            break;
        buf[n] = 0;
        // "prio,seq,time,flags;text\n"
        const char* comma = std::strchr(buf, ',');
        const char* semi = std::strchr(buf, ';');
        if (!comma || !semi)
            continue;
        const long long seq = std::strtoll(comma + 1, nullptr, 10);
        next = seq + 1;
        if (from >= 0 && seq >= from) {
            if (++count <= 3) {
                std::string text(semi + 1);
                text = text.substr(0, text.find('\n'));
                first += " | " + text;
            }
        }
    }
    close(fd);
    if (from < 0)
        std::printf("%lld\n", next);
    else
        std::printf("%lld%s\n", count, first.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 64;
    const std::string cmd = argv[1];
    if (cmd == "as")
        return run_as(argc, argv);
    if (cmd == "kmsg")
        return kmsg(argc > 2 ? std::strtoll(argv[2], nullptr, 10) : -1);
    if (cmd == "detect") {
        std::printf("%s\n", choose_port_io().description.c_str());
        return 0;
    }
    if (argc < 3)
        return 64;
    if (cmd == "peek" || cmd == "poke")
        return raw(argc, argv, cmd == "poke");

    const int address = number(argv[2]);
    HardwarePorts ports(detect_ports(), real_system_calls());
    try {
        if (cmd == "roundtrip") {
            int bad = 0;
            for (int i = 3; i < argc; ++i) {
                const int byte = number(argv[i]);
                ports.Out32(address, byte);
                const int back = ports.Inp32(address) & 0xFF;
                if (back != byte) {
                    std::printf("wrote %d, read %d\n", byte, back);
                    ++bad;
                }
            }
            std::printf("%d of %d bytes back through %s\n", argc - 3 - bad, argc - 3,
                        access_name(ports.access(address)));
            return bad ? 1 : 0;
        }
        if (cmd == "write") {
            ports.Out32(address, number(argv[3]));
            std::printf("written through %s\n", access_name(ports.access(address)));
            return 0;
        }
        if (cmd == "hold") {
            ports.Out32(address, argc > 4 ? number(argv[4]) : 0x5A);
            std::printf("holding through %s\n", access_name(ports.access(address)));
            std::fflush(stdout);
            sleep(unsigned(number(argv[3])));
            return 0;
        }
        if (cmd == "repeat" && argc > 4) {
            std::string last = "-";
            for (int i = 0; i < number(argv[4]) * 10; ++i) {
                std::string now;
                try {
                    ports.Out32(address, number(argv[3]));
                    now = std::string("written through ") + access_name(ports.access(address));
                } catch (const std::exception& e) {
                    now = e.what();
                }
                if (now != last)
                    std::printf("%s\n", now.c_str());
                std::fflush(stdout);
                last = now;
                usleep(100000);
            }
            return 0;
        }
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 2;
    }
    return 64;
}
