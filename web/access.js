// The page's options for every player: marks on the gems, the colour-safe gems, full
// descriptions and speech (page controls kept in localStorage, or ?marks=1, ?safe-colours=1,
// ?full=1 and ?speak=1 for one visit), and the spoken board: the game's lines after each key go
// to a polite live region beside the canvas, so a screen reader reads them, and with "Speak"
// on the browser's own voice says them too, each new line cutting the one before short. The
// program reads window.KorvaneAccess.
"use strict";
window.KorvaneAccess = (function () {
  // The options, by their names in the address and in localStorage.
  const kOptions = [
    { name: "marks", label: "Marks on the gems", title: "A shape of its own on each gem colour" },
    { name: "safe-colours", label: "Colour-safe gems",
      title: "Gem colours that stay apart with a colour-vision deficiency" },
    { name: "full", label: "Full descriptions", title: "Say everything after each step, not only the new row" },
    { name: "speak", label: "Speak", title: "Read the game's lines aloud with the browser's voice" },
    { name: "sounds", label: "Sounds", title: "A tone for each column, a click at a wall, a thud and chimes (m mutes)" },
  ];
  // The live region keeps this many lines; older ones are dropped, a screen reader has read them.
  const kKeptLines = 2000;
  const kStoragePrefix = "korvane.";

  const query = new URLSearchParams(location.search);
  function stored(name) {
    try {
      return localStorage.getItem(kStoragePrefix + name);
    } catch (error) {
      return null;  // storage refused (a private window, a policy): the option is off
    }
  }
  // The address wins for this visit; otherwise what the player chose last time.
  function isOn(name) {
    if (query.has(name)) return query.get(name) === "1";
    return stored(name) === "1";
  }
  const on = Object.fromEntries(kOptions.map((option) => [option.name, isOn(option.name)]));

  // A change is kept and the page starts again with it: the picture is set when a game starts.
  // The saved game stays in the browser's storage.
  function choose(name, value) {
    try {
      localStorage.setItem(kStoragePrefix + name, value ? "1" : "0");
    } catch (error) { /* kept for this visit only, through the address */ }
    const next = new URL(location.href);
    next.searchParams.set(name, value ? "1" : "0");
    location.replace(next.href);
  }

  let log = null;
  const lines = [];

  function build() {
    const canvas = document.getElementById("game");
    const stage = document.getElementById("stage");
    if (!canvas || !stage) return;
    // The canvas takes the game's keys itself; its text alternative says how to play unseen.
    const help = document.createElement("p");
    help.id = "game-help";
    help.className = "access-hidden";
    help.textContent =
      "The board is 20 columns by 20 rows; a piece of three gems starts in column 10 at the top. " +
      "After each key the game says what changed. Left and Right move the piece, Up cycles its gems, " +
      "Down steps it down and lands it when it rests, h refills it, c reads the column under the piece " +
      "and the row it would land on, b reads the whole board column by column, s saves, l loads, " +
      "Escape ends the game.";
    // The page's content is one main landmark, so a screen reader can jump to the game.
    const app = document.getElementById("app");
    if (app && !document.querySelector("main, [role=main]")) app.setAttribute("role", "main");
    canvas.setAttribute("role", "application");
    canvas.setAttribute("aria-describedby", help.id);
    log = document.createElement("div");
    log.id = "spoken";
    log.className = "access-hidden";
    log.setAttribute("role", "log");
    log.setAttribute("aria-live", "polite");
    log.setAttribute("aria-label", "What the game says");
    stage.appendChild(help);
    stage.appendChild(log);

    const style = document.createElement("style");
    style.textContent = ".access-hidden { position: absolute; width: 1px; height: 1px; margin: -1px; padding: 0; " +
                        "overflow: hidden; clip: rect(0 0 0 0); clip-path: inset(50%); white-space: nowrap; border: 0; }";
    document.head.appendChild(style);

    const place = document.getElementById("options") || document.getElementById("controls");
    if (!place) return;
    for (const option of kOptions) {
      const label = document.createElement("label");
      label.className = "option";
      label.title = option.title;
      const box = document.createElement("input");
      box.type = "checkbox";
      box.id = "option-" + option.name;
      box.checked = on[option.name];
      box.addEventListener("change", () => choose(option.name, box.checked));
      label.append(box, option.label);
      place.appendChild(label);
    }
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", build);
  else build();

  // A new line interrupts the one being spoken, as a key does in the native game.
  function speak(line) {
    if (!on["speak"] || typeof speechSynthesis !== "object" || typeof SpeechSynthesisUtterance !== "function") return;
    speechSynthesis.cancel();
    speechSynthesis.speak(new SpeechSynthesisUtterance(line));
  }

  // The sound cues, synthesised as the native game makes them: a column's tone (a semitone up
  // and further right for each column), a falling thud, chimes a major third apart, a click.
  const kCueGap = 0.03;
  function cueTone(kind, step) {
    switch (kind) {
      case 0: {
        const column = Math.min(Math.max(step, 1), 20);
        return { from: 220 * 2 ** ((column - 1) / 12), to: null, seconds: 0.08, pan: ((column - 1) / 19) * 2 - 1, decay: 0 };
      }
      case 1: return { from: 90, to: 45, seconds: 0.18, pan: 0, decay: 12 };
      case 2: return { from: 660 * 2 ** ((4 * (Math.min(Math.max(step, 1), 12) - 1)) / 12), to: null, seconds: 0.2, pan: 0, decay: 8 };
      default: return { from: 1800, to: null, seconds: 0.012, pan: 0, decay: 0, square: true };
    }
  }
  // Schedules the cues one after another on a context; gives the nodes and when they end.
  function schedule(context, cues, start) {
    const nodes = [];
    let at = start;
    for (const [kind, step] of cues) {
      const tone = cueTone(kind, step);
      const oscillator = new OscillatorNode(context, { type: tone.square ? "square" : "sine", frequency: tone.from });
      if (tone.to) oscillator.frequency.linearRampToValueAtTime(tone.to, at + tone.seconds);
      const gain = new GainNode(context, { gain: 0 });
      gain.gain.setValueAtTime(0, at);
      gain.gain.linearRampToValueAtTime(0.3 * 0.7, at + 0.005);
      const end = at + tone.seconds;
      if (tone.decay) gain.gain.exponentialRampToValueAtTime(0.3 * 0.7 * Math.exp(-tone.decay * tone.seconds), end - 0.005);
      else gain.gain.setValueAtTime(0.3 * 0.7, end - 0.005);
      gain.gain.linearRampToValueAtTime(0, end);
      const panner = new StereoPannerNode(context, { pan: tone.pan });
      oscillator.connect(gain).connect(panner).connect(context.destination);
      oscillator.start(at);
      oscillator.stop(end);
      nodes.push(oscillator);
      at = end + kCueGap;
    }
    return { nodes, end: at };
  }
  let live = null;
  let playing = [];
  const cues = [];
  function playStep(step) {
    cues.push(...step);
    if (typeof AudioContext !== "function") return;
    if (!live) live = new AudioContext();
    // Each step cuts what still plays short, as in the window.
    for (const node of playing) { try { node.stop(); } catch (error) { /* ended already */ } }
    playing = schedule(live, step, live.currentTime).nodes;
  }

  return {
    marks: on["marks"],
    safeColours: on["safe-colours"],
    full: on["full"],
    speak: on["speak"],
    sounds: on["sounds"],
    // The cues of one step, from the game: [kind, step] pairs (kinds: 0 column, 1 thud, 2 chime, 3 click).
    play(step) {
      playStep(step);
    },
    // Every cue of this visit.
    cues,
    // The cues rendered offline, one after another: a stereo buffer, for whoever wants to hear them.
    async render(list, rate = 44100) {
      const seconds = list.reduce((sum, [kind, step]) => sum + cueTone(kind, step).seconds + kCueGap, 0.01);
      const context = new OfflineAudioContext(2, Math.ceil(seconds * rate), rate);
      schedule(context, list, 0);
      const buffer = await context.startRendering();
      return [Array.from(buffer.getChannelData(0)), Array.from(buffer.getChannelData(1))];
    },
    // The game's line after a key.
    say(line) {
      lines.push(line);
      speak(line);
      if (!log) return;
      const p = document.createElement("p");
      p.textContent = line;
      log.appendChild(p);
      while (log.childElementCount > kKeptLines) log.firstElementChild.remove();
    },
    // Every line of this visit, for whoever wants the transcript.
    lines,
  };
})();
