'use strict';
// Relays the portal pages' messages to the native-messaging host VexaDownloaderEx over one
// connection, each tagged with the identifier of the tab and frame that sent it, and hands
// each answer to the frame that its identifier names. Firefox runs it as a background script
// instead, with relay-rules.js and portal-origins.js loaded before it by the manifest.
if (typeof importScripts === 'function') {
    importScripts('relay-rules.js', 'portal-origins.js');
}

const rules = globalThis.VexaRelayRules;
// Page identifier -> the port of that frame's content script.
const pages = new Map();
let host = null;

function deliver(frame) {
    if (typeof frame !== 'object' || frame === null) {
        return;
    }
    if ('error' in frame) {
        console.warn('VexaDownloaderEx could not take a message:', frame.error);
        return;
    }
    const port = pages.get(String(frame.page));
    const reply = rules.pageReply(frame);
    if (port !== undefined && reply !== null) {
        port.postMessage({name: reply.name, userInfo: reply.userInfo});
    }
}

function nativeHost() {
    if (host === null) {
        const opened = chrome.runtime.connectNative(rules.kHostName);
        opened.onMessage.addListener(deliver);
        opened.onDisconnect.addListener(() => {
            const reason = chrome.runtime.lastError;
            console.warn('VexaDownloaderEx ended:', reason ? reason.message : 'no reason given');
            if (host === opened) {
                host = null;
            }
        });
        host = opened;
    }
    return host;
}

chrome.runtime.onConnect.addListener((port) => {
    const page = rules.pageIdentifier(port.sender);
    if (port.name !== rules.kPortName || page === null ||
        port.sender.id !== chrome.runtime.id ||
        !rules.isPortalOrigin(rules.senderOrigin(port.sender), globalThis.VexaPortalOrigins)) {
        port.disconnect();
        return;
    }
    pages.set(page, port);
    port.onDisconnect.addListener(() => {
        if (pages.get(page) === port) {
            pages.delete(page);
        }
    });
    port.onMessage.addListener((data) => {
        const message = rules.pageMessage(data);
        if (message === null) {
            return;
        }
        const frame = {page, name: message.name};
        if (message.userInfo !== undefined) {
            frame.userInfo = message.userInfo;
        }
        nativeHost().postMessage(frame);
    });
});
