// A process of its own that holds an XpMutex for the inter-process tests. Takes the key
// file's path as its argument, reads one command a line from standard input ("try",
// "lock", "unlock") and answers each with the result code in hexadecimal. It ends at the
// end of its input.
#include <iostream>
#include <string>

#include "XpMutex.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: XpMutexHolder <key file>\n";
        return 2;
    }
    XpMutex mutex(argv[1]);
    std::string command;
    while (std::getline(std::cin, command)) {
        XpError result = 0xFFFFFFFF;
        if (command == "try") {
            result = mutex.TryLock();
        } else if (command == "lock") {
            result = mutex.Lock();
        } else if (command == "unlock") {
            result = mutex.Unlock();
        }
        std::cout << std::hex << result << std::endl;
    }
    return 0;
}
