// The extension in a real browser: Debian's Chromium, headless, with the extension loaded and
// the native-messaging host installed by scripts/install-browser-host into a scratch home,
// against test pages served on loopback. The page talks to the build's VexaDownloaderEx and,
// through it, to the build's VexaDownloader.
//
// Environment: VEXA_DOWNLOADER_EX and VEXA_DOWNLOADER (the programs), VEXA_EXTENSION_VERSION
// (the version they were built with), VEXA_TEST_OUTPUT (where the screenshot goes) and,
// optionally, VEXA_CHROMIUM (the browser's executable).
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {accessSync, constants, mkdirSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {after, before, test} from 'node:test';
import {fileURLToPath} from 'node:url';

const kSkip = 77;
const kHere = dirname(fileURLToPath(import.meta.url));
const kRepository = resolve(kHere, '..', '..');

function executable(path) {
    try {
        accessSync(path, constants.X_OK);
        return true;
    } catch (error) {
        return false;
    }
}

// The browser binary itself: Debian's /usr/bin/chromium is a launcher script that adds
// flags of its own, one of which would disable our extension.
const kChromium = process.env.VEXA_CHROMIUM || '/usr/lib/chromium/chromium';
if (!executable(kChromium)) {
    console.log(`SKIP: no Chromium at ${kChromium}; scripts/setup installs Debian's chromium ` +
                'where it can be installed');
    process.exit(kSkip);
}

const {chromium} = await import('playwright-core');
const {buildExtension, extensionId} = await import('../tools/extension.mjs');
const {serveFolder} = await import('./support/static-server.mjs');

function required(name) {
    const value = process.env[name];
    assert.ok(value, `${name} is not set`);
    return value;
}

const kVersion = required('VEXA_EXTENSION_VERSION');
// Each a limit, not an expected time.
const kAnswerLimitMs = 30000;
const kHostExitLimitSeconds = 20;

const scratch = mkdtempSync(join(tmpdir(), 'vexa-browser-'));
const home = join(scratch, 'home');
const config = join(home, '.config');
const container = join(scratch, 'container');
const extensionDir = join(scratch, 'extension');
let portal = null;
let foreign = null;
let context = null;

function hostEnvironment() {
    return {
        PATH: process.env.PATH,
        HOME: home,
        XDG_CONFIG_HOME: config,
        XDG_STATE_HOME: join(home, '.local', 'state'),
        XDG_DATA_HOME: join(home, '.local', 'share'),
        KORVEX_GROUP_CONTAINER: container,
        KORVEX_HOST_EXECUTABLE: required('VEXA_DOWNLOADER'),
        // No camera server: nothing on this port.
        KORVEX_USBIP: '127.0.0.1:1',
    };
}

before(async () => {
    portal = await serveFolder(join(kHere, 'page'), '127.0.0.1');
    foreign = await serveFolder(join(kHere, 'page'), '127.0.0.2');

    mkdirSync(config, {recursive: true});
    mkdirSync(container, {mode: 0o700});
    // The host notices the browser's end quickly, and looks for the device list on loopback.
    writeFileSync(join(config, 'com.quor.VexaDownloader.json'), JSON.stringify({
        BrowserCheckInterval: 50,
        SupportedDevicesInfoURL: `${portal.origin}/no-device-list.json`,
    }));
    buildExtension({outDir: extensionDir, origins: [portal.origin], version: kVersion});
    execFileSync(join(kRepository, 'scripts', 'install-browser-host'),
                 ['--host', required('VEXA_DOWNLOADER_EX')],
                 {env: {PATH: process.env.PATH, HOME: home, XDG_CONFIG_HOME: config}});

    const args = [
        '--headless=new',
        `--disable-extensions-except=${extensionDir}`,
        `--load-extension=${extensionDir}`,
        '--disable-gpu',
        '--disable-dev-shm-usage',
    ];
    if (process.getuid() === 0) {
        args.push('--no-sandbox');
    }
    // Chromium's own folder under XDG_CONFIG_HOME, where the installer wrote the host's
    // manifest.
    context = await chromium.launchPersistentContext(join(config, 'chromium'), {
        executablePath: kChromium,
        headless: false,
        args,
        ignoreDefaultArgs: ['--disable-extensions'],
        env: hostEnvironment(),
    });
});

after(async () => {
    await context?.close();
    await portal?.close();
    await foreign?.close();
    rmSync(scratch, {recursive: true, force: true});
});

async function portalPage() {
    const page = await context.newPage();
    await page.goto(`${portal.origin}/index.html`);
    return page;
}

// The extension's content-script worlds in the page's main frame.
async function extensionWorlds(page) {
    const session = await context.newCDPSession(page);
    const worlds = [];
    session.on('Runtime.executionContextCreated', ({context: world}) => {
        if (world.origin === `chrome-extension://${extensionId()}`) {
            worlds.push(world);
        }
    });
    await session.send('Runtime.enable');
    await session.detach();
    return worlds;
}

test('the extension runs with the identifier that the host manifest allows', async () => {
    const worker = context.serviceWorkers()[0] ?? (await context.waitForEvent('serviceworker'));
    assert.equal(new URL(worker.url()).host, extensionId());
});

// The page of the next three tests, which the screenshot shows.
let portalSession = null;

test('the page receives the version and the answer to the check for another instance',
     async () => {
         portalSession = await portalPage();
         const version = await portalSession.evaluate(() => {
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
         const check = await portalSession.evaluate((limitMs) => {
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
         const from = await portalSession.evaluate(() => korvexTestPage.answers.length);
         await portalSession.fill('#task', `${portal.origin}/task.json`);
         await portalSession.click('#start button');
         const [started, event] = await portalSession.evaluate(({from, limitMs}) => Promise.all([
             korvexTestPage.waitFor(
                 (answer) => answer.result?.cmd === 'korvex_request_sequence_start', {from, limitMs}),
             korvexTestPage.waitFor((answer) => answer.type === 'ev', {from, limitMs}),
         ]), {from, limitMs: kAnswerLimitMs});
         assert.equal(started.result.korvex_result, 'success');
         assert.equal(event.name, 'korvep_callback');
         assert.match(event.result.event, /^korvex_ev_/);
         assert.ok(portal.requests.includes('/task.json'), JSON.stringify(portal.requests));

         mkdirSync(required('VEXA_TEST_OUTPUT'), {recursive: true});
         await portalSession.screenshot({
             path: join(process.env.VEXA_TEST_OUTPUT, 'browser-test-page.png'),
             fullPage: true,
         });
         await portalSession.close();
     });

test('a frame of another origin cannot send through the portal page', async () => {
    const page = await portalPage();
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
    }, {url: `${foreign.origin}/foreign.html`, limitMs: kAnswerLimitMs});
    assert.deepEqual(answers.map((answer) => answer.result?.cmd),
                     ['korvex_check_other_instance']);
    await page.close();
});

test('a page of another origin gets no content script', async () => {
    const page = await portalPage();
    assert.equal((await extensionWorlds(page)).length, 1);
    await page.goto(`${foreign.origin}/foreign.html`);
    assert.deepEqual(await extensionWorlds(page), []);
    await page.close();
});

test('the host ends with the browser', async () => {
    await context.close();
    context = null;
    // Waits, bounded, until the host has let go of its instance lock.
    const wait = spawnSync('flock', ['--wait', String(kHostExitLimitSeconds),
                                     join(container, 'VexaDownloader.lock'), 'true']);
    assert.equal(wait.status, 0, 'the host still holds its lock');
});
