/*
 * Reads the head line by line from a string stream: the request line splits on white space into
 * method and target, and later lines at their first colon into the header map, where a repeated
 * name keeps its last value.
 */
#include "HttpRequestHead.h"

#include <algorithm>
#include <cctype>
#include <sstream>

HttpRequestHead ParseHttpRequestHead(const std::string& head) {
    HttpRequestHead request;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    std::istringstream(line) >> request.method >> request.target;
    // getline removes only the newline, so the blank line that ends the head arrives as a lone
    // carriage return.
    while (std::getline(lines, line) && line != "\r") {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // " a:80 \r" ends up as "a:80", and a value of nothing but blanks becomes empty.
        value.erase(value.find_last_not_of("\r ") + 1);
        request.headers[name] = value;
    }
    return request;
}
