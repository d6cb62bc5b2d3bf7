// The extension built for its portal origins, and the host's manifests as the installer
// writes them.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {buildExtension, extensionId, portalOrigin} from '../tools/extension.mjs';

const kInstaller = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', 'scripts',
                           'install-browser-host');

function withScratch(body) {
    const folder = mkdtempSync(join(tmpdir(), 'vexa-extension-'));
    try {
        body(folder);
    } finally {
        rmSync(folder, {recursive: true, force: true});
    }
}

describe('portal origins of a build', () => {
    const accepted = [
        ['https://portal.example', 'https://portal.example'],
        ['https://portal.example/', 'https://portal.example'],
        ['HTTPS://Portal.Example:443', 'https://portal.example'],
        ['http://127.0.0.1:8000', 'http://127.0.0.1:8000'],
    ];
    for (const [text, expected] of accepted) {
        test(`${text} is ${expected}`, () => {
            assert.equal(portalOrigin(text), expected);
        });
    }
    for (const text of ['portal.example', 'https://portal.example/path', 'https://portal.example?',
                        'https://portal.example/#top', 'ftp://portal.example',
                        'https://user@portal.example', 'https://*.portal.example',
                        'file:///tmp']) {
        test(`${text} is refused`, () => {
            assert.throws(() => portalOrigin(text), /origin/);
        });
    }

    test('the built extension serves exactly its origins', () => withScratch((folder) => {
        buildExtension({outDir: folder, version: '2.3.4',
                        origins: ['https://portal.example/', 'http://127.0.0.1:8000',
                                  'https://portal.example']});
        const manifest = JSON.parse(readFileSync(join(folder, 'manifest.json'), 'utf8'));
        assert.equal(manifest.version, '2.3.4');
        assert.deepEqual(manifest.content_scripts[0].matches,
                         ['https://portal.example/*', 'http://127.0.0.1:8000/*']);
        const scope = {};
        new Function('globalThis', readFileSync(join(folder, 'portal-origins.js'), 'utf8'))(scope);
        assert.deepEqual(scope.VexaPortalOrigins,
                         ['https://portal.example', 'http://127.0.0.1:8000']);
    }));

    for (const [options, reason] of [[{origins: [], version: '1.0'}, /origin/],
                                     [{origins: ['https://p.example'], version: '1.0-beta'},
                                      /version/]]) {
        test(`a build with ${JSON.stringify(options)} is refused`, () => {
            assert.throws(() => buildExtension({outDir: '/nonexistent', ...options}), reason);
        });
    }
});

describe('the installer', () => {
    function install(home, args) {
        return spawnSync(kInstaller, args, {
            encoding: 'utf8',
            env: {PATH: process.env.PATH, HOME: home, XDG_CONFIG_HOME: join(home, 'config')},
        });
    }

    test('lets Chromium and Firefox start the host, by its absolute path', () =>
        withScratch((home) => {
            const run = install(home, ['--host', '/bin/../bin/true']);
            assert.equal(run.status, 0, run.stderr);
            // Everything but the description, which is for people.
            const read = (path) => {
                const {description, ...manifest} =
                    JSON.parse(readFileSync(join(home, path, 'com.quor.vexadownloaderex.json')));
                return manifest;
            };
            const common = {name: 'com.quor.vexadownloaderex', path: '/bin/true', type: 'stdio'};
            assert.deepEqual(read('config/chromium/NativeMessagingHosts'), {
                ...common,
                allowed_origins: [`chrome-extension://${extensionId()}/`],
            });
            assert.deepEqual(read('.mozilla/native-messaging-hosts'),
                             {...common, allowed_extensions: ['vexa-downloader@korvex']});
        }));

    test('refuses a host that is not a program, and writes nothing', () => withScratch((home) => {
        const run = install(home, ['--host', join(home, 'missing')]);
        assert.equal(run.status, 2);
        assert.match(run.stderr, /is not an executable program/);
        assert.equal(spawnSync('find', [home, '-name', '*.json']).stdout.length, 0);
    }));
});
