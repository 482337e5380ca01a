// End-to-end check with the official MCP TypeScript SDK: its stdio client
// starts vesk-mcp, which relays sealed messages to a running connector
// (connector-test-server: the real tool router over a small memory), and runs
// initialize -> tools/list -> tools/call: the profile, a search of the
// populated memory, saving a note and finding it again.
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
  check(JSON.stringify(names) === JSON.stringify(['get_profile', 'search_memory', 'get_person_or_project', 'save_note']),
        `tools ${names}`);
  check(listed.tools[0].title === 'Get profile' && listed.tools[0].annotations?.readOnlyHint === true,
        'get_profile title and hints');
  check(listed.tools[3].annotations?.destructiveHint === false, 'save_note hints');

  const text = (result) => result.content[0].text;
  const profile = await client.callTool({ name: 'get_profile', arguments: {} });
  check(profile.isError === false &&
        /^Tavren profile for the user \(auto-maintained, current as of \d{4}-\d{2}-\d{2}\):\nNo profile facts are available yet\.$/
          .test(text(profile)), `get_profile ${JSON.stringify(profile)}`);

  const found = await client.callTool({ name: 'search_memory', arguments: { query: 'ferry to Oslo' } });
  check(found.isError === false &&
        /^\[fact\|\d{4}-\d{2}-\d{2}\] Ferry to Oslo\nThe user takes the 07:40 ferry to Oslo on Mondays\./.test(text(found)),
        `search_memory ${JSON.stringify(found)}`);

  const note = 'The user’s bike is in for repair until Friday.';
  const saved = await client.callTool({ name: 'save_note', arguments: { note } });
  check(saved.isError === false && text(saved) === 'Saved to Tavren memory via SDK client.',
        `save_note ${JSON.stringify(saved)}`);
  const again = await client.callTool({ name: 'search_memory', arguments: { query: 'bike repair', max_results: 1 } });
  check(again.isError === false && text(again).endsWith(`] ${note}\n${note}`), `saved note found ${JSON.stringify(again)}`);

  const invalid = await client.callTool({ name: 'search_memory', arguments: { query: 'x', max_results: 16 } });
  check(invalid.isError === true && text(invalid) === 'Invalid value for field: max_results.',
        `invalid argument ${JSON.stringify(invalid)}`);
  const refused = await client.callTool({ name: 'get_recent_activity', arguments: {} });
  check(refused.isError === true && text(refused).startsWith('The user has not granted this AI access'),
        `missing grant ${JSON.stringify(refused)}`);
  const unknown = await client.callTool({ name: 'no_such_tool', arguments: { a: 1 } });
  check(unknown.isError === true && text(unknown) === 'Unknown Tavren tool.', `unknown tool ${JSON.stringify(unknown)}`);

  await client.close();
  check(relayErrors === '', `vesk-mcp wrote to standard error: ${relayErrors}`);
  console.log('initialize -> tools/list -> search, save and find a note through vesk-mcp: ok');
} catch (error) {
  failed = true;
  console.error(error?.stack ?? String(error));
} finally {
  server.stdin.end();
  await new Promise((resolve) => (server.exitCode !== null ? resolve() : server.once('exit', resolve)));
  rmSync(dataHome, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
