// What the relay lets through.
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {describe, test} from 'node:test';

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

    test('ignores user info that JSON cannot carry', () => {
        const cyclic = {};
        cyclic.self = cyclic;
        for (const userInfo of [cyclic, {size: 1n}]) {
            assert.equal(rules.pageMessage({korvex: 'to_extension', name: 'n', userInfo}), null);
        }
    });

    test('passes user info on as JSON', () => {
        const when = new Date(Date.UTC(2026, 0, 2));
        assert.deepEqual(
            rules.pageMessage({korvex: 'to_extension', name: 'n',
                               userInfo: {when, lost: undefined, kept: [1, 'a']}}),
            {korvex: 'to_extension', name: 'n',
             userInfo: {when: '2026-01-02T00:00:00.000Z', kept: [1, 'a']}});
    });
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
