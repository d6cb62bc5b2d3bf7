'use strict';
// The portal's side of the extension's messages in the test page: it sends the page's
// messages, collects the answers and shows both. The browser test drives it through
// window.korvexTestPage; the form starts a download with a task URL and prints its events.
(function () {
    const origin = window.location.origin;
    const log = document.getElementById('log');
    const answers = [];
    // Called with every new answer.
    const waiters = new Set();

    function show(kind, text) {
        const item = document.createElement('li');
        item.className = kind;
        item.textContent = `${kind === 'sent' ? '\u2192' : '\u2190'} ${text}`;
        log.append(item);
    }

    window.addEventListener('message', (event) => {
        const data = event.data;
        if (event.source !== window || event.origin !== origin || data === null ||
            typeof data !== 'object' || data.korvex !== 'to_page') {
            return;
        }
        const text = data.userInfo.result;
        let result = null;
        try {
            result = JSON.parse(text);
        } catch (error) {
            result = null;
        }
        answers.push({name: data.name, type: data.userInfo.type, text, result});
        show('received', `${data.name} ${data.userInfo.type} ${JSON.stringify(result ?? text)}`);
        waiters.forEach((waiter) => waiter());
    });

    function send(name, userInfo) {
        const message = {korvex: 'to_extension', name};
        if (userInfo !== undefined) {
            message.userInfo = userInfo;
        }
        window.postMessage(message, origin);
        show('sent', `${name} ${userInfo === undefined ? '' : JSON.stringify(userInfo)}`);
    }

    // A command of the host: its request text travels as "korvex_cmd".
    function command(cmd, param) {
        send(cmd, {korvex_cmd: JSON.stringify(param === undefined ? {cmd} : {cmd, param})});
    }

    // The first answer from index `from` on that `match` accepts. While waiting it asks for
    // the host's results every `pollMs` (0: never); it gives up after `limitMs`.
    function waitFor(match, {from = 0, pollMs = 0, limitMs = 30000} = {}) {
        return new Promise((resolve, reject) => {
            let poller = null;
            const check = () => {
                const found = answers.slice(from).find(match);
                if (found !== undefined) {
                    finish(() => resolve(found));
                }
            };
            const finish = (outcome) => {
                clearInterval(poller);
                clearTimeout(limit);
                waiters.delete(check);
                outcome();
            };
            const limit = setTimeout(() => finish(() => reject(new Error(
                `no matching answer within ${limitMs} ms; answers: ${JSON.stringify(answers)}`))),
                limitMs);
            waiters.add(check);
            if (pollMs > 0) {
                poller = setInterval(() => send('korvex_get_result'), pollMs);
            }
            check();
        });
    }

    // Loads a page of another origin into a frame of this page and resolves once that page
    // says it has posted its messages here.
    function embed(url) {
        return new Promise((resolve) => {
            const frameOrigin = new URL(url).origin;
            const listener = (event) => {
                if (event.origin === frameOrigin && event.data && event.data.foreign === 'done') {
                    window.removeEventListener('message', listener);
                    resolve();
                }
            };
            window.addEventListener('message', listener);
            const frame = document.createElement('iframe');
            frame.src = url;
            document.getElementById('frames').append(frame);
        });
    }

    // Starts a download and shows its events until one ends the page's hold on the core.
    document.getElementById('start').addEventListener('submit', (event) => {
        event.preventDefault();
        const from = answers.length;
        command('korvex_request_sequence_start',
                {trigger_url: document.getElementById('task').value});
        waitFor((answer) => answer.type === 'ev' && answer.result !== null &&
                                answer.result.event !== 'korvex_ev_progress',
                {from, pollMs: 200, limitMs: 600000})
            .catch((error) => show('received', error.message));
    });

    window.korvexTestPage = {send, command, waitFor, embed, answers};
})();
