#pragma once

// The extension's toolbar view: it shows nothing of its own.
class SafariExtensionViewController {
public:
    SafariExtensionViewController() = default;
};
