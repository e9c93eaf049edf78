// The settings panel: which keys and pad buttons send each command, kept in this browser's
// localStorage and given to the game as data, each command's lists of names, which the game
// applies by the same rules as the desktop program's settings file. Each command: its keys and buttons, a button that captures the next key (or
// pad button) pressed, a remove button for each; a key another command has is moved only
// after a yes; "Reset to defaults" is always there.
"use strict";
(function () {
  const kStore = "korvane-keys";
  // The game's table of commands (commands.js, written from it when the page is built), in the
  // order the game tests them, with the desktop program's names and defaults.
  const kCommands = window.korvaneCommands.commands.map((c) => ({ ...c, defaults: { keys: c.keys, pad: c.pad } }));
  const kReserved = window.korvaneCommands.reserved;
  const kWhat = { keys: "key", pad: "button" };

  function defaults() {
    const of = (kind) => Object.fromEntries(kCommands.map((c) => [c.name, [...c.defaults[kind]]]));
    return { keys: of("keys"), pad: of("pad") };
  }

  // What the store holds, when it is sound: every command a list of names, each name once,
  // the reserved one Quit's.
  function load() {
    try {
      const stored = JSON.parse(localStorage.getItem(kStore) || "null");
      if (!stored) return defaults();
      for (const kind of ["keys", "pad"]) {
        const seen = new Set();
        for (const c of kCommands) {
          const names = stored[kind] && stored[kind][c.name];
          if (!Array.isArray(names) || names.length === 0 || names.some((n) => typeof n !== "string" || seen.has(n))) {
            return defaults();
          }
          names.forEach((n) => seen.add(n));
        }
        if (!stored[kind].quit.includes(kReserved[kind])) return defaults();
      }
      const of = (kind) => Object.fromEntries(kCommands.map((c) => [c.name, [...stored[kind][c.name]]]));
      return { keys: of("keys"), pad: of("pad") };
    } catch (error) {
      return defaults();
    }
  }

  let bindings = load();
  let listener = null;

  // What the game is given: per command, in the table's order, its keys and pad buttons.
  function given() { return kCommands.map((c) => ({ keys: bindings.keys[c.name], pad: bindings.pad[c.name] })); }

  function store() {
    try {
      localStorage.setItem(kStore, JSON.stringify(bindings));
      note("");
    } catch (error) {
      note("This browser keeps no settings (" + error.message + "): the keys hold until the page closes.");
    }
    if (listener) listener(given());
    draw();
  }

  function ownerOf(kind, name) { return kCommands.find((c) => bindings[kind][c.name].includes(name)); }

  // Binds a key (or button) to a command: refused for the reserved one and for another
  // command's only one; asks first before moving one from another command.
  function bind(command, kind, name) {
    const what = kWhat[kind];
    const shown = shownName(kind, name);
    if (name === kReserved[kind]) return note(shown + " always quits; it cannot send anything else.");
    const owner = ownerOf(kind, name);
    if (owner === command) return note(shown + " is \u201c" + command.label + "\u201d already.");
    if (owner) {
      if (bindings[kind][owner.name].length === 1) {
        return note(shown + " is the only " + what + " of \u201c" + owner.label + "\u201d: give that one another " +
                    what + " first.");
      }
      if (!window.confirm(shown + " is \u201c" + owner.label + "\u201d now. Move it to \u201c" + command.label + "\u201d?")) {
        return note(shown + " stays \u201c" + owner.label + "\u201d.");
      }
      bindings[kind][owner.name] = bindings[kind][owner.name].filter((k) => k !== name);
    }
    bindings[kind][command.name].push(name);
    store();
    note(shown + " now: \u201c" + command.label + "\u201d.");
  }

  function remove(command, kind, name) {
    if (name === kReserved[kind] || bindings[kind][command.name].length === 1) return;
    bindings[kind][command.name] = bindings[kind][command.name].filter((k) => k !== name);
    store();
  }

  // ---- The panel ----
  const panel = document.createElement("details");
  panel.id = "settings";
  panel.innerHTML = '<summary>Keys and pad</summary><table><thead><tr><th scope="col">Command</th>' +
    '<th scope="col">Keys</th><th scope="col"><span class="unseen">Add a key</span></th><th scope="col">Pad buttons</th>' +
    '<th scope="col"><span class="unseen">Add a button</span></th>' +
    '</tr></thead><tbody></tbody></table>' +
    '<p><button type="button" id="settings-reset">Reset to defaults</button> ' +
    '<span id="settings-note" role="status"></span></p>';
  const body = panel.querySelector("tbody");
  let capturing = null;  // the command whose next key (or button) is captured

  function note(message) { panel.querySelector("#settings-note").textContent = message; }

  // What the panel shows for a key or a pad button: the pad's buttons by the names on the
  // pad ("D-pad left", "Left stick left"), a combination with Back as "Back + A".
  const kPadWords = {
    a: "A", b: "B", x: "X", y: "Y", back: "Back", start: "Start", guide: "Guide",
    leftshoulder: "Left shoulder", rightshoulder: "Right shoulder", leftstick: "Left stick press",
    rightstick: "Right stick press", dpup: "D-pad up", dpdown: "D-pad down", dpleft: "D-pad left",
    dpright: "D-pad right", "+lefttrigger": "Left trigger", "+righttrigger": "Right trigger",
    "-leftx": "Left stick left", "+leftx": "Left stick right", "-lefty": "Left stick up", "+lefty": "Left stick down",
    "-rightx": "Right stick left", "+rightx": "Right stick right", "-righty": "Right stick up",
    "+righty": "Right stick down",
  };
  function shownName(kind, name) {
    if (kind !== "pad") return name;
    return name.split("+").reduce((parts, part, i, all) => {
      // "+leftx" splits into "" and "leftx": the sign belongs to the next part.
      if (part === "" && i < all.length - 1) { all[i + 1] = "+" + all[i + 1]; return parts; }
      return [...parts, kPadWords[part] || part];
    }, []).join(" + ");
  }

  function input() { return window.Module && Module.korvaneInput; }

  // The cells of one command's keys or buttons: a remove button for each, then the capture.
  function cells(row, command, kind) {
    const what = kWhat[kind];
    const list = row.insertCell();
    list.className = "settings-" + kind;
    const names = bindings[kind][command.name];
    for (const name of names) {
      const fixed = name === kReserved[kind] || names.length === 1;
      const key = document.createElement("button");
      key.type = "button";
      key.className = "settings-key";
      key.textContent = shownName(kind, name) + (fixed ? "" : " \u00d7");
      key.dataset.name = name;
      key.disabled = fixed;
      key.setAttribute("aria-label", fixed ? shownName(kind, name)
                                          : "Remove " + shownName(kind, name) + " from \u201c" + command.label + "\u201d");
      key.addEventListener("click", () => remove(command, kind, name));
      list.appendChild(key);
      list.append(" ");
    }
    const add = document.createElement("button");
    add.type = "button";
    add.className = "settings-add-" + kind;
    const idle = "Add a " + what;
    add.textContent = idle;
    add.setAttribute("aria-label", "Add a " + what + " to \u201c" + command.label + "\u201d");
    const stop = () => {
      capturing = null;
      add.textContent = idle;
      if (kind === "pad" && input()) input().cancelCapture();
    };
    add.addEventListener("click", () => {
      capturing = command;
      add.textContent = "Press a " + what + "\u2026";
      add.focus();
      note("Press the " + what + " for \u201c" + command.label + "\u201d (Esc: cancel).");
      if (kind === "pad") {
        if (!input()) return note("The game is not loaded yet.");
        input().captureButton((name) => {
          if (capturing !== command) return;
          capturing = null;
          bind(command, kind, name);
          draw();
        });
      }
    });
    add.addEventListener("keydown", (event) => {
      if (capturing !== command) return;
      const name = window.Module && Module.korvane ? Module.korvane.keyNameOf(event) : null;
      if (name === null) return;  // a modifier alone, or a key the game never gets
      event.preventDefault();
      event.stopPropagation();
      if (name === kReserved.keys || kind === "pad") {
        stop();
        note(kind === "pad" && name !== kReserved.keys ? "A pad button, please: nothing changed." : "Nothing changed.");
        return;
      }
      capturing = null;
      bind(command, kind, name);
      draw();
    });
    add.addEventListener("blur", () => {
      if (capturing !== command) return;
      stop();
      note("");
    });
    row.insertCell().appendChild(add);
  }

  function draw() {
    body.textContent = "";
    for (const command of kCommands) {
      const row = body.insertRow();
      row.dataset.command = command.name;
      row.insertCell().textContent = command.label;
      cells(row, command, "keys");
      cells(row, command, "pad");
    }
  }

  panel.querySelector("#settings-reset").addEventListener("click", () => {
    bindings = defaults();
    store();
    note("Every key is back to its default.");
  });
  draw();

  // The panel is in the page's menu, which lies over the page, so the picture keeps its size.
  // On a narrow screen each command is a block of its own, its name first, so nothing of it
  // is off the screen.
  const style = document.createElement("style");
  style.textContent =
    "#settings { margin: 0.5rem 0; } #settings summary { cursor: pointer; min-height: 48px; line-height: 48px; }" +
    "#settings table { border-collapse: collapse; width: 100%; }" +
    "#settings td { padding: 0.2rem 0.5rem 0.2rem 0; vertical-align: middle; }" +
    "#settings tbody tr { border-top: 1px solid #333; }" +
    "#settings td button { margin: 2px 0; }" +
    "@media (max-width: 640px) { #settings thead { display: none; }" +
    " #settings table, #settings tbody, #settings tr, #settings td { display: block; }" +
    " #settings tr { padding: 0.4rem 0; } #settings td { padding: 0.1rem 0; }" +
    " #settings td:first-child { font-weight: 600; color: #ddd; }" +
    " #settings td.settings-keys::before { content: \"Keys: \"; color: #999; }" +
    " #settings td.settings-pad::before { content: \"Pad: \"; color: #999; } }";
  document.head.appendChild(style);

  // The touch buttons, from the same table: each says what it does, with its key in small
  // print, and sends its command's first key, by name, as its key on the keyboard would.
  // Made at once: the page's groups for them come before this script.
  function makeTouchButtons() {
    const placed = [...kCommands].sort((a, b) => a.touch.place - b.touch.place);
    for (const command of placed) {
      const group = document.getElementById("pad-" + command.touch.group);
      if (!group) continue;
      const button = document.createElement("button");
      button.type = "button";
      button.dataset.key = command.keys[0];
      if (command.touch.question) button.dataset.confirm = command.touch.question;
      button.setAttribute("aria-label", command.touch.label);
      button.textContent = command.touch.text;
      const key = document.createElement("small");
      key.textContent = command.touch.key;
      button.appendChild(key);
      group.appendChild(button);
    }
  }
  makeTouchButtons();

  // A pad button's name in words: "d-pad left", "stick left", "left shoulder", "Back+A".
  function buttonWords(name) {
    if (name.startsWith("back+")) return "Back+" + buttonWords(name.slice(5));
    const words = {
      dpleft: "d-pad left", dpright: "d-pad right", dpup: "d-pad up", dpdown: "d-pad down",
      "-leftx": "stick left", "+leftx": "stick right", "-lefty": "stick up", "+lefty": "stick down",
      leftshoulder: "left shoulder", rightshoulder: "right shoulder",
      "+lefttrigger": "left trigger", "+righttrigger": "right trigger",
    };
    if (words[name]) return words[name];
    return name.length === 1 ? name.toUpperCase() : name.charAt(0).toUpperCase() + name.slice(1);
  }

  // How to play's table of the default keys and buttons, from the same table: Quit last.
  function makeHowToPlayTable() {
    const body = document.getElementById("how-to-play-commands");
    if (!body) return;
    for (const command of [...kCommands.slice(1), kCommands[0]]) {
      const row = body.insertRow();
      row.insertCell().textContent = command.label;
      row.insertCell().textContent = command.keys.join(" ");
      row.insertCell().textContent = command.pad.map(buttonWords).join(", ");
    }
  }
  makeHowToPlayTable();

  function mount() {
    const place = document.getElementById("how-to-play") || document.getElementById("keys");
    if (place) place.before(panel);
    else document.body.appendChild(panel);
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", mount);
  else mount();

  // The game's side: the bindings at start, and each change while it runs.
  window.korvaneSettings = {
    bindings: given,
    attach(apply) { listener = apply; },
  };
})();
