// Serves the files of one folder over HTTP on a free port of a loopback address, and keeps
// the paths asked for.
import {readFile} from 'node:fs/promises';
import {createServer} from 'node:http';
import {extname, join, normalize, sep} from 'node:path';

const kTypes = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8'};

export function serveFolder(folder, address) {
    const requests = [];
    const server = createServer(async (request, response) => {
        const asked = new URL(request.url, 'http://x').pathname;
        requests.push(asked);
        try {
            const path = normalize(join(folder, decodeURIComponent(asked)));
            if (request.method !== 'GET' || !path.startsWith(folder + sep)) {
                throw new Error('not served');
            }
            const body = await readFile(path);
            response.writeHead(200, {
                'Content-Type': kTypes[extname(path)] ?? 'application/octet-stream',
            });
            response.end(body);
        } catch (error) {
            response.writeHead(404).end();
        }
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, address, () => {
            const {port} = server.address();
            resolve({
                origin: `http://${address}:${port}`,
                requests,
                close: () => new Promise((done) => {
                    server.closeAllConnections();
                    server.close(done);
                }),
            });
        });
    });
}
