// Writes the native-messaging manifest of VexaDownloaderEx into the user's Chromium and
// Firefox folders, so that the extension may start it. Run through scripts/install-browser-host.
import {accessSync, constants, mkdirSync, writeFileSync} from 'node:fs';
import {homedir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';

import {hostManifests, kHostName} from './extension.mjs';

const kRepository = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const kUsage = `usage: scripts/install-browser-host [--host PATH]

Installs the native-messaging host VexaDownloaderEx (default: the one of build/default) for
the Vexa Downloader extension, into
  \${XDG_CONFIG_HOME:-~/.config}/chromium/NativeMessagingHosts/${kHostName}.json
  ~/.mozilla/native-messaging-hosts/${kHostName}.json`;

function folders() {
    const home = process.env.HOME || homedir();
    const config = process.env.XDG_CONFIG_HOME || join(home, '.config');
    return {
        chromium: join(config, 'chromium', 'NativeMessagingHosts'),
        firefox: join(home, '.mozilla', 'native-messaging-hosts'),
    };
}

try {
    const {values} = parseArgs({options: {host: {type: 'string'}, help: {type: 'boolean'}}});
    if (values.help) {
        console.log(kUsage);
        process.exit(0);
    }
    const host = resolve(values.host ?? join(kRepository, 'build', 'default', 'SafariExtension',
                                             'VexaDownloaderEx'));
    try {
        accessSync(host, constants.X_OK);
    } catch (error) {
        throw new Error(`${host} is not an executable program (run scripts/setup first)`);
    }
    const manifests = hostManifests(host);
    for (const [browser, folder] of Object.entries(folders())) {
        mkdirSync(folder, {recursive: true});
        const file = join(folder, `${kHostName}.json`);
        writeFileSync(file, `${JSON.stringify(manifests[browser], null, 2)}\n`);
        console.log(`${browser}: ${file}`);
    }
} catch (error) {
    console.error(`install-browser-host: ${error.message}\n\n${kUsage}`);
    process.exit(2);
}
