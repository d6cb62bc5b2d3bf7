// A program of the build as a child process of a test: its standard output kept line by line
// (programs such as korvex-camera-sim say where they listen in their first lines), its
// standard error kept for the messages of a failure, and a bounded stop.
import {spawn} from 'node:child_process';
import {basename} from 'node:path';
import {createInterface} from 'node:readline';

export function startProgram(path, args, {environment = process.env} = {}) {
    const name = basename(path);
    const child = spawn(path, args, {stdio: ['ignore', 'pipe', 'pipe'], env: environment});
    const lines = [];
    let errors = '';
    let ended = null;
    // Called on every new line and at the end.
    const waiters = new Set();
    const wake = () => waiters.forEach((waiter) => waiter());

    const end = new Promise((resolve) => {
        const finish = (outcome) => {
            if (ended === null) {
                ended = outcome;
                wake();
                resolve(outcome);
            }
        };
        child.once('error', (error) => finish({error: error.message}));
        child.once('close', (code, signal) => finish({code, signal}));
    });
    createInterface({input: child.stdout}).on('line', (line) => {
        lines.push(line);
        wake();
    });
    child.stderr.setEncoding('utf8').on('data', (text) => {
        errors += text;
    });

    function summary() {
        const status = ended === null ? 'still runs' : `ended with ${JSON.stringify(ended)}`;
        return `${name} ${status}; its output: ${JSON.stringify(lines)}; its errors: ` +
               JSON.stringify(errors);
    }

    return {
        name,
        lines,
        summary,

        // The rest of the first line that starts with `prefix`, once the program has written
        // it; rejects when the program ends first or after limitMs.
        line(prefix, limitMs) {
            return new Promise((resolve, reject) => {
                const check = () => {
                    const found = lines.find((line) => line.startsWith(prefix));
                    if (found !== undefined) {
                        finish(() => resolve(found.slice(prefix.length)));
                    } else if (ended !== null) {
                        finish(() => reject(new Error(`no line "${prefix}…": ${summary()}`)));
                    }
                };
                const finish = (outcome) => {
                    clearTimeout(limit);
                    waiters.delete(check);
                    outcome();
                };
                const limit = setTimeout(() => finish(() => reject(new Error(
                    `no line "${prefix}…" within ${limitMs} ms: ${summary()}`))), limitMs);
                waiters.add(check);
                check();
            });
        },

        // Ends the program with SIGTERM, and with SIGKILL when it is still there after
        // limitMs; resolves to how it ended.
        async stop(limitMs) {
            if (ended === null) {
                child.kill('SIGTERM');
                let limit = null;
                const late = new Promise((resolve) => {
                    limit = setTimeout(() => resolve(true), limitMs);
                });
                if (await Promise.race([end.then(() => false), late])) {
                    child.kill('SIGKILL');
                }
                clearTimeout(limit);
            }
            return end;
        },
    };
}
