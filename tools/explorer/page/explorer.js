// The explorer page: the settings live in the address's fragment, which the module checks and reads
// (explorer_api.cpp); workers render the picture in bands, one sample a pixel while a control moves and
// then the view's own samples; the page's own copy of the module answers the readings and the goals.
// Nothing from the address or the module reaches the page as markup: every text goes in as textContent.
"use strict";

// The order of the address's keys, and which of them the page always writes.
const KEYS = ["falloff", "exponent", "color", "ground_level", "width", "height", "samples", "scene",
              "camera_height", "camera_tilt", "sun"];
// The guide's starting points and its first picture: each a scene with its own settings.
const PRESETS = [["Defaults", "default"], ["Hero", "hero"], ["Valley mist", "valley-mist"],
                 ["Thick ground fog", "thick-ground-fog"], ["Thin haze", "thin-haze"]];
const PANEL_NAMES = { falloff: "Falloff", exponent: "Exponent", color: "Fog Color", ground_level: "Ground Level" };

// A wasm module of one function returning a v128: valid only where WebAssembly has SIMD.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
                                   65, 0, 253, 15, 253, 98, 11]);

// Sliders: position 0 to 1000 and back; the fields hold any value.
const SLIDERS = {
  falloff: { to: (p) => 0.05 * Math.pow(1000, p / 1000), from: (v) => 1000 * Math.log(v / 0.05) / Math.log(1000) },
  exponent: { to: (p) => 0.5 + 11.5 * p / 1000, from: (v) => (v - 0.5) / 11.5 * 1000 },
  ground_level: { to: (p) => -5 + 10 * p / 1000, from: (v) => (v + 5) / 10 * 1000 },
  camera_height: { to: (p) => 20 * p / 1000, from: (v) => v / 20 * 1000 },
  camera_tilt: { to: (p) => -30 + 119 * p / 1000, from: (v) => (v + 30) / 119 * 1000 },
};

const $ = (id) => document.getElementById(id);
// Three significant digits for a slider's value: what a person reads and types.
const short = (v) => String(Number(v.toPrecision(3)));

// What the address says, key by key, as text; the page's counters for the benchmark and the tests.
let address = {};
let addressText = "";       // the fragment the values came from, as the address wrote it
let view = null;            // the module's answer for the address: every value, the scene's or the plug-in's
let module = null;          // the page's own copy, for readings and goals
let show = null;
const stats = { previews: 0, finals: 0, lastFinalMs: 0, renders: [] };
window.explorerStats = stats;
stats.view = () => view;

function fragmentOf(values) {
  return KEYS.filter((key) => values[key] !== undefined).map((key) => `${key}=${values[key]}`).join("&");
}

function parseFragment(fragment) {
  const values = {};
  for (const item of fragment.split("&")) {
    if (!item) continue;
    const equals = item.indexOf("=");
    values[equals < 0 ? item : item.slice(0, equals)] = equals < 0 ? "" : item.slice(equals + 1);
  }
  return values;
}

function say(text) {
  const message = $("message");
  message.textContent = text;
  message.hidden = !text;
}

// The sRGB level of a linear value, and back, for the colour picker.
function srgb(linear) {
  const v = Math.min(1, Math.max(0, linear));
  return Math.round(255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * Math.pow(v, 1 / 2.4) - 0.055));
}
function linear(level) {
  const v = level / 255;
  return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
}

// ---- Rendering: passes of bands over the workers ----

const canvas = $("view");
const context = canvas.getContext("2d");
let image = null;
const workers = [];
let pass = null;            // { id, fragment, samples, width, height, queue, expected, received, preview }
let passes = 0;
let changedDuringPreview = false;
// A control rests when it has not moved for this long: then the final picture starts, which a move
// would only cut short.
const REST_MS = 80;
let lastMove = -Infinity;
let restTimer = 0;

function bandsOf(height, count) {
  const bands = [];
  const rows = Math.max(1, Math.ceil(height / count));
  for (let first = 0; first < height; first += rows) bands.push([first, Math.min(height, first + rows)]);
  return bands;
}

function startPass(preview) {
  const samples = preview ? 1 : view.samples;
  const fragment = fragmentOf(address);
  // A preview goes in one band a worker; the final picture in small bands, so that a change waits for a
  // short band at most.
  const bands = bandsOf(view.height, preview ? workers.length : workers.length * 12);
  pass = { id: ++passes, fragment, samples, width: view.width, height: view.height, queue: bands,
           expected: bands.length, received: 0, preview, started: performance.now() };
  changedDuringPreview = false;
  for (const worker of workers) if (!worker.busy) feed(worker);
}

function feed(worker) {
  if (!pass || pass.queue.length === 0) return;
  const [first, end] = pass.queue.shift();
  worker.busy = true;
  worker.postMessage({ pass: pass.id, fragment: pass.fragment, first, end, samples: pass.samples, width: pass.width });
}

function received(worker, data) {
  worker.busy = false;
  const job = data.job;
  if (pass && job.pass === pass.id) {
    if (data.error) {
      say(data.error);
    } else {
      image.data.set(new Uint8ClampedArray(data.bytes.buffer), job.first * job.width * 4);
      context.putImageData(image, 0, 0, 0, job.first, job.width, job.end - job.first);
      stats.renders.push(data.milliseconds);
      if (stats.renders.length > 200) stats.renders.shift();
    }
    if (++pass.received === pass.expected) passDone();
  }
  feed(worker);
}

function passDone() {
  const done = pass;
  if (done.preview) stats.previews++;
  if (pending) {
    pass = null;
    flush();
  } else if (changedDuringPreview || done.fragment !== fragmentOf(address)) {
    startPass(true);
  } else if (done.preview && view.samples > 1) {
    const still = performance.now() - lastMove;
    if (still >= REST_MS) {
      startPass(false);
    } else {
      pass = null;
      restTimer = setTimeout(() => { if (!pass) startPass(false); }, REST_MS - still);
    }
  } else {
    stats.finals++;
    stats.lastFinalMs = performance.now() - done.started;
    canvas.setAttribute("data-done", addressText);
    pass = null;
  }
}

// The address changed: the picture starts again, at once if no preview is under way.
function render() {
  canvas.removeAttribute("data-done");
  clearTimeout(restTimer);
  if (canvas.width !== view.width || canvas.height !== view.height || !image) {
    canvas.width = view.width;
    canvas.height = view.height;
    image = context.createImageData(view.width, view.height);
  }
  if (pass && pass.preview) {
    changedDuringPreview = true;
    return;
  }
  startPass(true);
}

// ---- The view: the address through the module ----

// Shows the address's values, or says why the module refuses them and keeps what was shown.
function apply(values, fromAddress, text) {
  const fragment = fragmentOf(values);
  const answer = JSON.parse(show(fragment));
  if (answer.error) {
    say((fromAddress ? "The address is refused: " : "Refused: ") + answer.error);
    if (view) showValues();
    return false;
  }
  say("");
  address = values;
  addressText = fromAddress ? text : fragment;
  view = answer;
  if (!fromAddress) history.replaceState(null, "", "#" + fragment);
  // The workers first: the page's own work overlaps theirs.
  render();
  showValues();
  showReadings();
  return true;
}

// A dragged control sends more events than pictures can follow: while a preview is under way its changes
// wait, and the next preview takes them all at once.
let pending = null;
function schedule(changes) {
  lastMove = performance.now();
  pending = Object.assign(pending || {}, changes);
  if (!(pass && pass.preview)) flush();
}
function flush() {
  if (!pending) return;
  const changes = pending;
  pending = null;
  set(changes);
}

function set(changes) {
  // A change typed while a drag's changes wait comes after them.
  if (pending) {
    changes = Object.assign(pending, changes);
    pending = null;
  }
  const values = Object.assign({}, address, changes);
  for (const key of Object.keys(values)) if (values[key] === null) delete values[key];
  return apply(values, false);
}

// Every control shows the view's value: the address's text where it gives one.
function showValues() {
  for (const key of ["falloff", "exponent", "ground_level", "camera_height", "camera_tilt"]) {
    const value = view[key];
    const field = $(`${key}-field`);
    if (document.activeElement !== field) field.value = address[key] !== undefined && !isNaN(Number(address[key]))
      ? String(Number(address[key])) : String(Number(value.toPrecision(6)));
    const slider = $(`${key}-slider`);
    if (document.activeElement !== slider) slider.value = Math.max(0, Math.min(1000, SLIDERS[key].from(value)));
  }
  ["r", "g", "b"].forEach((channel, i) => {
    const field = $(`color-${channel}`);
    if (document.activeElement !== field) field.value = String(view.color[i]);
  });
  $("color-picker").value = "#" + view.color.map((v) => srgb(v).toString(16).padStart(2, "0")).join("");
  for (const key of ["width", "height", "samples"]) {
    if (document.activeElement !== $(`${key}-field`)) $(`${key}-field`).value = String(view[key]);
  }
  $("sun").checked = view.sun;
  $("scene").value = view.scene;
  $("values").value = valuesText();
}

function number(v, digits = 3) {
  if (v === Infinity) return "endless";
  if (Math.abs(v) >= 1e6 || (Math.abs(v) < 1e-3 && v !== 0)) return v.toExponential(2);
  return String(Number(v.toPrecision(digits)));
}
function percent(share) {
  return `${(100 * share).toFixed(share > 0.999 || share < 0.001 ? 2 : 1)} %`;
}

function showReadings() {
  const readings = JSON.parse(module.UTF8ToString(module._explorer_readings()));
  if (readings.error) return say(readings.error);
  $("visibility").textContent = readings.visibility === Infinity ? "farther than any distance"
    : `${number(readings.visibility)} units`;
  $("clear-air").textContent = readings.clear_air === Infinity ? "nowhere: the fog reaches every height"
    : `from ${number(readings.clear_air)} above the Ground Level`;
  $("sky").textContent = `keeps ${percent(readings.sky)}`;
}

function valuesText() {
  const c = view.color;
  return `Falloff ${view.falloff}\nExponent ${view.exponent}\nFog Color ${c[0]} ${c[1]} ${c[2]}\n` +
         `Ground Level ${view.ground_level}`;
}

// ---- Controls ----

function bindNumber(key) {
  const slider = $(`${key}-slider`), field = $(`${key}-field`);
  slider.addEventListener("input", () => {
    const value = short(SLIDERS[key].to(Number(slider.value)));
    field.value = value;
    schedule({ [key]: value });
  });
  slider.addEventListener("change", flush);
  const typed = () => {
    if (field.value.trim() === "") return set({ [key]: null });
    set({ [key]: field.value.trim() });
  };
  field.addEventListener("change", typed);
  field.addEventListener("keydown", (event) => { if (event.key === "Enter") typed(); });
}

function bindControls() {
  for (const key of Object.keys(SLIDERS)) bindNumber(key);
  const colorFields = ["r", "g", "b"].map((c) => $(`color-${c}`));
  const typedColor = () => set({ color: colorFields.map((f) => f.value.trim()).join("/") });
  for (const field of colorFields) {
    field.addEventListener("change", typedColor);
    field.addEventListener("keydown", (event) => { if (event.key === "Enter") typedColor(); });
  }
  $("color-picker").addEventListener("input", () => {
    const hex = $("color-picker").value;
    const rgb = [1, 3, 5].map((at) => short(linear(parseInt(hex.slice(at, at + 2), 16))));
    schedule({ color: rgb.join("/") });
  });
  $("color-picker").addEventListener("change", flush);
  for (const key of ["width", "height", "samples"]) {
    const field = $(`${key}-field`);
    const typed = () => set({ [key]: field.value.trim() === "" ? null : field.value.trim() });
    field.addEventListener("change", typed);
    field.addEventListener("keydown", (event) => { if (event.key === "Enter") typed(); });
  }
  $("sun").addEventListener("change", () => set({ sun: $("sun").checked ? "on" : "off" }));
  const scenes = $("scene");
  // Another scene keeps the fog as set; its camera is its own.
  scenes.addEventListener("change", () => set({ scene: scenes.value, camera_height: null, camera_tilt: null }));
  for (const [title, scene] of PRESETS) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = title;
    // A starting point: its scene with every value its own.
    button.addEventListener("click", () => apply({ scene }, false));
    $("presets").append(button);
  }
  $("copy").addEventListener("click", () => {
    const values = $("values");
    values.value = valuesText();
    values.select();
    // The clipboard may be closed to a page opened from a file: the text stays selected to copy by hand.
    if (navigator.clipboard) navigator.clipboard.writeText(values.value).catch(() => {});
  });
  canvas.addEventListener("pointermove", (event) => {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
    const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
    const reading = JSON.parse(module.UTF8ToString(module._explorer_pixel(x, y)));
    if (reading.error) return say(reading.error);
    $("pointer").textContent = `Pixel ${x}, ${y}: ` +
      (reading.distance === Infinity ? "the sky, endlessly far" : `distance ${number(reading.distance)}`) +
      ` · optical depth ${number(reading.depth)} · keeps ${percent(reading.kept)} of the view`;
  });
  bindGoals();
  window.addEventListener("hashchange", () => {
    const text = location.hash.slice(1);
    if (text !== addressText) apply(parseFragment(text), true, text);
  });
}

function bindGoals() {
  const goal = (form, kind, inputs, after) => {
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      const values = inputs.map((name) => Number(form.elements[name].value));
      const answer = JSON.parse(module.ccall("explorer_goal", "string", ["number", "number", "number", "number"],
                                             [kind, values[0], values[1] || 0, values[2] || 0]));
      const line = $("goal-answer");
      if (answer.error || !answer.found) {
        line.textContent = `No setting gives that: ${answer.error || answer.problem}`;
        showValues();
        return;
      }
      // Four significant digits, as a person types them into the host.
      const changes = { falloff: String(Number(answer.value.toPrecision(4))) };
      if (kind === 1) changes.exponent = String(values[2]);
      set(changes);
      line.textContent = after(answer, values);
    });
  };
  goal($("goal-distance"), 0, ["percent", "distance"],
       (a, v) => `Falloff ${number(a.value, 4)}: objects ${v[1]} away at the camera's height keep ` +
                 `${percent(a.kept)} (hidden ${percent(1 - a.kept)}).`);
  goal($("goal-mist"), 1, ["percent", "height", "exponent"],
       (a, v) => `Falloff ${number(a.value, 4)}, Exponent ${v[2]}: things ${v[1]} above the floor where the ` +
                 `picture's centre meets it keep ${percent(a.kept)} (hidden ${percent(1 - a.kept)}).`);
  goal($("goal-sky"), 2, ["percent"],
       (a) => `Falloff ${number(a.value, 4)}: the sky overhead keeps ${percent(a.kept)}.`);
}

// ---- Start ----

async function start() {
  if (typeof WebAssembly !== "object" || !WebAssembly.validate(SIMD_PROBE)) {
    $("no-simd").hidden = false;
    return;
  }
  const source = $("explorer-module").textContent + "\n" + $("explorer-worker").textContent;
  const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  const count = Math.max(2, Math.min(4, navigator.hardwareConcurrency || 2));
  stats.workers = count;
  for (let i = 0; i < count; i++) {
    const worker = new Worker(url);
    worker.busy = false;
    worker.onmessage = (event) => received(worker, event.data);
    workers.push(worker);
  }
  module = await ExplorerModule();
  show = module.cwrap("explorer_show", "string", ["string"]);
  $("explorer").hidden = false;
  const defaults = JSON.parse(show(""));
  $("defaults").textContent = `Falloff ${defaults.falloff}, Exponent ${defaults.exponent}, Fog Color ` +
    `${defaults.color.join("/")}, Ground Level ${defaults.ground_level}; ${defaults.width} × ${defaults.height} ` +
    `pixels, ${defaults.samples} samples`;
  for (const name of defaults.scenes) {
    const option = document.createElement("option");
    option.value = name;
    option.textContent = name;
    $("scene").append(option);
  }
  const text = location.hash.slice(1);
  if (!apply(parseFragment(text), true, text)) {
    // The refusal stays in view over the scene's own picture, whose fragment is the empty one.
    const refusal = $("message").textContent;
    apply({}, true, "");
    say(refusal);
  }
  bindControls();
}

start();
