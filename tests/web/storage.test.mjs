// The page's save storage against made-up IndexedDBs: one that never answers (at the start, or
// only when a save is written out), none at all, and one whose quota is full. Every call ends
// by its watchdog, a save that cannot be kept says so, and a save without storage says it lasts
// this visit only.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { runInNewContext } from "node:vm";

const hostJs = readFileSync(new URL("../../src/hosts/web/web_host.js", import.meta.url), "utf8");

// The host in a sandbox with a clock the test moves, and an IDBFS whose syncs answer as
// `answer(populate)` says: "ok", "never", or an error to call back with.
function makeHost({ noIndexedDB = false, answer = () => "ok", page = null, program = {} } = {}) {
  let now = 0;
  const timers = new Map();
  let nextTimer = 1;
  const said = [];
  const calls = { syncs: 0 };
  const IDBFS = {
    DB_VERSION: 21,
    DB_STORE_NAME: "FILE_DATA",
    dbs: {},
    reconcile: () => {},
    syncfs(mount, populate, callback) {
      calls.syncs++;
      const how = answer(populate);
      if (how === "never") return;
      Promise.resolve().then(() => callback(how === "ok" ? null : how));
    },
  };
  const mounts = [];
  const FS = {
    mkdir() {},
    mount(type, options, dir) { mounts.push({ type: { syncfs: (...a) => IDBFS.syncfs(...a) }, mountpoint: dir }); },
    // As the runtime's FS.syncfs: each mount's own syncfs.
    syncfs(populate, callback) {
      if (mounts.length === 0) return callback(null);
      mounts[0].type.syncfs(mounts[0], populate, callback);
    },
  };
  const Module = {
    onStorageProblem: (text) => said.push(["problem", text]),
    onGameSaved: (kept) => said.push(["saved", kept]),
    onSaveNotKept: (why) => said.push(["not kept", why]),
  };
  const sandbox = {
    Module, URLSearchParams, Promise, Math, Map, Error, String, console: { warn() {}, log() {} }, Infinity,
    document: { hidden: false }, performance: { now: () => now },
    requestAnimationFrame: () => 0,
    setTimeout: (callback, ms) => { timers.set(nextTimer, { at: now + Math.max(0, ms), callback }); return nextTimer++; },
    clearTimeout: (id) => { timers.delete(id); },
    FS, IDBFS, ...program,
  };
  if (!noIndexedDB) sandbox.indexedDB = {};
  if (page) sandbox.window = { korvanePage: page };
  runInNewContext(hostJs, sandbox);
  const host = Module.korvane;

  // Settles a promise the way the page would: moving the clock from timer to timer, at most
  // `limitMs`; null when it has not settled by then.
  async function settle(promise, limitMs = 60000) {
    let done = false, value;
    promise.then((v) => { done = true; value = v; });
    for (;;) {
      for (let i = 0; i < 50; i++) await Promise.resolve();
      if (done) return { value, ms: now };
      const due = [...timers.entries()].sort((a, b) => a[1].at - b[1].at)[0];
      if (!due || due[1].at > limitMs) return null;
      now = Math.max(now, due[1].at);
      timers.delete(due[0]);
      due[1].callback();
    }
  }
  return { host, said, calls, settle, IDBFS, now: () => now };
}

test("IndexedDB that never answers a save: the save ends by its watchdog, says so, and the next one is tried", async () => {
  const { host, said, settle } = makeHost({ answer: (populate) => (populate ? "ok" : "never") });
  assert.equal((await settle(host.mountSaves("/save"))).value, 0);
  assert.equal(host.storageKept, true);
  const first = await settle(host.syncSavesOut());
  assert.ok(first, "the save never finished");
  assert.equal(first.value, 2, "a save IndexedDB never answered counts as refused");
  assert.ok(first.ms <= 15000, `the save waited ${first.ms} ms`);
  assert.deepEqual(said.at(-1)[0], "not kept");
  assert.ok(await settle(host.syncSavesOut()), "a second save after a hung one never finished");
});

test("the runtime's own fsync reaches IDBFS through the same watchdog", async () => {
  const { host, settle, IDBFS } = makeHost({ answer: (populate) => (populate ? "ok" : "never") });
  await settle(host.mountSaves("/save"));
  const answered = await settle(new Promise((resolve) => IDBFS.syncfs({}, false, (error) => resolve(String(error)))));
  assert.ok(answered, "an fsync of the save folder never ended");
  assert.match(answered.value, /did not answer/);
});

test("IndexedDB that never answers at the start: the title comes, and saves last this visit without waiting", async () => {
  const { host, said, calls, settle } = makeHost({ answer: () => "never" });
  const mounted = await settle(host.mountSaves("/save"));
  assert.ok(mounted && mounted.value !== 0 && mounted.ms <= 15000, "the start waited for ever");
  assert.equal(host.storageKept, false);
  assert.equal(said[0][0], "problem");
  const syncsBefore = calls.syncs;
  const saved = await settle(host.syncSavesOut());
  assert.equal(saved.value, 0);
  assert.equal(saved.ms, mounted.ms, "a save waited on storage that never answered");
  assert.equal(calls.syncs, syncsBefore, "the folder, never read in, was written over the stored saves");
  host.gameSaved();
  assert.deepEqual(said.at(-1), ["saved", false], "the save said it was kept in the browser");
});

test("no IndexedDB at all: the page says so, and a save says it lasts this visit only", async () => {
  const { host, said, settle } = makeHost({ noIndexedDB: true });
  assert.equal((await settle(host.mountSaves("/save"))).value, 2);
  assert.match(said[0][1], /no IndexedDB/);
  assert.equal((await settle(host.syncSavesOut())).value, 0);
  host.gameSaved();
  assert.deepEqual(said.at(-1), ["saved", false]);
});

test("a full quota is told apart from other refusals, and a kept save says so", async () => {
  const quota = { name: "QuotaExceededError" };
  const { host, said, settle } = makeHost({ answer: (populate) => (populate ? "ok" : quota) });
  await settle(host.mountSaves("/save"));
  assert.equal((await settle(host.syncSavesOut())).value, 1, "a full quota is not failure 1 (Disk full)");
  assert.match(said.at(-1)[1], /full/);
  const healthy = makeHost();
  await healthy.settle(healthy.host.mountSaves("/save"));
  assert.equal((await healthy.settle(healthy.host.syncSavesOut())).value, 0);
  healthy.host.gameSaved();
  assert.deepEqual(healthy.said.at(-1), ["saved", true]);
});

// A connection the page opened itself, as index.html opens it.
function pageDatabase(version, stores = ["FILE_DATA"]) {
  const db = { version, closed: false, objectStoreNames: { contains: (name) => stores.includes(name) } };
  db.close = () => { db.closed = true; };
  return db;
}

test("the folder is read in from the start; a failure is said only when the program mounts it", async () => {
  const { host, said, calls, settle } = makeHost({ answer: () => "never" });
  host.preInit("/save");
  assert.equal(await settle(new Promise(() => {}), 20000), null);
  assert.equal(calls.syncs, 1, "the folder was not asked for before the program started");
  assert.deepEqual(said, [], "a problem was said before the program mounted the folder");
  const mounted = await settle(host.mountSaves("/save"));
  assert.ok(mounted && mounted.value === 2, "the mount did not take the read's failure");
  assert.equal(calls.syncs, 1, "the mount read the folder a second time");
  assert.equal(said[0][0], "problem");
  assert.equal(host.storageKept, false);
});

test("the page's own connection is used only when it is the file system's database", async () => {
  for (const [what, db, handed] of [
    ["the same version and store", pageDatabase(21), true],
    ["an older version", pageDatabase(1, []), false],
    ["no store", pageDatabase(21, []), false],
  ]) {
    const { host, IDBFS, settle } = makeHost({ page: { saveDatabase: Promise.resolve(db) } });
    assert.equal((await settle(host.mountSaves("/save"))).value, 0, what);
    assert.equal(IDBFS.dbs["/save"] === db, handed, `${what}: handed over ${!handed}`);
    assert.equal(db.closed, !handed, `${what}: a connection not handed over stays open`);
  }
  const refused = makeHost({ page: { saveDatabase: Promise.resolve(null) } });
  assert.equal((await refused.settle(refused.host.mountSaves("/save"))).value, 0, "without the page's connection");
});

test("a page connection that never opens ends the mount by the watchdog's time, and says so", async () => {
  const { host, said, calls, settle } = makeHost({ page: { saveDatabase: new Promise(() => {}) } });
  const mounted = await settle(host.mountSaves("/save"));
  assert.ok(mounted && mounted.value === 2 && mounted.ms <= 15000, "the start waited for ever");
  assert.equal(calls.syncs, 0);
  assert.equal(said[0][0], "problem");
  assert.equal((await settle(host.syncSavesOut())).value, 0, "a folder never read in was written out");
});

test("a save put in from a file waits for the stored folder's read, which would put the stored one back", async () => {
  const stored = [];
  const program = {
    HEAPU8: new Uint8Array(64), _malloc: () => 8, _free() {}, UTF8ToString: () => "",
    _korvane_store_upload: () => { stored.push(true); return 0; },
  };
  const { host, settle } = makeHost({ program, answer: (populate) => (populate ? "never" : "ok") });
  host.preInit("/save");
  const replaced = host.replaceSave(new Uint8Array(4));
  assert.equal(await settle(new Promise(() => {}), 10000), null);
  assert.equal(stored.length, 0, "the file's save went in while the stored folder was still being read");
  const done = await settle(replaced);
  assert.ok(done && done.ms >= 15000 && stored.length === 1, "the file's save never went in once the read had ended");
});
