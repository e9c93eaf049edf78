// Touch buttons, taps on the picture and gamepads, put into korvane.js after web_host.js.
// Each press becomes a key of the game's table through the keyboard's own queue (a touch
// button's by name, Module.korvane.pressKey; a pad's through the program's input edge), so it
// obeys the same 15-key limit and flush-then-wait rule and a touch game records and replays
// like any other.

Module.korvaneInput = (function() {
  'use strict';

  // A held step-down button repeats as a held key does on the PC: the first repeat after
  // half a second, then ten a second.
  const kRepeatDelayMs = 500;
  const kRepeatMs = 100;
  const kRepeating = new Set(['Down']);
  // A finger that lifts this far (CSS px) from where it touched the picture was no tap.
  const kTapSlop = 24;

  function press(name) { Module.korvane.pressKey(name); }

  // ---- Touch buttons: any element with data-key, added to the page at any time ----

  // The fingers (or pens, or the mouse) down on a button or the picture, by pointer id.
  const held = new Map();

  function stopHold(pointerId) {
    const hold = held.get(pointerId);
    if (!hold) return null;
    held.delete(pointerId);
    clearTimeout(hold.timer);
    if (hold.button && ![...held.values()].some((other) => other.button === hold.button)) {
      hold.button.classList.remove('pressed');
    }
    return hold;
  }

  // A button that asks first (data-confirm, as End does) sends its key only on a yes.
  function activate(button) {
    const name = button.dataset.key;
    const question = button.dataset.confirm;
    if (!question) {
      press(name);
      return;
    }
    setTimeout(() => {
      if (window.confirm(question)) press(name);
    }, 0);
  }

  function inside(element, event) {
    const box = element.getBoundingClientRect();
    return event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top &&
        event.clientY <= box.bottom;
  }

  // A press counts when the pointer lifts over its button, so a gesture the browser takes
  // for itself (pointercancel) or a finger slid off sends nothing. A repeating button held
  // past the delay sends its key then, and again at the repeat rate until it lifts.
  function onPointerDown(event) {
    if (event.button !== 0) return;
    const button = event.target.closest && event.target.closest('[data-key]');
    const canvas = Module.canvas;
    if (button && !button.disabled) {
      event.preventDefault();  // keeps the focus, and the keys, on the game
      const hold = {button, timer: 0, sent: false};
      held.set(event.pointerId, hold);
      try {
        button.setPointerCapture(event.pointerId);
      } catch (ignored) { /* released already */
      }
      button.classList.add('pressed');
      const name = button.dataset.key;
      if (kRepeating.has(name)) {
        const repeat = () => {
          hold.sent = true;
          press(name);
          hold.timer = setTimeout(repeat, kRepeatMs);
        };
        hold.timer = setTimeout(repeat, kRepeatDelayMs);
      }
    } else if (event.target === canvas && event.pointerType !== 'mouse') {
      // The mouse only gives the picture the focus; a finger's tap is Enter.
      event.preventDefault();
      canvas.focus({preventScroll: true});
      held.set(event.pointerId, {button: null, timer: 0, x: event.clientX, y: event.clientY});
    }
  }

  function onPointerUp(event) {
    const hold = stopHold(event.pointerId);
    if (!hold) return;
    if (hold.button) {
      if (!hold.sent && inside(hold.button, event)) activate(hold.button);
    } else if (Math.hypot(event.clientX - hold.x, event.clientY - hold.y) <= kTapSlop) {
      press('Enter');
    }
  }

  function onPointerCancel(event) { stopHold(event.pointerId); }

  // A page that goes out of sight may never hear of its fingers lifting: a held button
  // stops there, sending nothing more.
  function stopAllHolds() {
    for (const pointerId of [...held.keys()]) stopHold(pointerId);
  }

  // Keyboard and screen-reader activation of a button comes as a click with no pointer.
  function onClick(event) {
    const button = event.target.closest && event.target.closest('[data-key]');
    if (button && event.detail === 0) activate(button);
  }

  // ---- Gamepads, polled on the animation frame while any is connected ----
  // Each look at a pad goes to the program as it is: the buttons held, by the standard
  // layout's numbers, and the left stick's x. The program's input edge (input/edge.h) names
  // the buttons as the window does and applies the Back chords, the stick's thresholds and
  // the player's bindings.
  function look(pad) {
    let held = 0;
    pad.buttons.forEach((button, index) => {
      const down = typeof button === 'object' ? button.pressed : button > 0.5;
      if (down && index < 32) held |= 1 << index;
    });
    const x = pad.axes && pad.axes.length > 0 ? pad.axes[0] : 0;
    Module.korvane.padLook(pad.index, held, Math.round(x * 32767));
  }

  // The settings panel captures the next button pressed on any pad, by name; what is held
  // when it starts does not count. With no pad connected yet the first one's connection
  // starts the polling that hears its button.
  let captureWaiter = null;
  function captureButton(take) {
    captureWaiter = take;
    if (Module.korvane) Module.korvane.padCapture(true);
    if (!padSeen) return;
    for (const pad of connectedPads()) look(pad);  // notes what is held now
    startPolling();
  }
  function cancelCapture() {
    captureWaiter = null;
    if (Module.korvane) Module.korvane.padCapture(false);
  }

  const pads = new Set();  // the indices of the pads seen
  let polling = false;
  // The pads are asked for (getGamepads) only once the browser has told of one: asking makes
  // Chromium read the pads many times a second for as long as the page is shown.
  let padSeen = false;

  function connectedPads() {
    const list = navigator.getGamepads ? navigator.getGamepads() : [];
    return Array.from(list || []).filter((pad) => pad && pad.connected !== false);
  }

  // How many times the pads have been looked at (the browser test waits for the next look).
  let looks = 0;
  function poll() {
    ++looks;
    const list = connectedPads();
    const seen = new Set();
    for (const pad of list) {
      seen.add(pad.index);
      pads.add(pad.index);
      look(pad);
      if (captureWaiter) {
        const name = Module.korvane.takeCapturedPad();
        if (name) {
          const take = captureWaiter;
          cancelCapture();
          take(name);
        }
      }
    }
    for (const index of [...pads])
      if (!seen.has(index)) {
        pads.delete(index);
        Module.korvane.forgetPad(index);
      }
    polling = list.length > 0;
    if (polling) requestAnimationFrame(poll);
  }

  function startPolling() {
    padSeen = true;
    if (polling) return;
    polling = true;
    requestAnimationFrame(poll);
  }

  function start() {
    document.addEventListener('pointerdown', onPointerDown);
    document.addEventListener('pointerup', onPointerUp);
    document.addEventListener('pointercancel', onPointerCancel);
    document.addEventListener('click', onClick);
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) stopAllHolds();
    });
    window.addEventListener('blur', stopAllHolds);
    // A long press on a button would open the browser's menu and cancel the hold.
    document.addEventListener('contextmenu', (event) => {
      if (event.target.closest && event.target.closest('[data-key]')) event.preventDefault();
    });
    // A pad already plugged in is announced too, at its first button: no look at the pads
    // before that. Polling stops by itself when the last pad has gone (poll).
    if (typeof navigator !== 'undefined' && navigator.getGamepads) window.addEventListener('gamepadconnected', startPolling);
  }

  return {start, captureButton, cancelCapture, get heldPointers() { return held.size; }, get looks() { return looks; }};
})();

Module.preRun = (Module.preRun || []).concat([() => Module.korvaneInput.start()]);
