// The extension in a real browser (support/browser-session.mjs) against test pages served on
// loopback: the page talks to the build's VexaDownloaderEx and, through it, to the build's
// VexaDownloader.
//
// Environment: VEXA_DOWNLOADER_EX and VEXA_DOWNLOADER (the programs), VEXA_EXTENSION_VERSION
// (the version they were built with), VEXA_TEST_OUTPUT (where the screenshot goes) and,
// optionally, VEXA_CHROMIUM (the browser's executable).
import assert from 'node:assert/strict';
import {mkdirSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import {openPortalPage, requiredVariable as required, skipWithoutChromium, startBrowserSession}
    from './support/browser-session.mjs';

skipWithoutChromium();

const kVersion = required('VEXA_EXTENSION_VERSION');
// Each a limit, not an expected time.
const kAnswerLimitMs = 30000;
const kHostExitLimitSeconds = 20;

let session = null;

before(async () => {
    session = await startBrowserSession({
        programs: {
            extensionHost: required('VEXA_DOWNLOADER_EX'),
            host: required('VEXA_DOWNLOADER'),
        },
        version: kVersion,
        // A device list that the portal does not have.
        preferences: (portal) => ({SupportedDevicesInfoURL: `${portal}/no-device-list.json`}),
    });
});

after(async () => {
    await session?.close();
});

// The extension's content-script worlds in the page's main frame.
async function extensionWorlds(page) {
    const cdp = await session.context.newCDPSession(page);
    const worlds = [];
    cdp.on('Runtime.executionContextCreated', ({context: world}) => {
        if (world.origin === `chrome-extension://${session.extensionId}`) {
            worlds.push(world);
        }
    });
    await cdp.send('Runtime.enable');
    await cdp.detach();
    return worlds;
}

test('the extension runs with the identifier that the host manifest allows', async () => {
    const {context} = session;
    const worker = context.serviceWorkers()[0] ?? (await context.waitForEvent('serviceworker'));
    assert.equal(new URL(worker.url()).host, session.extensionId);
});

test('answers go only to the page that asked', async () => {
    const asking = await openPortalPage(session);
    const other = await openPortalPage(session);
    await other.evaluate(() => {
        korvexTestPage.send('korvex_get_appversion');
        return korvexTestPage.waitFor((answer) => answer.name === 'korvep_result');
    });
    // The relay keeps the order: had the other page's answer come here too, it would be here
    // before the answer to this page's later command.
    const answers = await asking.evaluate(async (limitMs) => {
        korvexTestPage.command('korvex_check_other_instance');
        await korvexTestPage.waitFor(
            (answer) => answer.result?.cmd === 'korvex_check_other_instance',
            {pollMs: 100, limitMs});
        return korvexTestPage.answers;
    }, kAnswerLimitMs);
    assert.deepEqual(answers.map((answer) => answer.result?.cmd), ['korvex_check_other_instance']);
    assert.equal(await other.evaluate(() => korvexTestPage.answers.length), 1);
    await asking.close();
    await other.close();
});

// The page of the next two tests, which the screenshot shows.
let shownPage = null;

test('the page receives the version and the answer to the check for another instance',
     async () => {
         shownPage = await openPortalPage(session);
         const version = await shownPage.evaluate(() => {
             korvexTestPage.send('korvex_get_appversion');
             return korvexTestPage.waitFor((answer) => answer.name === 'korvep_result');
         });
         assert.equal(version.type, 'cmd');
         assert.equal(version.text, JSON.stringify({
             cmd: 'korvex_get_appversion',
             korvex_result: 'success',
             version: kVersion,
         }));

         // The first message started the host; the answer comes once it has run the command.
         const check = await shownPage.evaluate((limitMs) => {
             const from = korvexTestPage.answers.length;
             korvexTestPage.command('korvex_check_other_instance');
             return korvexTestPage.waitFor(
                 (answer) => answer.result?.cmd === 'korvex_check_other_instance',
                 {from, pollMs: 100, limitMs});
         }, kAnswerLimitMs);
         assert.equal(check.name, 'korvep_result');
         assert.equal(check.type, 'cmd');
         assert.equal(check.result.korvex_result, 'success');
         // "existence" when another program holds the machine's device connection lock.
         assert.ok(['absence', 'existence'].includes(check.result.check_other_instance_result),
                   check.text);
     });

// Without a camera the sequence ends early, with an event that frees the core; the whole
// download through the browser needs the simulated camera's task.
test('the start form hands its task URL to the host and the page receives the events',
     async () => {
         const from = await shownPage.evaluate(() => korvexTestPage.answers.length);
         await shownPage.fill('#task', `${session.portal.origin}/task.json`);
         await shownPage.click('#start button');
         const [started, event] = await shownPage.evaluate(({from, limitMs}) => Promise.all([
             korvexTestPage.waitFor(
                 (answer) => answer.result?.cmd === 'korvex_request_sequence_start',
                 {from, limitMs}),
             korvexTestPage.waitFor((answer) => answer.type === 'ev', {from, limitMs}),
         ]), {from, limitMs: kAnswerLimitMs});
         assert.equal(started.result.korvex_result, 'success');
         assert.equal(event.name, 'korvep_callback');
         assert.match(event.result.event, /^korvex_ev_/);
         const {requests} = session.portal;
         assert.ok(requests.includes('/task.json'), JSON.stringify(requests));

         mkdirSync(required('VEXA_TEST_OUTPUT'), {recursive: true});
         await shownPage.screenshot({
             path: join(process.env.VEXA_TEST_OUTPUT, 'browser-test-page.png'),
             fullPage: true,
         });
         await shownPage.close();
     });

test('a frame of another origin cannot send through the portal page', async () => {
    const page = await openPortalPage(session);
    const answers = await page.evaluate(async ({url, limitMs}) => {
        await korvexTestPage.embed(url);
        // Everything the frame posted reached this window before its "done", and the relay
        // keeps the order, so anything it relayed is answered before the page's own command.
        const from = korvexTestPage.answers.length;
        korvexTestPage.command('korvex_check_other_instance');
        await korvexTestPage.waitFor(
            (answer) => answer.result?.cmd === 'korvex_check_other_instance',
            {from, pollMs: 100, limitMs});
        return korvexTestPage.answers.slice(from);
    }, {url: `${session.foreign.origin}/foreign.html`, limitMs: kAnswerLimitMs});
    assert.deepEqual(answers.map((answer) => answer.result?.cmd),
                     ['korvex_check_other_instance']);
    await page.close();
});

test('a page of another origin gets no content script', async () => {
    const page = await openPortalPage(session);
    assert.equal((await extensionWorlds(page)).length, 1);
    await page.goto(`${session.foreign.origin}/foreign.html`);
    assert.deepEqual(await extensionWorlds(page), []);
    await page.close();
});

test('the host ends with the browser', async () => {
    assert.ok(await session.closeBrowser(kHostExitLimitSeconds), 'the host still holds its lock');
});
