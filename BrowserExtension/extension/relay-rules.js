'use strict';
// What the relay accepts and what it hands on, shared by the content script, the service
// worker and the tests. The page's messages and the answers travel as window messages of the
// page's own origin:
//
//   page to extension: {"korvex": "to_extension", "name": <text>, "userInfo": <object, optional>}
//   extension to page: {"korvex": "to_page", "name": "korvep_result" | "korvep_callback",
//                       "userInfo": {"type": "cmd" | "ev", "result": <text>}}
//
// Anything else in a message is dropped; a message of another shape is ignored.
(function (rules) {
    rules.kToExtension = 'to_extension';
    rules.kToPage = 'to_page';
    // The port between a frame's content script and the service worker.
    rules.kPortName = 'korvex-page';
    // The native-messaging host VexaDownloaderEx, as its manifest names it.
    rules.kHostName = 'com.quor.vexadownloaderex';

    const kReplyNames = ['korvep_result', 'korvep_callback'];
    // Tab and frame identifiers are non-negative 31-bit integers in Chromium and Firefox.
    const kIdentifierLimit = 2 ** 31;

    function isPlainObject(value) {
        return typeof value === 'object' && value !== null && !Array.isArray(value);
    }

    rules.isPortalOrigin = function (origin, portalOrigins) {
        return typeof origin === 'string' && portalOrigins.includes(origin);
    };

    // The page's message as it goes on, or null when it is not one.
    rules.pageMessage = function (data) {
        if (!isPlainObject(data) || data.korvex !== rules.kToExtension ||
            typeof data.name !== 'string' || data.name === '') {
            return null;
        }
        const message = {korvex: rules.kToExtension, name: data.name};
        if (data.userInfo !== undefined) {
            // Window messages may carry what JSON cannot; native messaging carries only JSON.
            let userInfo = null;
            try {
                userInfo = JSON.parse(JSON.stringify(data.userInfo));
            } catch (error) {
                return null;
            }
            if (!isPlainObject(userInfo)) {
                return null;
            }
            message.userInfo = userInfo;
        }
        return message;
    };

    // The answer as the page receives it, or null when it is not one.
    rules.pageReply = function (data) {
        if (!isPlainObject(data) || !kReplyNames.includes(data.name) ||
            !isPlainObject(data.userInfo)) {
            return null;
        }
        return {korvex: rules.kToPage, name: data.name, userInfo: data.userInfo};
    };

    // The page identifier of a message's sender: its tab in the high 32 bits and its frame in
    // the low ones, in decimal; null for a sender outside a tab. It comes from the browser,
    // never from the page.
    rules.pageIdentifier = function (sender) {
        if (!isPlainObject(sender) || !isPlainObject(sender.tab)) {
            return null;
        }
        const tab = sender.tab.id;
        const frame = sender.frameId;
        const valid = (value) => Number.isInteger(value) && value >= 0 && value < kIdentifierLimit;
        if (!valid(tab) || !valid(frame)) {
            return null;
        }
        return ((BigInt(tab) << 32n) + BigInt(frame)).toString();
    };

    // The origin of a message's sender as the browser reports it; Firefox gives only the URL.
    rules.senderOrigin = function (sender) {
        if (!isPlainObject(sender)) {
            return null;
        }
        if (typeof sender.origin === 'string') {
            return sender.origin;
        }
        try {
            return new URL(sender.url).origin;
        } catch (error) {
            return null;
        }
    };
})(typeof module === 'object' ? module.exports : (globalThis.VexaRelayRules = {}));
