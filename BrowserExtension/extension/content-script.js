'use strict';
// Carries this frame's page messages to the service worker and its answers back to this
// frame's page. Only messages that the page posts to itself count: a message from another
// window or frame, whatever it claims, is ignored.
(function () {
    const rules = globalThis.VexaRelayRules;
    const origin = window.location.origin;
    if (!rules.isPortalOrigin(origin, globalThis.VexaPortalOrigins)) {
        return;
    }

    let port = null;

    function connect() {
        const opened = chrome.runtime.connect({name: rules.kPortName});
        opened.onMessage.addListener((data) => {
            const reply = rules.pageReply(data);
            if (reply !== null) {
                window.postMessage(reply, origin);
            }
        });
        opened.onDisconnect.addListener(() => {
            if (port === opened) {
                port = null;
            }
        });
        return opened;
    }

    // A service worker that was restarted has dropped our port; the message goes out on a
    // new one.
    function send(message) {
        for (let attempt = 0; attempt < 2; ++attempt) {
            port = port || connect();
            try {
                port.postMessage(message);
                return;
            } catch (error) {
                port = null;
            }
        }
    }

    window.addEventListener('message', (event) => {
        if (event.source !== window || event.origin !== origin) {
            return;
        }
        const message = rules.pageMessage(event.data);
        if (message !== null) {
            send(message);
        }
    });
})();
