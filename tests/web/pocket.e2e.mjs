// Korvane on a phone, installed and offline, in headless Chromium with touch emulation:
// a game played by taps alone on buttons named for what they do, and one by a virtual
// gamepad, equal in every pixel (and in the save) to the native headless game of the same
// seed and keys; the score in page text equal to the game's panel after every landing; the
// touch buttons there for a coarse pointer only, unless the page's switch shows them; a
// cancelled touch sending nothing; a table of phones and tablets, upright and sideways: the
// picture at 1:1 or more, no scroll, every target 48 px or more, on the screen and off the
// picture, no layout shift; the first visit fetching each file once; the manifest and the
// service worker: installable, a reload and a save offline, a new build taken by "Update
// now"; recordings downloaded from the page replaying natively, and native ones watched in
// the page; Safari's rules on an emulated iPhone.
//   node tests/web/pocket.e2e.mjs [--web build/web] [--korvane build/debug/korvane] [--shots docs]
import { execFileSync } from "node:child_process";
import { appendFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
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
const shots = args.shots ? resolve(args.shots) : null;
for (const [what, path] of [["page", join(webDir, "index.html")], ["service worker", join(webDir, "sw.js")],
                            ["native korvane", korvane]]) {
  if (!existsSync(path)) { console.log(`FAIL: no ${what} at ${path}`); process.exit(1); }
}

const work = mkdtempSync(join(tmpdir(), "korvane-web-pocket-"));
let failures = 0;
let checks = 0;
function fail(text) { failures++; console.log(`FAIL: ${text}`); }
function check(ok, text) { checks++; if (ok) console.log(`ok: ${text}`); else fail(text); return ok; }
// Only for the lengths of time a check is about: a finger held down, or the time in which a
// key must not come. Every other step waits for the state it needs.
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// Two animation frames: a layout the page made for a new size has been drawn.
const nextFrames = (page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// ---- The native side ----

function expand(script) {
  return script.trim().split(/\s+/).flatMap((token) => {
    const [name, times] = token.split("*");
    return Array(Number(times ?? 1)).fill(name);
  });
}

function pngRgb(file) {
  const png = PNG.sync.read(readFileSync(file));
  const rgb = Buffer.alloc(640 * 480 * 3);
  for (let i = 0, j = 0; i < png.data.length; i += 4, j += 3) png.data.copy(rgb, j, i, i + 3);
  return rgb;
}

// The native headless game's last screen (RGB) and its save, if it made one; with `extra`
// arguments (--record FILE), and what --describe=full said of the counters each time the panel
// was drawn: at the start, after each landing and each load.
let natives = 0;
function native(seed, script, extra = []) {
  const dir = join(work, `native-${++natives}`);
  mkdirSync(dir);
  const said = execFileSync(korvane, ["--headless", "--save-dir", dir, "--seed", String(seed), "--keys", script,
                                      "--describe=full", "--screenshot", join(dir, "shot.png"), ...extra],
                            { cwd: dir, encoding: "utf8" });
  const counters = said.split("\n").filter((line) => /^(Game on\.|Landed |Loaded\.)/.test(line)).map((line) => {
    const [, points, triples] = /Score (-?\d+), (-?\d+) triples?\./.exec(line);
    return [Number(points), Number(triples)];
  });
  const save = join(dir, "korvane.sav");
  return { rgb: pngRgb(join(dir, "shot.png")), save: existsSync(save) ? readFileSync(save) : null, counters, dir };
}

// The native headless replay of a recording: its last screen.
function nativeReplay(file) {
  const shot = join(work, `replay-${++natives}.png`);
  execFileSync(korvane, ["--headless", "--replay", file, "--screenshot", shot], { cwd: work });
  return pngRgb(shot);
}

const differing = (a, b) => {
  let count = 0;
  for (let i = 0; i < a.length; i += 3) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) count++;
  return count;
};

// ---- The browser side ----

async function canvasRgb(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById("game");
    const data = canvas.getContext("2d").getImageData(0, 0, 640, 480).data;
    let text = "";
    for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return btoa(text);
  });
  return Buffer.from(base64, "base64");
}

async function compare(page, seed, script, what) {
  const want = native(seed, script);
  const count = differing(want.rgb, await canvasRgb(page));
  check(count === 0, `${what}: the canvas equals the native screenshot of "${script}" in every pixel` +
        (count ? ` (${count} pixels differ)` : ""));
  return want;
}

function gameState(page) {
  return page.evaluate(() => window.Module?.korvane ? { state: Module.korvane.state, waits: Module.korvane.waits } : null);
}

async function until(what, test, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await pause(20);
  }
}

// Gives one key by doing() and waits until the game has taken it and waits for the next.
async function oneKey(page, what, doing) {
  const before = await gameState(page);
  await doing();
  await until(`the game to take ${what}`, async () => {
    const now = await gameState(page);
    return now.state === "ended" || (now.state === "waiting" && now.waits > before.waits);
  });
}

// The keys the page gives the game, by name, as they are given.
async function watchKeys(page) {
  await page.evaluate(() => {
    window.korvaneSent = [];
    const pressKey = Module.korvane.pressKey;
    Module.korvane.pressKey = (name) => { window.korvaneSent.push([name, performance.now()]); pressKey(name); };
  });
}
const sentKeys = (page) => page.evaluate(() => window.korvaneSent.splice(0));

async function centre(page, selector) {
  const box = await (await page.$(selector)).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// A tap on a touch button (by its key) or on the picture.
async function tap(page, key) {
  const at = await centre(page, key === "Enter" ? "#game" : `#pad [data-key="${key}"]`);
  await page.touchscreen.tap(at.x, at.y);
}

// Plays a key script by taps alone, each key once the game waits for one.
async function playByTaps(page, script) {
  for (const key of expand(script)) await oneKey(page, key, () => tap(page, key));
}

async function open(page, address) {
  await page.goto(address);
  await until("the title", async () => (await gameState(page))?.state === "running");
}

// The menu's button, tapped: the page's rarely used controls open over the page.
async function openMenu(page) {
  if (await page.$eval("#menu", (menu) => !menu.hidden)) return;
  await page.touchscreen.tap(...Object.values(await centre(page, "#menu-button")));
  await until("the menu", () => page.$eval("#menu", (menu) => !menu.hidden), 3000);
}

// Every layout shift the page has had, summed as the browser scores them (recent input aside).
const kWatchShifts = () => {
  window.korvaneShift = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.korvaneShift += entry.value;
  }).observe({ type: "layout-shift", buffered: true });
};
const layoutShift = (page) => page.evaluate(() => window.korvaneShift);

const kPhone = { width: 375, height: 667, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const kPhoneSideways = { ...kPhone, width: 667, height: 375, isLandscape: true };
const kPhoneAgent = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile Safari/537.36";

async function phonePage(context, viewport = kPhone) {
  const page = await context.newPage();
  page.on("pageerror", (error) => fail(`page error: ${error.message}`));
  await page.emulate({ viewport, userAgent: kPhoneAgent });
  await page.evaluateOnNewDocument(kWatchShifts);
  return page;
}

// Where the page's parts are, in CSS px, and whether anything of it needs scrolling.
function layout(page) {
  return page.evaluate(() => {
    const rect = (element) => { const r = element.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
    const stage = document.getElementById("stage");
    const pad = document.getElementById("pad");
    const shown = (element) => getComputedStyle(element).display !== "none";
    return {
      ratio: devicePixelRatio, viewport: { w: innerWidth, h: innerHeight },
      scroll: { w: document.documentElement.scrollWidth, h: document.documentElement.scrollHeight },
      stage: { w: stage.clientWidth, h: stage.clientHeight }, picture: rect(document.getElementById("game")),
      padShown: shown(pad),
      buttons: [...pad.querySelectorAll("[data-key]")].map((b) => ({
        key: b.dataset.key, label: b.getAttribute("aria-label"), words: b.firstChild.textContent.trim(),
        small: b.querySelector("small")?.textContent ?? "", ...rect(b) })),
      // Every other target on the page, as long as it is shown.
      controls: [...document.querySelectorAll("#app button, #app label, #app input")]
        .filter((e) => !e.closest("#pad") && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden")
        .map((e) => ({ id: e.id || e.textContent.trim(), ...rect(e) })),
      coarse: matchMedia("(pointer: coarse)").matches,
    };
  });
}

// The scale the picture should have in a free space of w x h device pixels: the largest
// whole multiple when it fills three quarters of the width or the height, otherwise the
// largest that fits.
function wantedScale(w, h) {
  const most = Math.min(w / 640, h / 480);
  const whole = Math.floor(most);
  return whole >= 1 && (640 * whole >= 0.75 * w || 480 * whole >= 0.75 * h) ? { whole, most } : { whole: 0, most };
}

// Two boxes that share more than a hairline.
const overlaps = (a, b) => a.x < b.x + b.w - 0.5 && b.x < a.x + a.w - 0.5 && a.y < b.y + b.h - 0.5 && b.y < a.y + a.h - 0.5;
const big = (box) => box.w >= 48 - 0.01 && box.h >= 48 - 0.01;

const within = (box, viewport) => box.x >= -0.5 && box.y >= -0.5 && box.x + box.w <= viewport.w + 0.5 &&
                                  box.y + box.h <= viewport.h + 0.5;

// ---- The test ----

const { server, url, requests } = await serve(webDir);
const { browser, close } = await launch();
let exitCode = 1;
try {
  const seed = 4;

  console.log("== a game by taps alone on a phone");
  let context = await browser.createBrowserContext();
  let page = await phonePage(context);
  await open(page, `${url}?seed=${seed}`);
  let box = await layout(page);
  const keys = ["Left", "Right", "Up", "Down", "h", "s", "l", "F1", "F2", "Esc"];
  check(box.coarse && box.padShown && keys.every((key) => box.buttons.some((b) => b.key === key)),
        `a coarse pointer gets the touch buttons: ${box.buttons.map((b) => b.key).join(" ")}`);
  // Each button says what it does, with the key in small print.
  const kWords = { h: ["Refill", "h"], F1: ["Stripes", "F1"], F2: ["Gaps", "F2"], s: ["Save", "s"], l: ["Load", "l"],
                   Esc: ["End", "Esc"], Left: ["Left", "\u2190"], Right: ["Right", "\u2192"], Up: ["Cycle", "\u2191"],
                   Down: ["Down", "\u2193"] };
  check(box.buttons.every((b) => b.words.includes(kWords[b.key][0]) && b.small === kWords[b.key][1] && b.label),
        `the buttons say what they do: ${box.buttons.map((b) => `${b.words} (${b.small})`).join(", ")}`);
  check(box.buttons.every((b) => big(b) && within(b, box.viewport)),
        `every button is at least 48x48 CSS px and on the screen (smallest ` +
        `${Math.min(...box.buttons.map((b) => b.w)).toFixed(0)}x${Math.min(...box.buttons.map((b) => b.h)).toFixed(0)})`);
  check(Math.abs(box.picture.w - box.viewport.w) <= 2 && box.picture.w * box.ratio >= 640 && within(box.picture, box.viewport),
        `upright: the picture is the screen's full width, at 1:1 or more (${box.picture.w.toFixed(1)} of ` +
        `${box.viewport.w} px, ${(box.picture.w * box.ratio / 640).toFixed(3)}x)`);
  const thumbs = (key) => box.buttons.find((b) => b.key === key);
  const belowPicture = box.buttons.every((b) => b.y >= box.picture.y + box.picture.h - 0.5);
  const leftThumb = ["Left", "Right"].every((k) => thumbs(k).x + thumbs(k).w <= box.viewport.w / 2);
  const rightThumb = ["Up", "Down"].every((k) => thumbs(k).x >= box.viewport.w / 2);
  const atBottom = ["Left", "Right", "Up", "Down"].every((k) => thumbs(k).y + thumbs(k).h >= box.viewport.h - 100);
  check(belowPicture && leftThumb && rightThumb && atBottom,
        `upright: the buttons below the picture, the moves under the left thumb, Cycle and Down under the right, ` +
        `at the bottom (below ${belowPicture}, left ${leftThumb}, right ${rightThumb}, bottom ${atBottom})`);
  const viewportMeta = await page.$eval('meta[name="viewport"]', (m) => m.content);
  const touchAction = await page.$$eval('#game, #pad [data-key]', (all) => all.map((e) => getComputedStyle(e).touchAction));
  check(!/user-scalable\s*=\s*(no|0)|maximum-scale/i.test(viewportMeta) && touchAction.every((t) => t === "none"),
        `the page stays zoomable ("${viewportMeta}"); touch-action none on the picture and the buttons`);

  await watchKeys(page);
  // The score text each time the game drew its panel.
  await page.evaluate(() => {
    window.korvaneScores = [];
    const onScore = Module.onScore;
    Module.onScore = (counters) => {
      onScore(counters);
      const text = (id) => document.getElementById(id).textContent;
      window.korvaneScores.push([text("score-points"), text("score-triples"), text("score-average")]);
    };
  });
  const taps = "Enter Left*3 Down*18 Left Down*18 h Down*18 Right*2 Up Down*18 F1 Right*4 F2 h Down*18 Right h Down*17 " +
               "Left*2 h Down*18";
  await playByTaps(page, taps);
  const tapped = await compare(page, seed, taps, "played by taps");
  const scores = await page.evaluate(() => window.korvaneScores);
  // From the first piece's panel on ("Game on"), as the native game says its counters.
  const panel = tapped.counters.map(([points, triples]) =>
    [String(points), String(triples), triples === 0 ? "\u2013" : String(Math.trunc(points / triples))]);
  check(scores.length === panel.length && scores.every((s, i) => s.join() === panel[i].join()) &&
        panel.some(([, triples]) => triples !== "0"),
        `the page's score equals the native game's panel after every landing (${scores.length} landings, last ` +
        `${scores.at(-1)?.join(" / ")})` + (scores.length === panel.length ? "" :
        `: page ${scores.map((p) => p.join("/")).join(" ")}; native ${panel.map((p) => p.join("/")).join(" ")}`));
  if (shots) {
    await page.screenshot({ path: join(shots, "phone-portrait.png") });
    await page.emulate({ viewport: kPhoneSideways, userAgent: kPhoneAgent });
    await nextFrames(page);
    await page.screenshot({ path: join(shots, "phone-landscape.png") });
    await page.emulate({ viewport: kPhone, userAgent: kPhoneAgent });
    await nextFrames(page);
    console.log(`ok: ${join(shots, "phone-portrait.png")} and phone-landscape.png written`);
  }
  check(await layoutShift(page) === 0, `no layout shift through the load and a game by taps (${await layoutShift(page)})`);
  const sent = await sentKeys(page);
  check(sent.length === expand(taps).length && sent.every(([name], i) => name === expand(taps)[i]),
        `each tap gave one key, by its name (${sent.length} keys)`);

  // A finger held on Down: one key after about half a second, then about ten a second.
  await page.evaluate(() => { window.korvaneHeldAt = performance.now(); });
  const down = await centre(page, '#pad [data-key="Down"]');
  await page.touchscreen.touchStart(down.x, down.y);
  const pressedShown = await page.$eval('#pad [data-key="Down"]', (b) => b.classList.contains("pressed"));
  await pause(1050);
  await page.touchscreen.touchEnd();
  const held = await sentKeys(page);
  const heldAt = await page.evaluate(() => window.korvaneHeldAt);
  const gaps = held.slice(1).map(([, t], i) => t - held[i][1]);
  check(pressedShown && held.length >= 4 && held.length <= 7 && held.every(([name]) => name === "Down") &&
        held[0][1] - heldAt >= 450 && held[0][1] - heldAt <= 700 && gaps.every((g) => g >= 70 && g <= 160),
        `Down held for a second: pressed state shown, ${held.length} keys, the first after ` +
        `${(held[0]?.[1] - heldAt).toFixed(0)} ms, then every ${gaps.map((g) => g.toFixed(0)).join(", ")} ms`);
  const afterHold = `${taps} Down*${held.length}`;
  await until("the held keys to be taken", async () => (await page.evaluate(() => Module.korvane.queuedKeys)) === 0 &&
                                                        (await gameState(page)).state === "waiting");
  await compare(page, seed, afterHold, "after the held Down");

  // A cancelled touch sends nothing; two fingers at once send one key each.
  const cdp = await page.createCDPSession();
  const left = await centre(page, '#pad [data-key="Left"]');
  const right = await centre(page, '#pad [data-key="Right"]');
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: left.x, y: left.y, id: 1 }] });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchCancel", touchPoints: [] });
  await pause(300);
  const cancelled = await sentKeys(page);
  check(cancelled.length === 0 && await page.evaluate(() => Module.korvane.queuedKeys === 0 && Module.korvaneInput.heldPointers === 0),
        `a cancelled touch sends no key (${cancelled.map(([n]) => n).join(" ") || "none"})`);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: left.x, y: left.y, id: 1 }] });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart",
    touchPoints: [{ x: left.x, y: left.y, id: 1 }, { x: right.x, y: right.y, id: 2 }] });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [{ x: right.x, y: right.y, id: 2 }] });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await until("both keys", async () => (await page.evaluate(() => window.korvaneSent.length)) >= 2, 3000).catch(() => {});
  const twoFingers = (await sentKeys(page)).map(([n]) => n);
  check(twoFingers.length === 2 && twoFingers.includes("Left") && twoFingers.includes("Right"),
        `two fingers at once: one key each (${twoFingers.join(" ")})`);
  await until("the game to wait", async () => (await gameState(page)).state === "waiting");
  // A held Down stops when the page goes out of sight, though no lift is heard.
  const cover = await context.newPage();
  await page.bringToFront();
  await page.touchscreen.touchStart(down.x, down.y);
  await cover.bringToFront();
  await pause(1000);
  const whileHidden = await sentKeys(page);
  const wasHidden = await page.evaluate(() => document.hidden);
  await cover.close();
  await page.bringToFront();
  await page.touchscreen.touchEnd();
  await pause(200);
  check(wasHidden && whileHidden.length === 0 && (await sentKeys(page)).length === 0,
        `a Down held as the page goes out of sight sends nothing (hidden ${wasHidden}, ${whileHidden.length} keys)`);
  const played = `${afterHold} Right Left`;

  // Save by a tap: the same 409 bytes as the native game's.
  await oneKey(page, "s", () => tap(page, "s"));
  const saved = native(seed, `${played} s`).save;
  const browserSave = Buffer.from(await page.evaluate(() => Array.from(Module.korvane.readSave() ?? [])));
  check(saved && saved.length === 409 && Buffer.compare(saved, browserSave) === 0,
        `the save made by a tap equals the native korvane.sav byte for byte (${browserSave.length} bytes)`);

  // End asks first: no, and the game goes on; yes, and it ends.
  await sentKeys(page);
  let answer = "dismiss", answered = 0;
  page.on("dialog", async (dialog) => {
    check(dialog.message() === "End the game?", `End asks "${dialog.message()}"`);
    await (answer === "accept" ? dialog.accept() : dialog.dismiss());
    answered++;
  });
  await tap(page, "Esc");
  // The tap's handler has had its answer once the dialog is closed; a key it sent would be
  // queued by the time the page next runs a frame.
  await until("End's question answered", () => answered === 1, 5000);
  await nextFrames(page);
  const goesOn = await gameState(page), noKeys = await sentKeys(page);
  check(goesOn.state === "waiting" && noKeys.length === 0,
        `End answered no: no key, the game goes on (${goesOn.state}, ${noKeys.map(([n]) => n).join(" ") || "no keys"})`);
  answer = "accept";
  await oneKey(page, "Esc", () => tap(page, "Esc"));
  await until("the end", async () => (await gameState(page)).state === "ended");
  await compare(page, seed, `${played} s Esc`, "ended by End");
  const after = await page.evaluate(() => ({ noteHidden: document.getElementById("focus-note").hidden,
                                             focus: document.activeElement.id,
                                             score: ["score-points", "score-triples", "score-average"].map((id) =>
                                               document.getElementById(id).textContent),
                                             label: document.getElementById("score").getAttribute("aria-label") }));
  check(after.noteHidden && after.focus === "play-again" && after.label === "Final score" &&
        after.score.join() === scores.at(-1).join(),
        `after the end the final score stays on the page (${after.score.join(" / ")}) with Play again, which has the ` +
        `focus (${after.focus})`);
  // Fullscreen from the menu takes the buttons along.
  await openMenu(page);
  await page.touchscreen.tap(...Object.values(await centre(page, "#fullscreen")));
  const fullscreen = await until("fullscreen", () => page.evaluate(() => document.fullscreenElement?.id), 5000).catch(() => null);
  check(fullscreen === "app", `a tap on Fullscreen puts the page, buttons and all, on the whole screen (${fullscreen})`);
  await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
  await context.close();

  console.log("== the touch buttons on a fine pointer");
  context = await browser.createBrowserContext();
  page = await context.newPage();
  page.on("pageerror", (error) => fail(`page error: ${error.message}`));
  await page.setViewport({ width: 1280, height: 720 });
  await open(page, `${url}?seed=${seed}`);
  box = await layout(page);
  check(!box.coarse && !box.padShown, "a fine pointer gets no touch buttons");
  // The keyboard's hint: the picture outlined while it has the keys, and how to leave it.
  await page.focus("#game");
  const focused = await page.evaluate(() => ({
    outline: getComputedStyle(document.getElementById("game")).outlineStyle,
    width: getComputedStyle(document.getElementById("game")).outlineWidth,
    hint: !document.getElementById("leave-note").hidden && document.getElementById("leave-note").textContent,
    visible: document.getElementById("leave-note").getBoundingClientRect().height > 0,
  }));
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
  const leaving = await page.evaluate(() => ({ focus: document.activeElement.id,
                                               note: !document.getElementById("focus-note").hidden }));
  check(focused.outline === "solid" && parseFloat(focused.width) >= 2 && focused.visible &&
        /Shift\+Tab leaves/.test(focused.hint) && /Tab is one of them/.test(focused.hint) && leaving.focus !== "game" && leaving.note,
        `with the keys the picture is outlined (${focused.outline} ${focused.width}) and the page says "${focused.hint}"; ` +
        `Shift+Tab leaves it (focus on ${leaving.focus || "the page"}, the note to come back shown)`);
  await page.click("#menu-button");
  await page.click("#touch-buttons");
  await page.click("#menu-close");
  box = await layout(page);
  check(box.padShown && box.buttons.every((b) => within(b, box.viewport)) && box.scroll.h <= box.viewport.h,
        "the page's switch shows them, all on the screen, nothing to scroll");
  await page.focus("#game");
  await watchKeys(page);
  await oneKey(page, "Enter", () => page.keyboard.press("Enter"));
  await oneKey(page, "Right", () => page.click('#pad [data-key="Right"]'));
  // The keyboard still reaches the game: the mouse on a button keeps the focus where it was.
  await oneKey(page, "Right", () => page.keyboard.press("ArrowRight"));
  await compare(page, seed, "Enter Right Right", "a mouse click on a button, then a key");
  // Keyboard activation of a focused button (as a screen reader does) sends its key too.
  await page.focus('#pad [data-key="Left"]');
  await oneKey(page, "Left", () => page.keyboard.press("Space"));
  check((await sentKeys(page)).map(([n]) => n).join(" ") === "Right Left", "buttons activated by mouse and keyboard");
  await page.reload();
  await until("the title", async () => (await gameState(page))?.state === "running");
  check((await layout(page)).padShown && await page.$eval("#touch-buttons", (s) => s.checked),
        "the choice is kept: after a reload they are still shown");
  await page.click("#menu-button");
  await page.click("#touch-buttons");
  check(!(await layout(page)).padShown, "the switch hides them again");
  await context.close();

  console.log("== every viewport: the whole picture, nothing to scroll, the scale by the rule, targets for thumbs");
  const desktop = (width, height, ratio = 1) => ({ width, height, deviceScaleFactor: ratio, isMobile: false, hasTouch: false });
  const touch = (width, height, ratio) => ({ width, height, deviceScaleFactor: ratio, isMobile: true, hasTouch: true,
                                             isLandscape: width > height });
  const kDevices = [[375, 667, 2], [430, 932, 3], [412, 915, 2.6], [820, 1180, 2]];
  const table = [
    ...kDevices.flatMap(([w, h, r]) => [[`${w}x${h} @${r} upright`, [touch(w, h, r)]],
                                        [`${w}x${h} @${r} sideways`, [touch(h, w, r)]]]),
    ["1280x720", [desktop(1280, 720)]],
    ["1920x1080", [desktop(1920, 1080)]],
    ["3840x2160", [desktop(3840, 2160)]],
    ["1920x1200 to 1280x800", [desktop(1920, 1200), desktop(1280, 800)]],
    ["1280x800 back to 1920x1200", [desktop(1280, 800), desktop(1920, 1200)]],
    // Chromium's emulation tells a page of no change of the pixel ratio alone, so the window
    // moves to a screen of another size and ratio, as it would between two monitors.
    ["1920x1080 at 1x to 1600x900 at 2x", [desktop(1920, 1080), desktop(1600, 900, 2)]],
    ["phone turned sideways", [touch(375, 667, 2), touch(667, 375, 2)]],
    ["phone turned back", [touch(667, 375, 2), touch(375, 667, 2)]],
  ];
  context = await browser.createBrowserContext();
  for (const [what, steps] of table) {
    page = await context.newPage();
    await page.evaluateOnNewDocument(kWatchShifts);
    await page.emulate({ viewport: steps[0], userAgent: steps[0].isMobile ? kPhoneAgent : "" });
    await open(page, `${url}?seed=${seed}`);
    for (const viewport of steps.slice(1)) {
      await page.emulate({ viewport, userAgent: viewport.isMobile ? kPhoneAgent : "" });
      await nextFrames(page);
    }
    await nextFrames(page);
    box = await layout(page);
    const device = { w: Math.floor(box.stage.w * box.ratio), h: Math.floor(box.stage.h * box.ratio) };
    const want = wantedScale(device.w, device.h);
    const scale = box.picture.w * box.ratio / 640;
    // With the touch buttons the largest picture that fits; else a whole multiple by the rule.
    const most = scale <= want.most + 1e-6 && scale >= want.most - 4 / 640;
    const byRule = box.padShown ? most : want.whole ? Math.abs(scale - want.whole) < 0.001 : most;
    const oneToOne = scale >= 1 - 1e-6 || box.viewport.w * box.ratio < 640;
    const last = steps[steps.length - 1];
    const whole = within(box.picture, box.viewport);
    const noScroll = box.scroll.w <= box.viewport.w && box.scroll.h <= box.viewport.h;
    const targets = [...box.controls, ...(box.padShown ? box.buttons : [])];
    const onScreen = targets.every((c) => within(c, box.viewport));
    const sized = !last.isMobile || targets.every(big);
    const clear = targets.every((c) => !overlaps(c, box.picture));
    // Sideways the moves are left of the picture and the actions right of it; upright all
    // are below it.
    const right = box.buttons.filter((b) => !["Left", "Right"].includes(b.key));
    const placed = !box.padShown ||
      (last.isLandscape ? box.buttons.filter((b) => ["Left", "Right"].includes(b.key)).every((b) => b.x + b.w <= box.picture.x + 0.5) &&
                          right.every((b) => b.x >= box.picture.x + box.picture.w - 0.5)
                        : box.buttons.every((b) => b.y >= box.picture.y + box.picture.h - 0.5));
    const shift = await layoutShift(page);
    check(whole && noScroll && onScreen && sized && clear && byRule && oneToOne && placed && shift === 0,
          `${what}: picture ${box.picture.w.toFixed(0)}x${box.picture.h.toFixed(0)} CSS px at ${box.ratio}x, ` +
          `${scale.toFixed(3)}x (${byRule ? "by the rule" : "NOT by the rule"}) in ${device.w}x${device.h} device px; ` +
          `inside ${whole}, no scroll ${noScroll}, ${targets.length} targets on screen ${onScreen}, 48 px ${sized}, ` +
          `off the picture ${clear}, placed ${placed}, 1:1 or more ${oneToOne}, layout shift ${shift}`);
    if (last.isMobile && steps.length === 1) {
      // The menu: its targets on the screen and big enough; the keys panel as wide as the screen at most.
      await openMenu(page);
      await page.$eval("#settings", (panel) => { panel.open = true; });
      const menu = await page.evaluate(() => {
        const rect = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
        const shown = (e) => e.getClientRects().length > 0;
        return {
          targets: [...document.querySelectorAll("#menu button, #menu label.file, #menu label.option, #settings summary")]
            .filter(shown).map((e) => ({ id: e.id || e.textContent.trim().slice(0, 20), ...rect(e) })),
          menu: rect(document.getElementById("menu")),
          panel: rect(document.querySelector("#settings table")),
          command: rect(document.querySelector('#settings tr[data-command="left"] td')),
          scrollW: document.documentElement.scrollWidth,
        };
      });
      const small = menu.targets.filter((t) => !big(t)).map((t) => `${t.id} ${t.w.toFixed(0)}x${t.h.toFixed(0)}`);
      const fits = menu.menu.x >= -0.5 && menu.menu.x + menu.menu.w <= box.viewport.w + 0.5 &&
                   menu.panel.x + menu.panel.w <= box.viewport.w + 0.5 && menu.command.x >= 0 &&
                   menu.command.x + menu.command.w <= box.viewport.w + 0.5 && menu.scrollW <= box.viewport.w;
      check(small.length === 0 && fits,
            `${what}: the menu's ${menu.targets.length} targets are 48 px or more (${small.join(", ") || "all"}), ` +
            `the menu and the keys panel (${menu.panel.w.toFixed(0)} px, commands at ${menu.command.x.toFixed(0)}) fit the width`);
    }
    await page.close();
  }
  await context.close();

  console.log("== the first visit: each file fetched once, korvane.js and the wasm at once");
  context = await browser.createBrowserContext();
  page = await phonePage(context);
  await page.evaluateOnNewDocument(() => {
    const register = ServiceWorkerContainer.prototype.register;
    ServiceWorkerContainer.prototype.register = function (...args) {
      window.korvaneRegisteredAt = performance.now();
      return register.apply(this, args);
    };
  });
  const firstAsked = requests.length;
  await open(page, `${url}?seed=${seed}`);
  await until("the offline copy", () => page.evaluate(async () => {
    if (!navigator.serviceWorker.controller) return false;
    const names = await caches.keys();
    return names.length === 1 && (await (await caches.open(names[0])).keys()).length > 0;
  }), 15000);
  const kept = await page.evaluate(async () => (await (await caches.open((await caches.keys())[0])).keys()).length);
  const visit = requests.slice(firstAsked);
  const bodies = visit.filter((r) => r.status === 200);
  const twice = [...new Set(bodies.map((r) => r.path))].filter((path) => bodies.filter((r) => r.path === path).length > 1);
  const folderFiles = readdirSync(webDir).filter((name) => name !== "index.html" && name !== "sw.js");
  const allFetched = [...folderFiles, "sw.js"].every((name) => visit.some((r) => r.path === `/${name}`));
  const bytes = bodies.reduce((sum, r) => sum + r.bytes, 0);
  check(twice.length === 0 && allFetched && kept === folderFiles.length + 1,
        `the first visit fetches each of its ${new Set(bodies.map((r) => r.path)).size} files once, ` +
        `${(bytes / 1024).toFixed(1)} KiB in all (${visit.length - bodies.length} answered "not modified"), and keeps ` +
        `${kept} offline` + (twice.length ? `; twice: ${twice.join(", ")}` : ""));
  const registered = await page.evaluate(() => [window.korvaneRegisteredAt, Module.korvane.firstFrameMs]);
  check(registered[0] >= registered[1],
        `the service worker is registered after the first frame (${registered[0]?.toFixed(0)} ms, the frame at ` +
        `${registered[1]?.toFixed(0)} ms)`);
  await context.close();
  // The wasm is asked for while korvane.js is still on its way: korvane.js is held back here
  // until the wasm's request has come (or five seconds have passed).
  context = await browser.createBrowserContext();
  page = await phonePage(context);
  await page.setRequestInterception(true);
  let wasmAsked = null;
  const heldBack = [];
  page.on("request", (request) => {
    if (request.url().endsWith("korvane.wasm")) {
      wasmAsked = "while korvane.js was held";
      for (const release of heldBack.splice(0)) release();
    }
    if (request.url().endsWith("korvane.js") && wasmAsked === null) {
      heldBack.push(() => request.continue());
      setTimeout(() => { for (const release of heldBack.splice(0)) release(); }, 5000);
      return;
    }
    request.continue();
  });
  await open(page, `${url}?seed=${seed}`);
  check(wasmAsked !== null, `korvane.wasm is fetched at once with korvane.js (${wasmAsked ?? "only after it"})`);
  await context.close();

  console.log("== installable, and offline");
  // Not a context of its own: Chromium installs nothing from an incognito one.
  page = await phonePage(browser.defaultBrowserContext());
  await open(page, `${url}?seed=${seed}`);
  const manifest = JSON.parse(readFileSync(join(webDir, "manifest.webmanifest"), "utf8"));
  const icons = manifest.icons.map((icon) => {
    const png = PNG.sync.read(readFileSync(join(webDir, icon.src)));
    return `${icon.src} ${png.width}x${png.height} ${icon.purpose ?? "any"}` +
           (`${png.width}x${png.height}` === icon.sizes ? "" : ` (says ${icon.sizes})`);
  });
  check(["192x192", "512x512"].every((size) => manifest.icons.some((i) => i.sizes === size)) &&
        manifest.icons.some((i) => i.purpose === "maskable") && !icons.some((i) => i.includes("says")) &&
        !/^[a-z]+:|^\//i.test(manifest.start_url) && ["standalone", "fullscreen"].includes(manifest.display),
        `the manifest: ${manifest.name}, start ${manifest.start_url}, ${manifest.display}, ${icons.join(", ")}`);
  const worker = await until("the service worker", () => page.evaluate(() => !!navigator.serviceWorker.controller), 15000)
    .catch(() => false);
  check(worker, "the service worker controls the page");
  const pageCdp = await page.createCDPSession();
  const { installabilityErrors } = await pageCdp.send("Page.getInstallabilityErrors");
  const { errors: manifestErrors } = await pageCdp.send("Page.getAppManifest");
  check(installabilityErrors.length === 0 && manifestErrors.length === 0,
        `Chromium finds the page installable (${JSON.stringify(installabilityErrors)}, manifest ${JSON.stringify(manifestErrors)})`);

  await page.setOfflineMode(true);
  await page.reload();
  await until("the title offline", async () => (await gameState(page))?.state === "running");
  check(true, "offline, a reload reaches the title");
  const offline = "Enter Left*2 Down*18 h";
  await playByTaps(page, offline);
  await oneKey(page, "s", () => tap(page, "s"));
  await page.reload();
  await until("the title offline", async () => (await gameState(page))?.state === "running");
  await playByTaps(page, "Enter l");
  await compare(page, seed, `${offline} s Enter l`, "offline, a save made offline loads after another reload");
  await page.setOfflineMode(false);
  await page.close();

  console.log("== a new build replaces the old one's cache, and the save stays");
  const copy = join(work, "page");
  cpSync(webDir, copy, { recursive: true });
  const second = await serve(copy);
  try {
    context = await browser.createBrowserContext();
    page = await phonePage(context);
    await open(page, `${second.url}?seed=${seed}`);
    await until("the service worker", () => page.evaluate(() => !!navigator.serviceWorker.controller), 15000);
    const oldCaches = await page.evaluate(() => caches.keys());
    await playByTaps(page, "Enter Left Down*18");
    await oneKey(page, "s", () => tap(page, "s"));
    const before = await page.evaluate(() => Array.from(Module.korvane.readSave() ?? []));
    appendFileSync(join(copy, "index.html"), "<!-- the next build -->\n");
    execFileSync(process.execPath, [join(repo, "tools/webpage.mjs"), "worker", copy, join(repo, "web/sw.js")]);
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    const told = await until("the page to offer it", () => page.evaluate(() =>
      !document.getElementById("update").hidden), 15000).catch(() => false);
    const button = told ? await page.$eval("#update-now", (b) => {
      const r = b.getBoundingClientRect();
      return { text: b.textContent, w: r.width, h: r.height };
    }) : {};
    // Until then the running game keeps its build and its cache, beside the new one's.
    const meanwhile = await page.evaluate(() => caches.keys());
    check(told && button.text === "Update now" && big(button) && meanwhile.includes(oldCaches[0]) && meanwhile.length === 2,
          `a new build is offered by a button, "${button.text}" (${button.w?.toFixed(0)}x${button.h?.toFixed(0)} px), ` +
          `while the game goes on with its own (caches ${meanwhile.join(",")})`);
    // One tap, and the page reloads once, into the new build.
    const loads = await page.evaluate(() => performance.getEntriesByType("navigation").length);
    await Promise.all([page.waitForNavigation({ timeout: 15000 }),
                       page.touchscreen.tap(...Object.values(await centre(page, "#update-now")))]);
    await until("the new title", async () => (await gameState(page))?.state === "running");
    const newCaches = await until("the old cache to go", async () => {
      const names = await page.evaluate(() => caches.keys());
      return names.length === 1 && names[0] !== oldCaches[0] ? names : null;
    }, 10000).catch(() => page.evaluate(() => caches.keys()));
    check(loads === 1 && oldCaches.length === 1 && newCaches.length === 1 && newCaches[0] !== oldCaches[0] &&
          newCaches[0].startsWith("korvane-") && await page.$eval("#update", (u) => u.hidden),
          `"Update now" reloads into the new build; caches ${oldCaches.join(",")} then ${newCaches.join(",")}`);
    const fresh = await page.evaluate(() => fetch("index.html").then((r) => r.text()));
    const after = await page.evaluate(() => Array.from(Module.korvane.readSave() ?? []));
    check(fresh.includes("the next build") && after.length === 409 && after.join() === before.join() &&
          (await page.content()).includes("the next build"),
          "after the one reload the new build runs and the save is the one made before");
    await context.close();
  } finally {
    second.server.close();
  }

  console.log("== recordings: the page's replays natively, a native one plays in the page");
  context = await browser.createBrowserContext();
  page = await phonePage(context);
  await open(page, `${url}?seed=${seed}`);
  const recorded = "Enter Right*2 h Down*18 Left Up Down*18 s h Down*10";
  await playByTaps(page, recorded);
  const downloadDir = join(work, "recording-download");
  mkdirSync(downloadDir);
  const pageCdp2 = await page.createCDPSession();
  await pageCdp2.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloadDir,
                                                      browserContextId: context.id });
  await openMenu(page);
  await page.touchscreen.tap(...Object.values(await centre(page, "#download-recording")));
  // The browser gives the file its name once all of it is written.
  await until("the recording's download", () => existsSync(join(downloadDir, "korvane.rec")), 5000);
  const recordingFile = join(downloadDir, "korvane.rec");
  const pageShot = await canvasRgb(page);
  const replayed = differing(nativeReplay(recordingFile), pageShot);
  const header = readFileSync(recordingFile, "utf8").split("\n").slice(0, 3).join(" / ");
  check(replayed === 0, `"Download recording" (${header}): korvane --headless --replay plays it to the page's ` +
        `picture` + (replayed ? ` (${replayed} pixels differ)` : ""));
  await page.touchscreen.tap(...Object.values(await centre(page, "#menu-close")));
  // A native recording of another game, with a save of its own, watched on the canvas; the
  // page's save stays, and taps meanwhile do nothing.
  const pageSave = await page.evaluate(() => Array.from(Module.korvane.readSave() ?? []));
  const nativeRecording = join(work, "native.rec");
  native(11, "Enter Left*4 h Down*18 Right Down*18 s Right*3 h Down*18 F2", ["--record", nativeRecording]);
  const watchedAt = Date.now();
  await (await page.$("#watch")).uploadFile(nativeRecording);
  await until("the recording to start", async () => (await gameState(page)).state === "watching", 5000);
  for (const key of ["Left", "h", "Down"]) await tap(page, key);
  // The page hears "watched" as the game waits for the key after the last: its picture is
  // shown by then.
  await until("the recording to end", async () => (await gameState(page)).state === "watched", 60000);
  const watchedFor = Date.now() - watchedAt;
  const watched = differing(nativeReplay(nativeRecording), await canvasRgb(page));
  const saveAfter = await page.evaluate(() => Array.from(Module.korvane.readSave() ?? []));
  check(watched === 0 && saveAfter.length === 409 && saveAfter.join() === pageSave.join(),
        `"Watch a recording": a native recording plays on the canvas in ${(watchedFor / 1000).toFixed(1)} s, taps ` +
        `ignored, and ends on the native replay's picture` + (watched ? ` (${watched} pixels differ)` : "") +
        `; the page's save is untouched`);
  check(watchedFor > 52 * 100, `it plays at the game's own pace: ${watchedFor} ms for 58 keys`);
  check(!(await page.$eval("#play-again", (b) => b.hidden)), "Play again shows once the recording has ended");
  await page.touchscreen.tap(...Object.values(await centre(page, "#play-again")));
  await until("a game of the player's", async () => (await gameState(page)).state === "running", 5000);
  await playByTaps(page, "Enter Left");
  await compare(page, seed, "Enter Left", "after the recording, Play again starts a game of the player's");
  await context.close();

  console.log("== Safari's rules, on an emulated iPhone");
  context = await browser.createBrowserContext();
  page = await context.newPage();
  page.on("pageerror", (error) => fail(`page error: ${error.message}`));
  await page.emulate({ viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
                       userAgent: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 " +
                                  "(KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1" });
  await page.evaluateOnNewDocument(() => {
    // As on an iPhone: no Fullscreen API for the page's elements.
    delete Element.prototype.requestFullscreen;
    Object.defineProperty(Document.prototype, "fullscreenEnabled", { get: () => false });
    window.korvanePersist = 0;
    if (navigator.storage) navigator.storage.persist = () => { window.korvanePersist++; return Promise.resolve(false); };
  });
  await open(page, `${url}?seed=${seed}`);
  await openMenu(page);
  const iphone = await page.evaluate(() => ({ hint: !document.getElementById("install-hint").hidden &&
                                                    document.getElementById("install-hint").textContent,
                                              fullscreen: !document.getElementById("fullscreen").hidden }));
  check(iphone.hint && iphone.hint.includes("Share \u2192 Add to Home Screen") && !iphone.fullscreen,
        `no fullscreen on an iPhone: the menu says "${iphone.hint}"`);
  await page.touchscreen.tap(...Object.values(await centre(page, "#menu-close")));
  await playByTaps(page, "Enter Down");
  const askedBefore = await page.evaluate(() => window.korvanePersist);
  await oneKey(page, "s", () => tap(page, "s"));
  const firstSave = await page.evaluate(() => ({ text: document.getElementById("message").textContent,
                                                 button: !!document.getElementById("safari-download"),
                                                 asked: window.korvanePersist }));
  const keepButton = firstSave.button && await page.$eval("#safari-download", (b) => {
    const r = b.getBoundingClientRect();
    return r.width >= 48 && r.height >= 48;
  });
  await oneKey(page, "s", () => tap(page, "s"));
  const secondSave = await page.evaluate(() => ({ text: document.getElementById("message").textContent,
                                                  asked: window.korvanePersist }));
  check(askedBefore === 0 && firstSave.asked === 1 && secondSave.asked === 1,
        `persistent storage is asked for after the first save, once (${askedBefore}, ${firstSave.asked}, ${secondSave.asked})`);
  check(/seven days/.test(firstSave.text) && keepButton && !/seven days/.test(secondSave.text),
        `a Safari tab is told once: "${firstSave.text}", then "${secondSave.text}"`);
  await context.close();

  console.log("== a virtual gamepad plays a short game");
  context = await browser.createBrowserContext();
  page = await context.newPage();
  page.on("pageerror", (error) => fail(`page error: ${error.message}`));
  await page.evaluateOnNewDocument(() => {
    const button = () => ({ pressed: false, touched: false, value: 0 });
    window.korvanePad = { id: "Virtual pad", index: 0, connected: true, mapping: "standard", timestamp: 0,
                          buttons: Array.from({ length: 17 }, button), axes: [0, 0, 0, 0] };
    navigator.getGamepads = () => [window.korvanePad, null, null, null];
  });
  await open(page, `${url}?seed=${seed}`);
  await page.evaluate(() => window.dispatchEvent(new Event("gamepadconnected")));
  const padButton = (index, down) => page.evaluate((i, d) => {
    Object.assign(window.korvanePad.buttons[i], { pressed: d, value: d ? 1 : 0 });
  }, index, down);
  const frames = () => nextFrames(page);
  const push = async (index) => { await padButton(index, true); await frames(); await padButton(index, false); await frames(); };
  const kPadSteps = [
    ["Enter (X)", () => push(2)], ["Left (d-pad)", () => push(14)], ["Left (d-pad)", () => push(14)],
    ...Array.from({ length: 17 }, () => ["Down (A)", () => push(0)]), ["Down (d-pad)", () => push(13)],
    ["Right (stick)", async () => {
      await page.evaluate(() => { window.korvanePad.axes[0] = 0.9; });
      await frames();
      await page.evaluate(() => { window.korvanePad.axes[0] = 0.3; });  // not yet back in the middle
      await frames();
      await page.evaluate(() => { window.korvanePad.axes[0] = 0; });
      await frames();
    }],
    ["Up (B)", () => push(1)], ["h (Y)", () => push(3)], ["F1 (left shoulder)", () => push(4)],
    ["s (Back + A)", async () => { await padButton(8, true); await frames(); await push(0); await padButton(8, false); await frames(); }],
    ["Enter (Back alone)", () => push(8)],
  ];
  for (const [what, doing] of kPadSteps) await oneKey(page, what, doing);
  const padScript = "Enter Left*2 Down*18 Right Up h F1 s Enter";
  const padNative = await compare(page, seed, padScript, "played by a gamepad");
  const padSave = Buffer.from(await page.evaluate(() => Array.from(Module.korvane.readSave() ?? [])));
  check(padNative.save && Buffer.compare(padNative.save, padSave) === 0, "Back + A saved the same bytes as the native s");
  await oneKey(page, "Esc (Back + Start)", async () => {
    await padButton(8, true); await frames(); await push(9); await padButton(8, false); await frames();
  });
  check((await gameState(page)).state === "ended", "Back + Start ends the game");
  await context.close();

  exitCode = failures === 0 ? 0 : 1;
} catch (error) {
  fail(`${error.stack ?? error}`);
} finally {
  await close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 ? `browser pocket test: all ${checks} checks passed` : `browser pocket test: ${failures} failed`);
process.exit(failures === 0 ? exitCode : 1);
