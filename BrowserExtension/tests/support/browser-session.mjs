// A real browser with the extension: Debian's Chromium, headless, in a scratch home where
// scripts/install-browser-host has installed the native-messaging host, the extension built
// for a portal origin on loopback that serves the test pages. Whatever the browser starts
// (VexaDownloaderEx, then VexaDownloader) runs in that home and a scratch group container.
import {execFileSync, spawnSync} from 'node:child_process';
import {accessSync, constants, mkdirSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {buildExtension, extensionId} from '../../tools/extension.mjs';
import {serveFolder} from './static-server.mjs';

const kHere = dirname(fileURLToPath(import.meta.url));
const kRepository = resolve(kHere, '..', '..', '..');
export const kPageFolder = resolve(kHere, '..', 'page');

// The browser binary itself: Debian's /usr/bin/chromium is a launcher script that adds
// flags of its own, an allow-list of extensions among them.
export function chromiumExecutable() {
    const path = process.env.VEXA_CHROMIUM || '/usr/lib/chromium/chromium';
    try {
        accessSync(path, constants.X_OK);
        return path;
    } catch (error) {
        return null;
    }
}

// Where there is no Chromium to run, a browser test says so and exits with the status that
// CTest counts as skipped.
export function skipWithoutChromium() {
    if (chromiumExecutable() === null) {
        console.log('SKIP: no Chromium at /usr/lib/chromium/chromium (or VEXA_CHROMIUM); ' +
                    "scripts/setup installs Debian's chromium where it can be installed");
        process.exit(77);
    }
}

// A variable that the build's CTest registration sets.
export function requiredVariable(name) {
    const value = process.env[name];
    if (!value) {
        throw new Error(`${name} is not set`);
    }
    return value;
}

// programs: {extensionHost, host} (VexaDownloaderEx and VexaDownloader); version: the
// extension's; environment: more variables for the browser and what it starts (KORVEX_USBIP,
// for one); preferences: more of the host's and the library's preferences, or a function that
// makes them from the portal's origin.
export async function startBrowserSession({programs, version, environment = {},
                                           preferences = {}}) {
    const {chromium} = await import('playwright-core');
    const scratch = mkdtempSync(join(tmpdir(), 'vexa-browser-'));
    const home = join(scratch, 'home');
    const config = join(home, '.config');
    const container = join(scratch, 'container');
    const extensionDir = join(scratch, 'extension');
    const servers = [];
    let context = null;

    const session = {
        container,
        // Where the host and the library keep their logs.
        stateHome: join(home, '.local', 'state'),
        extensionId: extensionId(),
        // The portal's pages and those of another origin, both from the test page folder.
        portal: null,
        foreign: null,
        get context() {
            return context;
        },

        // Ends the browser; true once the host it started has let go of its instance lock
        // within limitSeconds.
        closeBrowser(limitSeconds) {
            const closing = context?.close() ?? Promise.resolve();
            context = null;
            return closing.then(() => spawnSync('flock', [
                '--wait', String(limitSeconds), join(container, 'VexaDownloader.lock'), 'true',
            ]).status === 0);
        },

        async close() {
            await context?.close();
            context = null;
            await Promise.all(servers.map((server) => server.close()));
            rmSync(scratch, {recursive: true, force: true});
        },
    };

    try {
        session.portal = await serveFolder(kPageFolder, '127.0.0.1');
        servers.push(session.portal);
        session.foreign = await serveFolder(kPageFolder, '127.0.0.2');
        servers.push(session.foreign);

        mkdirSync(config, {recursive: true});
        mkdirSync(container, {mode: 0o700});
        // The host notices the browser's end quickly.
        writeFileSync(join(config, 'com.quor.VexaDownloader.json'),
                      JSON.stringify({
                          BrowserCheckInterval: 50,
                          ...(typeof preferences === 'function' ? preferences(session.portal.origin)
                                                                : preferences),
                      }));
        buildExtension({outDir: extensionDir, origins: [session.portal.origin], version});
        execFileSync(join(kRepository, 'scripts', 'install-browser-host'),
                     ['--host', programs.extensionHost],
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
            executablePath: chromiumExecutable(),
            headless: false,
            args,
            ignoreDefaultArgs: ['--disable-extensions'],
            env: {
                PATH: process.env.PATH,
                HOME: home,
                XDG_CONFIG_HOME: config,
                XDG_STATE_HOME: session.stateHome,
                XDG_DATA_HOME: join(home, '.local', 'share'),
                KORVEX_GROUP_CONTAINER: container,
                KORVEX_HOST_EXECUTABLE: programs.host,
                // No camera server unless the caller names one: nothing on this port.
                KORVEX_USBIP: '127.0.0.1:1',
                ...environment,
            },
        });
    } catch (error) {
        await session.close();
        throw error;
    }
    return session;
}

// A new tab with the portal's test page.
export async function openPortalPage(session) {
    const page = await session.context.newPage();
    await page.goto(`${session.portal.origin}/index.html`);
    return page;
}
