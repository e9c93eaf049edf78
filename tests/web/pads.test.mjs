// The page's gamepad polling: when it asks the Gamepad API for the pads, and when it stops.
// What a look at a pad gives (Back combinations, Back alone on release, the stick's two
// thresholds) is the program's input edge, tested in tests/test_input_edge.cpp.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { runInNewContext } from "node:vm";

const inputJs = readFileSync(new URL("../../src/hosts/web/web_input.js", import.meta.url), "utf8");

// The page's own start, in a page of fakes: what it asks of the Gamepad API, and when.
test("the pads are not asked for until one connects, and polling stops when the last one leaves", () => {
  const listeners = new Map();
  const frames = [];
  let asked = 0;
  let connected = [];
  const target = { addEventListener: (type, listener) => listeners.set(type, listener) };
  const page = {
    // The program's side of a look, which names the buttons and applies the pad's rules
    // (input/edge.h, tested in tests/test_input_edge.cpp), stands still here.
    Module: { korvane: { padLook() {}, padCapture() {}, takeCapturedPad: () => null, forgetPad() {} } },
    Map, Set, Math, Array,
    document: target, window: target,
    navigator: { getGamepads: () => { ++asked; return connected; } },
    requestAnimationFrame: (callback) => frames.push(callback),
  };
  runInNewContext(inputJs, page);
  page.Module.korvaneInput.start();
  page.Module.korvaneInput.captureButton(() => {});
  page.Module.korvaneInput.cancelCapture();
  assert.equal(asked, 0, "no look at the pads before one is announced");
  assert.equal(frames.length, 0);

  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
  connected = [{ index: 0, connected: true, buttons, axes: [0, 0] }];
  listeners.get("gamepadconnected")({});
  const runFrame = () => frames.shift()();
  runFrame();
  assert.equal(asked, 1);
  assert.equal(frames.length, 1, "polling goes on while a pad is there");
  connected = [null];
  runFrame();
  assert.equal(frames.length, 0, "no frame asked for once the last pad has gone");
  assert.equal(asked, 2);
});
