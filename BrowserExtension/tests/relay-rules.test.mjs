// What the relay lets through and how the extension is built for its portal origins.
import assert from 'node:assert/strict';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {describe, test} from 'node:test';

import {buildExtension, portalOrigin} from '../tools/extension.mjs';

const rules = createRequire(import.meta.url)('../extension/relay-rules.js');

describe('page messages', () => {
    const accepted = [
        [{korvex: 'to_extension', name: 'korvex_get_appversion'},
         {korvex: 'to_extension', name: 'korvex_get_appversion'}],
        [{korvex: 'to_extension', name: 'n', userInfo: {korvex_cmd: '{}'}, page: '5', extra: 1},
         {korvex: 'to_extension', name: 'n', userInfo: {korvex_cmd: '{}'}}],
    ];
    for (const [data, expected] of accepted) {
        test(`passes on ${JSON.stringify(data)} without anything else`, () => {
            assert.deepEqual(rules.pageMessage(data), expected);
        });
    }

    const refused = [
        null, 'korvex_get_appversion', [], {name: 'n'},
        {korvex: 'to_page', name: 'korvep_result', userInfo: {}},
        {korvex: 'to_extension'}, {korvex: 'to_extension', name: ''},
        {korvex: 'to_extension', name: 7},
        {korvex: 'to_extension', name: 'n', userInfo: null},
        {korvex: 'to_extension', name: 'n', userInfo: ['korvex_cmd']},
        {korvex: 'to_extension', name: 'n', userInfo: 'korvex_cmd'},
    ];
    for (const data of refused) {
        test(`ignores ${JSON.stringify(data)}`, () => {
            assert.equal(rules.pageMessage(data), null);
        });
    }
});

describe('answers to the page', () => {
    test('an answer keeps its name and user info only', () => {
        const userInfo = {type: 'ev', result: '{"event":"korvex_ev_progress"}'};
        assert.deepEqual(rules.pageReply({page: '1', name: 'korvep_callback', userInfo}),
                         {korvex: 'to_page', name: 'korvep_callback', userInfo});
    });
    for (const data of [{error: 'not_json'}, {page: '1', name: 'korvex_get_result', userInfo: {}},
                        {page: '1', name: 'korvep_result'}, null]) {
        test(`${JSON.stringify(data)} is not handed to a page`, () => {
            assert.equal(rules.pageReply(data), null);
        });
    }
});

describe('page identifiers', () => {
    const cases = [
        [{tab: {id: 0}, frameId: 0}, '0'],
        [{tab: {id: 1}, frameId: 0}, '4294967296'],
        [{tab: {id: 1}, frameId: 3}, '4294967299'],
        // The largest identifiers still fit a signed 64-bit number.
        [{tab: {id: 2 ** 31 - 1}, frameId: 2 ** 31 - 1}, '9223372034707292159'],
        [{frameId: 0}, null],
        [{tab: {}, frameId: 0}, null],
        [{tab: {id: 1}}, null],
        [{tab: {id: -1}, frameId: 0}, null],
        [{tab: {id: 1}, frameId: 1.5}, null],
        [{tab: {id: 2 ** 31}, frameId: 0}, null],
        [{tab: {id: '1'}, frameId: 0}, null],
    ];
    for (const [sender, expected] of cases) {
        test(`${JSON.stringify(sender)} is ${expected}`, () => {
            assert.equal(rules.pageIdentifier(sender), expected);
        });
    }
});

describe('sender origins', () => {
    const cases = [
        [{origin: 'http://127.0.0.1:8000', url: 'https://elsewhere/'}, 'http://127.0.0.1:8000'],
        [{url: 'https://portal.example/a/b?c'}, 'https://portal.example'],
        [{url: 'not a url'}, null],
        [{}, null],
    ];
    for (const [sender, expected] of cases) {
        test(`${JSON.stringify(sender)} comes from ${expected}`, () => {
            assert.equal(rules.senderOrigin(sender), expected);
        });
    }
    test('only a listed origin is a portal origin', () => {
        const origins = ['https://portal.example'];
        assert.ok(rules.isPortalOrigin('https://portal.example', origins));
        for (const origin of ['https://portal.example:444', 'http://portal.example',
                              'https://evil.portal.example', null]) {
            assert.ok(!rules.isPortalOrigin(origin, origins), origin);
        }
    });
});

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

    test('the built extension serves exactly its origins', () => {
        const folder = mkdtempSync(join(tmpdir(), 'vexa-extension-'));
        try {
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
        } finally {
            rmSync(folder, {recursive: true, force: true});
        }
    });

    for (const [options, reason] of [[{origins: [], version: '1.0'}, /origin/],
                                     [{origins: ['https://p.example'], version: '1.0-beta'},
                                      /version/]]) {
        test(`a build with ${JSON.stringify(options)} is refused`, () => {
            assert.throws(() => buildExtension({outDir: '/nonexistent', ...options}), reason);
        });
    }
});
