// The live page: subscribes to every PC's topics (zrq6930/SITE/HOST/...) on
// the broker that served it, over MQTT-over-WebSocket, and draws them.
"use strict";

const SILENT_AFTER_MS = 5000; // rows come at least once a second while a receiver answers
const RF_FULL_SCALE = 80;     // dBuV at a full meter
const TROUBLE_SHOWN_MS = 5000; // a record's sync error, jamming or low RF stays red this long

const PC_SILENT_AFTER_MS = 15000; // a PC that publishes nothing this long is said to be offline
const MAX_ALARMS = 16;           // per receiver: more than its five kinds is no list of ours
const MAX_PCS_SHOWN = 200;       // the newest heard; the rest counted
const MAX_BANNERS = 50;          // alarms shown at once; the rest counted
const MAX_PCS_KEPT = 1000;       // beyond this the longest silent without trouble are forgotten
const PC_FORGET_AFTER_MS = 10 * 60 * 1000; // a silent PC leaves after this, unless trouble holds it

// The one place for the alarms' words: the names are the publisher's (its
// config lists them, with the thresholds); a name the page does not know is
// shown as it is.
const ALARM_WORDS = {
  "lost": "no answer", "low-rf": "low RF", "errors": "sync or data errors", "jamming": "jamming",
  "changed": "tuning changed", "pc-offline": "PC offline",
};
function alarmWords(name) { return ALARM_WORDS[name] || name; }

const pcs = new Map(); // "site/host" -> {site, host, online, program, lowRf, recording, config, heard, rx: Map(no -> {row, events, arrived, alarms})}
const pageAcks = new Set(); // page-side alarms acknowledged here: "site/host/pc-offline/since"
let client = null;

// ?broker= wins; on the network the page's server names the broker's wss://
// port (broker.json); otherwise the broker that served the page.
async function brokerUrl() {
  const given = new URLSearchParams(location.search).get("broker");
  if (given) return given;
  if (location.protocol === "https:") {
    try {
      const answer = await fetch("broker.json", { cache: "no-store" });
      const port = answer.ok ? (await answer.json()).wss_port : 0;
      const host = location.hostname.includes(":") ? "[" + location.hostname + "]" : location.hostname;
      if (Number.isInteger(port) && port > 0 && port < 65536) return "wss://" + host + ":" + port + "/";
    } catch (e) { /* the broker's own web server: no such file */ }
  }
  return (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/";
}

function pcOf(site, host) {
  const key = site + "/" + host;
  if (!pcs.has(key)) pcs.set(key, { site, host, online: null, program: "", lowRf: null, recording: null, config: null, heard: 0, rx: new Map() });
  return pcs.get(key);
}

function receiverOf(pc, no) {
  if (!pc.rx.has(no)) pc.rx.set(no, { row: null, events: [], arrived: 0, troubleWhy: "", troubleUntil: 0, alarms: [] });
  return pc.rx.get(no);
}

function parse(payload) {
  const text = new TextDecoder().decode(payload);
  if (text === "") return null; // a cleared retained topic
  try { return JSON.parse(text); } catch (e) { return undefined; }
}

// Only what has the types and sizes of an alarm is kept: one odd message
// costs its own list, never the page.
function validAlarm(a) {
  return a && typeof a === "object" && typeof a.alarm === "string" && a.alarm.length <= 32 && /^[a-z-]+$/.test(a.alarm) &&
    Number.isFinite(a.since_ms) && (a.until_ms === null || Number.isFinite(a.until_ms)) && typeof a.acknowledged === "boolean" &&
    a.worst && typeof a.worst === "object" && Number.isFinite(a.worst.value) && typeof a.worst.unit === "string" && a.worst.unit.length <= 8;
}
// The recording state and the events, likewise: only what has their shape.
function validRecording(r) {
  if (!r || typeof r !== "object" || typeof r.recording !== "boolean") return null;
  const out = { recording: r.recording };
  if (Number.isFinite(r.since_ms)) out.since_ms = r.since_ms;
  if (Array.isArray(r.receivers)) out.receivers = r.receivers.filter((n) => Number.isInteger(n) && n >= 1 && n <= 16).slice(0, 16);
  return out;
}
function validEvents(list) {
  if (!Array.isArray(list)) return [];
  return list.slice(0, 20).filter((e) => e && typeof e === "object" && typeof e.kind === "string" && e.kind.length <= 32 &&
    Number.isFinite(e.seconds) && (e.worst_rf === undefined || Number.isFinite(e.worst_rf)) && typeof e.start === "string" && e.start.length <= 40);
}

function validConfig(c) {
  if (!c || typeof c !== "object") return null;
  const out = {};
  if (Number.isFinite(c.low_rf_dbuv)) out.lowRf = c.low_rf_dbuv;
  if (Number.isFinite(c.alert_delay_ms)) out.delayMs = c.alert_delay_ms;
  out.alarms = Array.isArray(c.alarms) ? c.alarms.filter((n) => typeof n === "string" && n.length <= 32).slice(0, 16) : [];
  return out;
}

// Long text from the broker is cut, with an ellipsis.
function cut(text, most) {
  return text.length > most ? text.slice(0, most - 1) + "…" : text;
}

// A row as the page uses it: text cut to size, numbers finite, true/false
// and null kept, anything else (objects, arrays) left out.
function validRow(v) {
  if (!v || typeof v !== "object" || Array.isArray(v)) return null;
  const row = {};
  for (const [key, value] of Object.entries(v).slice(0, 64)) {
    if (typeof value === "string") row[key] = cut(value, key === "name" ? 80 : 48);
    else if (typeof value === "number" ? Number.isFinite(value) : typeof value === "boolean" || value === null) row[key] = value;
  }
  return row;
}

function onMessage(topic, payload) {
  const parts = topic.split("/"); // zrq6930, site, host, ...
  if (parts.length < 4 || parts[0] !== "zrq6930") return;
  const value = parse(payload);
  if (value === undefined) return;
  const pc = pcOf(parts[1], parts[2]);
  pc.heard = Date.now();
  const what = parts.slice(3);
  if (what[0] === "config") {
    pc.config = validConfig(value);
  } else if (what[0] === "online") {
    const online = value ? value.online === true : false;
    if (!online && pc.online !== false) pc.offlineAt = Date.now();
    pc.online = online;
    pc.stopped = !online && value && value.stopped === true; // stopped on purpose: no alarm
    pc.program = value && typeof value.program === "string" ? value.program.slice(0, 100) : pc.program;
    // Low RF as the PC's own logs judge it; a PC that does not say is not judged.
    if (value && Number.isFinite(value.low_rf_dbuv)) pc.lowRf = value.low_rf_dbuv;
  } else if (what[0] === "recording") {
    pc.recording = validRecording(value);
  } else if (what[0] === "rx" && what.length >= 2) {
    const no = Number(what[1]);
    if (!Number.isInteger(no) || no < 1 || no > 16) return;
    if (what.length === 2) {
      const row = validRow(value);
      if (row === null) pc.rx.delete(no);
      else {
        const r = receiverOf(pc, no);
        r.row = row;
        r.arrived = Date.now();
        const why = recordTrouble(pc, value);
        if (why) { r.troubleWhy = why; r.troubleUntil = r.arrived + TROUBLE_SHOWN_MS; }
      }
    } else if (what[2] === "events" && value !== null && pc.rx.has(no)) {
      receiverOf(pc, no).events = validEvents(value);
    } else if (what[2] === "alarms" && Number.isInteger(no) && no >= 1 && no <= 16) {
      const before = pc.rx.has(no) ? receiverOf(pc, no).alarms : [];
      const alarms = Array.isArray(value) ? value.slice(0, MAX_ALARMS).filter(validAlarm) : [];
      receiverOf(pc, no).alarms = alarms;
      for (const a of alarms)
        if (a.until_ms === null && !before.some((b) => b.alarm === a.alarm && b.since_ms === a.since_ms)) announce(pc, no, a);
    }
  }
  scheduleDraw();
}

let drawPending = false;
function scheduleDraw() { // at most one redraw a frame, however fast messages come
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => { drawPending = false; draw(); });
}

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

// One time format on the page: the browser's locale (24-hour where it says so).
const clockFormat = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit", second: "2-digit" });
function clock(ms) { return clockFormat.format(new Date(ms)); }
// A span that means something: never "0.0 s".
function duration(seconds) {
  if (!Number.isFinite(seconds) || seconds < 0.1) return "under 0.1 s";
  if (seconds < 10) return seconds.toFixed(1) + " s";
  if (seconds < 120) return Math.round(seconds) + " s";
  if (seconds < 7200) return Math.round(seconds / 60) + " min";
  return (seconds / 3600).toFixed(1) + " h";
}

function ago(ms) {
  if (ms < 0) ms = 0;
  if (ms < 60000) return Math.round(ms / 1000) + " s ago";
  if (ms < 3600000) return Math.round(ms / 60000) + " min ago";
  return Math.round(ms / 3600000) + " h ago";
}

// What a record says is wrong, or "".
function isLowRf(pc, dbuv) {
  return pc.lowRf !== null && dbuv < pc.lowRf;
}

function recordTrouble(pc, row) {
  if (row.sync_error === true) return "sync error";
  if (row.reception === "jamming") return "jamming";
  if (row.rf_a !== undefined && isLowRf(pc, row.rf_a) && isLowRf(pc, row.rf_b)) return "low RF";
  return "";
}

function trouble(pc, r) {
  const row = r.row;
  if (!row) return "";
  // A PC said to be offline hides its receivers' trouble only once their
  // rows stopped: rows that keep coming prove it is there (a forged
  // "offline" must not silence a red receiver).
  if (pc.online === false && !(r.arrived > (pc.offlineAt || 0))) return "";
  if (row.answering === false) return "no answer";
  if (Date.now() - r.arrived > SILENT_AFTER_MS) return "silent";
  // A record's trouble stays red a while, so a glance does not miss it.
  if (r.troubleUntil > Date.now()) return r.troubleWhy;
  return "";
}

function meter(label, value, low) {
  const m = el("div", "meter");
  m.append(el("span", "", label));
  const bar = el("div", "bar"), fill = el("div", "fill" + (low ? " low" : ""));
  fill.style.width = Math.max(0, Math.min(100, (100 * value) / RF_FULL_SCALE)) + "%";
  bar.append(fill);
  m.append(bar, el("span", "", value + " dBµV" + (low ? " low" : ""))); // the word, not the red alone
  return m;
}

function receiverCard(pc, no, r) {
  const row = r.row;
  const why = trouble(pc, r);
  const card = el("div", "rx" + (why ? " alarm" : ""));
  card.dataset.pc = pc.site + "/" + pc.host;
  card.dataset.no = no;
  card.dataset.trouble = why;
  const top = el("div", "top");
  const shown = row.status && row.status !== "-" ? row.status : "";
  const name = typeof row.name === "string" ? row.name : "";
  top.append(el("span", "no", "Rx " + no + (name ? " · " + name : "")), el("span", "status", why ? (shown ? shown + " · " + why : why) : shown || "idle"));
  card.append(top);
  const mhz = row.frequency_khz ? (row.frequency_khz / 1000).toFixed(3) + " MHz" : "--- MHz";
  const known = (x) => (x === undefined || x === null ? "-" : String(x));
  card.append(el("div", "where", "Bank " + known(row.bank) + " · Channel " + known(row.channel) + " · " + mhz));
  if (row.rf_a !== undefined) {
    card.append(meter("A", row.rf_a, isLowRf(pc, row.rf_a)), meter("B", row.rf_b, isLowRf(pc, row.rf_b)));
  }
  const seen = row.seen_ms ? new Date(row.seen_ms) : null;
  card.append(el("div", "seen", (seen ? "last seen " + clock(row.seen_ms) + " (" + ago(Date.now() - row.seen_ms) + ")" : "") + " · " + known(row.port)));
  for (const a of r.alarms) card.append(el("div", "rx-alarm", (a.until_ms === null ? "⚠ " : "✓ ") + alarmWords(a.alarm) + (a.until_ms === null ? "" : ", cleared") + (a.acknowledged ? ", acknowledged" : "")));
  if (r.events.length) {
    const list = el("ul", "events");
    for (const e of r.events.slice().reverse()) {
      const started = Date.parse(String(e.start));
      const t = Number.isFinite(started) ? clock(started) : String(e.start).slice(0, 32);
      list.append(el("li", "", t + " " + e.kind + " for " + duration(Number(e.seconds)) + (e.kind !== "no answer" ? ", worst RF " + e.worst_rf + " dBµV" : "")));
    }
    card.append(list);
  }
  return card;
}

// The alarms of every PC, the page's own "PC offline" among them: a PC whose
// will says offline, or that fell silent, cannot raise its own.
function alarmsShown() {
  const shown = [];
  for (const key of [...pcs.keys()].sort()) {
    const pc = pcs.get(key);
    // Only a PC that said it was online can fall silent.
    const silent = pc.online !== null && pc.heard && Date.now() - pc.heard > PC_SILENT_AFTER_MS && !pc.stopped;
    if (((pc.online === false && !pc.stopped) || silent) && pc.rx.size) {
      const since = pc.online === false ? pc.offlineAt || pc.heard : pc.heard;
      const id = key + "/pc-offline/" + since;
      if (!pageAcks.has(id)) shown.push({ key, pc, no: 0, alarm: { alarm: "pc-offline", since_ms: since, until_ms: null, acknowledged: false, worst: null }, id });
    }
    for (const no of [...pc.rx.keys()].sort((a, b) => a - b))
      for (const a of pc.rx.get(no).alarms) shown.push({ key, pc, no, alarm: a });
  }
  return shown;
}

function banner(item) {
  const a = item.alarm, active = a.until_ms === null;
  const b = el("div", "banner" + (active ? " active" : " cleared") + (a.acknowledged ? " acknowledged" : ""));
  b.dataset.pc = item.key;
  b.dataset.no = item.no;
  b.dataset.alarm = a.alarm;
  b.setAttribute("role", "alert");
  b.append(el("span", "icon", active ? "⚠" : "✓"));
  const where = item.pc.site === item.pc.host ? item.pc.host : item.pc.site + " / " + item.pc.host;
  let text = where + (item.no ? " · Rx " + item.no : "") + ": " + alarmWords(a.alarm) + " since " + clock(a.since_ms);
  if (!active) text += ", cleared " + clock(a.until_ms) + " after " + duration((a.until_ms - a.since_ms) / 1000);
  if (a.worst) text += " · worst " + (a.worst.unit === "s" ? duration(a.worst.value) : a.worst.value + " " + (a.worst.unit === "dBuV" ? "dBµV" : a.worst.unit));
  text += active ? (a.acknowledged ? " · active, acknowledged" : " · active") : " · cleared, not acknowledged";
  b.append(el("span", "what", text));
  if (!a.acknowledged) {
    const ack = el("button", "ack", "Acknowledge");
    ack.addEventListener("click", () => acknowledge(item));
    b.append(ack);
  }
  return b;
}

function acknowledge(item) {
  if (item.id) { pageAcks.add(item.id); scheduleDraw(); return; }
  if (client) client.publish("zrq6930/" + item.pc.site + "/" + item.pc.host + "/rx/" + item.no + "/ack", item.alarm.alarm, { qos: 1 });
}

function drawBanners() {
  const box = document.getElementById("alarms");
  box.replaceChildren();
  const items = alarmsShown();
  for (const item of items.slice(0, MAX_BANNERS)) {
    try { box.append(banner(item)); } catch (e) { box.append(el("div", "banner active", "⚠ an alarm that cannot be read")); }
  }
  if (items.length > MAX_BANNERS) box.append(el("p", "more", (items.length - MAX_BANNERS) + " more alarms not shown"));
}

// Sound and notifications: browsers allow them only after the user asked.
let audio = null, notify = null;
async function enableAlerts() {
  const button = document.getElementById("enable-alerts");
  try { audio = new (window.AudioContext || window.webkitAudioContext)(); } catch (e) { audio = null; }
  if ("Notification" in window && (await Notification.requestPermission()) === "granted" && "serviceWorker" in navigator) {
    try { notify = await navigator.serviceWorker.register("sw.js"); } catch (e) { notify = null; }
  }
  button.textContent = (audio ? "sound on" : "no sound") + " · " + (notify ? "notifications on" : "no notifications");
  button.disabled = true;
}
function beep() {
  if (!audio) return;
  const o = audio.createOscillator(), g = audio.createGain();
  o.frequency.value = 880;
  g.gain.value = 0.2;
  o.connect(g).connect(audio.destination);
  o.start();
  o.stop(audio.currentTime + 0.4);
}
function announce(pc, no, a) {
  beep();
  if (notify) notify.showNotification("⚠ " + pc.host + " Rx " + no + ": " + alarmWords(a.alarm), { body: "since " + clock(a.since_ms), tag: pc.site + "/" + pc.host + "/" + no + "/" + a.alarm });
}

// Trouble that keeps a silent PC on the page until seen: an alarm of its
// receivers active or not acknowledged, or its will's "offline" not yet
// acknowledged here.
function holdsTrouble(key, pc, shownIds) {
  for (const r of pc.rx.values())
    if (r.alarms.some((a) => a.until_ms === null || !a.acknowledged)) return true;
  return shownIds.has(key);
}

// PCs silent for long leave, and the page never keeps more than it can
// draw in time: the longest silent without trouble go first.
function forget() {
  const troubled = new Set(alarmsShown().filter((i) => i.no === 0).map((i) => i.key));
  const now = Date.now();
  for (const [key, pc] of pcs)
    if (now - pc.heard > PC_FORGET_AFTER_MS && !holdsTrouble(key, pc, troubled)) pcs.delete(key);
  if (pcs.size <= MAX_PCS_KEPT) return;
  const quiet = [...pcs].filter(([key, pc]) => !holdsTrouble(key, pc, troubled)).sort((a, b) => a[1].heard - b[1].heard);
  for (const [key] of quiet.slice(0, pcs.size - MAX_PCS_KEPT)) pcs.delete(key);
}

function draw() {
  try { forget(); } catch (e) { /* forgetting is housekeeping: never at the cost of the page */ }
  try { drawBanners(); } catch (e) { /* the receivers are drawn whatever the alarms hold */ }
  const main = document.getElementById("pcs");
  main.replaceChildren();
  if (!pcs.size) {
    main.append(el("p", "empty", "No PC publishes yet."));
    return;
  }
  // The newest heard, in name order; the others counted.
  const newest = [...pcs].sort((a, b) => b[1].heard - a[1].heard).slice(0, MAX_PCS_SHOWN).map(([key]) => key).sort();
  for (const key of newest) {
    // One PC whose messages cannot be drawn costs its own section, never the page.
    try { main.append(pcSection(key, pcs.get(key))); } catch (e) { main.append(el("section", "pc", cut(key, 130) + ": cannot be shown")); }
  }
  if (pcs.size > newest.length) main.append(el("p", "more", (pcs.size - newest.length) + " more PCs not shown (the longest silent)"));
}

function pcSection(key, pc) {
  const box = el("section", "pc" + (pc.online === false ? " offline" : ""));
  box.dataset.pc = key;
  const h = el("h2");
  h.append(el("span", "", pc.site === pc.host ? cut(pc.host, 64) : cut(pc.site, 64) + " / " + cut(pc.host, 64)));
  h.append(el("span", "state", pc.online === false ? "offline" : pc.online ? "online" : "?"));
  if (pc.recording && pc.recording.recording) {
    const which = pc.recording.receivers && pc.recording.receivers.length ? " Rx " + pc.recording.receivers.join(", ") : "";
    h.append(el("span", "rec", "● recording" + which + (pc.recording.since_ms ? " since " + clock(pc.recording.since_ms) : "")));
  }
  box.append(h);
  const grid = el("div", "grid");
  for (const no of [...pc.rx.keys()].sort((a, b) => a - b)) {
    const r = pc.rx.get(no);
    // Whatever a broker delivers, one odd row costs its own card, not the page.
    try { if (r.row) grid.append(receiverCard(pc, no, r)); } catch (e) { grid.append(el("div", "rx alarm", "Rx " + no + ": unreadable row")); }
  }
  box.append(grid);
  return box;
}

// The broker's account when it asks for one, for this page's life only
// (never stored): the MQTT CONNECT carries it, over wss:// on a network.
let account = null;

// The broker refused the account (or wants one): the form, never a loop of
// reconnections with the same password.
function askForAccount(why) {
  const form = document.getElementById("login");
  document.getElementById("login-why").textContent = why;
  document.getElementById("broker").textContent = "sign in to see the receivers";
  form.hidden = false;
  (account ? document.getElementById("login-password") : document.getElementById("login-user")).focus();
}

function signIn(event) {
  event.preventDefault();
  account = { user: document.getElementById("login-user").value, password: document.getElementById("login-password").value };
  document.getElementById("login").hidden = true;
  document.getElementById("broker").textContent = "signing in…";
  connect();
}

async function connect() {
  const url = await brokerUrl();
  const status = document.getElementById("broker");
  const options = { reconnectPeriod: 2000, connectTimeout: 5000, clean: true };
  if (account) Object.assign(options, { username: account.user, password: account.password });
  const c = mqtt.connect(url, options);
  client = c;
  let refused = false;
  c.on("connect", () => {
    status.textContent = "live from " + url;
    status.classList.remove("down");
    document.getElementById("login-password").value = "";
    document.getElementById("open-note").hidden = Boolean(account) || !url.startsWith("ws://");
    c.subscribe("zrq6930/#", { qos: 0 });
  });
  c.on("error", (e) => {
    // CONNACK 4: bad user name or password; 5: not authorised.
    if (!e || (e.code !== 4 && e.code !== 5)) return;
    refused = true;
    c.end(true);
    askForAccount(account ? "Wrong user name or password." : "This broker asks for an account.");
  });
  c.on("close", () => {
    if (refused || client !== c) return;
    status.textContent = "broker not reached (" + url + "), trying again";
    status.classList.add("down");
  });
  c.on("message", onMessage);
}

function start() {
  document.getElementById("enable-alerts").addEventListener("click", enableAlerts);
  document.getElementById("login").addEventListener("submit", signIn);
  connect();
  setInterval(scheduleDraw, 1000); // ages and silences move on without messages
}

start();
