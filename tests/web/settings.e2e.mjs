// The page's settings panel in headless Chromium: a key captured for a command, a conflict
// asked about (yes moves the key, no keeps it, another command's only key never moves), the
// defaults put back, pad buttons captured from a pad the test holds, the bindings kept over a
// reload, and a game played through them (keys and pad) equal in every pixel to the native
// game played with the default keys.
//   node tests/web/settings.e2e.mjs [--web build/web] [--korvane build/debug/korvane]
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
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
for (const [what, path] of [["page", join(webDir, "index.html")], ["native korvane", korvane]]) {
  if (!existsSync(path)) { console.log(`FAIL: no ${what} at ${path}`); process.exit(1); }
}

const work = mkdtempSync(join(tmpdir(), "korvane-web-settings-"));
let failures = 0;
function check(ok, text) {
  if (ok) console.log(`ok: ${text}`);
  else { failures++; console.log(`FAIL: ${text}`); }
  return ok;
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

function gameState(page) {
  return page.evaluate(() => window.Module?.korvane ? { state: Module.korvane.state, waits: Module.korvane.waits } : null);
}

// The keys of one command as the panel shows them.
function shownKeys(page, command) {
  return page.$$eval(`#settings tr[data-command="${command}"] .settings-keys .settings-key`,
                     (keys) => keys.map((k) => k.dataset.name));
}

function note(page) { return page.$eval("#settings-note", (n) => n.textContent); }

// Captures the next key for a command: its add button, then the key as the browser names it.
async function capture(page, command, key) {
  await page.click(`#settings tr[data-command="${command}"] .settings-add-keys`);
  await page.keyboard.press(key);
}

function shownButtons(page, command) {
  return page.$$eval(`#settings tr[data-command="${command}"] .settings-pad .settings-key`,
                     (keys) => keys.map((k) => k.dataset.name));
}

// The test's pad, in the standard layout's numbers: each button held down until the page has
// looked at the pad, then let go the same way.
const kPad = { a: 0, b: 1, x: 2, y: 3, back: 8, start: 9 };
async function setButton(page, name, down) {
  const looks = await page.evaluate((i, held) => {
    window.testPad.set(i, held);
    return Module.korvaneInput.looks;
  }, kPad[name], down);
  await until(`the page to look at the pad (${name} ${down ? "down" : "up"})`,
              () => page.evaluate((before) => Module.korvaneInput.looks > before, looks));
}
async function holdButtons(page, names) {
  for (const name of names) await setButton(page, name, true);
  for (const name of [...names].reverse()) await setButton(page, name, false);
}

async function captureButtons(page, command, names) {
  await page.click(`#settings tr[data-command="${command}"] .settings-add-pad`);
  await holdButtons(page, names);
}

async function removeKey(page, command, name) {
  const label = await page.$eval(`#settings tr[data-command="${command}"] td`, (cell) => cell.textContent);
  await page.click(`#settings button[aria-label="Remove ${name} from \u201c${label}\u201d"]`);
}

// Types keys as the headless host offers them: each once the game waits for one.
async function play(page, keys) {
  for (const key of keys) {
    const before = await gameState(page);
    await page.keyboard.press(key);
    await until(`the game to take ${key}`, async () => {
      const now = await gameState(page);
      return now.state === "waiting" && now.waits > before.waits;
    });
  }
}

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

function nativeRgb(seed, script) {
  const file = join(work, "native.png");
  execFileSync(korvane, ["--headless", "--save-dir", work, "--seed", String(seed), "--keys", script,
                         "--screenshot", file]);
  const png = PNG.sync.read(readFileSync(file));
  const rgb = Buffer.alloc(640 * 480 * 3);
  for (let i = 0, j = 0; i < png.data.length; i += 4, j += 3) {
    rgb[j] = png.data[i]; rgb[j + 1] = png.data[i + 1]; rgb[j + 2] = png.data[i + 2];
  }
  return rgb;
}

const { server, url } = await serve(webDir);
const { close } = await launch().then(async (launched) => {
  const { browser } = launched;
  const seed = 7;
  const page = await browser.newPage();
  // A standard pad the test holds the buttons of.
  await page.evaluateOnNewDocument(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
    const pad = { index: 0, id: "test pad", connected: true, mapping: "standard", buttons, axes: [0, 0, 0, 0] };
    window.testPad = { set(i, down) { buttons[i] = { pressed: down, value: down ? 1 : 0 }; } };
    navigator.getGamepads = () => [pad];
    // As Chromium does for a pad already plugged in: the page that starts listening is told.
    const listen = window.addEventListener.bind(window);
    window.addEventListener = (type, ...rest) => {
      listen(type, ...rest);
      if (type === "gamepadconnected") setTimeout(() => window.dispatchEvent(new Event("gamepadconnected")), 0);
    };
  });
  page.on("pageerror", (error) => check(false, `page error: ${error.message}`));
  const answers = [];
  page.on("dialog", async (dialog) => {
    answers.push(dialog.message());
    if (dialog.message().includes("Move it to \u201cMove the piece right\u201d")) await dialog.accept();
    else await dialog.dismiss();
  });
  await page.goto(`${url}?seed=${seed}`);
  await until("the title", async () => (await gameState(page))?.state === "running");
  await page.click("#menu-button");
  await page.click("#settings summary");

  console.log("== capture, conflicts, reset");
  await capture(page, "left", "a");
  await removeKey(page, "left", "Left");
  check(JSON.stringify(await shownKeys(page, "left")) === '["a"]', "Left rebound to a, the arrow removed");
  await capture(page, "right", "s");
  check(answers.length === 1 && answers[0].includes("s is \u201cSave the game\u201d now"),
        "a key another command has: the panel asks, naming that command");
  check(JSON.stringify(await shownKeys(page, "right")) === '["Right","s"]' &&
        JSON.stringify(await shownKeys(page, "save")) === '["S"]', "a yes moves the key");
  await capture(page, "down", "s");
  check(answers.length === 2 && JSON.stringify(await shownKeys(page, "right")) === '["Right","s"]' &&
        JSON.stringify(await shownKeys(page, "down")) === '["Down"]', "a no leaves it where it was");
  await capture(page, "down", "a");
  const refusal = await note(page);
  check(refusal.includes("only key of \u201cMove the piece left\u201d") && answers.length === 2,
        `another command's only key is refused without asking ("${refusal}", ${answers.length} questions)`);
  await capture(page, "refill", "Escape");
  check(JSON.stringify(await shownKeys(page, "refill")) === '["h"]', "Esc cancels a capture");
  await page.click("#settings-reset");
  check(JSON.stringify(await shownKeys(page, "left")) === '["Left"]' &&
        JSON.stringify(await shownKeys(page, "save")) === '["s","S"]', "reset to defaults puts every key back");

  console.log("== pad buttons");
  const padNames = await page.$$eval(`#settings .settings-pad .settings-key`, (keys) => keys.map((k) => k.textContent));
  check(["D-pad left \u00d7", "Left stick left \u00d7", "Back + Start", "Right shoulder"].every((n) => padNames.includes(n)) &&
        !padNames.some((n) => /dpleft|leftx|back\+/.test(n)),
        `the pad's buttons by the names on the pad (${padNames.slice(0, 4).join(", ")}, ...)`);
  await captureButtons(page, "down", ["x"]);
  check(JSON.stringify(await shownButtons(page, "down")) === '["dpdown","a","x"]', "a pad button captured");
  await captureButtons(page, "refill", ["back", "b"]);
  check(JSON.stringify(await shownButtons(page, "refill")) === '["y"]' &&
        JSON.stringify(await shownButtons(page, "load")) === '["back+b"]' &&
        (await note(page)).includes("Back + B is the only button of \u201cLoad the saved game\u201d"),
        "Back with a button is captured as one; Load's only button is refused");
  await captureButtons(page, "refill", ["back", "y"]);
  check(JSON.stringify(await shownButtons(page, "refill")) === '["y","back+y"]', "Back held with Y: back+y");
  await captureButtons(page, "cycle", ["x"]);
  check(answers.length === 3 && answers[2].includes("X is \u201cStep down (lands when resting)\u201d now") &&
        JSON.stringify(await shownButtons(page, "down")) === '["dpdown","a","x"]',
        "a button another command has: asked, and a no keeps it");
  await captureButtons(page, "left", ["back", "start"]);
  check((await note(page)).includes("Back + Start always quits"), "Back with Start is always Quit's");

  console.log("== the bindings over a reload, and a game played through them");
  await capture(page, "left", "a");
  await removeKey(page, "left", "Left");
  await capture(page, "cycle", "NumpadAdd");
  await removeKey(page, "cycle", "Up");
  check(JSON.stringify(await shownKeys(page, "cycle")) === '["KP+"]', "a keypad key is a key of its own");
  await page.reload();
  await until("the title after the reload", async () => (await gameState(page))?.state === "running");
  check(JSON.stringify(await shownKeys(page, "left")) === '["a"]' &&
        JSON.stringify(await shownKeys(page, "cycle")) === '["KP+"]', "the bindings hold over a reload");
  await page.focus("#game");
  // The arrow and the Up key, free now, do nothing in play: as Enter does.
  await play(page, ["Enter", "a", "a", "ArrowLeft", "NumpadAdd", "ArrowUp", "ArrowDown"]);
  // The pad's x steps down now, and Y still refills.
  for (const button of ["x", "x", "y"]) {
    const before = await gameState(page);
    await page.evaluate((i) => window.testPad.set(i, true), kPad[button]);
    await until(`the game to take the pad's ${button}`, async () => {
      const now = await gameState(page);
      return now.state === "waiting" && now.waits > before.waits;
    });
    await setButton(page, button, false);
  }
  const canvas = await canvasRgb(page);
  const native = nativeRgb(seed, "Enter Left Left Enter Up Enter Down*3 h");
  check(Buffer.compare(canvas, native) === 0, "the canvas after the remapped game equals the native screenshot");
  return launched;
});
await close();
server.close();
rmSync(work, { recursive: true, force: true });
if (failures > 0) {
  console.log(`${failures} failure(s)`);
  process.exit(1);
}
console.log("settings panel: all passed");
