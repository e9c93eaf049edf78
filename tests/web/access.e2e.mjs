// The page for every player, in headless Chromium against the native headless game: the live
// region's lines after a scripted game equal the native --describe transcript; the canvas with
// marks (and with the colour-safe gems) equals the native screenshot in every pixel; the page
// controls are kept in localStorage; axe-core finds no accessibility violation on the page.
//   node tests/web/access.e2e.mjs [--web build/web] [--korvane build/debug/korvane]
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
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
const axePath = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

const work = mkdtempSync(join(tmpdir(), "korvane-access-e2e-"));
let failures = 0;
function check(ok, text) {
  if (ok) console.log(`ok: ${text}`); else { failures++; console.log(`FAIL: ${text}`); }
  return ok;
}

// ---- The native side ----

let runs = 0;
// The native headless game in a folder of its own with no save: its standard output and its
// final screen as RGB.
function native(seed, script, options = []) {
  const dir = join(work, `native-${++runs}`);
  mkdirSync(dir);
  const shot = join(dir, "native.png");
  const out = execFileSync(korvane, ["--headless", "--save-dir", dir, "--seed", String(seed), "--keys", script,
                                     "--screenshot", shot, ...options], { cwd: dir, encoding: "utf8" });
  const png = PNG.sync.read(readFileSync(shot));
  const rgb = Buffer.alloc(640 * 480 * 3);
  for (let i = 0, j = 0; i < png.data.length; i += 4, j += 3) {
    rgb[j] = png.data[i]; rgb[j + 1] = png.data[i + 1]; rgb[j + 2] = png.data[i + 2];
  }
  return { out, rgb };
}

// ---- The browser side ----

const kPressed = { Enter: "Enter", Esc: "Escape", Up: "ArrowUp", Down: "ArrowDown", Left: "ArrowLeft",
                   Right: "ArrowRight", F1: "F1", F2: "F2" };
function expand(script) {
  return script.trim().split(/\s+/).flatMap((token) => {
    const [name, times] = token.split("*");
    return Array(Number(times ?? 1)).fill(name);
  });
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

async function open(browser, query) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => check(false, `page error: ${error.message}`));
  await page.goto(`${url}?${query}`);
  await until("the title", async () => (await gameState(page))?.state === "running");
  await page.focus("#game");
  return page;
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

function differing(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) count++;
  }
  return count;
}

const { server, url } = await serve(webDir);
const { browser, close } = await launch();
let exitCode = 1;
try {
  const seed = 6;
  const script = "Enter Down*3 c Left Up Down*15 Down h Down*18 Right*2 c Down*18 l x F1 F2 Esc";

  console.log("== the live region against the native --describe transcript");
  let page = await open(browser, `seed=${seed}`);
  await play(page, script);
  const spoken = await page.evaluate(() => ({
    region: [...document.querySelectorAll("#spoken p")].map((p) => p.textContent),
    live: document.getElementById("spoken")?.getAttribute("aria-live"),
    cues: KorvaneAccess.cues.length,
  }));
  check(spoken.cues === 0, "without ?sounds=1 the game makes no sound cue");
  const transcript = native(seed, script, ["--describe"]).out;
  check(spoken.live === "polite", "the spoken lines go to a polite live region");
  const lines = transcript.split("\n").slice(0, -1);
  check(lines.length > 20 && spoken.region.join("\n") === lines.join("\n"),
        `the live region's ${spoken.region.length} lines equal the native transcript's ${lines.length}`);
  if (spoken.region.join("\n") !== lines.join("\n")) {
    const at = lines.findIndex((line, i) => line !== spoken.region[i]);
    console.log(`  first difference at line ${at + 1}:\n  native:  ${lines[at]}\n  browser: ${spoken.region[at]}`);
  }
  await page.close();

  console.log("== full descriptions and speech: ?full=1 against --describe=full, each line spoken after a cancel");
  page = await browser.newPage();
  page.on("pageerror", (error) => check(false, `page error: ${error.message}`));
  // The browser's voice, replaced by one that keeps what it is told.
  await page.evaluateOnNewDocument(() => {
    window.told = [];
    Object.defineProperty(window, "speechSynthesis", {
      value: { cancel() { window.told.push("cancel"); }, speak(utterance) { window.told.push(utterance.text); } },
    });
  });
  await page.goto(`${url}?seed=${seed}&full=1&speak=1`);
  await until("the title", async () => (await gameState(page))?.state === "running");
  await page.focus("#game");
  await play(page, script);
  const heard = await page.evaluate(() => ({
    region: [...document.querySelectorAll("#spoken p")].map((p) => p.textContent), told: window.told,
  }));
  const full = native(seed, script, ["--describe=full"]).out.split("\n").slice(0, -1);
  check(heard.region.join("\n") === full.join("\n"),
        `?full=1: the live region's ${heard.region.length} lines equal the native full transcript's ${full.length}`);
  const cancelled = heard.told.every((item, i) => (i % 2 === 0 ? item === "cancel" : item !== "cancel"));
  check(cancelled && heard.told.filter((item, i) => i % 2 === 1).join("\n") === full.join("\n"),
        `?speak=1: each of the ${full.length} lines is spoken after a cancel of the one before`);
  await page.close();

  console.log("== sound cues: each step's cue, rendered in an OfflineAudioContext");
  page = await open(browser, `seed=${seed}&sounds=1`);
  await play(page, "Enter Left Right*2 Down*18");
  const cues = await page.evaluate(() => KorvaneAccess.cues);
  const want = [[0, 9], [0, 10], [0, 11], ...Array(17).fill([0, 11]), [1, 0]];
  check(JSON.stringify(cues) === JSON.stringify(want), `?sounds=1: the cues of the steps, in order (${JSON.stringify(cues)})`);
  // A tone's frequency from its rising zero crossings, and its share of the right channel.
  const measure = async (list) => page.evaluate(async (list) => {
    const [left, right] = await KorvaneAccess.render(list);
    const loud = right.reduce((a, v) => a + v * v, 0) > left.reduce((a, v) => a + v * v, 0) ? right : left;
    const ups = [];
    for (let i = 1; i < loud.length; i++) if (loud[i - 1] < 0 && loud[i] >= 0) ups.push(i);
    const energy = (channel) => channel.reduce((a, v) => a + v * v, 0);
    return { hz: ((ups.length - 1) * 44100) / (ups.at(-1) - ups[0]), pan: energy(right) / (energy(left) + energy(right)) };
  }, list);
  const [low, high] = [await measure([[0, 1]]), await measure([[0, 20]])];
  check(Math.abs(low.hz / 220 - 1) < 0.04 && high.hz > 2.5 * low.hz && low.pan < 0.05 && high.pan > 0.95,
        `the column tone rises and moves right with the column (${low.hz.toFixed(1)} Hz, pan ${low.pan.toFixed(2)}; ` +
        `${high.hz.toFixed(1)} Hz, pan ${high.pan.toFixed(2)})`);
  const [chime1, chime2] = [await measure([[2, 1]]), await measure([[2, 2]])];
  check(Math.abs(chime2.hz / chime1.hz - 2 ** (4 / 12)) < 0.02, "each chime of a cascade is a major third above the last");
  await page.close();

  console.log("== the canvas with marks and colour-safe gems against the native screenshots");
  const game = "Enter Left*4 Down*18 h Down*18 Right*3 Up Down*18 Right*2 Down*9";
  for (const [query, options] of [["marks=1", ["--marks"]], ["marks=1&safe-colours=1", ["--marks", "--safe-colours"]],
                                  ["safe-colours=1", ["--safe-colours"]]]) {
    page = await open(browser, `seed=${seed}&${query}`);
    await play(page, game);
    const want = native(seed, game, options).rgb;
    const count = differing(await canvasRgb(page), want);
    check(count === 0, `?${query}: the canvas equals the native ${options.join(" ")} screenshot in every pixel` +
                       (count ? ` (${count} pixels differ)` : ""));
    check(differing(want, native(seed, game).rgb) > 0, `?${query}: the picture differs from the default one`);
    await page.close();
  }

  console.log("== the page controls, kept in localStorage");
  page = await open(browser, `seed=${seed}`);
  check(await page.$eval("#option-marks", (box) => !box.checked), "marks are off at first");
  await page.click("#menu-button");
  await Promise.all([page.waitForNavigation(), page.click("#option-marks")]);
  await page.goto(`${url}?seed=${seed}`);
  await until("the title", async () => (await gameState(page))?.state === "running");
  check(await page.evaluate(() => document.getElementById("option-marks").checked && KorvaneAccess.marks),
        "marks stay on across visits once chosen");
  check(await page.evaluate(() => !KorvaneAccess.safeColours), "the colour-safe gems stay off");
  await page.goto(`${url}?seed=${seed}&marks=0`);
  await until("the title", async () => (await gameState(page))?.state === "running");
  check(await page.evaluate(() => !KorvaneAccess.marks), "?marks=0 turns them off for the visit");
  await page.evaluate(() => localStorage.clear());

  console.log("== axe-core on the page");
  const canvasHelp = await page.evaluate(() => {
    const canvas = document.getElementById("game");
    const help = document.getElementById(canvas.getAttribute("aria-describedby") || "");
    return canvas.getAttribute("aria-label") && help ? help.textContent : "";
  });
  check(/Left and Right move/.test(canvasHelp) && /c reads the column/.test(canvasHelp),
        "the canvas has a text alternative that says how to play");
  for (const state of ["in play", "with the menu and the keys panel open", "after the game"]) {
    if (state === "with the menu and the keys panel open") {
      await page.click("#menu-button");
      await page.click("#show-how");
      await page.$eval("#settings", (panel) => { panel.open = true; });
    }
    if (state === "after the game") {
      await page.click("#menu-close");
      await page.focus("#game");
      await play(page, "Enter Esc");
    }
    await page.addScriptTag({ path: axePath });
    const violations = await page.evaluate(async () =>
      (await axe.run(document)).violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target).join(", ")})`));
    check(violations.length === 0, `axe-core finds no violation ${state}` +
                                   (violations.length ? `:\n  ${violations.join("\n  ")}` : ""));
  }
  await page.close();
  exitCode = failures === 0 ? 0 : 1;
} catch (error) {
  console.log(`FAIL: ${error.stack || error}`);
} finally {
  await close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 && exitCode === 0 ? "access: all passed" : `access: ${failures} failed`);
process.exit(exitCode);
