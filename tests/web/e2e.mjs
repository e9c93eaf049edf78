// Korvane in headless Chromium against the native headless game: the canvas, read back at
// 1x, equal in every pixel to the native screenshot of the same seed and keys; the save
// surviving a reload and downloading byte for byte as the native korvane.sav; uploads of the
// wrong size refused; the game's keys not scrolling the page; a hidden tab not hanging.
//   node tests/web/e2e.mjs [--web build/web] [--korvane build/debug/korvane] [--shot docs/web.png]
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { PNG } from "pngjs";
import { launch } from "./browser.mjs";
import { serve } from "./server.mjs";

const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, arg, i, all) =>
  arg.startsWith("--") ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs, []));
const repo = fileURLToPath(new URL("../..", import.meta.url));
const webDir = resolve(args.web ?? join(repo, "build/web"));
const korvane = resolve(args.korvane ?? join(repo, "build/debug/korvane"));
const shot = args.shot ? resolve(args.shot) : null;
for (const [what, path] of [["page", join(webDir, "index.html")], ["native korvane", korvane]]) {
  if (!existsSync(path)) { console.log(`FAIL: no ${what} at ${path}`); process.exit(1); }
}

const work = mkdtempSync(join(tmpdir(), "korvane-web-e2e-"));
let failures = 0;
let checks = 0;
function fail(text) { failures++; console.log(`FAIL: ${text}`); }
function pass(text) { console.log(`ok: ${text}`); }
function check(ok, text) { checks++; if (ok) pass(text); else fail(text); return ok; }

// ---- The native side ----

// One token of a headless key script and the key puppeteer presses for it.
const kPressed = { Enter: "Enter", Esc: "Escape", Up: "ArrowUp", Down: "ArrowDown", Left: "ArrowLeft",
                   Right: "ArrowRight", F1: "F1", F2: "F2", Space: " ",
                   PgUp: "PageUp", PgDn: "PageDown", Home: "Home", End: "End" };
function expand(script) {
  return script.trim().split(/\s+/).flatMap((token) => {
    const [name, times] = token.split("*");
    return Array(Number(times ?? 1)).fill(name);
  });
}

// Runs the native headless game in dir and returns its final screen as RGB. With a full
// disk, the saves go to a small tmpfs filled up first, so every save fails as on a full
// disk (the screenshot is written outside it).
function nativeShot(seed, script, dir, { fullDisk = false } = {}) {
  mkdirSync(dir, { recursive: true });
  const file = join(dir, "native.png");
  const run = [korvane, "--headless", "--save-dir", fullDisk ? join(dir, "full") : dir, "--seed", String(seed),
               "--keys", script];
  if (fullDisk) {
    execFileSync("sh", ["-c", 'mkdir -p full && mount -t tmpfs -o size=16k tmpfs full || exit 97; ' +
                        'dd if=/dev/zero of=full/filler bs=4k count=16 2>/dev/null; ' +
                        '"$@" --screenshot native.png; code=$?; umount full; exit $code',
                        "sh", ...run], { cwd: dir });
  } else {
    execFileSync(run[0], [...run.slice(1), "--screenshot", file], { cwd: dir });
  }
  const png = PNG.sync.read(readFileSync(file));
  if (png.width !== 640 || png.height !== 480) throw new Error(`native screenshot is ${png.width}x${png.height}`);
  return rgbOf(png.data);
}

function rgbOf(rgba) {
  const rgb = Buffer.alloc(640 * 480 * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
  }
  return rgb;
}

function writeRgbPng(rgb, file) {
  const png = new PNG({ width: 640, height: 480 });
  for (let i = 0, j = 0; j < rgb.length; i += 4, j += 3) {
    png.data[i] = rgb[j]; png.data[i + 1] = rgb[j + 1]; png.data[i + 2] = rgb[j + 2]; png.data[i + 3] = 255;
  }
  writeFileSync(file, PNG.sync.write(png));
}

// ---- The browser side ----

async function canvasRgb(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById("game");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return btoa(text);
  });
  return Buffer.from(base64, "base64");
}

function gameState(page) {
  return page.evaluate(() => window.Module?.korvane ? { state: Module.korvane.state, waits: Module.korvane.waits } : null);
}

// The page laid out again after a change of its size: the resize observers (the picture's fit)
// run in the frame after it, and what they set is laid out by the next.
function laidOut(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

async function until(what, test, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Types the script as the headless host offers it: each key once the game waits for one.
async function play(page, script) {
  for (const token of expand(script)) {
    const before = await gameState(page);
    await page.keyboard.press(kPressed[token] ?? token);
    if (token === "Esc") {
      await until("the game to end", async () => (await gameState(page)).state === "ended");
    } else {
      await until(`the game to take ${token}`, async () => {
        const now = await gameState(page);
        return now.state === "waiting" && now.waits > before.waits;
      });
    }
  }
}

async function open(browser, seed) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => fail(`page error: ${error.message}`));
  page.on("console", (message) => { if (message.type() === "error") console.log(`console: ${message.text()}`); });
  await page.goto(`${url}?seed=${seed}`);
  await until("the title", async () => (await gameState(page))?.state === "running");
  await page.focus("#game");
  return page;
}

// The title's picture with the number of retraces before it, taken as it is presented, past
// the first two. The host presents only what changed: a palette load waits for a retrace,
// loads entries 0..127, waits again and loads 128..255, which stay black all through the
// title. So a picture comes after the first half's load (an odd count), and it is already the
// whole palette, the one the headless game has after that load's second retrace.
async function titlePicture(page) {
  const picture = await page.evaluate(() => new Promise((resolve) => {
    Module.onPresent = (after) => {
      if (after < 4) return;
      Module.onPresent = null;
      const canvas = document.getElementById("game");
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let text = "";
      for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
      resolve({ after, rgb: btoa(text) });
    };
  }));
  return { after: picture.after, rgb: Buffer.from(picture.rgb, "base64") };
}

async function reload(page) {
  await page.reload();
  await until("the title after the reload", async () => (await gameState(page))?.state === "running");
}

// Compares the canvas (or a picture taken of it) with the native screenshot; on a difference
// keeps both pictures.
let comparisons = 0;
async function compare(page, seed, script, what, dir = join(work, `native-${++comparisons}`), picture = null,
                       native = nativeShot(seed, script, dir)) {
  const browser = picture ?? await canvasRgb(page);
  let differing = 0, first = -1;
  for (let i = 0; i < native.length; i += 3) {
    if (native[i] !== browser[i] || native[i + 1] !== browser[i + 1] || native[i + 2] !== browser[i + 2]) {
      if (first < 0) first = i / 3;
      differing++;
    }
  }
  if (!check(differing === 0, `${what}: the canvas equals the native screenshot in every pixel`)) {
    const keep = resolve("web-e2e-failure");
    mkdirSync(keep, { recursive: true });
    const name = what.replace(/[^a-z0-9]+/gi, "-");
    writeRgbPng(native, join(keep, `${name}-native.png`));
    writeRgbPng(browser, join(keep, `${name}-browser.png`));
    console.log(`  ${differing} pixels differ, the first at (${first % 640}, ${Math.floor(first / 640)}); pictures in ${keep}`);
  }
  return dir;
}

// The page's rarely used controls are behind its menu button: opened before one is used.
const openMenu = (page) => page.evaluate(() => {
  if (document.getElementById("menu").hidden) document.getElementById("menu-button").click();
});

// Clicks "Download save" and returns the file the browser saved, or null when none came.
let downloads = 0;
async function download(page) {
  const dir = join(work, `download-${++downloads}`);
  mkdirSync(dir);
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: dir });
  await openMenu(page);
  await page.click("#download");
  try {
    // The browser writes a download under another name and gives it its own once it is whole.
    await until("the download", async () => readdirSync(dir).includes("korvane.sav") &&
                                        !readdirSync(dir).some((f) => f.endsWith(".crdownload")), 5000);
  } catch {
    return null;
  }
  await page.focus("#game");
  return readFileSync(join(dir, "korvane.sav"));
}

async function upload(page, bytes) {
  const file = join(work, `upload-${bytes.length}-${Date.now()}.sav`);
  writeFileSync(file, bytes);
  const before = await page.$eval("#message", (m) => m.textContent);
  const input = await page.$("#upload");
  await input.uploadFile(file);
  return until("the page's answer", async () => {
    const text = await page.$eval("#message", (m) => m.textContent);
    return text !== before && text !== "" ? text : null;
  });
}

// ---- The test ----

const { server, url } = await serve(webDir);
const { browser, close } = await launch();
let exitCode = 1;
try {
  const seed = 4;
  const twoPieces = "Enter Left*3 Down*18 Left Down*18";
  const cascade = `${twoPieces} h Down*18`;
  const longer = `${cascade} Right*2 Down*18 Right*4 Up Down*18 Left*5 Down*18 F1 Left*4 Down*18 Right*6 Down*18 F2 Down*5`;

  console.log("== the canvas against the native screenshots");
  let page = await open(browser, seed);
  // Mid-title, the fade is at retrace n; the headless title stops at its first key poll at or
  // past the time n/60, which is right after the same palette load.
  for (const ms of [300, 1800]) {
    await new Promise((r) => setTimeout(r, ms));
    const title = await titlePicture(page);
    const wholeLoads = title.after % 2 === 0 ? title.after : title.after + 1;
    await compare(page, seed, `Wait=${((wholeLoads - 1) / 60).toFixed(6)}`,
                  `the title after ${title.after} retraces`, undefined, title.rgb);
  }
  await play(page, "Enter");
  await compare(page, seed, "Enter", "end of the title");
  await play(page, twoPieces.replace(/^Enter /, ""));
  await compare(page, seed, twoPieces, "two pieces landed");
  await play(page, "h Down*18");
  await compare(page, seed, cascade, "after a cascade");
  await play(page, longer.slice(cascade.length));
  await compare(page, seed, longer, "a longer game with both looks changed");
  if (shot) {
    await page.setViewport({ width: 860, height: 660 });
    await laidOut(page);
    await page.screenshot({ path: shot });
    await page.setViewport({ width: 1000, height: 700 });
    pass(`page screenshot written to ${shot}`);
  }

  console.log("== save, download, reload, load");
  await play(page, "s");
  const nativeSave = join(work, "native-save");
  nativeShot(seed, `${longer} s`, nativeSave);
  const nativeBytes = readFileSync(join(nativeSave, "korvane.sav"));
  let saved = await download(page);
  check(saved !== null && nativeBytes.length === 409 && Buffer.compare(saved, nativeBytes) === 0,
        `the downloaded save equals the native korvane.sav byte for byte (${saved?.length ?? 0} bytes)`);
  await reload(page);
  await page.focus("#game");
  await play(page, "Enter l");
  await compare(page, seed, "Enter l", "loaded after a reload", nativeSave);

  console.log("== uploads");
  for (const size of [0, 408, 410]) {
    const answer = await upload(page, Buffer.alloc(size, 7));
    check(/not a Korvane save/.test(answer) && new RegExp(`has ${size}\\b`).test(answer),
          `a ${size}-byte file is refused with a plain message ("${answer}")`);
  }
  await reload(page);
  saved = await download(page);
  check(saved !== null && Buffer.compare(saved, nativeBytes) === 0,
        "after the refused uploads the stored save is unchanged, also after a reload");
  await page.focus("#game");
  await play(page, "Enter");
  // Another save, made natively and uploaded, goes into the slot and loads with l.
  const otherDir = join(work, "native-other");
  nativeShot(9, "Enter h Right*3 Down*18 Left*2 Down*18 s", otherDir);
  const other = readFileSync(join(otherDir, "korvane.sav"));
  const answer = await upload(page, other);
  check(/press Load \(l\)/.test(answer), `a 409-byte file is taken ("${answer}")`);
  await page.focus("#game");
  await play(page, "l");
  await compare(page, seed, "Enter l", "an uploaded save loaded", otherDir);
  await reload(page);
  saved = await download(page);
  check(saved !== null && Buffer.compare(saved, other) === 0, "the uploaded save survives a reload");

  console.log("== keys do not scroll the page; browser shortcuts stay the browser's");
  await page.focus("#game");
  await play(page, "Enter");
  const scrolled = await page.evaluate(() => {
    document.body.style.minHeight = "400vh";
    window.scrollTo(0, 0);
    window.korvaneDefaults = [];
    window.addEventListener("keydown", (e) => window.korvaneDefaults.push([e.key, e.ctrlKey, e.defaultPrevented]));
    return document.documentElement.scrollHeight > window.innerHeight * 2;
  });
  check(scrolled, "the page is taller than the window");
  await play(page, "Space Down Down Up Left Right PgDn PgUp End Home");
  const after = await page.evaluate(() => ({ x: window.scrollX, y: window.scrollY }));
  check(after.x === 0 && after.y === 0, `Space, arrows, PgDn, PgUp, End, Home leave the page where it was (${after.x}, ${after.y})`);
  await page.keyboard.down("Control");
  await page.keyboard.press("KeyL");
  await page.keyboard.up("Control");
  const defaults = await page.evaluate(() => window.korvaneDefaults);
  const ctrl = defaults.find(([key, ctrlKey]) => ctrlKey && key.toLowerCase() === "l");
  check(ctrl && !ctrl[2] && defaults.filter(([, ctrlKey]) => !ctrlKey).every(([, , prevented]) => prevented),
        "the game's keys are kept from the browser, Ctrl+L is left to it");
  await page.evaluate(() => { document.body.style.minHeight = ""; });

  console.log("== saves the browser's storage refuses: the game's own message, and play goes on");
  await reload(page);
  await page.focus("#game");
  const played = "Enter Left*3 Down*18";
  await play(page, played);
  const full = (script) => nativeShot(seed, script, join(work, `native-full-${++comparisons}`), { fullDisk: true });
  // A full quota as put() reports it, and as a commit the browser aborts reports it.
  await page.evaluate(() => {
    window.korvanePut = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function () { throw new DOMException("The quota has been exceeded.", "QuotaExceededError"); };
  });
  await play(page, "s");
  await compare(page, seed, null, "Disk full when the quota is exceeded", null, null, full(`${played} s`));
  await play(page, "x");
  await compare(page, seed, null, "play goes on after Disk full", null, null, full(`${played} s x`));
  await page.evaluate(() => {
    IDBObjectStore.prototype.put = function (...args) {
      const request = window.korvanePut.apply(this, args);
      const transaction = this.transaction;
      Object.defineProperty(transaction, "error", { get: () => new DOMException("The quota has been exceeded.", "QuotaExceededError") });
      request.addEventListener("success", () => transaction.abort());
      return request;
    };
  });
  await play(page, "s");
  await compare(page, seed, null, "Disk full when the commit is aborted for the quota", null, null, full(`${played} s x s`));
  await play(page, "x");
  // Any other refusal: natively, a save over a read-only korvane.sav.
  await page.evaluate(() => {
    IDBObjectStore.prototype.put = function (...args) {
      const request = window.korvanePut.apply(this, args);
      this.transaction.abort();
      return request;
    };
  });
  await play(page, "s");
  const readOnly = join(work, "native-read-only");
  mkdirSync(readOnly);
  writeFileSync(join(readOnly, "korvane.sav"), other, { mode: 0o444 });
  await compare(page, seed, `${played} s x s x s`, "Path/File access error when the write is refused", readOnly);
  await page.evaluate(() => { IDBObjectStore.prototype.put = window.korvanePut; });
  saved = await download(page);
  check(saved !== null && Buffer.compare(saved, other) === 0, "after the refused saves the slot is unchanged");
  await reload(page);
  saved = await download(page);
  check(saved !== null && Buffer.compare(saved, other) === 0, "after the refused saves the stored save is unchanged");
  await page.focus("#game");
  await play(page, "Enter");

  console.log("== storage full at a first save, never answering, or missing: the page says so and play goes on");
  for (const kind of ["full", "missing"]) {
    // A context of its own: an IndexedDB with no save in it yet.
    const context = await browser.createBrowserContext();
    const tab = await context.newPage();
    tab.on("pageerror", (error) => fail(`page error: ${error.message}`));
    if (kind === "missing") await tab.evaluateOnNewDocument(() => Object.defineProperty(window, "indexedDB", { value: undefined }));
    await tab.goto(`${url}?seed=${seed}`);
    await until("the title", async () => (await gameState(tab))?.state === "running");
    await tab.focus("#game");
    await play(tab, played);
    const message = () => tab.$eval("#message", (m) => m.textContent);
    if (kind === "full") {
      await tab.evaluate(() => {
        IDBObjectStore.prototype.put = function () { throw new DOMException("The quota has been exceeded.", "QuotaExceededError"); };
      });
      await play(tab, "s");
      await compare(tab, seed, null, "Disk full at a first save into a full quota", null, null, full(`${played} s`));
      // IndexedDB that never answers again, whatever is asked: the save ends by its watchdog.
      await tab.evaluate(() => {
        const silent = () => ({});
        const store = { put: silent, get: silent, delete: silent, index: () => ({ openKeyCursor: silent }) };
        IDBDatabase.prototype.transaction = function () {
          return { objectStore: () => store, addEventListener() {}, abort() {} };
        };
      });
      const started = Date.now();
      await play(tab, "x s");
      check(/could not be kept/.test(await message()),
            `a save IndexedDB never answers ends after ${Date.now() - started} ms and says so ("${await message()}")`);
      await play(tab, "Left");
      check(true, "play goes on after a save that could not finish");
    } else {
      await play(tab, "s");
      check(/this visit only/.test(await message()), `without IndexedDB a save says it lasts this visit ("${await message()}")`);
      await compare(tab, seed, `${played} s`, "a save without IndexedDB is the game's ordinary save");
    }
    await context.close();
  }

  console.log("== the key table, the queue of 15");
  const table = await page.evaluate(() => {
    const none = () => false;
    const key = (key, more = {}) => Module.korvane.keyFromEvent({ key, getModifierState: none, ...more });
    const altGraph = { ctrlKey: true, altKey: true, getModifierState: (m) => m === "AltGraph" };
    return [
      ["ArrowUp", key("ArrowUp"), [0, 72]], ["ArrowDown", key("ArrowDown"), [0, 80]],
      ["ArrowLeft", key("ArrowLeft"), [0, 75]], ["ArrowRight", key("ArrowRight"), [0, 77]],
      ["F1", key("F1"), [0, 59]], ["F2", key("F2"), [0, 60]], ["F10", key("F10"), [0, 68]], ["F12", key("F12"), [0, 134]],
      ["F11 (the browser's fullscreen)", key("F11"), null], ["Enter", key("Enter"), [13]], ["Escape", key("Escape"), [27]],
      ["Backspace", key("Backspace"), [8]], ["Tab", key("Tab"), [9]], ["Shift+Tab", key("Tab", { shiftKey: true }), null],
      ["Home", key("Home"), [0, 71]], ["End", key("End"), [0, 79]], ["PageUp", key("PageUp"), [0, 73]],
      ["PageDown", key("PageDown"), [0, 81]], ["Insert", key("Insert"), [0, 82]], ["Delete", key("Delete"), [0, 83]],
      ["s", key("s"), [115]], ["S", key("S", { shiftKey: true }), [83]], ["Space", key(" "), [32]], ["~", key("~"), [126]],
      ["AltGr+@ typed", key("@", altGraph), [64]], ["Ctrl+s", key("s", { ctrlKey: true }), null],
      ["Alt+Enter", key("Enter", { altKey: true }), null], ["Meta+l", key("l", { metaKey: true }), null],
      ["é", key("é"), null], ["Dead", key("Dead"), null], ["Shift", key("Shift"), null], ["Unidentified", key("Unidentified"), null],
      // Keys a PC reads differently: Ctrl+[ is Escape; Shift+F1 and Shift+F2 have codes of their
      // own; right Alt where it is Alt is the browser's, as the left one; Shift turns the keypad
      // around (the browser names the key as the system reads it).
      ["Ctrl+[", key("[", { ctrlKey: true }), [27]], ["Ctrl+]", key("]", { ctrlKey: true }), null],
      ["Shift+F1", key("F1", { shiftKey: true }), [0, 84]], ["Shift+F2", key("F2", { shiftKey: true }), [0, 85]],
      ["Shift+F12", key("F12", { shiftKey: true }), [0, 136]],
      ["right Alt+s", key("s", { altKey: true, code: "KeyS" }), null],
      ["right Alt+ArrowLeft", key("ArrowLeft", { altKey: true }), null],
      ["Shift+keypad 4, NumLock off", key("4", { shiftKey: true, code: "Numpad4" }), [52]],
      ["Shift+keypad 2, NumLock on", key("ArrowDown", { shiftKey: true, code: "Numpad2" }), [0, 80]],
    ].map(([what, got, want]) => [what, JSON.stringify(got), JSON.stringify(want)]);
  });
  const wrong = table.filter(([, got, want]) => got !== want);
  check(wrong.length === 0, `${table.length} browser keys become the window's key strings` +
        wrong.map(([what, got, want]) => `; ${what}: ${got}, wanted ${want}`).join(""));
  const queued = await page.evaluate(() => {
    const canvas = document.getElementById("game");
    for (let i = 0; i < 20; i++) canvas.dispatchEvent(new KeyboardEvent("keydown", { key: "x", bubbles: true, cancelable: true }));
    return Module.korvane.queuedKeys;
  });
  check(queued === 15, `20 keys typed at once: 15 wait in the queue (${queued})`);
  await until("the game to wait again", async () => (await gameState(page)).state === "waiting");

  console.log("== the picture follows the page size and the pixel ratio: whole multiples when they fill the space, centred");
  for (const [width, height, ratio] of [[1000, 700, 1], [1700, 1300, 1], [1000, 700, 2], [700, 900, 1.5], [500, 400, 1]]) {
    await page.setViewport({ width, height, deviceScaleFactor: ratio });
    await laidOut(page);
    const box = await page.evaluate(() => {
      const stage = document.getElementById("stage").getBoundingClientRect();
      const picture = document.getElementById("game").getBoundingClientRect();
      return { stage: { x: stage.x, y: stage.y, w: stage.width, h: stage.height },
               picture: { x: picture.x, y: picture.y, w: picture.width, h: picture.height } };
    });
    const device = box.picture.w * ratio, scale = device / 640;
    // A whole multiple when it fills three quarters of the free width or height, else the most that fits.
    const most = Math.min(Math.floor(box.stage.w * ratio) / 640, Math.floor(box.stage.h * ratio) / 480);
    const fills = Math.floor(most) >= 1 && (640 * Math.floor(most) >= 0.75 * Math.floor(box.stage.w * ratio) ||
                                            480 * Math.floor(most) >= 0.75 * Math.floor(box.stage.h * ratio));
    const fits = fills ? Math.floor(most) : 0;
    const centred = Math.abs(box.picture.x + box.picture.w / 2 - (box.stage.x + box.stage.w / 2)) <= 1 &&
                    Math.abs(box.picture.y + box.picture.h / 2 - (box.stage.y + box.stage.h / 2)) <= 1;
    const shaped = Math.abs(box.picture.w * 3 - box.picture.h * 4) <= 1;
    const whole = fits >= 1 ? Math.abs(scale - fits) < 0.01
                            : box.picture.w <= box.stage.w + 0.5 && box.picture.h <= box.stage.h + 0.5 && scale > most - 4 / 640;
    check(whole && centred && shaped, `${width}x${height} at ${ratio}x: ${device.toFixed(0)} device pixels wide ` +
          `(${fits >= 1 ? `${fits}x` : "shrunk to fit"}), centred`);
  }
  await page.setViewport({ width: 1000, height: 700, deviceScaleFactor: 1 });

  console.log("== the page: its own files only, the focus note, fullscreen, failures to start");
  const fresh = await browser.newPage();
  const asked = [];
  fresh.on("request", (request) => asked.push(request.url()));
  await fresh.goto(`${url}?seed=${seed}`);
  await until("the title", async () => (await gameState(fresh))?.state === "running");
  const own = asked.map((address) => address.startsWith(url) ? address.slice(url.length).replace(/\?.*$/, "") : address);
  const folder = new Set(["", ...readdirSync(webDir)]);
  check(own.includes("korvane.js") && own.includes("korvane.wasm") && own.every((file) => folder.has(file)),
        `the page asks only for its own files, by relative address (${own.map((f) => f || "index.html").join(", ")})`);
  const note = async () => fresh.$eval("#focus-note", (n) => !n.hidden);
  await fresh.evaluate(() => document.getElementById("game").blur());
  const shownWhenBlurred = await note();
  await fresh.click("#game");
  check(shownWhenBlurred && !(await note()) && await fresh.evaluate(() => document.activeElement.id === "game"),
        "without the focus the page says to click the game; a click gives it the keys");
  await openMenu(fresh);
  await fresh.click("#fullscreen");
  const inFullscreen = await until("fullscreen", () => fresh.evaluate(() => document.fullscreenElement?.id === "stage"), 5000)
    .catch(() => false);
  check(inFullscreen, "the Fullscreen button puts the game alone on the screen");
  await fresh.evaluate(() => document.fullscreenElement && document.exitFullscreen());
  await fresh.close();
  for (const [what, setUp, want] of [
    ["korvane.wasm cannot be fetched", async (p) => {
      await p.setRequestInterception(true);
      p.on("request", (r) => (r.url().endsWith("korvane.wasm") ? r.abort() : r.continue()));
    }, /could not be loaded/],
    ["korvane.js cannot be fetched", async (p) => {
      await p.setRequestInterception(true);
      p.on("request", (r) => (r.url().endsWith("korvane.js") ? r.abort() : r.continue()));
    }, /could not be loaded/],
    ["the browser has no WebAssembly", (p) => p.evaluateOnNewDocument(() => { delete window.WebAssembly; }),
     /needs WebAssembly/],
  ]) {
    // A context of its own, so no offline copy of the page stands in for the missing file.
    const context = await browser.createBrowserContext();
    const broken = await context.newPage();
    await setUp(broken);
    await broken.goto(`${url}?seed=${seed}`);
    const text = await until("a message", () => broken.evaluate(() => {
      const failure = document.getElementById("failure");
      return !failure.hidden && failure.textContent;
    }), 10000).catch(() => "");
    check(want.test(text), `${what}: the page says so ("${text}")`);
    await context.close();
  }

  console.log("== a hidden tab keeps time; Escape ends with the text screen and Play again");
  await reload(page);
  const other2 = await browser.newPage();
  await other2.bringToFront();
  const hidden = await page.evaluate(() => document.hidden);
  const t0 = await page.evaluate(() => Module.korvane.retraces);
  // A second's retraces (60) pass with no frames at all.
  const t1 = await until("the title to go on in a hidden tab", async () => {
    const now = await page.evaluate(() => Module.korvane.retraces);
    return now >= t0 + 60 ? now : null;
  }, 10000).catch(() => t0);
  check(hidden && t1 >= t0 + 60, `the title goes on in a hidden tab (hidden ${hidden}, ${t1 - t0} retraces)`);
  await other2.close();
  await page.bringToFront();
  await page.focus("#game");
  await play(page, "Enter Esc");
  await compare(page, seed, "Enter Esc", "the text screen after Escape");
  check(await page.$eval("#play-again", (b) => !b.hidden), "Play again shows after Escape");
  await page.click("#play-again");
  await until("a new title", async () => (await gameState(page)).state === "running");
  await page.focus("#game");
  await play(page, "Enter");
  await compare(page, seed, "Enter", "a new game after Play again");

  console.log("== a game stopped for a recording, wherever it is: the title, a flash, a recording playing");
  // A native recording to watch; each stop below ends the game it meets without a trace, and
  // the recording then plays to the native replay's picture.
  const recordDir = join(work, "stops");
  mkdirSync(recordDir);
  const recordingFile = join(recordDir, "watch.rec");
  execFileSync(korvane, ["--headless", "--save-dir", recordDir, "--seed", "9", "--keys", "Enter Left*2 Down*18 Right",
                         "--record", recordingFile], { cwd: recordDir });
  const replayShot = join(recordDir, "replay.png");
  execFileSync(korvane, ["--headless", "--replay", recordingFile, "--screenshot", replayShot], { cwd: recordDir });
  const replayed = rgbOf(PNG.sync.read(readFileSync(replayShot)).data);
  const watchTo = async (what) => {
    await (await page.$("#watch")).uploadFile(recordingFile);
    await until("the recording to start", async () => (await gameState(page)).state === "watching", 5000);
    await until("the recording to end", async () => (await gameState(page)).state === "watched", 30000);
    const canvas = await canvasRgb(page);
    check(replayed.equals(canvas), `${what}: the recording then plays to the native replay's picture`);
  };
  await reload(page);
  await watchTo("stopped mid-title");
  await page.click("#play-again");
  await until("a game of the player's", async () => (await gameState(page)).state === "running");
  await page.focus("#game");
  // The key that lands the second piece of `cascade` starts a flash: the stop comes in its pause.
  const cascadeKeys = expand(cascade);
  await play(page, cascadeKeys.slice(0, -1).join(" "));
  await page.keyboard.press("ArrowDown");
  await watchTo("stopped mid-flash");
  // A recording given while another plays stops that one; Play again after it, a game of the
  // player's plays as ever.
  await (await page.$("#watch")).uploadFile(recordingFile);
  await until("the recording to start", async () => (await gameState(page)).state === "watching", 5000);
  await watchTo("a recording stopped mid-way for another");
  await page.click("#play-again");
  await until("a game of the player's", async () => (await gameState(page)).state === "running");
  await page.focus("#game");
  await play(page, "Enter Left");
  await compare(page, seed, "Enter Left", "a game of the player's after a recording stopped mid-way");
  exitCode = failures === 0 ? 0 : 1;
} catch (error) {
  fail(`${error.stack ?? error}`);
} finally {
  await close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 ? `browser end-to-end: all ${checks} checks passed` : `browser end-to-end: ${failures} failed`);
process.exit(failures === 0 ? exitCode : 1);
