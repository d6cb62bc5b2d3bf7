// node build-extension.mjs --out DIR --version VERSION --origin ORIGIN [--origin ORIGIN ...]
// Writes the unpacked extension for the given portal origins into DIR.
import {parseArgs} from 'node:util';

import {buildExtension} from './extension.mjs';

try {
    const {values} = parseArgs({
        options: {
            out: {type: 'string'},
            version: {type: 'string'},
            origin: {type: 'string', multiple: true},
        },
    });
    if (!values.out || !values.version) {
        throw new Error('--out and --version are required');
    }
    buildExtension({outDir: values.out, origins: values.origin ?? [], version: values.version});
} catch (error) {
    console.error(`build-extension: ${error.message}`);
    process.exit(2);
}
