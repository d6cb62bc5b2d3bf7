// Builds the browser extension for a set of portal origins and describes the native-messaging
// host for the browsers that load it.
import {createHash} from 'node:crypto';
import {copyFileSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const kSourceFolder = join(dirname(fileURLToPath(import.meta.url)), '..', 'extension');
const kScripts = ['relay-rules.js', 'content-script.js', 'service-worker.js'];
const rules = createRequire(import.meta.url)(join(kSourceFolder, 'relay-rules.js'));

export const kHostName = rules.kHostName;

function sourceManifest() {
    return JSON.parse(readFileSync(join(kSourceFolder, 'manifest.json'), 'utf8'));
}

// The origin in its normal form; throws for anything but an http or https origin without
// wildcards, path, query or fragment.
export function portalOrigin(text) {
    let url = null;
    try {
        url = new URL(text);
    } catch (error) {
        throw new Error(`"${text}" is not an origin`);
    }
    if (!['http:', 'https:'].includes(url.protocol) || url.href !== `${url.origin}/` ||
        url.hostname.includes('*')) {
        throw new Error(`"${text}" is not an http or https origin (scheme, host and port only)`);
    }
    return url.origin;
}

// Chromium's identifier of the extension: the first 128 bits of the SHA-256 of its public
// key, one letter from a to p for every four bits.
export function extensionId(key = sourceManifest().key) {
    const digest = createHash('sha256').update(Buffer.from(key, 'base64')).digest('hex');
    return [...digest.slice(0, 32)].map((digit) =>
        String.fromCharCode('a'.charCodeAt(0) + parseInt(digit, 16))).join('');
}

export function geckoId() {
    return sourceManifest().browser_specific_settings.gecko.id;
}

// Writes the unpacked extension into outDir, serving exactly the given origins.
export function buildExtension({outDir, origins, version}) {
    if (!Array.isArray(origins) || origins.length === 0) {
        throw new Error('the extension needs at least one portal origin');
    }
    if (!/^\d+(\.\d+){0,3}$/.test(version)) {
        throw new Error(`"${version}" is not an extension version (one to four numbers)`);
    }
    const allowed = [...new Set(origins.map(portalOrigin))];
    const manifest = sourceManifest();
    manifest.version = version;
    manifest.content_scripts[0].matches = allowed.map((origin) => `${origin}/*`);

    mkdirSync(outDir, {recursive: true});
    for (const script of kScripts) {
        copyFileSync(join(kSourceFolder, script), join(outDir, script));
    }
    writeFileSync(join(outDir, 'portal-origins.js'),
                  `'use strict';\n// The portal origins that this build serves.\n` +
                  `globalThis.VexaPortalOrigins = Object.freeze(${JSON.stringify(allowed)});\n`);
    writeFileSync(join(outDir, 'manifest.json'), `${JSON.stringify(manifest, null, 2)}\n`);
    return allowed;
}

// The native-messaging manifests of VexaDownloaderEx at hostPath (an absolute path).
export function hostManifests(hostPath) {
    const common = {
        name: kHostName,
        description: 'VexaDownloaderEx, the message handler of the Vexa Downloader extension',
        path: hostPath,
        type: 'stdio',
    };
    return {
        chromium: {...common, allowed_origins: [`chrome-extension://${extensionId()}/`]},
        firefox: {...common, allowed_extensions: [geckoId()]},
    };
}
