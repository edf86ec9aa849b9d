// The benchmarks' delaying relay as a process of its own, so that a client
// and the program can be timed through it from outside:
//   delay_relay <PostgreSQL socket> <milliseconds each way>
// prints "port <n>" and relays until its input ends; for each line "take" it
// reads, it prints "sent <statements> <round trips>", what the clients sent
// since the last.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/testing/DelayRelay.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: delay_relay <socket> <milliseconds>\n");
        return 2;
    }
    testsupport::DelayRelay relay(argv[1], std::chrono::milliseconds(std::atoi(argv[2])));
    std::printf("port %d\n", relay.port());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line != "take") continue;
        const testsupport::DelayRelay::Tally sent = relay.Take();
        std::printf("sent %ld %ld\n", sent.statements, sent.roundTrips);
        std::fflush(stdout);
    }
    return 0;
}
