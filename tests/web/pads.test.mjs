// The browser's gamepad map, one look at the pad at a time: the keys each change gives, as
// the window's map gives them (Back combinations, Back alone on release, the stick's two
// thresholds so a stick resting near the edge does not repeat).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { runInNewContext } from "node:vm";

const inputJs = readFileSync(new URL("../../src/hosts/web/web_input.js", import.meta.url), "utf8");
const sandbox = { Module: {}, Map, Set, Math, Array };
runInNewContext(inputJs, sandbox);
const input = sandbox.Module.korvaneInput;

const kNames = { A: 0, B: 1, X: 2, Y: 3, LB: 4, RB: 5, LT: 6, RT: 7, Back: 8, Start: 9, LS: 10, RS: 11,
                 Up: 12, Down: 13, Left: 14, Right: 15, Home: 16 };

// Runs looks at one pad: each look names the buttons held then, and the stick's x ("x=0.9").
// Returns the keys of each look.
function looks(...held) {
  const state = input.newPadState();
  return held.map((look) => {
    const names = look.split(/\s+/).filter(Boolean);
    const x = Number((names.find((n) => n.startsWith("x=")) ?? "x=0").slice(2));
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
    for (const name of names) if (name in kNames) buttons[kNames[name]] = { pressed: true, value: 1 };
    return input.padStep(state, { buttons, axes: [x, 0, 0, 0] }).join(" ");
  });
}

test("each button gives its key once, when it goes down", () => {
  const cases = [["Left", "Left"], ["Right", "Right"], ["Down", "Down"], ["A", "Down"], ["Up", "Up"], ["B", "Up"],
                 ["Y", "h"], ["LB", "F1"], ["RB", "F2"], ["X", "Enter"], ["Start", "Enter"], ["LT", "Enter"],
                 ["RS", "Enter"], ["Home", "Enter"]];
  for (const [button, key] of cases) {
    assert.deepEqual(looks(button, button, ""), [key, "", ""], button);
  }
});

test("Back with A, B or Start saves, loads or ends; Back alone is Enter on release", () => {
  assert.deepEqual(looks("Back", "Back A", "Back", ""), ["", "s", "", ""]);
  assert.deepEqual(looks("Back", "Back B", "", ""), ["", "l", "", ""]);
  assert.deepEqual(looks("Back", "Back Start", "Back", ""), ["", "Esc", "", ""]);
  assert.deepEqual(looks("Back", "Back", ""), ["", "", "Enter"]);
  // A button Back does not combine with keeps its own key, and Back alone still gives Enter.
  assert.deepEqual(looks("Back", "Back Y", "Back", ""), ["", "h", "", "Enter"]);
  // A held before Back is a plain Down; Back then A again is a save.
  assert.deepEqual(looks("A", "A Back", "Back", "Back A", ""), ["Down", "", "", "s", ""]);
});

test("the stick moves once per push, and again only after it has come back to the middle", () => {
  assert.deepEqual(looks("x=0.9", "x=1", "x=0.3", "x=0.9", "x=0.1", "x=0.6"), ["Right", "", "", "", "", "Right"]);
  assert.deepEqual(looks("x=-0.6", "x=0.6", "x=0", "x=-0.4", "x=-0.5"), ["Left", "Right", "", "", "Left"]);
});

test("two buttons going down in the same look give both keys", () => {
  assert.deepEqual(looks("Left Y", ""), ["h Left", ""]);
});

// The page's own start, in a page of fakes: what it asks of the Gamepad API, and when.
test("the pads are not asked for until one connects, and polling stops when the last one leaves", () => {
  const listeners = new Map();
  const frames = [];
  let asked = 0;
  let connected = [];
  const target = { addEventListener: (type, listener) => listeners.set(type, listener) };
  const page = {
    Module: {}, Map, Set, Math, Array,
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
