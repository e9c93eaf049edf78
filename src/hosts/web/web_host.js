// The page side of the browser host, put at the top of korvane.js. The page (index.html)
// gives Module.canvas before loading korvane.js; everything the program needs from the page
// goes through Module.korvane.

Module.korvane = (function() {
  'use strict';

  // Browser key names to the names of the game's shared key table; the program keeps the
  // queue (15 keys, as the PC's buffer) and looks each name up when the game reads it. The
  // keypad gives "ArrowUp" and so on with NumLock off, digits with it on, as on the PC. F11
  // and Alt+Enter stay the browser's (fullscreen).
  const kBrowserNames = new Map([
    ['Escape', 'Esc'],
    ['Enter', 'Enter'],
    ['Backspace', 'Backspace'],
    ['Tab', 'Tab'],
    [' ', 'Space'],
    ['ArrowUp', 'Up'],
    ['ArrowLeft', 'Left'],
    ['ArrowRight', 'Right'],
    ['ArrowDown', 'Down'],
    ['Home', 'Home'],
    ['End', 'End'],
    ['PageUp', 'PgUp'],
    ['PageDown', 'PgDn'],
    ['Insert', 'Ins'],
    ['Delete', 'Del'],
    ['F1', 'F1'],
    ['F2', 'F2'],
    ['F3', 'F3'],
    ['F4', 'F4'],
    ['F5', 'F5'],
    ['F6', 'F6'],
    ['F7', 'F7'],
    ['F8', 'F8'],
    ['F9', 'F9'],
    ['F10', 'F10'],
    ['F12', 'F12'],
  ]);

  // Calls the program with a string on its stack.
  function withString(text, call) {
    const stack = stackSave();
    try {
      const bytes = lengthBytesUTF8(text) + 1;
      const pointer = stackAlloc(bytes);
      stringToUTF8(text, pointer, bytes);
      return call(pointer);
    } finally {
      stackRestore(stack);
    }
  }

  // The table name of a keydown, or null when the game does not take it (then the browser
  // keeps it: Ctrl and Alt shortcuts, F11, Shift+Tab out of the game, dead keys).
  function keyNameOf(event) {
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if (!altGraph && (event.ctrlKey || event.altKey || event.metaKey)) {
      // Ctrl+[ is code 27 on the PC, Escape, as in the window.
      if (event.ctrlKey && !event.altKey && !event.metaKey && event.key === '[') return 'Esc';
      return null;
    }
    if (event.key === 'Tab' && event.shiftKey) return null;
    // The keypad's keys are keys of their own for the bindings while they type characters
    // (NumLock on); with NumLock off they are the cursor block's.
    if (event.code && event.code.startsWith('Numpad')) {
      const typed = event.key === 'Enter' ? 'Enter' : event.key.length === 1 ? event.key : null;
      if (typed !== null) return 'KP' + typed;
    }
    const named = kBrowserNames.get(event.key);
    // Shift with a function key has a code of its own on the PC (Shift+F1 is 84), as in the window.
    if (named && event.shiftKey && /^F[0-9]+$/.test(named)) return 'Shift+' + named;
    if (named) return named;
    if (event.key.length === 1) {
      const code = event.key.charCodeAt(0);
      if (code > 0x20 && code < 0x7f) return event.key;
    }
    return null;
  }

  // What the game reads for a keydown, as bytes (the program's table), or null.
  function keyFromEvent(event) {
    const name = keyNameOf(event);
    if (name === null) return null;
    return withString(name, (pointer) => {
      const stack = stackSave();
      try {
        const out = stackAlloc(8);
        const length = _korvane_key_string(pointer, out, 8);
        return length > 0 ? Array.from(HEAPU8.subarray(out, out + length)) : null;
      } finally {
        stackRestore(stack);
      }
    });
  }

  let keyWaiter = null;
  let state = 'loading';
  // While a recording plays on the canvas ('watching', then 'watched' once it has run out)
  // the player's keys are dropped, and the game's own waits do not change the state.
  let watching = false;
  let counters = null;
  let waits = 0;
  let playAgainWaiter = null;
  let firstFrameMs = null;
  // How many retraces had passed when the picture on the canvas was put there.
  let presentedAfter = 0;
  let retraces = 0;
  let context2d = null;
  let saveDir = '/save';
  let syncChain = Promise.resolve();

  function canvas() { return Module.canvas; }

  function wakeForKey() {
    if (keyWaiter) {
      const wake = keyWaiter;
      keyWaiter = null;
      wake();
    }
  }

  function queueKey(name) {
    if (state === 'ended' || watching) return;
    withString(name, _korvane_queue_key);
    wakeForKey();
  }

  // A key pressed goes through the player's bindings (the program's); a touch button or a
  // pad names its command's key and comes through pressKey.
  function onKeyDown(event) {
    const name = keyNameOf(event);
    if (name === null) return;
    event.preventDefault();
    if (state === 'ended' || watching) return;
    withString(name, _korvane_queue_pressed_key);
    wakeForKey();
  }

  // A look at a pad (web_input.js): the program applies the pad's rules and queues its keys.
  function padLook(index, held, x) {
    if (!runtimeInitialized || state === 'ended') return;
    const before = _korvane_queued_keys();
    _korvane_pad_look(index, held, x);
    if (_korvane_queued_keys() > before) wakeForKey();
  }
  function forgetPad(index) {
    if (runtimeInitialized) _korvane_pad_forget(index);
  }
  function padCapture(on) {
    if (runtimeInitialized) _korvane_pad_capture(on ? 1 : 0);
  }
  // The button captured, by name, or null.
  function takeCapturedPad() {
    if (!runtimeInitialized) return null;
    const stack = stackSave();
    try {
      const out = stackAlloc(32);
      const length = _korvane_pad_captured(out, 32);
      return length > 0 ? UTF8ToString(out, length) : null;
    } finally {
      stackRestore(stack);
    }
  }

  // The player's bindings (web/settings.js) as data: per command, in the table's order, its
  // key names and pad button names. The program applies them by its own rules.
  function applyBindings(commands) {
    if (!runtimeInitialized || !commands) return;
    commands.forEach((command, index) => {
      for (const name of command.keys) withString(name, (pointer) => _korvane_bindings_add(0, index, pointer));
      for (const name of command.pad) withString(name, (pointer) => _korvane_bindings_add(1, index, pointer));
    });
    _korvane_bindings_apply();
  }

  // The program asks for the page's bindings as it starts.
  function takePageBindings() {
    if (typeof window !== 'undefined' && window.korvaneSettings) applyBindings(window.korvaneSettings.bindings());
  }

  // A key by its name in the table, from a touch button or a gamepad: the keyboard's queue.
  function pressKey(name) { queueKey(name); }

  // One ImageData over the program's pixels, made again only when the program's memory moved;
  // of it only the rectangle x, y, w, h changed, and only that is put on the canvas.
  let image = null;
  function present(pointer, width, height, x, y, w, h) {
    if (!context2d) context2d = canvas().getContext('2d', {alpha: false});
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== pointer || image.width !== width ||
        image.height !== height) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pointer, width * height * 4), width, height);
    }
    context2d.putImageData(image, 0, 0, x, y, w, h);
    presentedAfter = retraces;
    if (firstFrameMs === null) firstFrameMs = performance.now();
    if (Module.onPresent) Module.onPresent(presentedAfter);
  }

  // Retrace times are in the clock requestAnimationFrame stamps its frames with. A frame
  // counts from half a period before the retrace is due, so a 60 Hz display passes one
  // retrace a frame and a faster one still keeps the 60 Hz pace; a retrace already that
  // close when asked for passes at once, so a slower display catches up. A hidden tab gets
  // no frames, and a covered window may get none: then a timer stands in for them, so the
  // game never hangs.
  const kHalfPeriodMs = 1000 / 120;
  const kFrameGraceMs = 100;
  const kStalledMs = 250;
  let lastFrameAt = -Infinity;
  function waitRetrace(dueMs) {
    ++retraces;
    return new Promise((resolve) => {
      let done = false;
      let timer = 0;
      const finish = () => {
        if (!done) {
          done = true;
          clearTimeout(timer);
          resolve();
        }
      };
      if (performance.now() >= dueMs - kHalfPeriodMs) {
        finish();
        return;
      }
      const onFrame = (time) => {
        lastFrameAt = performance.now();
        if (done) return;
        if (time >= dueMs - kHalfPeriodMs)
          finish();
        else
          requestAnimationFrame(onFrame);
      };
      const framesCome = !document.hidden && performance.now() - lastFrameAt < kStalledMs;
      timer = setTimeout(finish, Math.max(0, dueMs - performance.now()) + (framesCome ? kFrameGraceMs : 0));
      if (!document.hidden) requestAnimationFrame(onFrame);
    });
  }

  function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

  // The program asks only when no key is queued.
  function waitForKey() {
    ++waits;
    setState('waiting');
    return new Promise((resolve) => {
      keyWaiter = () => {
        setState('running');
        resolve();
      };
    });
  }

  // The program's own states ('running' for a game of the player's, 'watching' for a
  // recording, 'ended', 'watched') and the waits' ('waiting', 'running').
  function setState(next) {
    if (watching && (next === 'waiting' || next === 'running')) return;
    state = next;
    canvas().dataset.state = next;
    if (Module.onStateChange) Module.onStateChange(next);
  }

  // The program's states, as it starts a game, a recording or ends one.
  function setGameState(next) {
    watching = next === 'watching' || next === 'watched';
    state = next;
    canvas().dataset.state = next;
    if (Module.onStateChange) Module.onStateChange(next);
  }

  // The score panel as the game drew it: the points, the triples and their average (null
  // while there are no triples, when the panel shows no average).
  function scoreShown(score, triples, average, hasAverage) {
    counters = {score, triples, average: hasAverage ? average : null};
    if (Module.onScore) Module.onScore(counters);
  }

  // This game's recording, in the native format: the file the program writes as the game
  // goes, with its end line added while the game is still on (a replay then ends where the
  // game is now). Null before a game has started.
  const kRecordingPath = '/recordings/korvane.rec';
  function recording() {
    let text;
    try {
      text = FS.readFile(kRecordingPath, {encoding: 'utf8'});
    } catch (error) {
      return null;
    }
    if (text === '') return null;
    if (!/(^|\n)end\n$/.test(text)) text += 'end\n';
    return text;
  }

  // Plays a recording's text on the canvas in place of the game now on: "" once it is taken,
  // else why it cannot be played. The save in the browser is not touched.
  const kWatchPath = '/watch/korvane.rec';
  function watch(text) {
    if (!runtimeInitialized) return 'the game has not started yet';
    FS.writeFile(kWatchPath, text);
    const refused = UTF8ToString(_korvane_watch());
    if (refused) return refused;
    wakeForKey();
    playAgain();
    return '';
  }

  function waitPlayAgain() {
    return new Promise((resolve) => {
      playAgainWaiter = resolve;
    });
  }

  // After the end, or while a recording plays (which then stops): a new game.
  function playAgain() {
    if (playAgainWaiter) {
      const resume = playAgainWaiter;
      playAgainWaiter = null;
      resume();
    } else if (watching && runtimeInitialized) {
      _korvane_stop_game();
      wakeForKey();
    }
  }

  // What a failed IndexedDB operation was: 1 for a full quota, 2 for any other refusal.
  function failureOf(error) {
    const name = (error && (error.name || (error.target && error.target.error && error.target.error.name))) || '';
    return /quota/i.test(name) || /quota/i.test(String(error)) ? 1 : 2;
  }

  // IDBFS reports a failed write only when put() throws: a request that fails is taken for
  // success, and a transaction the browser aborts (a full quota fails at commit) leaves its
  // sync waiting for ever. Every transaction a sync makes is watched here, so each failure
  // ends the sync with its error.
  function watchSyncTransactions() {
    const reconcile = IDBFS.reconcile;
    IDBFS.reconcile = (src, dst, callback) => {
      let called = false;
      const once = (error) => {
        if (!called) {
          called = true;
          callback(error);
        }
      };
      const db = src.type === 'remote' ? src.db : dst.db;
      const makeTransaction = db.transaction;
      db.transaction = function(...args) {
        const transaction = makeTransaction.apply(this, args);
        transaction.addEventListener('error', (event) => {
          const error = event.target && event.target.error;
          // Requests cut short by an abort: the abort itself says why.
          if (!error || error.name !== 'AbortError') once(error || new Error('IndexedDB refused a write'));
        });
        transaction.addEventListener('abort', () => once(transaction.error || new Error('IndexedDB aborted a write')));
        return transaction;
      };
      try {
        reconcile(src, dst, once);
      } catch (error) {
        once(error);
      } finally {
        delete db.transaction;
      }
    };
  }

  // A sync that has not ended by then is given up as refused (another tab may hold the
  // database, or the browser's storage never answers), so a save never hangs the game.
  const kSyncTimeoutMs = 15000;

  // Whether saves are kept in IndexedDB: only once the stored folder has been read in. Without
  // that (no IndexedDB, or it refused or never answered the read) a save lasts this visit only,
  // and the folder is never written out: it would replace the stored saves it never read.
  let storageKept = false;

  // Every IndexedDB sync IDBFS makes, whoever asks for it (the page, or the runtime's own fsync),
  // ends by the watchdog's time with an error if IndexedDB has not answered.
  function watchEverySync() {
    const syncfs = IDBFS.syncfs;
    IDBFS.syncfs = (mount, populate, callback) => {
      let called = false;
      const once = (error) => {
        if (!called) {
          called = true;
          clearTimeout(watchdog);
          callback(error);
        }
      };
      const watchdog = setTimeout(() => once(new Error('IndexedDB did not answer in time')), kSyncTimeoutMs);
      try {
        syncfs(mount, populate, once);
      } catch (error) {
        once(error);
      }
    };
  }

  // One sync at a time, in the order asked for; resolves with 0 or what failed (failureOf).
  function sync(populate) {
    const run = () => new Promise((resolve) => {
      let settled = false;
      const settle = (failure) => {
        if (!settled) {
          settled = true;
          clearTimeout(watchdog);
          resolve(failure);
        }
      };
      const watchdog = setTimeout(() => {
        console.warn('korvane: IndexedDB did not answer in time');
        settle(2);
      }, kSyncTimeoutMs);
      try {
        FS.syncfs(populate, (error) => {
          if (error) console.warn('korvane: IndexedDB:', error);
          settle(error ? failureOf(error) : 0);
        });
      } catch (error) {
        console.warn('korvane: IndexedDB:', error);
        settle(failureOf(error));
      }
    });
    const next = syncChain.then(run);
    syncChain = next.catch(() => 0);
    return next;
  }

  function storageProblem(text) {
    Module.korvane.storageProblem = text;
    if (Module.onStorageProblem) Module.onStorageProblem(text);
  }

  // The save folder is read in from IndexedDB as soon as this script has run (preInit, below),
  // while the wasm is still being made ready and the page finishes loading; the program waits
  // for it only where it mounts the folder, and nothing reads the folder before that. The page
  // has the database opened (or made) at its very start, and hands over that connection
  // (korvanePage.saveDatabase in index.html) when it is the one this file system expects.
  // A failure is said only when the program mounts the folder, after what the page says at
  // the start (a bad seed), as it always has been.
  let savesRead = null;
  let savesProblem = null;
  function startSaves(dir) {
    if (savesRead) return savesRead;
    saveDir = dir;
    FS.mkdir(dir);
    try {
      if (typeof indexedDB === 'undefined' || indexedDB === null) throw new Error('this browser has no IndexedDB');
      watchSyncTransactions();
      watchEverySync();
      FS.mount(IDBFS, {}, dir);
    } catch (error) {
      savesProblem = String(error.message || error);
      savesRead = Promise.resolve(2);
      return savesRead;
    }
    // A database that never opens is given up by the same time as a read that never ends.
    const opened = new Promise((resolve) => {
      const watchdog = setTimeout(() => resolve(false), kSyncTimeoutMs);
      pageSaveDatabase(dir).then(() => {
        clearTimeout(watchdog);
        resolve(true);
      });
    });
    savesRead = opened.then((answered) => (answered ? sync(true) : 2)).then((error) => {
      if (error !== 0) {
        savesProblem = 'the browser refused to read its storage, or did not answer';
        return error;
      }
      storageKept = true;
      return 0;
    });
    return savesRead;
  }

  // The page's own connection to the saves' database, given to IDBFS when it has the version
  // and the store IDBFS would make; otherwise IDBFS opens the database itself, as it would.
  function pageSaveDatabase(dir) {
    const page = typeof window !== 'undefined' && window.korvanePage;
    if (!page || !page.saveDatabase) return Promise.resolve();
    return page.saveDatabase.then((db) => {
      if (!db) return;
      if (db.version === IDBFS.DB_VERSION && db.objectStoreNames.contains(IDBFS.DB_STORE_NAME) && !IDBFS.dbs[dir]) {
        IDBFS.dbs[dir] = db;
      } else {
        db.close();
      }
    }, () => {});
  }

  // The program's mount: 0 once the stored folder is in, else what failed (failureOf).
  async function mountSaves(dir) {
    const error = await startSaves(dir);
    if (savesProblem !== null) storageProblem(savesProblem);
    return error;
  }

  // The program starts only once the page's own scripts have run (its settings, the picture
  // options, the canvas): this script may come first, as it is loaded beside them.
  function waitForPage() {
    if (typeof document === 'undefined' || document.readyState !== 'loading') return;
    addRunDependency('korvane-page');
    document.addEventListener('DOMContentLoaded', () => removeRunDependency('korvane-page'), {once: true});
  }

  function preInit(dir) {
    waitForPage();
    startSaves(dir);
  }

  // Writes the save folder out to IndexedDB: 0, or what failed (1 a full quota, 2 any other
  // refusal or no answer in time). Nothing to write where saves last this visit only.
  async function syncSavesOut() {
    if (!storageKept) return 0;
    const failure = await sync(false);
    if (failure !== 0 && Module.onSaveNotKept) {
      Module.onSaveNotKept(failure === 1 ? 'the browser\'s storage is full' : 'the browser\'s storage refused it or did not answer');
    }
    return failure;
  }

  function gameSaved() {
    if (Module.onGameSaved) Module.onGameSaved(storageKept);
  }

  function savePath() { return saveDir + '/korvane.sav'; }

  // The stored save's bytes, or null when there is none.
  function readSave() {
    try {
      const bytes = FS.readFile(savePath());
      return bytes.length > 0 ? bytes : null;
    } catch (error) {
      return null;
    }
  }

  // Puts a file's bytes in the slot through the program's own save (which refuses anything
  // but a save's size), then writes the folder out to IndexedDB. Resolves with "" or why it
  // was refused.
  async function replaceSave(bytes) {
    // The stored folder is read in first: read in after it, it would put the stored save back.
    if (savesRead) await savesRead;
    const pointer = _malloc(Math.max(1, bytes.length));
    if (!pointer) return 'That file is too large to be a Korvane save. The stored save is unchanged.';
    let refused;
    try {
      HEAPU8.set(bytes, pointer);
      refused = UTF8ToString(_korvane_store_upload(pointer, bytes.length));
    } finally {
      _free(pointer);
    }
    if (refused) return refused;
    const error = await syncSavesOut();
    if (error !== 0)
      return 'The save is loaded for now, but the browser refused to keep it (' +
          (error === 1 ? 'storage full' : 'storage refused') + ').';
    return '';
  }

  function start() {
    canvas().addEventListener('keydown', onKeyDown);
    if (typeof window !== 'undefined' && window.korvaneSettings) window.korvaneSettings.attach(applyBindings);
    if (seedText !== null && seed < 0 && Module.onBadSeed) Module.onBadSeed(seedText);
  }

  const query = new URLSearchParams(typeof location === 'undefined' ? '' : location.search);
  const seedText = query.get('seed');
  const seed =
      seedText !== null && /^[0-9]{1,10}$/.test(seedText) && Number(seedText) <= 4294967295 ? Number(seedText) : -1;

  return {
    keyNameOf,
    padLook,
    forgetPad,
    padCapture,
    takeCapturedPad,
    keyFromEvent,
    pressKey,
    takePageBindings,
    present,
    waitRetrace,
    sleep,
    waitForKey,
    setState,
    setGameState,
    scoreShown,
    recording,
    watch,
    waitPlayAgain,
    playAgain,
    preInit,
    mountSaves,
    syncSavesOut,
    gameSaved,
    readSave,
    replaceSave,
    start,
    seed,
    storageProblem: '',
    get state() { return state; },
    get counters() { return counters; },
    get waits() { return waits; },
    get retraces() { return retraces; },
    get presentedAfter() { return presentedAfter; },
    get firstFrameMs() { return firstFrameMs; },
    get storageKept() { return storageKept; },
    get queuedKeys() { return _korvane_queued_keys(); },
  };
})();

Module.preRun = (Module.preRun || []).concat([() => Module.korvane.start()]);
// The program reads its saves from this folder (kWebSaveDir in web_saves.h).
Module.preInit = (Module.preInit || []).concat([() => Module.korvane.preInit('/save')]);
