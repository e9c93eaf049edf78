// Korvane on a phone, installed and offline, in headless Chromium with touch emulation:
// a game played by taps alone, and one by a virtual gamepad, equal in every pixel (and in
// the save) to the native headless game of the same seed and keys; the touch buttons there
// for a coarse pointer only, unless the page's switch shows them; a cancelled touch sending
// nothing; the picture inside every viewport of a table with nothing to scroll; the manifest
// and the service worker: installable, a reload and a save offline, a new build's cache
// replacing the old one.
//   node tests/web/pocket.e2e.mjs [--web build/web] [--korvane build/debug/korvane] [--shots docs]
import { execFileSync } from "node:child_process";
import { appendFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- The native side ----

function expand(script) {
  return script.trim().split(/\s+/).flatMap((token) => {
    const [name, times] = token.split("*");
    return Array(Number(times ?? 1)).fill(name);
  });
}

// The native headless game's last screen (RGB) and its save, if it made one.
let natives = 0;
function native(seed, script) {
  const dir = join(work, `native-${++natives}`);
  mkdirSync(dir);
  execFileSync(korvane, ["--headless", "--save-dir", dir, "--seed", String(seed), "--keys", script,
                         "--screenshot", join(dir, "shot.png")], { cwd: dir });
  const png = PNG.sync.read(readFileSync(join(dir, "shot.png")));
  const rgb = Buffer.alloc(640 * 480 * 3);
  for (let i = 0, j = 0; i < png.data.length; i += 4, j += 3) png.data.copy(rgb, j, i, i + 3);
  const save = join(dir, "korvane.sav");
  return { rgb, save: existsSync(save) ? readFileSync(save) : null };
}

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
  const got = await canvasRgb(page);
  let differing = 0;
  for (let i = 0; i < want.rgb.length; i += 3) {
    if (want.rgb[i] !== got[i] || want.rgb[i + 1] !== got[i + 1] || want.rgb[i + 2] !== got[i + 2]) differing++;
  }
  check(differing === 0, `${what}: the canvas equals the native screenshot of "${script}" in every pixel` +
        (differing ? ` (${differing} pixels differ)` : ""));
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

const kPhone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const kPhoneSideways = { ...kPhone, width: 844, height: 390, isLandscape: true };
const kPhoneAgent = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile Safari/537.36";

async function phonePage(context, viewport = kPhone) {
  const page = await context.newPage();
  page.on("pageerror", (error) => fail(`page error: ${error.message}`));
  await page.emulate({ viewport, userAgent: kPhoneAgent });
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
      buttons: [...pad.querySelectorAll("[data-key]")].map((b) => ({ key: b.dataset.key, label: b.getAttribute("aria-label"), ...rect(b) })),
      controls: [...document.querySelectorAll("#controls button:not([hidden]), #controls label")].map(rect),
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

const within = (box, viewport) => box.x >= -0.5 && box.y >= -0.5 && box.x + box.w <= viewport.w + 0.5 &&
                                  box.y + box.h <= viewport.h + 0.5;

// ---- The test ----

const { server, url } = await serve(webDir);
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
  check(box.buttons.every((b) => b.w >= 44 && b.h >= 44 && b.label && within(b, box.viewport)),
        `every button is at least 44x44 CSS px, labelled and on the screen (smallest ` +
        `${Math.min(...box.buttons.map((b) => b.w)).toFixed(0)}x${Math.min(...box.buttons.map((b) => b.h)).toFixed(0)})`);
  check(Math.abs(box.picture.w - box.viewport.w) <= 2 && within(box.picture, box.viewport),
        `portrait: the picture is the screen's full width (${box.picture.w.toFixed(1)} of ${box.viewport.w} px)`);
  const belowPicture = box.buttons.every((b) => b.y >= box.picture.y + box.picture.h - 0.5);
  check(belowPicture, "portrait: the buttons are below the picture");
  const viewportMeta = await page.$eval('meta[name="viewport"]', (m) => m.content);
  const touchAction = await page.$$eval('#game, #pad [data-key]', (all) => all.map((e) => getComputedStyle(e).touchAction));
  check(!/user-scalable\s*=\s*(no|0)|maximum-scale/i.test(viewportMeta) && touchAction.every((t) => t === "none"),
        `the page stays zoomable ("${viewportMeta}"); touch-action none on the picture and the buttons`);

  await watchKeys(page);
  const taps = "Enter Left*3 Down*18 Left Down*18 h Down*18 Right*2 Up Down*18 F1 Right*4 F2";
  await playByTaps(page, taps);
  await compare(page, seed, taps, "played by taps");
  if (shots) {
    await page.screenshot({ path: join(shots, "phone-portrait.png") });
    await page.emulate({ viewport: kPhoneSideways, userAgent: kPhoneAgent });
    await pause(300);
    await page.screenshot({ path: join(shots, "phone-landscape.png") });
    await page.emulate({ viewport: kPhone, userAgent: kPhoneAgent });
    await pause(300);
    console.log(`ok: ${join(shots, "phone-portrait.png")} and phone-landscape.png written`);
  }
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
  await pause(200);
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
  await pause(200);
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
  let answer = "dismiss";
  page.on("dialog", async (dialog) => {
    check(dialog.message() === "End the game?", `End asks "${dialog.message()}"`);
    await (answer === "accept" ? dialog.accept() : dialog.dismiss());
  });
  await tap(page, "Esc");
  await pause(500);
  const goesOn = await gameState(page), noKeys = await sentKeys(page);
  check(goesOn.state === "waiting" && noKeys.length === 0,
        `End answered no: no key, the game goes on (${goesOn.state}, ${noKeys.map(([n]) => n).join(" ") || "no keys"})`);
  answer = "accept";
  await oneKey(page, "Esc", () => tap(page, "Esc"));
  await until("the end", async () => (await gameState(page)).state === "ended");
  await compare(page, seed, `${played} s Esc`, "ended by End");
  const after = await page.evaluate(() => ({ note: getComputedStyle(document.getElementById("focus-note")).visibility,
                                             noteHidden: document.getElementById("focus-note").hidden,
                                             focus: document.activeElement.id }));
  check(after.noteHidden && after.focus === "play-again",
        `after the end the focus hint is hidden and Play again has the focus (${after.focus})`);
  // Fullscreen from a tap takes the buttons along.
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
  await page.click("#touch-buttons");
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
  await page.click("#touch-buttons");
  check(!(await layout(page)).padShown, "the switch hides them again");
  await context.close();

  console.log("== every viewport: the whole picture, nothing to scroll, the scale by the rule");
  const desktop = (width, height, ratio = 1) => ({ width, height, deviceScaleFactor: ratio, isMobile: false, hasTouch: false });
  const tablet = { width: 820, height: 1180, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
  const table = [
    ["phone portrait", [kPhone]],
    ["phone landscape", [kPhoneSideways]],
    ["tablet", [tablet]],
    ["tablet landscape", [{ ...tablet, width: 1180, height: 820, isLandscape: true }]],
    ["1280x720", [desktop(1280, 720)]],
    ["1920x1080", [desktop(1920, 1080)]],
    ["3840x2160", [desktop(3840, 2160)]],
    ["1920x1200 to 1280x800", [desktop(1920, 1200), desktop(1280, 800)]],
    ["1280x800 back to 1920x1200", [desktop(1280, 800), desktop(1920, 1200)]],
    // Chromium's emulation tells a page of no change of the pixel ratio alone, so the window
    // moves to a screen of another size and ratio, as it would between two monitors.
    ["1920x1080 at 1x to 1600x900 at 2x", [desktop(1920, 1080), desktop(1600, 900, 2)]],
    ["phone turned sideways", [kPhone, kPhoneSideways]],
    ["phone turned back", [kPhoneSideways, kPhone]],
  ];
  context = await browser.createBrowserContext();
  for (const [what, steps] of table) {
    page = await context.newPage();
    await page.emulate({ viewport: steps[0], userAgent: steps[0].isMobile ? kPhoneAgent : "" });
    await open(page, `${url}?seed=${seed}`);
    for (const viewport of steps.slice(1)) {
      await page.emulate({ viewport, userAgent: viewport.isMobile ? kPhoneAgent : "" });
      await pause(150);
    }
    await pause(150);
    box = await layout(page);
    const device = { w: Math.floor(box.stage.w * box.ratio), h: Math.floor(box.stage.h * box.ratio) };
    const want = wantedScale(device.w, device.h);
    const scale = box.picture.w * box.ratio / 640;
    const byRule = want.whole ? Math.abs(scale - want.whole) < 0.001 : scale <= want.most + 1e-6 && scale >= want.most - 4 / 640;
    const last = steps[steps.length - 1];
    const whole = within(box.picture, box.viewport);
    const noScroll = box.scroll.w <= box.viewport.w && box.scroll.h <= box.viewport.h;
    const controls = box.controls.every((c) => within(c, box.viewport)) &&
                     (!box.padShown || box.buttons.every((b) => within(b, box.viewport)));
    // A phone turned sideways has the buttons beside the picture.
    const beside = !last.isLandscape || last.height > 560 || !box.padShown || box.buttons.every((b) => b.x >= box.picture.x + box.picture.w - 0.5);
    check(whole && noScroll && controls && byRule && beside,
          `${what}: picture ${box.picture.w.toFixed(0)}x${box.picture.h.toFixed(0)} CSS px at ${box.ratio}x, ` +
          `${want.whole ? `${want.whole}x whole` : `${scale.toFixed(3)}x, the most that fits`} in ${device.w}x${device.h} ` +
          `device px; inside ${whole}, no scroll ${noScroll}, controls on screen ${controls}, beside ${beside}`);
    await page.close();
  }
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
    const told = await until("the page to say so", () => page.evaluate(() =>
      document.getElementById("message").textContent === "A new version is ready: reload"), 15000).catch(() => false);
    const newCaches = await until("the old cache to go", async () => {
      const names = await page.evaluate(() => caches.keys());
      return names.length === 1 && names[0] !== oldCaches[0] ? names : null;
    }, 10000).catch(() => page.evaluate(() => caches.keys()));
    check(told && oldCaches.length === 1 && newCaches.length === 1 && newCaches[0] !== oldCaches[0] &&
          newCaches[0].startsWith("korvane-"),
          `the page says "A new version is ready: reload" (${told}); caches ${oldCaches.join(",")} then ${newCaches.join(",")}`);
    await page.reload();
    await until("the new title", async () => (await gameState(page))?.state === "running");
    const fresh = await page.evaluate(() => fetch("index.html").then((r) => r.text()));
    const after = await page.evaluate(() => Array.from(Module.korvane.readSave() ?? []));
    check(fresh.includes("the next build") && after.length === 409 && after.join() === before.join(),
          "after the reload the new build runs and the save is the one made before");
    await context.close();
  } finally {
    second.server.close();
  }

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
  const frames = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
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
