// A relay for a script: in front of the server socket given as its argument, it prints
// "port N", then reads one command a line from its standard input until it ends: pass, stall,
// lose, reset, delay <ms each way>, trips (prints "trips N", the round trips so far). Each
// command is answered "ok <command>" once it has taken effect.
#include "tests/support/Relay.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SERVER-SOCKET-FILE\n", argv[0]);
        return 2;
    }
    testing_support::Relay relay(argv[1]);
    std::cout << "port " << relay.port() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "pass")
            relay.pass();
        else if (command == "stall")
            relay.stall();
        else if (command == "lose")
            relay.loseAnswers();
        else if (command == "reset")
            relay.reset();
        else if (int ms = 0; command == "delay" && words >> ms)
            relay.setDelay(std::chrono::milliseconds(ms));
        else if (command == "trips")
            std::cout << "trips " << relay.roundTrips() << std::endl;
        else if (!command.empty()) {
            std::cerr << "relay: unknown command: " << line << std::endl;
            continue;
        }
        std::cout << "ok " << command << std::endl;
    }
    return 0;
}
