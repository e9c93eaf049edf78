// Touch buttons, taps on the picture and gamepads, put into korvane.js after web_host.js.
// Each press becomes a key of the game's table, by name, through the keyboard's own queue
// (Module.korvane.pressKey), so it obeys the same 15-key limit and flush-then-wait rule and
// a touch game records and replays like any other.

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
  // Each button has SDL's name, as the window's bindings name it, by the standard layout's
  // numbers; the player's bindings (the program's, set by the page's settings) give its key.
  // Without them (the map's own test) the window's default map:
  //   d-pad Left/Right, left stick left/right   Left, Right
  //   d-pad Down, A                              Down
  //   d-pad Up, B                                Up
  //   Y                                          h
  //   left / right shoulder                      F1, F2
  //   Back + A, Back + B, Back + Start           s, l, Esc
  //   any other button, or Back alone            Enter
  const kButtonNames = ['a', 'b', 'x', 'y', 'leftshoulder', 'rightshoulder', '+lefttrigger', '+righttrigger',
                        'back', 'start', 'leftstick', 'rightstick', 'dpup', 'dpdown', 'dpleft', 'dpright', 'guide'];
  const kBack = 8;
  const kDefaultMap = new Map([
    ['dpleft', 'Left'], ['-leftx', 'Left'], ['dpright', 'Right'], ['+leftx', 'Right'], ['dpdown', 'Down'],
    ['a', 'Down'], ['dpup', 'Up'], ['b', 'Up'], ['y', 'h'], ['leftshoulder', 'F1'], ['rightshoulder', 'F2'],
    ['back+a', 's'], ['back+b', 'l'], ['back+start', 'Esc'],
  ]);
  // The key a named button sends, or null when nothing binds it.
  function boundKey(name) {
    if (Module.korvane && Module.korvane.padKey) return Module.korvane.padKey(name);
    return kDefaultMap.get(name) || null;
  }
  // The stick counts as pushed beyond this, and as back in the middle inside kStickRelease.
  const kStickPush = 16000 / 32767;
  const kStickRelease = 8000 / 32767;

  function newPadState() { return {pressed: [], backHeld: false, backUsed: false, stick: 0}; }

  // What one button going down is called: Back is held for a combination and named only on
  // its release, alone; with Back held a button makes a combination when one is bound (or,
  // capturing, always).
  function buttonDownName(state, index, capturing) {
    if (index === kBack) {
      state.backHeld = true;
      state.backUsed = false;
      return null;  // Back alone gives its key on release, so Back + A gives only "s"
    }
    const name = kButtonNames[index] || 'guide';
    if (state.backHeld && (capturing || boundKey('back+' + name))) {
      state.backUsed = true;
      return 'back+' + name;
    }
    return name;
  }

  function buttonUpName(state, index) {
    if (index !== kBack || !state.backHeld) return null;
    state.backHeld = false;
    return state.backUsed ? null : 'back';
  }

  // The names of what one look at a pad shows changed since the last look.
  function padNames(state, pad, capturing) {
    const names = [];
    const add = (name) => {
      if (name) names.push(name);
    };
    pad.buttons.forEach((button, index) => {
      const down = typeof button === 'object' ? button.pressed : button > 0.5;
      const was = !!state.pressed[index];
      state.pressed[index] = down;
      if (down && !was) add(buttonDownName(state, index, capturing));
      if (!down && was) add(buttonUpName(state, index));
    });
    const x = pad.axes && pad.axes.length > 0 ? pad.axes[0] : 0;
    if (x <= -kStickPush && state.stick !== -1) {
      state.stick = -1;
      add('-leftx');
    } else if (x >= kStickPush && state.stick !== 1) {
      state.stick = 1;
      add('+leftx');
    } else if (x > -kStickRelease && x < kStickRelease)
      state.stick = 0;
    return names;
  }

  // The keys one look at a pad gives: a button nothing binds is Enter (it ends the title), a
  // stick pushed where nothing binds it gives nothing.
  function padStep(state, pad) {
    const keys = [];
    for (const name of padNames(state, pad, false)) {
      const key = boundKey(name);
      if (key)
        keys.push(key);
      else if (!/^[-+](left|right)[xy]$/.test(name))
        keys.push('Enter');
    }
    return keys;
  }

  // The settings panel captures the next button pressed on any pad, by name. With no pad
  // connected yet the first one's connection starts the polling that hears its button.
  let captureWaiter = null;
  function captureButton(take) {
    captureWaiter = take;
    if (!padSeen) return;
    for (const pad of connectedPads()) {
      const state = newPadState();
      padNames(state, pad, true);  // what is held already does not count
      pads.set(pad.index, state);
    }
    startPolling();
  }
  function cancelCapture() { captureWaiter = null; }

  const pads = new Map();  // gamepad index -> its state
  let polling = false;
  // The pads are asked for (getGamepads) only once the browser has told of one: asking makes
  // Chromium read the pads many times a second for as long as the page is shown.
  let padSeen = false;

  function connectedPads() {
    const list = navigator.getGamepads ? navigator.getGamepads() : [];
    return Array.from(list || []).filter((pad) => pad && pad.connected !== false);
  }

  function poll() {
    const list = connectedPads();
    const seen = new Set();
    for (const pad of list) {
      seen.add(pad.index);
      if (!pads.has(pad.index)) pads.set(pad.index, newPadState());
      if (captureWaiter) {
        const name = padNames(pads.get(pad.index), pad, true)[0];
        if (name) {
          const take = captureWaiter;
          captureWaiter = null;
          take(name);
        }
        continue;
      }
      for (const name of padStep(pads.get(pad.index), pad)) press(name);
    }
    for (const index of [...pads.keys()])
      if (!seen.has(index)) pads.delete(index);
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

  return {start, padStep, newPadState, captureButton, cancelCapture, get heldPointers() { return held.size; }};
})();

Module.preRun = (Module.preRun || []).concat([() => Module.korvaneInput.start()]);
