// One whole download through the browser: the test page's form starts it in Chromium with the
// extension, VexaDownloaderEx and VexaDownloader behind it, the simulated camera plugged in as
// its own process (korvex-camera-sim, in MTP mode, so the mode switch is on the road), and the
// portal with the camera's internet on loopback (korvex-portal-sim).
//
// Environment: what browser.test.mjs reads, and KORVEX_CAMERA_SIM and KORVEX_PORTAL_SIM (the
// programs).
import assert from 'node:assert/strict';
import {mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import {openPortalPage, requiredVariable as required, skipWithoutChromium, startBrowserSession}
    from './support/browser-session.mjs';
import {startProgram} from './support/child-program.mjs';

skipWithoutChromium();

// Small, so that the road takes seconds; still ten progress steps each way.
const kBlobSize = 512 * 1024;
const kUploadSize = 64 * 1024;
// Each a limit, not an expected time.
const kStartLimitMs = 10000;
const kDownloadLimitMs = 60000;
const kStopLimitMs = 5000;
const kHostExitLimitSeconds = 20;

const scratch = mkdtempSync(join(tmpdir(), 'vexa-browser-download-'));
const traceFile = join(scratch, 'camera-trace.txt');
const programs = [];
let portal = null;
let session = null;

function start(path, args) {
    const program = startProgram(path, args);
    programs.push(program);
    return program;
}

before(async () => {
    const camera = start(required('KORVEX_CAMERA_SIM'),
                         ['--listen', '127.0.0.1:0', '--trace', traceFile]);
    portal = start(required('KORVEX_PORTAL_SIM'), [
        '--listen', '127.0.0.1:0', '--blob-size', String(kBlobSize),
        '--upload-size', String(kUploadSize),
    ]);
    const [usbIp, deviceListUrl] = await Promise.all([
        camera.line('listening on ', kStartLimitMs),
        portal.line('device-list ', kStartLimitMs),
    ]);
    session = await startBrowserSession({
        programs: {
            extensionHost: required('VEXA_DOWNLOADER_EX'),
            host: required('VEXA_DOWNLOADER'),
        },
        version: required('VEXA_EXTENSION_VERSION'),
        environment: {KORVEX_USBIP: usbIp},
        // The portal's device list, and short times so that the road takes seconds.
        preferences: {
            SupportedDevicesInfoURL: deviceListUrl,
            MtpPollingIntervalTime: 5,
            MtpPollingTimeoutTime: 5,
            IdleTerminateInterval: 1500,
            LogFacilityLevel: 4,
            EnabledLogToFile: true,
        },
    });
});

after(async () => {
    await session?.close();
    await Promise.all(programs.map((program) => program.stop(kStopLimitMs)));
    rmSync(scratch, {recursive: true, force: true});
});

function readText(path) {
    try {
        return readFileSync(path, 'utf8');
    } catch (error) {
        return `(${error.message})`;
    }
}

// The library's log files, the camera's trace and the portal's lines, for a failure.
function roadReport() {
    let logs = [];
    try {
        logs = readdirSync(session.stateHome, {recursive: true})
            .filter((name) => name.endsWith('.log'))
            .map((name) => `--- ${name}\n${readText(join(session.stateHome, name))}`);
    } catch (error) {
        logs = [`--- no log: ${error.message}`];
    }
    return [...logs, `--- the camera's trace\n${readText(traceFile)}`,
            `--- ${portal.summary()}`].join('\n');
}

// The highest percentage of each progress status among the page's answers.
function progressPeaks(answers) {
    const peaks = {};
    for (const {result} of answers) {
        if (result?.event === 'korvex_ev_progress') {
            const percent = Number(result.pr_percent);
            peaks[result.pr_status] = Math.max(peaks[result.pr_status] ?? 0, percent);
        }
    }
    return peaks;
}

test('the page downloads through the browser, and the camera receives the bytes intact',
     async () => {
         const taskUrl = await portal.line('task ', kStartLimitMs);
         const expectedUpload = await portal.line(`upload ${kUploadSize} bytes sha256 `,
                                                  kStartLimitMs);
         const page = await openPortalPage(session);
         try {
             const check = await page.evaluate((limitMs) => {
                 korvexTestPage.command('korvex_check_other_instance');
                 return korvexTestPage.waitFor(
                     (answer) => answer.result?.cmd === 'korvex_check_other_instance',
                     {pollMs: 100, limitMs});
             }, kDownloadLimitMs);
             assert.equal(check.result.korvex_result, 'success', check.text);

             // The form polls for the host's results until an event other than progress.
             const from = await page.evaluate(() => korvexTestPage.answers.length);
             await page.fill('#task', taskUrl);
             await page.click('#start button');
             await page.evaluate(({from, limitMs}) => korvexTestPage.waitFor(
                 (answer) => answer.type === 'ev' && answer.result?.event !== 'korvex_ev_progress',
                 {from, limitMs}), {from, limitMs: kDownloadLimitMs});
             const answers = (await page.evaluate(() => korvexTestPage.answers)).slice(from);

             assert.ok(answers.some((answer) =>
                           answer.result?.cmd === 'korvex_request_sequence_start' &&
                           answer.result.korvex_result === 'success'),
                       JSON.stringify(answers));
             const events = answers.filter((answer) => answer.type === 'ev');
             assert.ok(events.every((event) => event.name === 'korvep_callback'));
             const ending = events.filter(({result}) => result?.event !== 'korvex_ev_progress');
             assert.deepEqual(ending.map(({result}) => result?.event),
                              ['korvex_ev_complete_download']);
             assert.equal(events.at(-1), ending[0], 'no progress after the completion');
             const peaks = progressPeaks(events);
             assert.deepEqual([peaks.downloading, peaks.uploading], [100, 100],
                              JSON.stringify(peaks));

             const trace = readText(traceFile);
             assert.match(trace, /mode-switch/, 'the camera started in MTP mode');
             assert.ok(trace.includes(`task step fetch passed ${kBlobSize} bytes`), trace);
             assert.ok(portal.lines.includes(
                           `portal: POST /upload 200 ${kUploadSize} bytes, sha256 ${expectedUpload}`),
                       portal.summary());
         } catch (error) {
             console.log(roadReport());
             throw error;
         } finally {
             const output = required('VEXA_TEST_OUTPUT');
             mkdirSync(output, {recursive: true});
             await page.screenshot({path: join(output, 'browser-download-page.png'),
                                    fullPage: true});
             await page.close();
         }
     });

test('the host ends with the browser', async () => {
    assert.ok(await session.closeBrowser(kHostExitLimitSeconds), 'the host still holds its lock');
});
