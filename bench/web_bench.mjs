// The browser build's figures: the sizes of korvane.wasm, korvane.js and the whole page,
// plain and gzipped; the bytes a first visit costs (as the test server counts them, the
// offline copy included) and its layout shift; the cold start (a fresh browser and profile
// each round) to the first frame beside a plain canvas page's (web/plain.html), and on a slow
// link beside an earlier commit's page (--against, which bench/web_run builds); the title
// beside the floor page (web/floor.html); and the CPU the browser uses while the game waits
// for a key beside the plain page doing nothing, and beside the same tab running a busy loop.
//   node bench/web_bench.mjs [build/web] [seconds] [rounds] [--against build/web-519b107] [--cold]
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { basename, join, resolve } from "node:path";
import { gzipSync } from "node:zlib";
import { launch } from "../tests/web/browser.mjs";
import { serve } from "../tests/web/server.mjs";

const args = process.argv.slice(2);
// --cold: the sizes and the cold start only.
const coldOnly = args.includes("--cold");
if (coldOnly) args.splice(args.indexOf("--cold"), 1);
const againstAt = args.indexOf("--against");
const againstDir = againstAt >= 0 ? resolve(args.splice(againstAt, 2)[1]) : null;
const webDir = resolve(args[0] ?? "build/web");
const seconds = Number(args[1] ?? 5);
const rounds = Number(args[2] ?? 5);
const ticksPerSecond = 100;  // USER_HZ on Linux
// The page's wasm, gzipped, stays within this.
const kWasmGoalKiB = 70;
// Chromium's DevTools "Slow 3G": 400 kbit/s each way, 2 s of latency.
const kSlow3G = { download: ((500 * 1000) / 8) * 0.8, upload: ((500 * 1000) / 8) * 0.8, latency: 400 * 5 };

console.log("== sizes");
const sizeLine = (name, plain, gzipped) =>
  console.log(`${name.padEnd(14)} ${(plain / 1024).toFixed(1).padStart(8)} KB   gzipped ${(gzipped / 1024).toFixed(1).padStart(7)} KB`);
for (const name of ["korvane.wasm", "korvane.js", "index.html"]) {
  const bytes = readFileSync(join(webDir, name));
  sizeLine(name, bytes.length, gzipSync(bytes, { level: 9 }).length);
}
// A first visit fetches every file of the folder: the service worker keeps them all offline.
const everyFile = readdirSync(webDir).map((name) => readFileSync(join(webDir, name)));
sizeLine(`page (${everyFile.length} files)`, everyFile.reduce((sum, bytes) => sum + bytes.length, 0),
         everyFile.reduce((sum, bytes) => sum + gzipSync(bytes, { level: 9 }).length, 0));

const gzippedKiB = (dir, name) => gzipSync(readFileSync(join(dir, name)), { level: 9 }).length / 1024;
if (againstDir && existsSync(join(againstDir, "korvane.wasm"))) {
  const now = gzippedKiB(webDir, "korvane.wasm");
  const then = gzippedKiB(againstDir, "korvane.wasm");
  console.log(`korvane.wasm gzipped: ${now.toFixed(1)} KB here, ${then.toFixed(1)} KB at ${basename(againstDir)}; ` +
              `goal <= ${kWasmGoalKiB} KB ${now <= kWasmGoalKiB ? "met" : "MISSED"}`);
} else {
  const now = gzippedKiB(webDir, "korvane.wasm");
  console.log(`korvane.wasm gzipped: ${now.toFixed(1)} KB; goal <= ${kWasmGoalKiB} KB ${now <= kWasmGoalKiB ? "met" : "MISSED"}`);
}

// User and system CPU ticks of a process and all of its descendants.
function treeTicks(root) {
  const children = new Map();
  const ticks = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${entry}/stat`, "utf8"); } catch { continue; }
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    const pid = Number(entry), parent = Number(fields[1]);
    ticks.set(pid, Number(fields[11]) + Number(fields[12]));
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  let total = 0;
  const stack = [root];
  while (stack.length > 0) {
    const pid = stack.pop();
    total += ticks.get(pid) ?? 0;
    stack.push(...(children.get(pid) ?? []));
  }
  return total;
}

// Percent of one core over ms: the whole browser, and the tab's own main thread (the time
// its tasks ran, as the page's performance metrics count it).
async function cpuShare(pid, page, ms) {
  const tasks0 = (await page.metrics()).TaskDuration;
  const t0 = treeTicks(pid), w0 = performance.now();
  await new Promise((r) => setTimeout(r, ms));
  const t1 = treeTicks(pid), w1 = performance.now();
  const tasks1 = (await page.metrics()).TaskDuration;
  const wall = (w1 - w0) / 1000;
  return { browser: ((t1 - t0) / ticksPerSecond) / wall * 100, tab: (tasks1 - tasks0) / wall * 100 };
}

async function until(test, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (!(await test())) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Frames the browser drew in ms, from its own trace (one DrawFrame a frame put on the screen).
async function framesDrawn(page, ms) {
  await page.tracing.start({ categories: ["devtools.timeline", "disabled-by-default-devtools.timeline.frame"] });
  await new Promise((r) => setTimeout(r, ms));
  const trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString("utf8"));
  return trace.traceEvents.filter((e) => e.name === "DrawFrame").length;
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

// The title of a page: the browser's CPU (all its processes) and the tab's over `seconds`,
// then the frames drawn over as long again; per frame drawn = CPU / frames a second.
async function titleFigures(page, pid, pageUrl, ready) {
  await page.goto(pageUrl);
  await until(() => page.evaluate(ready));
  await new Promise((r) => setTimeout(r, 1000));
  const share = await cpuShare(pid, page, seconds * 1000);
  const fps = (await framesDrawn(page, seconds * 1000)) / seconds;
  return { browser: share.browser, tab: share.tab, fps, perFrameMs: fps > 0 ? share.browser * 10 / fps : 0,
           tabPerFrameMs: fps > 0 ? share.tab * 10 / fps : 0 };
}

let missed = 0;
// "| figure | Korvane | reference | ratio [range] | goal |" from each round's pair.
function goalRow(what, unit, game, reference, goal) {
  const ratios = game.map((g, i) => (reference[i] > 0 ? g / reference[i] : NaN)).filter((r) => !Number.isNaN(r));
  const ratio = ratios.length ? median(ratios) : NaN;
  const met = ratio <= goal;
  if (!met) ++missed;
  console.log(`| ${what.padEnd(34)} | ${median(game).toFixed(3).padStart(8)} ${unit.padEnd(3)} | ` +
              `${median(reference).toFixed(3).padStart(8)} ${unit.padEnd(3)} | ${ratio.toFixed(2).padStart(5)}x | ` +
              `${ratios.length ? Math.min(...ratios).toFixed(2) + "-" + Math.max(...ratios).toFixed(2) : "-"} | ` +
              `<= ${goal.toFixed(2)}x ${met ? "met" : "MISSED"} |`);
}

const { server, url, requests } = await serve(webDir);
const floorServer = await serve(resolve(new URL(".", import.meta.url).pathname, "web"));

// A cold start: a browser of its own with a fresh profile (no cache, no database, no service
// worker), the page's start to the first picture its own script put on its canvas (the
// game's first present; the plain page's one putImageData). Beside it, where the time went:
// when the last of the page's files had arrived, and when its parsing ended.
async function coldFirstFrame(pageUrl, firstFrame, marks) {
  const cold = await launch();
  try {
    const page = await cold.browser.newPage();
    await page.goto(pageUrl);
    await until(() => page.evaluate(firstFrame));
    const ms = await page.evaluate(firstFrame);
    if (marks) {
      marks.push(await page.evaluate(() => ({
        arrived: Math.max(...performance.getEntriesByType("resource").filter((e) => /korvane\.(js|wasm)$/.test(e.name))
          .map((e) => e.responseEnd)),
        parsed: performance.getEntriesByType("navigation")[0].domContentLoadedEventStart,
      })));
    }
    return ms;
  } finally {
    await cold.close();
  }
}
console.log(`\n== cold start to the first frame: ${rounds} interleaved rounds, a fresh browser and profile each; ` +
            "the reference is a plain canvas page");
const coldGame = [], coldPlain = [], coldMarks = [];
for (let round = 0; round < rounds; round++) {
  const game = () => coldFirstFrame(`${url}?seed=1`, () => window.Module?.korvane?.firstFrameMs ?? null, coldMarks);
  const plain = () => coldFirstFrame(`${floorServer.url}plain.html`, () => window.plain?.firstFrameMs ?? null);
  if (round % 2 === 0) {
    coldGame.push(await game());
    coldPlain.push(await plain());
  } else {
    coldPlain.push(await plain());
    coldGame.push(await game());
  }
}
console.log(`| ${"figure".padEnd(34)} | ${"Korvane".padEnd(12)} | ${"reference".padEnd(12)} | ratio  | range | goal |`);
goalRow("cold start -> first frame", "ms", coldGame, coldPlain, 1.5);
console.log(`  the game page, medians: korvane.js and korvane.wasm here at ${median(coldMarks.map((m) => m.arrived)).toFixed(1)} ms, ` +
            `the page parsed at ${median(coldMarks.map((m) => m.parsed)).toFixed(1)} ms, ` +
            `the first frame at ${median(coldGame).toFixed(1)} ms`);
if (coldOnly) {
  console.log(missed === 0 ? "every goal met" : `${missed} goal(s) missed`);
  server.close();
  floorServer.server.close();
  process.exit(0);
}

const { browser, close } = await launch();
try {
  const page = await browser.newPage();

  console.log("\n== the first visit, on a phone: what the server sends until the offline copy is whole");
  {
    const context = await browser.createBrowserContext();
    const phone = await context.newPage();
    await phone.emulate({ viewport: { width: 375, height: 667, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
                          userAgent: "Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile Safari/537.36" });
    await phone.evaluateOnNewDocument(() => {
      window.korvaneShift = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.korvaneShift += entry.value;
      }).observe({ type: "layout-shift", buffered: true });
    });
    const from = requests.length;
    await phone.goto(url);
    await until(() => phone.evaluate(async () => {
      if (!navigator.serviceWorker?.controller) return false;
      const names = await caches.keys();
      return names.length === 1 && (await (await caches.open(names[0])).keys()).length > 0;
    }));
    await new Promise((r) => setTimeout(r, 500));
    const visit = requests.slice(from);
    const sent = visit.filter((r) => r.status === 200);
    const paths = new Set(sent.map((r) => r.path));
    const bytes = sent.reduce((sum, r) => sum + r.bytes, 0);
    // What a host that compresses would send for the same answers.
    const fileOf = (path) => join(webDir, path === "/" ? "index.html" : path.slice(1));
    const gzipped = sent.reduce((sum, r) => sum + gzipSync(readFileSync(fileOf(r.path)), { level: 9 }).length, 0);
    console.log(`first visit    ${(bytes / 1024).toFixed(1)} KiB (gzipped ${(gzipped / 1024).toFixed(1)} KiB) in ` +
                `${sent.length} answers with a body, ${paths.size} files, ` +
                `${sent.length === paths.size ? "each once" : "SOME TWICE"}; ` +
                `${visit.length - sent.length} answered "not modified"`);
    console.log(`layout shift   ${(await phone.evaluate(() => window.korvaneShift)).toFixed(3)}`);
    await context.close();
  }

  if (againstDir) {
    // A first visit on a slow link (Chromium's "Slow 3G"), each load in a fresh context with
    // nothing cached, the two pages taking turns.
    console.log(`\n== first frame on a slow link (Slow 3G, nothing cached): here and at ${basename(againstDir)}`);
    const againstServer = await serve(againstDir);
    const slowFirst = async (pageUrl) => {
      const context = await browser.createBrowserContext();
      try {
        const slow = await context.newPage();
        await slow.emulateNetworkConditions(kSlow3G);
        await slow.goto(`${pageUrl}?seed=1`, { timeout: 120000 });
        await until(() => slow.evaluate(() => window.Module?.korvane?.firstFrameMs != null), 120000);
        return await slow.evaluate(() => Module.korvane.firstFrameMs);
      } finally {
        await context.close();
      }
    };
    const here = [], there = [];
    for (let run = 0; run < 3; run++) {
      here.push(await slowFirst(url));
      there.push(await slowFirst(againstServer.url));
    }
    againstServer.server.close();
    const hereMs = median(here), thereMs = median(there);
    console.log(`| ${"slow-link first frame".padEnd(22)} | ${"here".padStart(9)} | ${basename(againstDir).padStart(16)} |`);
    console.log(`| ${"median of 3 loads".padEnd(22)} | ${(hereMs / 1000).toFixed(2).padStart(7)} s | ` +
                `${(thereMs / 1000).toFixed(2).padStart(14)} s | ${hereMs <= thereMs * 1.05 ? "no slower: met" : "SLOWER"}`);
    console.log(`  loads here ${here.map((t) => (t / 1000).toFixed(2)).join(", ")} s; there ` +
                `${there.map((t) => (t / 1000).toFixed(2)).join(", ")} s`);
  }

  console.log("\n== the title's retrace clock in a visible tab (60 wanted)");
  await page.goto(`${url}?seed=1`);
  await until(() => page.evaluate(() => window.Module?.korvane?.state === "running"));
  const r0 = await page.evaluate(() => [Module.korvane.retraces, performance.now()]);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const r1 = await page.evaluate(() => [Module.korvane.retraces, performance.now()]);
  console.log(`retraces a second ${((r1[0] - r0[0]) / ((r1[1] - r0[1]) / 1000)).toFixed(2)}`);

  const pid = browser.process().pid;
  console.log(`\n== the title against the floor page: ${rounds} interleaved rounds of ${seconds} s; ratio = Korvane / floor, median [range]`);
  const game = [], floor = [];
  // The floor shows its canvas as large as the game's page shows the game's.
  await page.goto(`${url}?seed=1`);
  await until(() => page.evaluate(() => window.Module?.korvane?.state === "running"));
  const shown = await page.evaluate(() => {
    const canvas = document.getElementById("game");
    const box = canvas.getBoundingClientRect();
    return `width=${box.width}&height=${box.height}&rendering=${getComputedStyle(canvas).imageRendering}`;
  });
  console.log(`the game's canvas is shown at ${shown}; the floor's at the same`);
  for (let round = 0; round < rounds; round++) {
    const measureGame = () => titleFigures(page, pid, `${url}?seed=1`, () => window.Module?.korvane?.state === "running");
    const measureFloor = () => titleFigures(page, pid, `${floorServer.url}floor.html?${shown}`, () => window.floor?.ready === true);
    if (round % 2 === 0) {
      game.push(await measureGame());
      floor.push(await measureFloor());
    } else {
      floor.push(await measureFloor());
      game.push(await measureGame());
    }
  }
  const figure = (what, unit, key, goal) => {
    const ratios = game.map((g, i) => (floor[i][key] > 0 ? g[key] / floor[i][key] : NaN)).filter((r) => !Number.isNaN(r));
    const ratio = ratios.length ? median(ratios) : NaN;
    const verdict = goal ? (ratio <= goal ? `<= ${goal.toFixed(2)}x met` : `<= ${goal.toFixed(2)}x MISSED`) : "";
    if (goal && !(ratio <= goal)) ++missed;
    console.log(`| ${what.padEnd(34)} | ${median(game.map((g) => g[key])).toFixed(3).padStart(8)} ${unit.padEnd(3)} | ` +
                `${median(floor.map((f) => f[key])).toFixed(3).padStart(8)} ${unit.padEnd(3)} | ${ratio.toFixed(2).padStart(5)}x | ` +
                `${ratios.length ? Math.min(...ratios).toFixed(2) + "-" + Math.max(...ratios).toFixed(2) : "-"} | ${verdict} |`);
  };
  console.log(`| ${"figure".padEnd(34)} | ${"Korvane".padEnd(12)} | ${"floor".padEnd(12)} | ratio  | range | goal |`);
  figure("browser CPU per frame drawn", "ms", "perFrameMs", 1.2);
  figure("tab's main thread per frame drawn", "ms", "tabPerFrameMs", 0);
  figure("browser CPU on the title", "%", "browser", 0);
  figure("frames drawn a second", "/s", "fps", 0);

  console.log(`\n== waiting for a key against the plain page doing nothing: ${rounds} interleaved rounds of ${seconds} s, ` +
              "the whole browser's CPU");
  const waitingPlain = async () => {
    await page.goto(`${floorServer.url}plain.html`);
    await until(() => page.evaluate(() => window.plain?.firstFrameMs != null));
    await new Promise((r) => setTimeout(r, 500));
    return cpuShare(pid, page, seconds * 1000);
  };
  const waitingGame = async () => {
    await page.goto(`${url}?seed=1`);
    await until(() => page.evaluate(() => window.Module?.korvane?.state === "running"));
    await page.focus("#game");
    await page.keyboard.press("Enter");
    await until(() => page.evaluate(() => Module.korvane.state === "waiting"));
    await new Promise((r) => setTimeout(r, 500));
    return cpuShare(pid, page, seconds * 1000);
  };
  const waitGame = [], waitPlain = [];
  for (let round = 0; round < rounds; round++) {
    if (round % 2 === 0) {
      waitGame.push(await waitingGame());
      waitPlain.push(await waitingPlain());
    } else {
      waitPlain.push(await waitingPlain());
      waitGame.push(await waitingGame());
    }
  }
  // The scheduler counts in ticks of 10 ms: a share below one tick over the phase counts as one.
  const tick = 100 / ticksPerSecond / seconds;
  console.log(`| ${"figure".padEnd(34)} | ${"Korvane".padEnd(12)} | ${"plain page".padEnd(12)} | ratio  | range | goal |`);
  goalRow("browser CPU waiting for a key", "%", waitGame.map((w) => Math.max(w.browser, tick)),
          waitPlain.map((w) => Math.max(w.browser, tick)), 1.2);
  console.log(missed === 0 ? "every goal met" : `${missed} goal(s) missed`);

  console.log(`\n== CPU, % of one core over ${seconds} s: the tab's main thread, and all of Chromium's processes`);
  await page.goto("about:blank");
  await new Promise((r) => setTimeout(r, 500));
  const blank = await cpuShare(pid, page, seconds * 1000);
  const waiting = await waitingGame();
  await page.evaluate(() => {
    // The same tab, never idle: a busy loop in slices, so the page stays responsive.
    const spin = () => { const end = performance.now() + 50; while (performance.now() < end) { /* busy */ } setTimeout(spin, 0); };
    spin();
  });
  const busy = await cpuShare(pid, page, seconds * 1000);
  const row = (what, share) =>
    console.log(`${what.padEnd(18)} tab ${share.tab.toFixed(2).padStart(6)} %   whole browser ${share.browser.toFixed(2).padStart(6)} %`);
  row("blank page", blank);
  row("waiting for a key", waiting);
  row("busy loop", busy);
} finally {
  await close();
  server.close();
  floorServer.server.close();
}
