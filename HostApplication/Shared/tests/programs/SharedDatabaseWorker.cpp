// The extension's side of the two-process database test. Arguments: the folder of the two
// databases and the number of rows. Exits with 0 when the exchange lost and doubled
// nothing, else prints what went wrong.
#include <iostream>
#include <string>

#include "DatabaseExchange.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: SharedDatabaseWorker <folder> <count>\n";
        return 2;
    }
    const std::string problem = ExchangeRows(argv[1], ExchangeSide::Extension, std::stoi(argv[2]),
                                             std::chrono::seconds(60));
    if (!problem.empty()) {
        std::cerr << problem << "\n";
        return 1;
    }
    return 0;
}
