// The page as others host it: build/korvane-web.zip (tools/dev web --zip) holds the page's
// files by relative names only; unpacked into a folder deep in another site's tree, it plays
// from there, and inside a cross-site iframe, to the native headless game's picture and save.
//   node tests/web/hosted.e2e.mjs [--zip build/korvane-web.zip] [--korvane build/debug/korvane]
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
const zip = resolve(args.zip ?? join(repo, "build/korvane-web.zip"));
const korvane = resolve(args.korvane ?? join(repo, "build/debug/korvane"));
for (const [what, path] of [["zip", zip], ["native korvane", korvane]]) {
  if (!existsSync(path)) { console.log(`FAIL: no ${what} at ${path}`); process.exit(1); }
}

const work = mkdtempSync(join(tmpdir(), "korvane-web-hosted-"));
let failures = 0;
function check(ok, text) { if (ok) console.log(`ok: ${text}`); else { failures++; console.log(`FAIL: ${text}`); } return ok; }
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, test, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await pause(20);
  }
}

function native(seed, script) {
  const dir = join(work, `native-${seed}`);
  mkdirSync(dir);
  execFileSync(korvane, ["--headless", "--save-dir", dir, "--seed", String(seed), "--keys", script,
                         "--screenshot", join(dir, "shot.png")], { cwd: dir });
  const png = PNG.sync.read(readFileSync(join(dir, "shot.png")));
  const rgb = Buffer.alloc(640 * 480 * 3);
  for (let i = 0, j = 0; i < png.data.length; i += 4, j += 3) png.data.copy(rgb, j, i, i + 3);
  return { rgb, save: readFileSync(join(dir, "korvane.sav")) };
}

// ---- The zip: relative names, and no address in its text files that leaves its folder ----
const names = execFileSync("unzip", ["-Z1", zip], { encoding: "utf8" }).trim().split("\n");
const relative = names.every((name) => !name.startsWith("/") && !name.split("/").includes("..") && !name.includes("\\"));
check(relative && ["index.html", "korvane.js", "korvane.wasm", "sw.js", "manifest.webmanifest"].every((n) => names.includes(n)),
      `the zip holds the page by relative names: ${names.join(" ")}`);
const site = join(work, "site");
const folder = join(site, "games", "puzzles", "korvane");
mkdirSync(folder, { recursive: true });
execFileSync("unzip", ["-q", zip, "-d", folder]);
const rooted = [];
for (const name of readdirSync(folder).filter((n) => /\.(html|js|webmanifest)$/.test(n) && n !== "korvane.js")) {
  const text = readFileSync(join(folder, name), "utf8");
  for (const match of text.matchAll(/(?:src|href|start_url|scope|"id")\s*[=:]\s*["'](\/[^"']*)["']|fetch\(\s*["'](\/[^"']*)["']/g)) {
    rooted.push(`${name}: ${match[1] ?? match[2]}`);
  }
}
check(rooted.length === 0, `no address in the page's own files starts at the site's root (${rooted.join(", ") || "none"})`);

// An embedding page of another site: 127.0.0.1 and localhost are different sites.
const host = await serve(site);
const embedder = join(work, "embedder");
mkdirSync(embedder);
const gameUrl = `${host.url}games/puzzles/korvane/?seed=4`;
writeFileSync(join(embedder, "index.html"),
  `<!doctype html><title>Another site</title><h1>Games</h1>\n` +
  `<iframe id="korvane" src="${gameUrl}" width="800" height="640" allow="fullscreen"></iframe>\n`);
const other = await serve(embedder, 0, "127.0.0.1");
const otherUrl = other.url.replace("127.0.0.1", "localhost");

const { browser, close } = await launch();
try {
  const seed = 4;
  const script = "Enter Left*2 Down*18 h Down*18 s";
  const expand = (keys) => keys.split(" ").flatMap((t) => { const [n, k] = t.split("*"); return Array(Number(k ?? 1)).fill(n); });
  const kBrowserKey = { Enter: "Enter", Left: "ArrowLeft", Right: "ArrowRight", Down: "ArrowDown", Up: "ArrowUp" };
  const want = native(seed, script);
  for (const [what, address] of [["from a folder deep in another site", gameUrl], ["in a cross-site iframe", otherUrl]]) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    page.on("pageerror", (error) => check(false, `page error: ${error.message}`));
    await page.goto(address);
    const frame = address === otherUrl
      ? await until("the frame", async () => page.frames().find((f) => f.url().startsWith(gameUrl.replace(/\?.*/, ""))))
      : page.mainFrame();
    const state = () => frame.evaluate(() => window.Module?.korvane ? { state: Module.korvane.state, waits: Module.korvane.waits } : null);
    await until("the title", async () => (await state())?.state === "running");
    await frame.focus("#game");
    for (const key of expand(script)) {
      const before = await state();
      await page.keyboard.press(kBrowserKey[key] ?? key);
      await until(`the game to take ${key}`, async () => {
        const now = await state();
        return now.state === "waiting" && now.waits > before.waits;
      });
    }
    const got = Buffer.from(await frame.evaluate(() => {
      const data = document.getElementById("game").getContext("2d").getImageData(0, 0, 640, 480).data;
      let text = "";
      for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
      return btoa(text);
    }), "base64");
    const saved = Buffer.from(await frame.evaluate(() => Array.from(Module.korvane.readSave() ?? [])));
    const box = await frame.evaluate(() => {
      const r = document.getElementById("game").getBoundingClientRect();
      return { w: r.width, h: r.height, inner: innerWidth, scroll: document.documentElement.scrollHeight <= innerHeight };
    });
    check(Buffer.compare(got, want.rgb) === 0 && Buffer.compare(saved, want.save) === 0 && box.w <= box.inner && box.scroll,
          `${what}: "${script}" plays to the native picture and save (picture ${box.w}x${box.h} CSS px, no scroll ${box.scroll})`);
    await context.close();
  }
} catch (error) {
  check(false, `${error.stack ?? error}`);
} finally {
  await close();
  host.server.close();
  other.server.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 ? "hosted page: all passed" : `hosted page: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
