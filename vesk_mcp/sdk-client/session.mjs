// End-to-end check with the official MCP TypeScript SDK: its stdio client
// starts vesk-mcp, which relays sealed messages to a running connector
// (connector-test-server), and runs initialize -> tools/list -> tools/call.
//
//   node session.mjs <sdk folder> <connector-test-server> <vesk-mcp>
//
// Exits 0 when every check holds, 1 on a failed check, 77 (skipped) when the
// SDK has not been installed by scripts/setup.

import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { createInterface } from 'node:readline';

const [sdkFolder, serverPath, relayPath] = process.argv.slice(2);
if (!sdkFolder || !existsSync(join(sdkFolder, 'node_modules', '@modelcontextprotocol', 'sdk'))) {
  console.log(`MCP SDK not installed in ${sdkFolder}; run scripts/setup`);
  process.exit(77);
}
const require = createRequire(join(sdkFolder, 'package.json'));
const load = (name) => import(pathToFileURL(require.resolve(name)).href);
const { Client } = await load('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = await load('@modelcontextprotocol/sdk/client/stdio.js');
const { LATEST_PROTOCOL_VERSION } = await load('@modelcontextprotocol/sdk/types.js');

function check(condition, what) {
  if (!condition) throw new Error(`check failed: ${what}`);
}

const token = '5a'.repeat(32);
const dataHome = mkdtempSync(join(tmpdir(), 'vesk-sdk-'));
const environment = { PATH: process.env.PATH ?? '/usr/bin:/bin', HOME: dataHome, XDG_DATA_HOME: dataHome,
                      VESK_CONNECTOR_TOKEN: token };
const server = spawn(serverPath, [], { env: environment, stdio: ['pipe', 'pipe', 'inherit'] });
let failed = false;
try {
  const port = await new Promise((resolve, reject) => {
    createInterface({ input: server.stdout }).once('line', (line) => resolve(Number(line)));
    server.once('exit', (code) => reject(new Error(`connector-test-server exited with ${code}`)));
  });
  check(port >= 4820 && port <= 4830, `port ${port} in 4820-4830`);

  const transport = new StdioClientTransport({ command: relayPath, args: [], env: environment, stderr: 'pipe' });
  let relayErrors = '';
  const client = new Client({ name: 'vesk-sdk-check', version: '1.0.0' });
  await client.connect(transport);
  transport.stderr?.on('data', (chunk) => { relayErrors += chunk; });

  const info = client.getServerVersion();
  check(info.name === 'orvane' && info.version === '1.0.0', `server info ${JSON.stringify(info)}`);
  check(info.title === 'Ask Tavren Context Connector', `server title ${info.title}`);
  check(client.getServerCapabilities()?.tools?.listChanged === true, 'tools capability with listChanged');
  check(client.getInstructions()?.startsWith('Read only the memory scopes'), 'instructions');
  // The client asked for its latest revision, which the connector speaks.
  check(LATEST_PROTOCOL_VERSION === '2025-11-25', `SDK revision ${LATEST_PROTOCOL_VERSION}`);

  const listed = await client.listTools();
  const names = listed.tools.map((tool) => tool.name);
  check(JSON.stringify(names) === JSON.stringify(['get_profile', 'save_note']), `tools ${names}`);
  check(listed.tools[0].title === 'Get profile' && listed.tools[0].annotations?.readOnlyHint === true,
        'get_profile title and hints');
  check(listed.tools[1].annotations?.destructiveHint === false, 'save_note hints');

  const called = await client.callTool({ name: 'get_profile', arguments: {} });
  check(called.isError === false && called.content[0].text === 'called get_profile with {}',
        `tools/call ${JSON.stringify(called)}`);
  const refused = await client.callTool({ name: 'no_such_tool', arguments: { a: 1 } });
  check(refused.isError === true && refused.content[0].text === 'Unknown Tavren tool.',
        `unknown tool ${JSON.stringify(refused)}`);

  await client.close();
  check(relayErrors === '', `vesk-mcp wrote to standard error: ${relayErrors}`);
  console.log('initialize -> tools/list -> tools/call through vesk-mcp: ok');
} catch (error) {
  failed = true;
  console.error(error?.stack ?? String(error));
} finally {
  server.stdin.end();
  await new Promise((resolve) => (server.exitCode !== null ? resolve() : server.once('exit', resolve)));
  rmSync(dataHome, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
