// Self-update against a release server of the test's own on 127.0.0.1: the real program, copied to
// a folder of its own, checks the manifest a moment after start, announces a newer release,
// downloads its package, verifies the minisign signature against the key the test made, and
// replaces its own file with it; the page's check_for_update only asks. A check the server never
// answers does not keep the program from ending.

import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { processAlive, programPath, startProgram, startSession, waitFor, within } from '../lib/session.mjs';

const kTestTimeout = { timeout: 180000 };
// How long the program waits for the answer to its start-up check.
const kCheckLimitMs = 30000;
const kUpdateEvents = ['update-available', 'update-check-failed', 'update-failed'];

// A minisign key pair: the public key as the updater settings hold it, and signature files.
function makeSigner() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyId = crypto.randomBytes(8);
  const keyFile = `untrusted comment: minisign public key test\n${Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64')}\n`;
  return {
    pubkey: Buffer.from(keyFile).toString('base64'),
    // The signature file's text; "ED" signs the BLAKE2b-512 hash of the message, "Ed" the message.
    // The trusted comment names the release served here, as the updater requires.
    sign(message, { algorithm = 'ED', trustedComment = 'timestamp:1718000000\tfile:brimel\tversion:1.6.0' } = {}) {
      const signed = algorithm === 'ED' ? crypto.createHash('blake2b512').update(message).digest() : message;
      const signature = crypto.sign(null, signed, privateKey);
      const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), privateKey);
      return [
        'untrusted comment: signature from minisign secret key',
        Buffer.concat([Buffer.from(algorithm), keyId, signature]).toString('base64'),
        `trusted comment: ${trustedComment}`,
        global.toString('base64'),
        '',
      ].join('\n');
    },
  };
}

// The release server: /latest.json answers `manifest` (or 204 when it is null), /package answers
// `package`. Each route can be held closed until the test opens it, so that the page listens before
// the program hears anything.
function startReleaseServer() {
  const gates = {};
  const gate = (route) => {
    let open;
    gates[route] = { promise: new Promise((resolve) => (open = resolve)), open };
  };
  const server = {
    manifest: null,
    package: Buffer.alloc(0),
    requests: [],
    hold(route) {
      gate(route);
    },
    open(route) {
      gates[route]?.open();
    },
    url(route) {
      return `http://127.0.0.1:${this.port}${route}`;
    },
    targets() {
      return this.requests.map((r) => r.url);
    },
  };
  const httpServer = http.createServer(async (req, res) => {
    server.requests.push({ url: req.url, version: req.headers['x-brimel-version'] });
    await gates[req.url]?.promise;
    if (req.url === '/latest.json') {
      if (server.manifest === null) res.writeHead(204).end();
      else res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(server.manifest));
    } else if (req.url === '/package') {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(server.package);
    } else {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    httpServer.listen(0, '127.0.0.1', () => {
      server.port = httpServer.address().port;
      server.close = () => new Promise((done) => httpServer.close(done));
      resolve(server);
    });
  });
}

function manifestFor(server, version, signatureText) {
  return {
    version,
    notes: 'Test release',
    pub_date: '2024-06-10T08:00:00Z',
    platforms: {
      [`linux-${os.arch() === 'x64' ? 'x86_64' : os.arch() === 'arm64' ? 'aarch64' : os.arch()}`]: {
        url: server.url('/package'),
        signature: Buffer.from(signatureText).toString('base64'),
      },
    },
  };
}

// A copy of the built program in a folder of its own, which an update may replace.
function copyProgram() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brimel-e2e-update-program-'));
  const file = path.join(dir, 'brimel');
  fs.copyFileSync(programPath, file);
  fs.chmodSync(file, 0o755);
  return { dir, file, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

const sameBytes = (file, bytes) => Buffer.compare(fs.readFileSync(file), bytes) === 0;

describe('self-update from a local release server', kTestTimeout, () => {
  const signer = makeSigner();
  const stranger = makeSigner();
  const newPackage = Buffer.from('#!/bin/sh\necho "Brimel 1.6.0"\n');
  let server;
  let program;
  let original;
  let session;

  before(async () => {
    server = await startReleaseServer();
  });
  after(async () => {
    await server?.close();
  });

  async function start(name, { disable = 'true' } = {}) {
    program = copyProgram();
    original = fs.readFileSync(program.file);
    server.requests = [];
    session = await startSession(name, {
      program: program.file,
      env: {
        // Anything but exactly "1" lets the start-up check run.
        BRIMEL_DISABLE_UPDATER: disable,
        BRIMEL_UPDATE_ENDPOINT: server.url('/latest.json'),
        BRIMEL_UPDATE_PUBKEY: signer.pubkey,
        BRIMEL_UPDATE_DELAY_MS: '100',
      },
    });
    for (const event of kUpdateEvents) await session.listen(event);
  }

  async function stop() {
    // After an installed update the program is gone and its session with it.
    await session?.quit().catch(() => {});
    session = undefined;
    program?.remove();
  }

  async function updateEvents() {
    const out = {};
    for (const event of kUpdateEvents) out[event] = await session.events(event);
    return out;
  }

  describe('no newer release', () => {
    before(async () => {
      server.manifest = null;
      server.hold('/latest.json');
      await start('update-none');
    });
    after(stop);

    test('the start-up check asks with the running version and sends no event', async () => {
      server.open('/latest.json');
      await waitFor(() => server.requests.length >= 1, { what: 'the start-up check' });
      assert.deepEqual(server.requests[0], { url: '/latest.json', version: '1.5.1' });
      // By the time the command's own check has been answered, the task has had its answer too.
      assert.deepEqual(await session.call('check_for_update'), {
        available: false,
        version: null,
        current: '1.5.1',
        error: null,
      });
      assert.deepEqual(await updateEvents(), { 'update-available': [], 'update-check-failed': [], 'update-failed': [] });
      assert.ok(sameBytes(program.file, original));
    });
  });

  describe('check_for_update with a newer release', () => {
    before(async () => {
      server.manifest = manifestFor(server, '1.6.0', signer.sign(newPackage));
      await start('update-command', { disable: '1' });
    });
    after(stop);

    test('answers available without downloading or announcing anything', async () => {
      assert.deepEqual(await session.call('check_for_update'), {
        available: true,
        version: '1.6.0',
        current: '1.5.1',
        error: null,
      });
      assert.deepEqual(server.targets(), ['/latest.json'], 'the start-up check is off; only the command asked');
      assert.deepEqual(await updateEvents(), { 'update-available': [], 'update-check-failed': [], 'update-failed': [] });
      assert.ok(sameBytes(program.file, original));
      assert.ok(processAlive(session.pid));
    });
  });

  describe('a newer release whose package is signed with another key', () => {
    before(async () => {
      server.manifest = manifestFor(server, '1.6.0', stranger.sign(newPackage));
      server.package = newPackage;
      server.hold('/latest.json');
      await start('update-bad-signature');
    });
    after(stop);

    test('is announced, then refused with update-failed, and the program file stays as it was', async () => {
      server.open('/latest.json');
      assert.deepEqual(await session.waitForEvents('update-available', 1), [{ current: '1.5.1', version: '1.6.0' }]);
      const [failure] = await session.waitForEvents('update-failed', 1);
      assert.equal(typeof failure, 'string');
      assert.match(failure, /signature/);
      assert.deepEqual(server.targets(), ['/latest.json', '/package']);
      assert.ok(sameBytes(program.file, original), 'the copy is byte-identical');
      assert.deepEqual(fs.readdirSync(program.dir), ['brimel'], 'no temporary file is left');
      assert.ok(processAlive(session.pid), 'the program goes on running');
    });
  });

  describe('a newer release with a good package', () => {
    before(async () => {
      server.manifest = manifestFor(server, '1.6.0', signer.sign(newPackage, { algorithm: 'ED' }));
      server.package = newPackage;
      server.hold('/latest.json');
      server.hold('/package');
      await start('update-install');
    });
    after(stop);

    test('is announced, installed over the program file, and the program ends', async () => {
      const pid = session.pid;
      server.open('/latest.json');
      assert.deepEqual(await session.waitForEvents('update-available', 1), [{ current: '1.5.1', version: '1.6.0' }]);
      server.open('/package');
      await waitFor(() => !processAlive(pid), { what: 'the program to end after installing' });
      assert.ok(sameBytes(program.file, newPackage), 'the copy now holds the package');
      assert.equal(fs.statSync(program.file).mode & 0o777, 0o755);
      assert.deepEqual(fs.readdirSync(program.dir), ['brimel']);
    });
  });
});

describe('a start-up check the release server never answers', kTestTimeout, () => {
  const signer = makeSigner();
  let server;
  let program;

  before(async () => {
    server = await startReleaseServer();
    server.hold('/latest.json');
  });
  after(async () => {
    await program?.stop();
    server?.open('/latest.json');
    await server?.close();
  });

  test('SIGTERM while the request waits ends the program and all its processes with exit code 0', async () => {
    program = await startProgram('update-unanswered', {
      testMode: true,
      env: {
        BRIMEL_DISABLE_UPDATER: '0',
        BRIMEL_UPDATE_ENDPOINT: server.url('/latest.json'),
        BRIMEL_UPDATE_PUBKEY: signer.pubkey,
        BRIMEL_UPDATE_DELAY_MS: '100',
      },
    });
    // The check starts after the setup step, once the program listens for the signal.
    await waitFor(() => server.requests.length >= 1, { what: 'the start-up check' });
    process.kill(program.pid, 'SIGTERM');
    // Ended by the signal, not by the request's own limit (30 s from the request): the wait is as
    // long as that limit allows.
    assert.deepEqual(await within(program.exited, 'the program to end', kCheckLimitMs - 5000), { code: 0, signal: null });
    await waitFor(() => program.sandbox.processes().length === 0, { what: "the program's other processes to end" });
  });
});
