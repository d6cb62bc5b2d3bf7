#pragma once

#include <string>

// What the host's window shows: the application's name. There is no desktop window on
// Linux; the model is kept for the shell that would show it.
class ViewController {
public:
    void viewDidLoad();
    const std::string& AppNameLabel() const { return appNameLabel; }

private:
    std::string appNameLabel;
};
