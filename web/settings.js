// The settings panel: which keys send each command, kept in this browser's localStorage and
// given to the game as the text of a settings file, the same the desktop program reads. Each
// command: its keys, a button that captures the next key pressed, a remove button for each
// key; a key another command has is moved only after a yes; "Reset to defaults" is always there.
"use strict";
(function () {
  const kStore = "korvane-keys";
  // In the order the game tests them, with the desktop program's names and defaults.
  const kCommands = [
    ["quit", "Quit the game", ["Esc"]],
    ["left", "Move the piece left", ["Left"]],
    ["right", "Move the piece right", ["Right"]],
    ["cycle", "Cycle the gems (top to bottom)", ["Up"]],
    ["down", "Step down (lands when resting)", ["Down"]],
    ["save", "Save the game", ["s", "S"]],
    ["load", "Load the saved game", ["l", "L"]],
    ["refill", "Refill the piece, one colour", ["h"]],
    ["background", "Board background: stripes/plain", ["F1"]],
    ["gaps", "Board cells: gaps/none", ["F2"]],
  ].map(([name, label, keys]) => ({ name, label, defaults: keys }));
  const kReserved = "Esc";  // always quits

  function defaults() { return Object.fromEntries(kCommands.map((c) => [c.name, [...c.defaults]])); }

  // What the store holds, when it is sound: every command a list of names, each name once.
  function load() {
    try {
      const stored = JSON.parse(localStorage.getItem(kStore) || "null");
      if (!stored) return defaults();
      const seen = new Set();
      for (const c of kCommands) {
        const keys = stored[c.name];
        if (!Array.isArray(keys) || keys.length === 0 || keys.some((k) => typeof k !== "string" || seen.has(k))) {
          return defaults();
        }
        keys.forEach((k) => seen.add(k));
      }
      if (!stored.quit.includes(kReserved)) return defaults();
      return Object.fromEntries(kCommands.map((c) => [c.name, [...stored[c.name]]]));
    } catch (error) {
      return defaults();
    }
  }

  let bindings = load();
  let listener = null;

  function quoted(name) { return '"' + name.replace(/[\\"]/g, (ch) => "\\" + ch) + '"'; }
  function text() {
    return "[keys]\n" + kCommands.map((c) => c.name + " = [" + bindings[c.name].map(quoted).join(", ") + "]\n").join("");
  }

  function store() {
    try {
      localStorage.setItem(kStore, JSON.stringify(bindings));
      note("");
    } catch (error) {
      note("This browser keeps no settings (" + error.message + "): the keys hold until the page closes.");
    }
    if (listener) listener(text());
    draw();
  }

  function ownerOf(name) { return kCommands.find((c) => bindings[c.name].includes(name)); }

  // Binds a key to a command: refused for Esc and for another command's only key; asks first
  // before moving a key from another command.
  function bind(command, name) {
    if (name === kReserved) return note("Esc always quits; it cannot send anything else.");
    const owner = ownerOf(name);
    if (owner === command) return note(name + " is \u201c" + command.label + "\u201d already.");
    if (owner) {
      if (bindings[owner.name].length === 1) {
        return note(name + " is the only key of \u201c" + owner.label + "\u201d: give that one another key first.");
      }
      if (!window.confirm(name + " is \u201c" + owner.label + "\u201d now. Move it to \u201c" + command.label + "\u201d?")) {
        return note(name + " stays \u201c" + owner.label + "\u201d.");
      }
      bindings[owner.name] = bindings[owner.name].filter((k) => k !== name);
    }
    bindings[command.name].push(name);
    store();
    note(name + " now: \u201c" + command.label + "\u201d.");
  }

  function remove(command, name) {
    if (name === kReserved || bindings[command.name].length === 1) return;
    bindings[command.name] = bindings[command.name].filter((k) => k !== name);
    store();
  }

  // ---- The panel ----
  const panel = document.createElement("details");
  panel.id = "settings";
  panel.innerHTML = '<summary>Keys</summary><table><thead><tr><th scope="col">Command</th>' +
    '<th scope="col">Keys</th><th scope="col"></th></tr></thead><tbody></tbody></table>' +
    '<p><button type="button" id="settings-reset">Reset to defaults</button> ' +
    '<span id="settings-note" role="status"></span></p>';
  const body = panel.querySelector("tbody");
  let capturing = null;  // the command whose next key is captured

  function note(message) { panel.querySelector("#settings-note").textContent = message; }

  function draw() {
    body.textContent = "";
    for (const command of kCommands) {
      const row = body.insertRow();
      row.dataset.command = command.name;
      row.insertCell().textContent = command.label;
      const keys = row.insertCell();
      for (const name of bindings[command.name]) {
        const key = document.createElement("button");
        key.type = "button";
        key.className = "settings-key";
        key.textContent = name + (name === kReserved || bindings[command.name].length === 1 ? "" : " \u00d7");
        key.disabled = name === kReserved || bindings[command.name].length === 1;
        key.setAttribute("aria-label", key.disabled ? name : "Remove " + name + " from \u201c" + command.label + "\u201d");
        key.addEventListener("click", () => remove(command, name));
        keys.appendChild(key);
        keys.append(" ");
      }
      const add = document.createElement("button");
      add.type = "button";
      add.className = "settings-add";
      add.textContent = "Add a key";
      add.setAttribute("aria-label", "Add a key to \u201c" + command.label + "\u201d");
      add.addEventListener("click", () => {
        capturing = command;
        add.textContent = "Press a key\u2026";
        add.focus();
        note("Press the key for \u201c" + command.label + "\u201d (Esc: cancel).");
      });
      add.addEventListener("keydown", (event) => {
        if (capturing !== command) return;
        const name = window.Module && Module.korvane ? Module.korvane.keyNameOf(event) : null;
        if (name === null) return;  // a modifier alone, or a key the game never gets
        event.preventDefault();
        event.stopPropagation();
        capturing = null;
        if (name === kReserved) {
          add.textContent = "Add a key";
          note("Nothing changed.");
        } else {
          bind(command, name);
          draw();
        }
      });
      add.addEventListener("blur", () => {
        if (capturing !== command) return;
        capturing = null;
        add.textContent = "Add a key";
        note("");
      });
      row.insertCell().appendChild(add);
    }
  }

  panel.querySelector("#settings-reset").addEventListener("click", () => {
    bindings = defaults();
    store();
    note("Every key is back to its default.");
  });
  draw();

  // Open, the panel lies over the page, so the picture keeps its size.
  const style = document.createElement("style");
  style.textContent =
    "#settings { margin: 0.25rem 12px; } #settings summary { cursor: pointer; }" +
    "#settings[open] { position: fixed; top: 1rem; right: 1rem; z-index: 10; max-height: calc(100vh - 2rem);" +
    " overflow: auto; background: #181818; border: 1px solid #666; padding: 0.5rem 1rem; }" +
    "#settings td { padding: 0.1rem 0.5rem 0.1rem 0; }";
  document.head.appendChild(style);

  function mount() {
    const keysLine = document.getElementById("keys");
    if (keysLine) keysLine.after(panel);
    else document.body.appendChild(panel);
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", mount);
  else mount();

  // The game's side: the text at start, and each change while it runs.
  window.korvaneSettings = {
    text,
    attach(apply) { listener = apply; },
  };
})();
