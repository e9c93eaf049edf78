// The retrace clock of the browser host on made-up displays and clocks: 60 retraces a
// second whatever the display's refresh rate, with no frames at all in a hidden tab or a
// stalled one, and never a hang.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { runInNewContext } from "node:vm";

const hostJs = readFileSync(new URL("../../src/hosts/web/web_host.js", import.meta.url), "utf8");

// The page side of the host in a sandbox whose time, frames and timers the test drives.
function makeHost({ frameHz, hidden = false }) {
  let now = 0;
  let frames = [];
  let timers = new Map();
  let nextTimer = 1;
  const sandbox = {
    Module: {}, URLSearchParams, Promise, Math, Map, console, Infinity,
    document: { hidden },
    performance: { now: () => now },
    requestAnimationFrame: (callback) => { frames.push(callback); return frames.length; },
    setTimeout: (callback, ms) => { timers.set(nextTimer, { at: now + Math.max(0, ms), callback }); return nextTimer++; },
    clearTimeout: (id) => { timers.delete(id); },
  };
  runInNewContext(hostJs, sandbox);
  const host = sandbox.Module.korvane;
  const framePeriod = frameHz ? 1000 / frameHz : Infinity;
  let nextFrame = framePeriod;

  // Runs time forward to the next frame or timer and lets the promises settle.
  async function step() {
    const timer = [...timers.entries()].sort((a, b) => a[1].at - b[1].at)[0];
    const frameDue = frames.length > 0 && !hidden ? nextFrame : Infinity;
    if (!timer && frameDue === Infinity) throw new Error("nothing left to wake the game: it hangs");
    if (timer && timer[1].at <= frameDue) {
      now = Math.max(now, timer[1].at);
      timers.delete(timer[0]);
      timer[1].callback();
    } else {
      now = Math.max(now, frameDue);
      const due = frames;
      frames = [];
      nextFrame += framePeriod;
      for (const callback of due) callback(frameDue);
    }
    for (let i = 0; i < 5; i++) await Promise.resolve();
  }

  // The program's side, as WebHost::WaitRetrace does it: retrace n due at epoch + n/60 s,
  // the clock started afresh when it falls more than 250 ms behind.
  let epoch = 0, sinceEpoch = 0;
  async function retraces(count) {
    for (let n = 0; n < count; n++) {
      sinceEpoch++;
      let due = epoch + sinceEpoch * 1000 / 60;
      if (due + 250 < now) { epoch = now; sinceEpoch = 0; due = now; }
      let passed = false;
      host.waitRetrace(due).then(() => { passed = true; });
      for (let i = 0; i < 5; i++) await Promise.resolve();
      while (!passed) await step();
      now += 0.5;  // the palette load and the present between two retraces
    }
    return now;
  }
  return { retraces, frames: () => frames.length };
}

test("600 retraces take 10 s on displays of every refresh rate", async () => {
  for (const hz of [60, 59.94, 75, 120, 144, 240, 50, 30]) {
    const elapsed = await makeHost({ frameHz: hz }).retraces(600);
    assert.ok(Math.abs(elapsed - 10000) < 60, `${hz} Hz display: 600 retraces took ${elapsed.toFixed(0)} ms`);
  }
});

test("a hidden tab and a display that stops giving frames keep the 60 Hz pace on timers", async () => {
  const hidden = await makeHost({ frameHz: 60, hidden: true }).retraces(600);
  assert.ok(Math.abs(hidden - 10000) < 60, `hidden: ${hidden.toFixed(0)} ms`);
  const stalled = await makeHost({ frameHz: 0 }).retraces(600);
  assert.ok(Math.abs(stalled - 10000) < 250, `no frames: ${stalled.toFixed(0)} ms`);
});
