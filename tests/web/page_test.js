// The web page in a real browser: Debian's Chromium, headless, driven
// through the DevTools protocol (puppeteer-core).  The page is opened from
// file:// and from a local web server; curves are chosen and values typed
// (bad ones too); the table is paged; the CSV and JSON files the page makes
// are compared byte for byte with the command line's for a table of
// settings, read where the page hands them to the browser, and three of them
// are downloaded for real; the converter and the plot are read; a
// screenshot is written; and the browser's own network log must hold no
// request beyond the page itself.
//
// usage: node page_test.js RESITAB_HTML RESITAB_BINARY
// A missing browser fails unless RESITAB_SKIP_WEB=1 (exit 77, a skip).
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const http = require("http");
const { execFileSync, spawnSync } = require("child_process");

const [html, binary] = process.argv.slice(2).map((p) => path.resolve(p));
const chromium = process.env.RESITAB_CHROMIUM || "/usr/bin/chromium";
const outDir = path.dirname(html);

function skipOrFail(reason) {
  if (process.env.RESITAB_SKIP_WEB === "1") {
    console.log("SKIPPED (RESITAB_SKIP_WEB=1): " + reason);
    process.exit(77);
  }
  console.error("FAILED: " + reason + " (set RESITAB_SKIP_WEB=1 to skip the web page's tests)");
  process.exit(1);
}

let puppeteer;
try {
  puppeteer = require("puppeteer-core");
} catch (e) {
  skipOrFail("puppeteer-core is not installed (scripts/dev web installs it into build-web/node_modules): " + e.message.split("\n")[0]);
}
if (!fs.existsSync(chromium)) skipOrFail(chromium + " is missing (apt-get install chromium)");
if (!fs.existsSync(html)) skipOrFail(html + " is missing: build the page first");
if (!fs.existsSync(binary)) skipOrFail(binary + " is missing: build the program first");

// Everything the test makes on disk is in one folder of its own: the
// browser's profile, the real downloads' folders, the model files written
// here.  It goes when the process ends, however it ends: after a failure
// the browser is closed first, and SIGINT, SIGTERM and SIGHUP end the test
// through the same way out.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "resitab-web-"));
process.on("exit", () => fs.rmSync(scratch, { recursive: true, force: true, maxRetries: 10 }));
let browser = null;
let launching = null; // the browser's start, while it runs
let closing = null;
// Closes the browser once, every caller waiting for the one close.
function closeBrowser() {
  if (!closing) {
    closing = (async () => {
      const b = browser || (launching && (await launching.catch(() => null)));
      if (!b) return;
      // A browser that does not close in time is killed: the folder must go.
      await Promise.race([b.close().catch(() => {}), new Promise((r) => setTimeout(r, 10000))]);
      if (b.process() && b.process().exitCode === null) b.process().kill("SIGKILL");
    })();
  }
  return closing;
}
// The one way out after the browser has started: close it, then exit
// (the first caller's status wins: a signal's over the failure it causes).
let ending = null;
function endWith(status) {
  if (!ending) ending = closeBrowser().finally(() => process.exit(status));
  return ending;
}
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) process.on(signal, () => endWith(128 + os.constants.signals[signal]));

let failures = 0;
function check(ok, what, detail) {
  if (ok) {
    console.log("ok - " + what);
  } else {
    failures++;
    console.log("not ok - " + what + (detail !== undefined ? "\n  " + String(detail).split("\n").join("\n  ") : ""));
  }
}

// The command line's answer: standard output as bytes, standard error.
function cli(args, input) {
  const r = spawnSync(binary, args, { cwd: path.dirname(binary), maxBuffer: 1 << 30, input });
  if (r.error) return { status: -1, out: Buffer.alloc(0), err: "the command line did not run: " + r.error.message };
  return { status: r.status, out: r.stdout, err: r.stderr.toString().replace(/^resitab: /, "").trim() };
}

// Every name a file of the page had: settings that differ name their files
// apart.
const fileNames = new Set();

// A file the page made against the command line's bytes for args, with no
// allowance; its name is the table's shown name and the format's ending,
// its type the format's.
function sameAsCommandLine(file, args, what) {
  if (!file) return check(false, what, "the page made no file");
  const want = cli(args);
  if (want.status !== 0) return check(false, what, "the command line refused: " + want.err);
  const format = args[args.indexOf("-f") + 1];
  const at = firstDifference(file.bytes, want.out);
  fileNames.add(file.name);
  check(at < 0 && file.name.startsWith(file.shown) && file.name.endsWith(formats[format].extension) &&
    file.type === formats[format].type,
    what + " is byte for byte the command line's (" + want.out.length + " bytes, " + file.name + ")",
    "name " + file.name + ", type " + file.type + "; first difference at byte " + at +
      "\n  page: " + context(file.bytes, at) + "\n  cli:  " + context(want.out, at));
}

// The converter's refusal in the page's words, from the command line's
// message for the same value: its numbers, the page's signs and units.
function convertWords(err) {
  const sign = { degC: "\u00b0C", degF: "\u00b0F", ohm: "\u03a9" };
  const n = (t) => t.replace(/^-/, "\u2212");
  let m = /^[^:]*: (\S+) (degC|degF) is outside (\S+)\.\.(\S+) (degC|degF)$/.exec(err);
  if (m) return n(m[1]) + " " + sign[m[2]] + " is outside this curve's range, " + n(m[3]) + " to " + n(m[4]) + " " + sign[m[5]] + ".";
  m = /^[^:]*: (\S+) ohm gives no temperature within (\S+)\.\.(\S+) (degC|degF)$/.exec(err);
  if (m) return n(m[1]) + " \u03a9 gives no temperature within " + n(m[2]) + " to " + n(m[3]) + " " + sign[m[4]] + ".";
  m = /^[^:]*: (\S+) (degC|degF) gives no resistance$/.exec(err);
  if (m) return "This curve gives no resistance at " + n(m[1]) + " " + sign[m[2]] + ".";
  return null;
}

// Settings as the page's fields and as the command line's options.
function cliArgs(s, format) {
  const a = ["table", s.code, "-f", format];
  if (s.form === "cvd") a.push("--cvd", s.coef.join(","));
  if (s.form === "adb") a.push("--adb", s.coef.join(","));
  if (s.form === "its") a.push("--its", s.coef.join(","));
  if (s.r0) a.push("--r0", s.r0);
  if (s.unit) a.push("--unit", s.unit);
  if (s.orientation) a.push("--orientation", s.orientation);
  if (s.from !== undefined && s.from !== "") a.push("--from=" + s.from);
  if (s.to !== undefined && s.to !== "") a.push("--to=" + s.to);
  if (s.increment) a.push("--increment", s.increment);
  return a;
}

async function setFields(page, s) {
  await page.evaluate((s) => {
    const set = (id, v) => {
      const e = document.getElementById(id);
      e.value = v;
      e.dispatchEvent(new Event("input", { bubbles: true }));
    };
    set("code", s.code);
    set("form", s.form || "");
    for (let i = 0; i < 4; i++) set("coef" + i, (s.coef || [])[i] || "");
    set("r0", s.r0 || "");
    set("unit", s.unit || "C");
    set("orientation", s.orientation || "t-r");
    set("from", s.from === undefined ? "" : s.from);
    set("to", s.to === undefined ? "" : s.to);
    set("increment", s.increment || "1");
  }, s);
}

// Installed in the main page before its own script runs: the page makes
// each file as it always does (its bytes in a Blob, an address for it, an
// anchor with a download name) but its anchor's click keeps the file in
// window.resitabFiles instead of asking the browser to save it.  So the
// whole table of settings is compared without downloads, which Chromium
// drops beyond ten a second from one frame.
function keepFiles() {
  const files = [];
  Object.defineProperty(window, "resitabFiles", { value: files });
  const blobs = new Map();
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = function (object) {
    const url = createObjectURL.call(URL, object);
    blobs.set(url, object);
    return url;
  };
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.hasAttribute("download") && blobs.has(this.href)) {
      files.push({ name: this.download, blob: blobs.get(this.href), at: performance.now() });
      return;
    }
    click.call(this);
  };
}

// Installed in the main page before its scripts run: the page makes a long
// table a block of rows at a time and posts itself a message to go on
// after each (the browser's turn in between); each post's time is kept in
// window.resitabBlocks.times, and while .hold is set the posts wait in
// .held until the test lets them go, so the making stands still between
// two blocks for as long as the test needs.
function watchBlocks() {
  const post = MessagePort.prototype.postMessage;
  const state = { hold: false, held: [], times: [] };
  Object.defineProperty(window, "resitabBlocks", { value: state });
  MessagePort.prototype.postMessage = function (...args) {
    state.times.push(performance.now());
    if (state.hold) state.held.push(() => post.apply(this, args));
    else post.apply(this, args);
  };
}

// Installed in the main page before its scripts run: the clock stands at
// 2027-01-04 12:00 UTC, so that what the page dates is known.
function fixClock() {
  const fixed = Date.UTC(2027, 0, 4, 12, 0, 0);
  const Real = Date;
  class FixedDate extends Real {
    constructor(...args) {
      super(...(args.length ? args : [fixed]));
    }
    static now() {
      return fixed;
    }
  }
  window.Date = FixedDate;
}

// Installed in the main page before its scripts run: the engine's factory
// is wrapped so that each rt_start answer and every settings object the
// page gives rt_apply go to the test (window.resitabKeep, a function the
// test exposes, which outlives a reload), to be held to the schema the
// engine states.
function keepSettings() {
  const wrap = (module) => {
    const cwrap = module.cwrap;
    module.cwrap = (name, ...rest) => {
      const fn = cwrap(name, ...rest);
      if (name === "rt_apply") return (text, ...more) => (window.resitabKeep("settings", text), fn(text, ...more));
      if (name === "rt_start") return (...args) => {
        const answer = fn(...args);
        window.resitabKeep("starts", answer);
        return answer;
      };
      return fn;
    };
    return module;
  };
  let factory = null;
  Object.defineProperty(window, "ResitabEngine", {
    configurable: true,
    get: () => factory && ((...args) => {
      const made = factory(...args);
      return !made.cwrap && typeof made.then === "function" ? made.then(wrap) : wrap(made);
    }),
    set: (f) => { factory = f; },
  });
}

// The file the page makes when the button of format is pressed: { name,
// type, bytes, shown: the table's name on the page }, or null when the page
// made none.  The click makes the file, or its first block of rows and
// shows its progress (#making) until the rest is made: the test waits for
// the file or for the progress to go.
async function pageFile(page, format) {
  const button = format === "firmware" ? firmwareButton : formats[format].button;
  const before = await page.evaluate((button) => {
    const n = window.resitabFiles.length;
    document.querySelector(button).click();
    return n;
  }, button);
  await page.waitForFunction((before) => window.resitabFiles.length > before ||
    document.getElementById("making").hidden, { polling: "mutation" }, before);
  const got = await page.evaluate(async (before) => {
    const files = window.resitabFiles;
    if (files.length !== before + 1) return null;
    const { name, blob } = files.pop();
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { name, type: blob.type, base64: btoa(text), shown: document.getElementById("table-name").textContent };
  }, before);
  return got && { name: got.name, type: got.type, shown: got.shown, bytes: Buffer.from(got.base64, "base64") };
}

// The table formats the page offers, as the program's registry of formats
// has them: the button the page makes for each, its file name's ending and
// its type.
const formats = {
  csv: { button: "#download-csv", extension: ".csv", type: "text/csv" },
  json: { button: "#download-json", extension: ".json", type: "application/json" },
};
// The firmware section's download, through the same hook.
const firmwareButton = "#fw-download";

// A real download, as a user makes one: the page at url opened in a fresh
// browser context whose downloads go to a folder of its own, the settings
// put in, and the button pressed by a trusted click.  Resolves with the
// names of the files in that folder once the browser says the download is
// complete, and the bytes of the first; rejects if no download completes.
async function realDownload(browser, url, settings, button) {
  const context = await browser.createBrowserContext();
  const dir = fs.mkdtempSync(path.join(scratch, "download-"));
  const cdp = await browser.target().createCDPSession();
  let timer;
  try {
    await cdp.send("Browser.setDownloadBehavior",
      { behavior: "allow", browserContextId: context.id, downloadPath: dir, eventsEnabled: true });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(url);
    await page.waitForSelector("body[data-ready=true]", { timeout: 30000 });
    await setFields(page, settings);
    // Listening before the click, so no event of this download is missed.
    const done = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error("no download completed within 30 s of the click")), 30000);
      cdp.on("Browser.downloadProgress", (e) => {
        if (e.state === "completed") resolve();
        else if (e.state !== "inProgress") reject(new Error("the download ended " + e.state));
      });
    });
    done.catch(() => {}); // awaited below, once the click has been made
    const t0 = Date.now();
    await page.click(button);
    await done;
    const ms = Date.now() - t0;
    const names = fs.readdirSync(dir).sort();
    return { names, bytes: names.length ? fs.readFileSync(path.join(dir, names[0])) : Buffer.alloc(0), ms, errors };
  } finally {
    clearTimeout(timer);
    await cdp.detach();
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

function context(buf, at) {
  return JSON.stringify(buf.subarray(Math.max(0, at - 60), at + 60).toString());
}

async function main() {
  try {
    fs.mkdirSync(path.join(scratch, "tmp"));
    launching = puppeteer.launch({
      executablePath: chromium,
      headless: true,
      userDataDir: path.join(scratch, "profile"),
      // The browser's own temporary files (its singleton socket) too.
      env: { ...process.env, TMPDIR: path.join(scratch, "tmp") },
      handleSIGINT: false,
      handleSIGTERM: false,
      handleSIGHUP: false,
      args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--disable-default-apps"],
    });
    browser = await launching;
  } catch (e) {
    skipOrFail("Chromium did not start: " + e.message);
  }
  // The main page saves nothing: its files stay in the page (keepFiles),
  // and a download it asked for all the same would be refused.
  const browserCdp = await browser.target().createCDPSession();
  await browserCdp.send("Browser.setDownloadBehavior", { behavior: "deny" });

  const page = await browser.newPage();
  await page.evaluateOnNewDocument(keepFiles);
  await page.evaluateOnNewDocument(fixClock);
  await page.evaluateOnNewDocument(watchBlocks);
  const engineCalls = { starts: [], settings: [] };
  await page.exposeFunction("resitabKeep", (kind, text) => { engineCalls[kind].push(text); });
  await page.evaluateOnNewDocument(keepSettings);
  await page.setViewport({ width: 1000, height: 900 });
  // The browser's own log of the page's requests and console.
  const requests = [];
  const consoleErrors = [];
  const pageCdp = await page.createCDPSession();
  await pageCdp.send("Network.enable");
  pageCdp.on("Network.requestWillBeSent", (e) => requests.push(e.request.url));
  await pageCdp.send("Log.enable");
  pageCdp.on("Log.entryAdded", (e) => { if (e.entry.level === "error") consoleErrors.push(e.entry.text); });
  page.on("console", (m) => { if (m.type() === "error") consoleErrors.push(m.text()); });
  page.on("pageerror", (e) => consoleErrors.push(String(e)));

  const url = "file://" + html;
  await page.goto(url);
  await page.waitForSelector("body[data-ready=true]", { timeout: 30000 });
  const ready = await page.evaluate(() => {
    const mark = performance.getEntriesByName("resitab-ready")[0];
    return mark ? mark.startTime : -1;
  });
  check(true, "the page starts from file://, ready " + ready.toFixed(0) + " ms after its navigation began");

  // ---- the first table: every field labelled, no cookies ----------------
  const unlabelled = await page.evaluate(() =>
    [...document.querySelectorAll("input, select, button")]
      .filter((e) => !(e.labels && e.labels.length) && !e.getAttribute("aria-label") && !e.textContent.trim())
      .map((e) => e.id || e.outerHTML));
  check(unlabelled.length === 0, "every field and button has a label", unlabelled.join(", "));
  check(await page.evaluate(() => document.cookie === "" && localStorage.length === 0 && sessionStorage.length === 0),
    "no cookie and nothing stored");
  check((await page.cookies()).length === 0, "the browser holds no cookie for the page");

  // ---- downloads against the command line --------------------------------
  const settings = [
    { code: "P1" },
    { code: "P1", unit: "F", orientation: "r-t", increment: "0.5" },
    { code: "PE1", increment: "0.1" },
    { code: "PEK", unit: "F", orientation: "r-t", increment: "0.5" },
    { code: "P2", from: "-50", to: "150", increment: "0.1" },
    { code: "P91", unit: "F", from: "-100", to: "300", increment: "2.5" },
    { code: "P75", orientation: "r-t", increment: "0.25" },
    { code: "PIS", from: "-200", to: "660", increment: "0.5" },
    // Fine enough that rows meet the last-bit cases of exp and log, where a
    // C library's FMA variants would round otherwise.
    { code: "PIS", from: "-200", to: "200", increment: "0.01" },
    { code: "PI1", unit: "F", orientation: "r-t", increment: "3" },
    { code: "C1", increment: "0.2" },
    { code: "C2", unit: "F", orientation: "r-t" },
    { code: "F6", unit: "F", increment: "0.7" },
    { code: "F1", orientation: "r-t", increment: "1.5" },
    { code: "N1", from: "-60", to: "180", increment: "0.3" },
    { code: "N10", unit: "F", orientation: "r-t", increment: "7" },
    { code: "N2", increment: "0.05" },
    { code: "P1", form: "cvd", coef: ["3.9083e-3", "-5.775e-7", "-4.183e-12"], r0: "99.98" },
    { code: "P10", form: "adb", coef: ["0.003851", "1.4999", "0.10863"], unit: "F", orientation: "r-t" },
    { code: "PI1", form: "its", coef: ["-1.2e-4", "2.5e-5", "-3e-5", "1e-6"], increment: "0.5" },
    { code: "C2", r0: "10.5", from: "0", to: "100", increment: "0.001" },
  ];
  for (const s of settings) {
    await setFields(page, s);
    const status = await page.$eval("#table-status", (e) => e.textContent);
    const name = JSON.stringify(s);
    for (const format of Object.keys(formats)) {
      sameAsCommandLine(await pageFile(page, format), cliArgs(s, format), format + " of " + name + " (" + status + ")");
    }
  }
  // A download's name carries its settings: each of the table's settings
  // its own names, P1 as catalogued plain P1.
  check(fileNames.size === Object.keys(formats).length * settings.length &&
    Object.values(formats).every((f) => fileNames.has("P1" + f.extension)),
    "the " + fileNames.size + " files of " + settings.length + " settings have names of their own",
    [...fileNames].join(" "));

  // ---- refused values: the page's own words beside the field ------------
  // The engine says what was refused (the setting, the kind, the limits);
  // the command line words it as its options, the page as its fields, in
  // its units.  Each case is refused by the command line too (status 2).
  const refused = [
    { s: { code: "P1", r0: "abc" }, field: "r0", words: "R0: \u201cabc\u201d is not a number." },
    { s: { code: "P1", r0: "0.5" }, field: "r0", words: "R0 must lie between 0.99 and 6000 \u03a9." },
    { s: { code: "P1", r0: "6000.1" }, field: "r0", words: "R0 must lie between 0.99 and 6000 \u03a9." },
    { s: { code: "P1", from: "-201", to: "850" }, field: "from",
      words: "This table starts at \u2212200 \u00b0C: From must be \u2212200 or more." },
    { s: { code: "P1", from: "-200", to: "851" }, field: "to",
      words: "This table ends at 850 \u00b0C: To must be 850 or less." },
    { s: { code: "P1", unit: "F", from: "-329", to: "1562" }, field: "from",
      words: "This table starts at \u2212328 \u00b0F: From must be \u2212328 or more." },
    { s: { code: "P1", from: "100", to: "100" }, field: "to", words: "To must be greater than From." },
    { s: { code: "P1", from: "1.5" }, field: "from", words: "From takes whole degrees: \u201c1.5\u201d is not a whole number." },
    { s: { code: "P1", increment: "0.0009" }, field: "increment", words: "The increment must be at least 0.001 \u00b0C." },
    { s: { code: "P1", orientation: "r-t", increment: "0.0009" }, field: "increment",
      words: "The increment must be at least 0.001 \u03a9." },
    { s: { code: "P1", increment: "x" }, field: "increment", words: "Increment: \u201cx\u201d is not a number." },
    { s: { code: "P1", increment: "nan" }, field: "increment", words: "Increment: \u201cnan\u201d is not a number." },
    { s: { code: "P1", increment: "1e39" }, field: "increment", words: "The increment \u201c1e39\u201d is too large." },
    // P1 on 6000 ohm, resistance first: 1110.2 to 23417.3 ohm.
    { s: { code: "P1", r0: "6000", orientation: "r-t", increment: "0.002" }, field: "increment", rows: true },
    { s: { code: "P1", form: "cvd", coef: ["3.7e-3", "-5.775e-7", "-4.183e-12"] }, field: "coef0",
      words: "A must lie between 0.0038 and 0.0049 (it is 0.0037)." },
    { s: { code: "P1", form: "cvd", coef: ["3.9e-3", "-5.775e-7", "0.2"] }, field: "coef2",
      words: "C must lie between \u22121e\u221211 and 0.1 (it is 0.2)." },
    { s: { code: "P1", form: "cvd", coef: ["3.9e-3", "q", "0"] }, field: "coef1", words: "B: \u201cq\u201d is not a number." },
    { s: { code: "P1", form: "adb", coef: ["0.00385", "1.5", "200"] }, field: "coef0",
      words: /^These give [ABC] = \S+, which must lie between \S+ and \S+\.$/ },
    { s: { code: "PI1", form: "its", coef: ["0", "0", "1.5", "0"] }, field: "coef2",
      words: "a8 must lie between \u22121 and 1 (it is 1.5)." },
  ];
  // And the accepted values at the same limits.
  const accepted = [
    { code: "P1", r0: "0.99" }, { code: "P1", r0: "6000" }, { code: "P1", from: "-200", to: "850" },
    { code: "P1", unit: "F", from: "-328", to: "1562" },
    { code: "P1", increment: "0.001", from: "0", to: "100" },
    { code: "P1", r0: "6000", orientation: "r-t", increment: "0.0023" },
    { code: "P1", form: "cvd", coef: ["3.8e-3", "-1e-6", "-1e-11"] },
    { code: "P1", form: "cvd", coef: ["4.9e-3", "-1e-7", "0.1"] },
    { code: "PI1", form: "its", coef: ["1", "-1", "1", "-1"] },
  ];
  for (const { s, field, words, rows } of refused) {
    await setFields(page, s);
    const want = cli(cliArgs(s, "csv"));
    const shown = await page.evaluate((field) => {
      const input = document.getElementById(field);
      return {
        // A coefficient outside its limits is marked, its message below them all.
        message: document.getElementById(field + "-error").textContent || document.getElementById("coef-error").textContent,
        invalid: input.getAttribute("aria-invalid"),
        body: document.getElementById("page-body").textContent,
        csvDisabled: document.getElementById("download-csv").disabled,
        // Nothing to copy or go to, and no empty page box.
        idle: ["goto-button", "copy-page", "copy-table", "print"].every((id) => document.getElementById(id).disabled) &&
          document.getElementById("page").getClientRects().length === 0,
        text: document.body.innerText,
      };
    }, field);
    const name = JSON.stringify(s);
    // Too many rows: the count the command line gives, in the page's words.
    const count = rows && /: (\d+) rows are more than a table may have \(10000000\)/.exec(want.err);
    const wanted = rows ? count && "That makes " + Number(count[1]).toLocaleString("en") +
      " rows, more than a table may have (10,000,000): choose a larger increment or a smaller range." : words;
    check(want.status === 2 && (wanted instanceof RegExp ? wanted.test(shown.message) : shown.message === wanted),
      "refused " + name + ": the page's words beside " + field + " (" + shown.message + ")",
      "page: " + shown.message + "\n  want: " + wanted + "\n  cli (" + want.status + "): " + want.err);
    check(shown.invalid === "true" && shown.body === "" && shown.csvDisabled && shown.idle,
      "refused " + name + ": the field is marked, no table is shown, and nothing of one can be copied, printed or gone to");
    check(!/NaN|undefined|--|degC|degF/.test(shown.message) && !/NaN|undefined/.test(shown.text),
      "refused " + name + ": no option, no degC, no NaN in the page's words");
  }
  for (const s of accepted) {
    await setFields(page, s);
    const ok = await page.evaluate(() => document.getElementById("page-body").textContent.length > 0 &&
      !document.querySelector("[aria-invalid=true]"));
    check(ok && cli(cliArgs(s, "csv").concat(["-o", "/dev/null"])).status === 0, "accepted at the limit: " + JSON.stringify(s));
  }

  // A refusal of the field being typed in waits for the field to be left
  // or for a pause in the typing; the table follows every keystroke.  Each
  // step is one synchronous run in the page, so no timer can fire between
  // a keystroke and what the test reads.
  await setFields(page, { code: "P1" });
  const typed = await page.evaluate(async () => {
    const f = document.getElementById("increment");
    const read = () => ({ error: document.getElementById("increment-error").textContent, invalid: f.getAttribute("aria-invalid"),
      table: document.getElementById("page-body").textContent !== "" });
    const key = (v) => { f.value = v; f.dispatchEvent(new Event("input", { bubbles: true })); return read(); };
    f.focus();
    const steps = { zero: key("0"), point: key("0."), five: key("0.5"), bad: key("0.0001") };
    f.blur();
    steps.left = read();
    f.focus();
    key("0.5");
    steps.again = key("0.0002");
    await new Promise((r) => setTimeout(r, 3000));
    steps.paused = read();
    f.blur();
    return steps;
  });
  const quiet = (x) => x.error === "" && x.invalid === null;
  check(quiet(typed.zero) && quiet(typed.point) && quiet(typed.five) && typed.five.table && quiet(typed.bad) && !typed.bad.table,
    "typing: no message at a keystroke, the table follows each", JSON.stringify(typed));
  check(typed.left.error === "The increment must be at least 0.001 \u00b0C." && typed.left.invalid === "true" &&
    quiet(typed.again) && typed.paused.error === typed.left.error && typed.paused.invalid === "true",
    "typing: the message shows when the field is left, or after a pause", JSON.stringify(typed));

  // ---- typing by keyboard, paging ---------------------------------------
  await setFields(page, { code: "P1" });
  await page.focus("#increment");
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await page.keyboard.type("0.5");
  const pageText = async () => page.$eval("#page-body", (e) => e.textContent);
  const firstCell = (t) => t.trim().split(/\s+/).slice(0, 2).join(" ");
  check(firstCell(await pageText()) === "-200.0 18.494", "typed increment: the first page starts at -200.0",
    firstCell(await pageText()));
  check(await page.$eval("#prev-page", (e) => e.disabled), "no previous page at the start");
  await page.focus("#page");
  await page.keyboard.press("PageDown");
  // 80 values a page: the second page starts 40 degrees on.
  check(firstCell(await pageText()) === "-160.0 35.532", "Page Down: the second page starts at -160.0",
    firstCell(await pageText()));
  await page.keyboard.press("PageUp");
  check(firstCell(await pageText()) === "-200.0 18.494", "Page Up: back to the first page");
  await page.keyboard.press("End");
  const last = await pageText();
  const at850 = Number(cli(["convert", "P1", "850C"]).out.toString().split(" ")[0]).toFixed(3);
  check(new RegExp(" 850\\.0 +" + at850.replace(".", "\\.") + "( |$)", "m").test(last) &&
    await page.$eval("#next-page", (e) => e.disabled),
    "End: the last page holds 850 degC at " + at850 + " ohm (convert's value) and has no next page");
  // The screen's layout: four 16-character cells a line, 4 spaces apart,
  // "%7.1f %8.3f" or blank; ten lines a block, a blank line after each.
  const lines = last.split("\n");
  const cell = /^( {16}|[ \d-]{4}\d\.\d [ \d-]{3}\d\.\d{3})$/;
  const badLines = lines.filter((l, i) => {
    if (i === 10) return l !== "";
    const cells = [0, 1, 2, 3].map((c) => l.substr(c * 20, 16));
    return l.length !== 76 || !cells.every((c) => cell.test(c)) || [0, 1, 2].some((c) => l.substr(c * 20 + 16, 4) !== "    ");
  });
  check(lines.length === 21 && badLines.length === 0, "the page's lines are the screen's four cells", badLines.join("\n"));
  await page.keyboard.press("Home");
  check(firstCell(await pageText()) === "-200.0 18.494", "Home: the first page again");

  // ---- the converter as convert gives it --------------------------------
  const conversions = [
    { value: "100C", classes: ["A", "B"], u: "0.01", args: ["100C", "--tolerance", "A", "--tolerance", "B", "--u-t", "0.01"] },
    { value: "138.5ohm", classes: ["AA"], film: true, args: ["138.5ohm", "--tolerance", "AA", "--film"] },
    { value: "212F", classes: ["ASTM-B"], args: ["212F", "--tolerance", "ASTM-B"] },
    { value: "100C", unit: "F", classes: ["B"], args: ["100C", "--unit", "F", "--tolerance", "B"] },
    { value: "300ohm", unit: "F", u: "0.02", k: "3", args: ["300ohm", "--unit", "F", "--u-r", "0.02", "--coverage", "3"] },
    // Refused by convert too (status 1), in the page's words.
    { value: "900C", args: ["900C"], words: "900 \u00b0C is outside this curve's range, \u2212200 to 850 \u00b0C." },
    { value: "1000ohm", args: ["1000ohm"], words: "1000 \u03a9 gives no temperature within \u2212200 to 850 \u00b0C." },
    { value: "12", args: ["12"],
      words: "Choose the unit of 12 beside it, or write it after the number (100C, 212F, 373.15K, 138.5ohm)." },
    { value: "q", args: ["q"],
      words: "\u201cq\u201d is not a value: a number, with its unit chosen beside it or written after it (100C, 138.5ohm)." },
  ];
  for (const c of conversions) {
    await page.evaluate((c) => {
      for (const box of document.querySelectorAll("#classes input")) box.checked = (c.classes || []).includes(box.value);
      document.getElementById("film").checked = !!c.film;
      const set = (id, v) => {
        const e = document.getElementById(id);
        e.value = v;
        e.dispatchEvent(new Event("input", { bubbles: true }));
      };
      set("value-unit", "");
      set("out-unit", c.unit || "");
      set("u", c.u || "");
      set("k", c.k || "");
    }, c);
    await page.focus("#value");
    await page.$eval("#value", (e) => { e.value = ""; });
    await page.keyboard.type(c.value);
    const shown = await page.$eval("#converted", (e) => e.textContent);
    const want = cli(["convert", "P1", ...c.args]);
    const expected = c.words && want.status === 1 ? c.words : want.status === 0 ? want.out.toString().replace(/\n$/, "") : want.err;
    check(shown === expected, "convert " + c.args.join(" ") + (c.words ? " refused as the command line refuses it, in the page's words"
      : " as the command line"), "page: " + shown + "\n  want: " + expected + "\n  cli: " + want.err);
  }

  // ---- the plot ----------------------------------------------------------
  // Its words are plot's own (an ohm as CP437 draws it, the Greek capital
  // omega).
  await setFields(page, { code: "P91" });
  await page.select("#plot-reference", "P1");
  await page.select("#plot-class", "B");
  const svg = await page.evaluate(() => {
    const s = document.querySelector("#plot svg");
    return s && {
      texts: [...s.querySelectorAll("text")].map((t) => t.textContent),
      paths: [...s.querySelectorAll("path")].map((p) => p.getAttribute("d").length),
      title: s.querySelector("title").textContent,
    };
  });
  check(svg && svg.texts.includes("Temperature (\u00b0C)") && svg.texts.includes("Deviation from P1 (m\u03a9)") &&
    svg.texts.some((t) => t.startsWith("P91  Platinum")) && svg.texts.includes("Tolerance class B (wire-wound)") &&
    svg.paths.length === 2 && svg.paths.every((n) => n > 100),
  "the deviation plot has its axes, units, legend, curve and band", JSON.stringify(svg));
  // A band the reference's curve takes no classes for: no plot, in the
  // page's words where plot names its curve's kind.
  await page.select("#plot-reference", "C2");
  const noBand = { page: await page.$eval("#plot-error", (e) => e.textContent),
    svg: await page.evaluate(() => document.querySelectorAll("#plot svg").length),
    cli: cli(["plot", "P91", "--deviation-from", "C2", "--tolerance", "B", "-o", path.join(scratch, "no-band.svg")]) };
  check(noBand.page === "No plot: tolerance class B (wire-wound) is defined for platinum curves of alpha 0.00385 only, " +
    "and C2 is not one; show no tolerance band, or the deviation from such a curve." && noBand.svg === 0 &&
    noBand.cli.status === 2 && /^C2: tolerance classes are defined for/.test(noBand.cli.err.toString()),
  "a band the reference takes no classes for: no plot, in the page's words", noBand.page + "\n  cli: " + noBand.cli.err);
  await page.select("#plot-class", "");
  await page.select("#plot-reference", "");
  const curve = await page.evaluate(() => [...document.querySelectorAll("#plot svg text")].map((t) => t.textContent));
  check(curve.includes("Resistance (\u03a9)") && curve.some((t) => t.startsWith("P91  ")), "the curve plot names its axes and curve");
  // A desk's screen and a phone's (at its device scale), to be looked at.
  await page.setViewport({ width: 1366, height: 768 });
  await page.screenshot({ path: path.join(outDir, "web-page.png"), fullPage: true });
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await page.screenshot({ path: path.join(outDir, "web-page-phone.png"), fullPage: true });
  await page.setViewport({ width: 1000, height: 900 });
  check(true, "screenshots in " + path.join(outDir, "web-page.png") + " and web-page-phone.png");

  // ---- print: the printed document, a page a sheet -----------------------
  // Each sheet is a page of table -f printer, as many as table -f pdf sets
  // on the same paper, printed one a PDF page; above it what the curve line
  // leaves out, below it the page's number and the date (the clock fixed).
  const pdfPages = (bytes) => (bytes.toString("latin1").match(/\/Type\s*\/Page[^s]/g) || []).length;
  const printCases = [
    { s: { code: "P1" }, paper: "a4", head: "-200 to 850 \u00b0C, increment 1 \u00b0C" },
    { s: { code: "P1", increment: "0.1" }, paper: "a4" },
    { s: { code: "P1", form: "cvd", coef: ["3.9083e-3", "-5.775e-7", "-4.183e-12"], r0: "99.98", from: "0", to: "400" },
      paper: "letter", head: "A = 0.0039083, B = -5.775e-07, C = -4.183e-12" },
  ];
  for (const c of printCases) {
    await setFields(page, c.s);
    await page.select("#paper", c.paper);
    const args = cliArgs(c.s, "printer");
    const doc = cli(args).out.toString().split("\f").filter((p, i, all) => i < all.length - 1 || p !== "");
    const pdfArgs = cliArgs(c.s, "pdf").concat(["--paper", c.paper, "-o", path.join(scratch, "print.pdf")]);
    const cliPdf = cli(pdfArgs);
    const cliPdfPages = cliPdf.status === 0 ? pdfPages(fs.readFileSync(path.join(scratch, "print.pdf"))) : -1;
    await page.emulateMediaType("print");
    await page.evaluate(() => window.dispatchEvent(new Event("beforeprint")));
    const sheets = await page.$$eval("#print-pages .sheet", (l) => l.map((e) => ({
      head: e.querySelector(".sheet-head").textContent, body: e.querySelector("pre").textContent,
      foot: e.querySelector(".sheet-foot").textContent })));
    const pdf = Buffer.from(await page.pdf({ preferCSSPageSize: true, printBackground: false }));
    fs.writeFileSync(path.join(outDir, "web-print-" + c.paper + ".pdf"), pdf);
    await page.emulateMediaType("screen");
    const name = JSON.stringify(c.s) + " on " + c.paper;
    const bodies = sheets.map((x) => x.body);
    const want = doc.map((p) => p.replace(/\n+$/, ""));
    check(sheets.length === cliPdfPages && pdfPages(pdf) === cliPdfPages && JSON.stringify(bodies) === JSON.stringify(want),
      name + ": " + sheets.length + " sheets, each a page of table -f printer, as table -f pdf sets " + cliPdfPages,
      "page PDF " + pdfPages(pdf) + " pages; sheets " + sheets.length + "; document pages " + doc.length);
    const n = sheets.length;
    check(sheets.every((x, i) => x.foot === "Page " + (i + 1) + " of " + n + " \u00b7 2027-01-04") &&
      (!c.head || sheets.every((x) => x.head.includes(c.head))),
      name + ": each sheet names what it holds and is numbered and dated", JSON.stringify(sheets[0]).slice(0, 400));
  }

  // ---- the page's own faults ----------------------------------------------
  // The last value on a page and its label, End on the paging grid, a phone,
  // forced colours, a refused increment, the orientation of the plot.
  const pageOf = async () => page.evaluate(() => ({
    text: document.getElementById("page-body").textContent,
    where: document.getElementById("page-where").textContent,
    next: document.getElementById("next-page").disabled,
  }));
  // A page text's cells in value order (four 16-character cells a line,
  // values running down each column of two 10-line blocks), as the test
  // reads the screen's layout.
  const cellsOf = (text) => {
    const lines = text.split("\n");
    const cells = [];
    for (let b = 0; b < 2; b++)
      for (let c = 0; c < 4; c++)
        for (let r = 0; r < 10; r++) {
          const cell = (lines[b * 11 + r] || "").substr(c * 20, 16);
          if (cell.trim()) cells.push({ k: c * 20 + b * 10 + r, first: cell.substr(0, 7).trim(), second: cell.substr(8).trim() });
        }
    return cells.sort((x, y) => x.k - y.k);
  };
  for (const s of [{ code: "C1", increment: "0.7" }, { code: "P1", increment: "0.1", from: "843", to: "850" },
    { code: "N2", unit: "F", orientation: "r-t", increment: "0.3" }]) {
    const name = JSON.stringify(s);
    await setFields(page, s);
    await page.focus("#page");
    let forward = await pageOf();
    for (let n = 0; !forward.next && n < 200000; n++) {
      await page.keyboard.press("PageDown");
      forward = await pageOf();
    }
    await page.keyboard.press("Home");
    await page.keyboard.press("End");
    const end = await pageOf();
    check(end.text === forward.text && end.next, name + ": End shows the page that paging forward reaches last",
      "End:\n" + end.text.slice(0, 300) + "\n  forward:\n" + forward.text.slice(0, 300));
    await page.keyboard.press("PageUp");
    await page.keyboard.press("PageDown");
    check((await pageOf()).text === end.text, name + ": Page Up and Page Down from the last page come back to it");
    const cells = cellsOf(end.text);
    const unit = s.orientation === "r-t" ? " \u03a9" : s.unit === "F" ? " \u00b0F" : " \u00b0C";
    const want = "values " + cells[0].first + " to " + cells[cells.length - 1].first + unit;
    check(end.where === want, name + ": the label names the first and last values on the page (" + want + ")", end.where);
    // The table a screen reader reads: the page's values in order, a row each.
    const rows = await page.$$eval("#page-rows tr", (l) => l.map((tr) => [...tr.children].map((c) => c.textContent)));
    check(JSON.stringify(rows) === JSON.stringify(cells.map((c) => [c.first, c.second])) &&
      await page.$eval("#page-body", (e) => e.getAttribute("aria-hidden")) === "true",
      name + ": the page's values as a table of two columns in their order, the layout hidden from a screen reader",
      JSON.stringify(rows.slice(0, 3)));
  }

  // A phone: the page's values in one column, nothing cut off, text of a
  // size to read, the headings kept in view as the column scrolls.
  await setFields(page, { code: "P1" });
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const phone = await page.evaluate(() => {
    const box = document.getElementById("page");
    const table = document.getElementById("page-table");
    if (!table || !table.querySelector("tbody td")) return { table: "none" };
    const cell = table.querySelector("tbody td");
    const head = table.querySelector("thead th");
    box.scrollTop = 300;
    const headTop = head.getBoundingClientRect().top - box.getBoundingClientRect().top;
    const widest = [...document.querySelectorAll("body *")].filter((e) => e.getClientRects().length &&
      e.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5 && !e.closest("svg"))
      .map((e) => e.id || e.tagName);
    return { boxWidth: box.clientWidth, tableWidth: table.scrollWidth, font: parseFloat(getComputedStyle(cell).fontSize),
             rows: table.querySelectorAll("tbody tr").length, headTop, widest, page: document.documentElement.scrollWidth };
  });
  check(phone.tableWidth <= phone.boxWidth && phone.font >= 14 && phone.rows === 80 && Math.abs(phone.headTop) < 2 &&
    phone.widest.length === 0 && phone.page <= 390,
    "a phone shows the page's 80 values in one column that fits, at " + phone.font + " px, under headings that stay",
    JSON.stringify(phone));
  // On the phone, each field with what goes with it on one line (a number
  // and its unit, "Go to value" and its button, Paper and its choice), and
  // each tick box level with its label.
  const together = await page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect();
    const level = (a, b) => Math.abs((a.top + a.bottom) / 2 - (b.top + b.bottom) / 2) <= 4;
    const apart = [["value", "value-unit"], ["lookup-value", "lookup-unit"], ["reference", "reference-unit"],
      ["goto-label", "goto"], ["goto", "goto-button"], ["paper-label", "paper"], ["paper", "print"]]
      .filter(([a, b]) => !level(box(a), box(b))).map((p) => p.join("/"));
    for (const label of document.querySelectorAll("#classes label")) {
      const text = document.createRange();
      text.selectNodeContents(label);
      text.setStartAfter(label.querySelector("input"));
      if (!level(label.querySelector("input").getBoundingClientRect(), text.getBoundingClientRect()))
        apart.push("tick box " + label.textContent.trim());
    }
    return apart;
  });
  check(together.length === 0, "a phone keeps each field level with what goes with it", together.join(", "));
  // Targets a finger can hit: every field and button on screen at least
  // 44 px high (a tick box by its label); number fields open the decimal
  // keyboard; the converter's answer large.
  await page.$eval("#value", (e) => { e.value = "100"; e.dispatchEvent(new Event("input", { bubbles: true })); });
  const fingers = await page.evaluate(() => {
    const small = [...document.querySelectorAll("input, select, button")].filter((e) => e.getClientRects().length &&
      !e.closest("[hidden]") && e.type !== "file")
      .filter((e) => (e.type === "checkbox" ? e.closest("label") : e).getBoundingClientRect().height < 44)
      .map((e) => e.id || e.type);
    const keyboard = ["value", "lookup-value", "reference", "u", "k", "increment", "r0", "goto"]
      .filter((id) => document.getElementById(id).inputMode !== "decimal");
    const answer = document.getElementById("converted");
    const line = document.createRange();
    line.setStart(answer.firstChild, 0);
    line.setEnd(answer.firstChild, 1);
    return { small, keyboard, answer: line.getBoundingClientRect().height,
             help: parseFloat(getComputedStyle(document.getElementById("value-help")).fontSize) };
  });
  await page.$eval("#value", (e) => { e.value = ""; e.dispatchEvent(new Event("input", { bubbles: true })); });
  check(fingers.small.length === 0 && fingers.keyboard.length === 0 && fingers.answer >= 2 * fingers.help,
    "a phone: every target 44 px high, a decimal keyboard for numbers, the answer large", JSON.stringify(fingers));
  await page.setViewport({ width: 1000, height: 900 });

  // Forced colours (dark): the plot's text and axes in the system's colour
  // for text, readable on the page's background.
  // (puppeteer's emulateMediaFeatures knows no forced-colors: DevTools' own call.)
  await pageCdp.send("Emulation.setEmulatedMedia",
    { features: [{ name: "forced-colors", value: "active" }, { name: "prefers-color-scheme", value: "dark" }] });
  const contrast = await page.evaluate(() => {
    const rgb = (c) => (c.match(/[\d.]+/g) || []).slice(0, 3).map(Number);
    const lum = ([r, g, b]) => [r, g, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
      .reduce((a, v, i) => a + v * [0.2126, 0.7152, 0.0722][i], 0);
    let e = document.getElementById("plot"), bg = "rgba(0, 0, 0, 0)";
    for (; e; e = e.parentElement) {
      bg = getComputedStyle(e).backgroundColor;
      if (!/rgba\(0, 0, 0, 0\)|transparent/.test(bg)) break;
    }
    const ratio = (a, b) => { const [x, y] = [lum(rgb(a)), lum(rgb(b))].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
    const worst = (list, prop) => (list.length ? Math.min(...list.map((t) => ratio(getComputedStyle(t)[prop], bg))) : 0);
    const svg = document.querySelector("#plot svg");
    return { bg, text: worst([...svg.querySelectorAll("text")], "fill"), axes: worst([...svg.querySelectorAll(".axes")], "stroke") };
  });
  check(contrast.text >= 4.5 && contrast.axes >= 3, "forced colours: the plot's text (" + contrast.text.toFixed(1) +
    ":1) and axes (" + contrast.axes.toFixed(1) + ":1) stand out from the background", JSON.stringify(contrast));
  await pageCdp.send("Emulation.setEmulatedMedia", { features: [] });

  // A refused field stops only what needs it: a refused increment leaves
  // the converter and the plot working, a refused range the converter; a
  // refused R0 leaves neither, and each says why it is empty.
  const sections = async (value) => {
    await page.$eval("#value", (e, v) => { e.value = v; e.dispatchEvent(new Event("input", { bubbles: true })); }, value);
    return page.evaluate(() => ({
      converted: document.getElementById("converted").textContent,
      convertWhy: document.getElementById("convert-status").textContent,
      plot: document.querySelectorAll("#plot svg").length,
      plotWhy: document.getElementById("plot-error").textContent,
      table: document.getElementById("page-body").textContent,
    }));
  };
  const at100 = cli(["convert", "P1", "100C"]).out.toString().trim();
  for (const [s, converts, plots] of [[{ code: "P1", increment: "0.0009" }, true, true],
    [{ code: "P1", from: "-300" }, true, false], [{ code: "P1", r0: "abc" }, false, false]]) {
    await setFields(page, s);
    const got = await sections("100C");
    const name = JSON.stringify(s);
    check(got.table === "" && (converts ? got.converted === at100 && got.convertWhy === ""
      : got.converted === "" && /^No curve/.test(got.convertWhy)) &&
      (plots ? got.plot === 1 && got.plotWhy === "" : got.plot === 0 && /^No plot/.test(got.plotWhy)),
    name + " refused: the converter " + (converts ? "converts" : "says why not") + ", the plot " + (plots ? "draws" : "says why not"),
    JSON.stringify(got));
  }
  await sections("");

  // The plot of a resistance-first table is temperature over resistance,
  // as plot --orientation r-t draws it: each point a resistance and the
  // temperature convert gives for it.
  await setFields(page, { code: "P1", orientation: "r-t" });
  const rt = await page.evaluate(() => JSON.parse(document.getElementById("plot").dataset.figure || "null"));
  const rtWant = rt && cli(["convert", "P1", "--in", "ohm"], rt.series[0].x.join("\n") + "\n");
  const rtWrong = rt ? rt.series[0].y.map((y, i) => [rt.series[0].x[i], y, (rtWant.out.toString().split("\n")[i] || "").replace(/ degC$/, "")])
    // convert gives a range's end for an inverse within 1 mK of it; the
    // plot, as plot draws it, the inverse itself.
    .filter(([, y, w]) => String(y) !== w && !(["-200", "850"].includes(w) && Math.abs(y - Number(w)) <= 0.001)) : ["no figure"];
  check(rt && rt.title === "Temperature over resistance" && rt.x_label === "Resistance (\u03a9)" &&
    rt.y_label === "Temperature (\u00b0C)" && rt.series[0].x.length === 201 && rtWrong.length === 0,
    "a resistance-first table plots temperature over resistance, convert's temperatures", JSON.stringify(rtWrong.slice(0, 3)));
  await setFields(page, { code: "P1" });

  // ---- what its users asked for ------------------------------------------
  const setField = (id, v) => page.$eval("#" + id, (e, v) => {
    if (e.type === "checkbox") e.checked = v;
    else e.value = v;
    e.dispatchEvent(new Event("input", { bubbles: true }));
    e.dispatchEvent(new Event("change", { bubbles: true }));
  }, v);
  const text = (id) => page.$eval("#" + id, (e) => e.textContent);
  const cliText = (args) => {
    const r = cli(args);
    return r.status === 0 ? r.out.toString().replace(/\n$/, "") : r.err;
  };
  await setFields(page, { code: "P1" });

  // The converter for a phone: the unit beside the number, a decimal
  // comma, decimals as -d.
  for (const c of [
    { value: "100", unit: "F", args: ["100F"] }, { value: "373.15", unit: "K", args: ["373.15K"] },
    { value: "138,5", unit: "ohm", args: ["138.5ohm"] }, { value: "100", unit: "C", decimals: "3", args: ["100C", "-d", "3"] },
    { value: "73,149", unit: "K", args: ["73.149K"], words: "73.149 K is outside this curve's range, \u2212200 to 850 \u00b0C." },
  ]) {
    await setField("decimals", c.decimals || "-1");
    await setField("value-unit", c.unit);
    await setField("value", c.value);
    const shown = await text("converted");
    // A refusal (convert's status 1) in the page's words.
    const want = c.words && cli(["convert", "P1", ...c.args]).status === 1 ? c.words : cliText(["convert", "P1", ...c.args]);
    check(shown === want, "the converter: " + c.value + " in " + c.unit + (c.decimals ? " to " + c.decimals + " decimals" : "") +
      " as convert P1 " + c.args.join(" "), "page: " + shown + "\n  cli:  " + want);
  }
  await setField("decimals", "-1");
  await setField("value", "");

  // Within a class, for a sensor read at a known temperature: the curve's
  // temperature for the reading (convert's), off by more or less than the
  // class allows there (class A at 100 degC: 0.15 + 0.002 x 100 = 0.35 K,
  // B 0.8 K): just inside and just outside A.
  await setField("reference", "100");
  await page.evaluate(() => {
    for (const box of document.querySelectorAll("#classes input[value]")) box.checked = ["A", "B"].includes(box.value);
  });
  for (const [at, inA] of [["100.3499C", true], ["100.3501C", false], ["99.6501C", true], ["99.6499C", false]]) {
    const ohm = cliText(["convert", "P1", at]).split(" ")[0];
    await setField("value-unit", "ohm");
    await setField("value", ohm);
    const shown = await text("within");
    const t = Number(cliText(["convert", "P1", ohm + "ohm"]).split(" ")[0]);
    const off = Math.abs(t - 100);
    const want = "Within class A at 100 \u00b0C: " + (inA ? "yes" : "no") + " (" + off.toPrecision(3) + " K off, 0.350 K allowed)\n" +
      "Within class B at 100 \u00b0C: yes (" + off.toPrecision(3) + " K off, 0.800 K allowed)";
    check(shown === want, "a sensor reading " + ohm + " ohm at 100 degC is " + (inA ? "" : "not ") + "within class A", shown);
  }
  // No verdict, said in the page's words: class A (wire-wound) ends at
  // 450 degC, taken there and refused past it.
  const withinRefused = [];
  for (const [code, unit, value, reference, want] of [
    ["P1", "C", "100", "100", "Within a class: give the value read as a resistance, in \u03a9."],
    ["P1", "ohm", "138.5", "abc", "Within a class: \u201cabc\u201d is not a temperature."],
    ["P1", "ohm", "138.5", "450", /^Within class A at 450 \u00b0C: no /],
    ["P1", "ohm", "138.5", "450.5", "Class A is not defined at 450.5 \u00b0C."],
    ["N1", "ohm", "138.5", "100",
      "Within a class: N1 has no tolerance classes; they are defined for platinum curves of alpha 0.00385."],
  ]) {
    await setFields(page, { code });
    await setField("value-unit", unit);
    await setField("value", value);
    await setField("reference", reference);
    const shown = await text("within");
    if (typeof want === "string" ? shown !== want : !want.test(shown)) withinRefused.push([code, value + unit, reference, shown]);
  }
  check(withinRefused.length === 0, "the within-class line's refusals in the page's words", JSON.stringify(withinRefused));
  await setFields(page, { code: "P1" });
  await page.evaluate(() => { for (const box of document.querySelectorAll("#classes input")) box.checked = false; });
  await setField("reference", "");
  await setField("value", "");

  // Every catalogue curve at once, as convert --all.
  // Refused by convert --all too (status 1), in the page's words.
  const noCurve = {
    "5000C": "5000 \u00b0C is outside the range of every catalogue curve.",
    "100000ohm": "100000 \u03a9 gives no temperature on any catalogue curve within its range.",
    "qohm": "\u201cq\u201d is not a value: a number, with its unit chosen beside it or written after it (100C, 138.5ohm).",
  };
  for (const [value, unit, args] of [["108", "ohm", ["108ohm"]], ["850,5", "C", ["850.5C"]], ["5000", "C", ["5000C"]],
    ["100000", "ohm", ["100000ohm"]], ["q", "ohm", ["qohm"]]]) {
    await setField("lookup-unit", unit);
    await setField("lookup-value", value);
    const shown = await page.evaluate(() => ({
      rows: [...document.querySelectorAll("#lookup-rows tr")].map((tr) => tr.children[0].textContent + " " + tr.children[1].textContent),
      error: document.getElementById("lookup-error").textContent }));
    const want = cli(["convert", "--all", ...args]);
    const wanted = want.status === 0 ? want.out.toString().trim().split("\n") : [];
    check(JSON.stringify(shown.rows) === JSON.stringify(wanted) &&
      shown.error === (want.status === 0 ? "" : want.status === 1 && noCurve[args[0]]),
      "which curve: " + value + " " + unit + " as convert --all (" + shown.rows.length + " curves)", JSON.stringify(shown) + "\n  cli: " + want.err);
  }
  await setField("lookup-value", "");

  // Go to a value: the page that holds it, its row marked.
  await setFields(page, { code: "P1", increment: "0.1" });
  await setField("goto", "123.4");
  await page.click("#goto-button");
  const goal = await page.evaluate(() => [...document.querySelectorAll("#page-rows tr[aria-current=true]")].map((tr) => tr.textContent));
  check(JSON.stringify(goal) === JSON.stringify(["123.4" + Number(cliText(["convert", "P1", "123.4C"]).split(" ")[0]).toFixed(3)]),
    "go to 123.4: its page, its row marked", JSON.stringify(goal));

  // The settings in the address's fragment: sent, the table comes back.
  await setFields(page, { code: "PE1", unit: "F", increment: "0.5" });
  const hash = await page.evaluate(() => location.hash);
  const sent = await browser.newPage();
  await sent.evaluateOnNewDocument(keepFiles);
  await sent.goto(url + hash);
  await sent.waitForSelector("body[data-ready=true]", { timeout: 30000 });
  sameAsCommandLine(await pageFile(sent, "csv"), cliArgs({ code: "PE1", unit: "F", increment: "0.5" }, "csv"),
    "the table sent in the address " + hash);
  check(await sent.evaluate(() => localStorage.length === 0 && sessionStorage.length === 0 && document.cookie === ""),
    "the address carries the settings and nothing is stored");
  await sent.close();

  // Copied: the converter's answer, a page, the table tab-separated.
  await setFields(page, { code: "P1" });
  await page.evaluate(() => {
    window.resitabCopied = [];
    navigator.clipboard.writeText = async (t) => { window.resitabCopied.push(t); };
  });
  await setField("value-unit", "C");
  await setField("value", "100");
  await page.click("#copy-answer");
  await page.click("#copy-page");
  await page.click("#copy-table");
  await page.waitForFunction(() => window.resitabCopied.length === 3, { polling: 100 });
  const copiedTexts = await page.evaluate(() => window.resitabCopied);
  const pageShown = await page.evaluate(() => document.getElementById("page-heading").textContent + "\n" +
    document.getElementById("page-body").textContent);
  check(copiedTexts[0] === cliText(["convert", "P1", "100C"]) && copiedTexts[1] === pageShown &&
    copiedTexts[2] === cli(cliArgs({ code: "P1" }, "csv")).out.toString().replace(/,/g, "\t"),
    "copied: the answer, the page, the table as tab-separated text", JSON.stringify(copiedTexts.map((t) => t.slice(0, 60))));
  // Only an answer can be copied: not a refusal, not an empty field.
  const copyable = [];
  for (const v of ["900", "", "q", "100"]) {
    await setField("value", v);
    copyable.push([v, await page.$eval("#copy-answer", (b) => !b.disabled)]);
  }
  check(JSON.stringify(copyable) === JSON.stringify([["900", false], ["", false], ["q", false], ["100", true]]),
    "\"Copy the answer\" is enabled for an answer alone", JSON.stringify(copyable));
  await setField("value", "");

  // Dark: light text on a dark page, everything readable.
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  const dark = await page.evaluate(() => {
    const rgb = (c) => (c.match(/[\d.]+/g) || []).slice(0, 3).map(Number);
    const lum = ([r, g, b]) => [r, g, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
      .reduce((a, v, i) => a + v * [0.2126, 0.7152, 0.0722][i], 0);
    const bg = getComputedStyle(document.body).backgroundColor;
    const ratio = (c) => { const [x, y] = [lum(rgb(c)), lum(rgb(bg))].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
    const worst = (sel, prop) => Math.min(...[...document.querySelectorAll(sel)].map((e) => ratio(getComputedStyle(e)[prop])));
    return { background: lum(rgb(bg)), text: worst("body, label, .help, h2", "color"), plot: worst("#plot text", "fill") };
  });
  check(dark.background < 0.05 && dark.text >= 4.5 && dark.plot >= 4.5, "dark mode: a dark page, its text and plot readable",
    JSON.stringify(dark));
  await page.screenshot({ path: path.join(outDir, "web-page-dark.png"), fullPage: false });
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);

  // The plot: every tick label and legend whole inside the picture, at a
  // desk's width and a phone's; a readout under the pointer; saved as SVG
  // and PNG.
  for (const [s, width] of [[{ code: "P1", unit: "F" }, 1366], [{ code: "P1", unit: "F" }, 390], [{ code: "PI1", orientation: "r-t" }, 390]]) {
    await page.setViewport({ width, height: 844 });
    await setFields(page, s);
    // Each text's box on the screen (the rotated axis name's too) within the
    // picture's.
    const cut = await page.evaluate(() => {
      const svg = document.querySelector("#plot svg");
      const r = svg.getBoundingClientRect();
      return [...svg.querySelectorAll("text")].filter((t) => {
        const b = t.getBoundingClientRect();
        return b.left < r.left - 0.5 || b.right > r.right + 0.5 || b.top < r.top - 0.5 || b.bottom > r.bottom + 0.5;
      }).map((t) => t.textContent);
    });
    check(cut.length === 0, "the plot of " + JSON.stringify(s) + " at " + width + " px has no text cut off", cut.join(", "));
  }
  // The axes span the data: the curve runs from the start of each axis to
  // its end, at a phone's width and a desk's.
  for (const width of [390, 1366]) {
    await page.setViewport({ width, height: 844 });
    await setFields(page, { code: "P1" });
    const fits = await page.evaluate(() => {
      const svg = document.querySelector("#plot svg");
      const [x, y] = [...svg.querySelectorAll(".axes line")].map((l) => l.getBBox());
      const curve = svg.querySelector("path.series").getBBox();
      return { x: curve.width / x.width, y: curve.height / y.height };
    });
    check(fits.x > 0.99 && fits.y > 0.99, "the plot's axes at " + width + " px span its data", JSON.stringify(fits));
  }
  await page.setViewport({ width: 1000, height: 900 });
  await setFields(page, { code: "P1" });
  await page.$eval("#plot svg", (e) => e.scrollIntoView());
  const plotBox = await (await page.$("#plot svg")).boundingBox();
  await page.mouse.move(plotBox.x + plotBox.width / 2, plotBox.y + plotBox.height / 3);
  const readout = await text("plot-readout");
  const fig = await page.evaluate(() => JSON.parse(document.getElementById("plot").dataset.figure));
  const point = /^Temperature \(°C\) (\S+), Resistance \(Ω\) (\S+)$/.exec(readout);
  check(point && fig.series[0].x.some((x, i) => String(x) === point[1] && String(fig.series[0].y[i]) === point[2]),
    "under the pointer: a point of the curve (" + readout + ")");
  for (const [button, ext] of [["#save-svg", ".svg"], ["#save-png", ".png"]]) {
    const n = await page.evaluate(() => window.resitabFiles.length);
    await page.click(button);
    await page.waitForFunction((n) => window.resitabFiles.length > n, { polling: 50 }, n);
    const saved = await page.evaluate(async () => {
      const f = window.resitabFiles.pop();
      const bytes = new Uint8Array(await f.blob.arrayBuffer());
      return { name: f.name, type: f.blob.type, head: [...bytes.subarray(0, 8)], text: new TextDecoder().decode(bytes.subarray(0, 400)) };
    });
    const ok = ext === ".svg" ? saved.type === "image/svg+xml" && saved.text.startsWith("<svg") && saved.text.includes("Resistance over temperature")
      : saved.type === "image/png" && JSON.stringify(saved.head) === JSON.stringify([137, 80, 78, 71, 13, 10, 26, 10]);
    check(ok && saved.name === "plot-P1" + ext, "the plot saved as " + saved.name, JSON.stringify(saved).slice(0, 200));
  }
  // No plot, nothing to save: the buttons are off while the range is
  // refused, and on again with the plot.
  const savable = async () => page.evaluate(() => ["save-svg", "save-png"].map((id) => !document.getElementById(id).disabled));
  await setFields(page, { code: "P1", from: "-300" });
  const noPlotSaves = await savable();
  await setFields(page, { code: "P1" });
  const plotSavesBack = await savable();
  check(JSON.stringify([noPlotSaves, plotSavesBack]) === "[[false,false],[true,true]]",
    "the plot's save buttons are off with no plot", JSON.stringify([noPlotSaves, plotSavesBack]));

  // A table for firmware, as resitab firmware makes it: its bytes, its
  // report, its refusals in the command line's words.
  const firmwareCases = [
    { code: "PE1", circuit: "ratio:rref=430,bits=15", from: "0", to: "400", error: "0.05", form: "c" },
    { code: "P10", circuit: "divider:pullup=4700,bits=12", from: "0", to: "300", error: "0.5", form: "klipper", wires: "2", lead: "0.2" },
    { code: "PE1", circuit: "ratio:rref=430,bits=30", from: "0", to: "400", error: "0.05", form: "csv" },
  ];
  for (const f of firmwareCases) {
    await setFields(page, { code: f.code });
    for (const [id, v] of [["fw-circuit", f.circuit], ["fw-from", f.from], ["fw-to", f.to], ["fw-error", f.error],
      ["fw-form", f.form], ["fw-wires", f.wires || "2"], ["fw-lead", f.lead || ""]]) await setField(id, v);
    await page.click("#fw-make");
    const args = ["firmware", f.code, "--circuit", f.circuit, "--from", f.from, "--to", f.to, "--max-error", f.error, "--format", f.form];
    if (f.lead) args.push("--wires", f.wires, "--lead", f.lead);
    const want = cli(args);
    const shown = await page.evaluate(() => ({ report: document.getElementById("fw-report").textContent,
      error: document.getElementById("fw-error-message").textContent }));
    const name = "firmware " + f.code + " " + f.circuit + " (" + f.form + ")";
    if (want.status !== 0) {
      check(shown.error === want.err && shown.report === "", name + ": refused with the command line's message", JSON.stringify(shown));
      continue;
    }
    const report = want.err.split("\n").slice(1).map((l) => l.replace(/^  /, "")).join("\n");
    const file = await pageFile(page, "firmware");
    check(file && firstDifference(file.bytes, want.out) < 0 && shown.report === report,
      name + ": the command line's " + want.out.length + " bytes (" + (file && file.name) + ") and its report",
      "page report:\n" + shown.report.slice(0, 300) + "\n  cli:\n" + report.slice(0, 300));
  }

  // ---- long tables: their speed beside the command line's ----------------
  // P1 at 0.1, 0.01 and 0.001 degC: 10,501, 105,001 and 1,050,001 rows.
  // From the click until the page hands the CSV's Blob to the browser (its
  // bytes the command line's, by SHA-256), beside the command line's whole
  // process for the same CSV; and the longest block, the longest the page
  // kept the browser waiting (and so a click on Cancel).  Reported, not held
  // to a time: the goal is within 3x.
  const crypto = require("crypto");
  const speed = [];
  for (const increment of ["0.1", "0.01", "0.001"]) {
    await setFields(page, { code: "P1", increment });
    const c0 = process.hrtime.bigint();
    const want = cli(["table", "P1", "-f", "csv", "--increment", increment]);
    const cliMs = Number(process.hrtime.bigint() - c0) / 1e6;
    const got = await page.evaluate(async () => {
      const files = window.resitabFiles;
      const before = files.length;
      const blocks = window.resitabBlocks;
      blocks.times.length = 0;
      const t0 = performance.now();
      document.getElementById("download-csv").click();
      while (files.length === before) await new Promise((r) => setTimeout(r, 5));
      const file = files.pop();
      const marks = [t0, ...blocks.times, file.at];
      let longest = 0;
      for (let i = 1; i < marks.length; i++) longest = Math.max(longest, marks[i] - marks[i - 1]);
      const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", await file.blob.arrayBuffer()));
      return { ms: file.at - t0, size: file.blob.size, sha: [...digest].map((b) => b.toString(16).padStart(2, "0")).join(""),
               longest, status: document.getElementById("table-status").textContent };
    });
    const same = want.status === 0 && got.size === want.out.length &&
      got.sha === crypto.createHash("sha256").update(want.out).digest("hex");
    speed.push({ increment, ...got, cliMs, same });
    check(same, got.status.split(",")[0] + ": the page's CSV is the command line's (" + got.size + " bytes): " +
      got.ms.toFixed(0) + " ms from the click to its Blob, " + (got.ms / cliMs).toFixed(2) + "x the command line's " +
      cliMs.toFixed(0) + " ms; its longest block " + got.longest.toFixed(0) + " ms", JSON.stringify(got));
  }

  // Cancel while a long table is made: held between two blocks, the making
  // shows its progress; a click on Cancel (as a user's) stops it before the
  // next block, no file is handed over, and the page says so.
  {
    await setFields(page, { code: "P1", increment: "0.001" });
    const before = await page.evaluate(() => {
      window.resitabBlocks.hold = true;
      const n = window.resitabFiles.length;
      document.getElementById("download-csv").click();
      return n;
    });
    const held = await page.evaluate(() => ({ shown: !document.getElementById("making").hidden,
      done: Number(document.getElementById("making-progress").value), status: document.getElementById("making-status").textContent }));
    await page.click("#making-cancel");
    await page.evaluate(() => {
      const blocks = window.resitabBlocks;
      blocks.hold = false;
      for (const go of blocks.held.splice(0)) go();
    });
    await page.waitForFunction(() => document.getElementById("making").hidden, { polling: "mutation" });
    const cancelled = await page.evaluate((before) => ({ files: window.resitabFiles.length - before,
      status: document.getElementById("making-status").textContent }), before);
    check(held.shown && held.done > 0 && held.done < 1050001 && /^Making P1_step0.001.csv: [\d,]+ of 1,050,001 rows$/.test(held.status) &&
      cancelled.files === 0 && cancelled.status === "Cancelled: P1_step0.001.csv was not made.",
      "a 1,050,001-row table shows its progress (" + held.status + ") and Cancel stops it before its next block, with no file",
      JSON.stringify({ held, cancelled }));
    await setFields(page, { code: "P1" });
    sameAsCommandLine(await pageFile(page, "csv"), cliArgs({ code: "P1" }, "csv"), "a CSV after a cancelled one");
  }
  const bigTable = { code: "P1", increment: "0.1" };

  // ---- model files from the user's disk ----------------------------------
  // Each kind of model file goes in through the file field; the table, its
  // CSV and JSON downloads and the converter are the command line's for the
  // same file, byte for byte.  A damaged file shows the reader's message
  // beside the field and leaves no table behind.
  const models = path.join(__dirname, "models");
  await setFields(page, { code: "P1", form: "model" });
  check(await page.evaluate(() => !document.getElementById("model-row").hidden &&
      document.getElementById("coefficients").hidden &&
      document.getElementById("model-file-error").textContent === "no model file opened" &&
      document.getElementById("download-csv").disabled),
    "the model form asks for a file and shows no table before one is opened");
  const fileField = await page.$("#model-file");
  async function openModel(name) {
    await page.evaluate(() => { document.getElementById("table-status").textContent = ""; });
    await fileField.uploadFile(path.join(models, name));
    await page.waitForFunction(() => document.getElementById("table-status").textContent !== "", { timeout: 30000 });
  }
  for (const name of ["cvd.json", "its90.json", "subranges.json"]) {
    const file = path.join(models, name);
    await openModel(name);
    const status = await page.$eval("#table-status", (e) => e.textContent);
    check(/^\d+ rows/.test(status), name + ": the page shows the model's table", status);
    for (const format of Object.keys(formats)) {
      sameAsCommandLine(await pageFile(page, format), ["table", file, "-f", format], name + ": the " + format + " file");
    }
    for (const value of ["100C", "212F", "50ohm"]) {
      await page.focus("#value");
      await page.$eval("#value", (e) => { e.value = ""; });
      await page.keyboard.type(value);
      const shown = await page.$eval("#converted", (e) => e.textContent);
      const want = cli(["convert", file, value]);
      const expected = want.status === 0 ? want.out.toString().replace(/\n$/, "") : convertWords(want.err);
      check(shown === expected, name + ": convert " + value + " as the command line", "page: " + shown + "\n  want: " + expected +
        "\n  cli: " + want.err);
    }
    const labels = await page.evaluate(() => [...document.querySelectorAll("#plot svg text")].map((t) => t.textContent));
    const code = await page.$eval("#table-name", (e) => e.textContent);
    check(labels.includes("Resistance (\u03a9)") && labels.some((t) => t === code || t.startsWith(code + "  ")),
      name + ": the plot draws the model's curve (" + code + ")", JSON.stringify(labels));
  }
  await page.$eval("#value", (e) => { e.value = ""; e.dispatchEvent(new Event("input", { bubbles: true })); });
  await openModel("damaged.json");
  const reader = cli(["table", path.join(models, "damaged.json"), "-f", "csv"]);
  const damaged = await page.evaluate(() => ({
    message: document.getElementById("model-file-error").textContent,
    invalid: document.getElementById("model-file").getAttribute("aria-invalid"),
    body: document.getElementById("page-body").textContent,
    name: document.getElementById("table-name").textContent,
    csv: document.getElementById("download-csv").disabled,
    json: document.getElementById("download-json").disabled,
    plot: document.querySelectorAll("#plot svg path, #plot svg polyline").length,
  }));
  check(reader.status === 2 && damaged.message === reader.err.replace(/^.*\/models\//, "") &&
      damaged.message === "damaged.json: model.coefficients.B is missing" && damaged.invalid === "true",
    "a damaged model file shows the reader's message beside the field", JSON.stringify(damaged) + "\n  cli: " + reader.err);
  check(damaged.body === "" && damaged.name === "" && damaged.csv && damaged.json && damaged.plot === 0,
    "a damaged model file leaves no stale table, download or plot", JSON.stringify(damaged));
  await openModel("cvd.json");
  check(/^\d+ rows/.test(await page.$eval("#table-status", (e) => e.textContent)) &&
      await page.$eval("#model-file-error", (e) => e.textContent) === "",
    "a good model file after a damaged one makes its table and clears the message");
  // A model file with an R0 typed beside it: the table of --r0, and the
  // page says beside the field what R0 does to the model.
  await page.$eval("#r0", (e) => { e.value = "200"; e.dispatchEvent(new Event("input", { bubbles: true })); });
  {
    const got = await pageFile(page, "csv");
    const want = cli(["table", path.join(models, "cvd.json"), "--r0", "200", "-f", "csv"]);
    const help = await page.$eval("#r0-help", (e) => e.textContent);
    check(got && firstDifference(got.bytes, want.out) < 0 && /model/.test(help) && /--r0/.test(help),
      "a model file with R0 200: the table of --r0 200, and the page says so beside R0 (\"" + help + "\")");
  }
  await page.$eval("#r0", (e) => { e.value = ""; e.dispatchEvent(new Event("input", { bubbles: true })); });
  // The limit of every file the program reads: a model file of 16 MiB is
  // opened; one byte more is refused unread, with the command line's message.
  const limit = 16 << 20;
  const cvdText = fs.readFileSync(path.join(models, "cvd.json"));
  for (const [name, size] of [["at-limit.json", limit], ["past-limit.json", limit + 1]]) {
    const file = path.join(scratch, name);
    fs.writeFileSync(file, Buffer.concat([cvdText, Buffer.alloc(size - cvdText.length, " ")]));
    await page.evaluate(() => { document.getElementById("table-status").textContent = ""; });
    await fileField.uploadFile(file);
    await page.waitForFunction(() => document.getElementById("table-status").textContent !== "", { timeout: 30000 });
    const shown = await page.evaluate(() => ({ status: document.getElementById("table-status").textContent,
      message: document.getElementById("model-file-error").textContent }));
    const want = cli(["table", file, "-f", "csv"]);
    if (size === limit) {
      check(/^\d+ rows/.test(shown.status) && shown.message === "" && want.status === 0,
        "a model file of 16 MiB is opened, as the command line reads it", JSON.stringify(shown) + "\n  cli: " + want.err);
    } else {
      check(shown.message === name + ": longer than 16 MiB" && want.err === file + ": longer than 16 MiB",
        "a model file one byte past 16 MiB is refused with the command line's message",
        JSON.stringify(shown) + "\n  cli: " + want.err);
    }
    fs.rmSync(file);
  }
  await openModel("cvd.json");
  await setFields(page, { code: "P1", increment: "1" });

  // ---- the subrange form -------------------------------------------------
  // Each setting of the form stands for a version-2 model file written here
  // from the same texts; the table's CSV and JSON, the converter and the
  // plot's values are the command line's for that file, byte for byte, and
  // a refused value shows the message that reading the file gives.
  const modelDir = fs.mkdtempSync(path.join(scratch, "sub-"));
  // Each subrange's range in degC (its ends in K less 273.15) and its
  // coefficients' names.
  const subrangeTable = {
    1: [-259.3467, 0.01, ["a1", "b1", "c1", "c2", "c3", "c4", "c5"]],
    2: [-248.5939, 0.01, ["a2", "b2", "c1", "c2", "c3"]],
    3: [-218.7916, 0.01, ["a3", "b3", "c1"]],
    4: [-189.3442, 0.01, ["a4", "b4"]],
    5: [-38.8344, 29.7646, ["a5", "b5"]],
    6: [0, 961.78, ["a6", "b6", "c6", "d"]],
    7: [0, 660.323, ["a7", "b7", "c7"]],
    8: [0, 419.527, ["a8", "b8"]],
    9: [0, 231.928, ["a9", "b9"]],
    10: [0, 156.5985, ["a10"]],
    11: [0, 29.7646, ["a11"]],
  };
  const jsonNumber = /^-?(0|[1-9]\d*)(\.\d+)?([eE][-+]?\d+)?$/;
  let modelCount = 0;
  function subrangeFile(f) {
    const value = (t) => (jsonNumber.test(t) ? t : JSON.stringify(t));
    const parts = [];
    let lo = Infinity, hi = -Infinity;
    for (const [n, coef] of [[f.low, f.lowCoef], [f.high, f.highCoef]]) {
      if (!n) continue;
      const [l, h, names] = subrangeTable[n];
      lo = Math.min(lo, l);
      hi = Math.max(hi, h);
      parts.push('{"subrange": ' + n + ', "coefficients": {' +
        names.map((name, i) => JSON.stringify(name) + ": " + value((coef || [])[i] || "")).join(", ") + "}}");
    }
    const range = parts.length ? ',\n    "range": {"low": ' + lo + ', "high": ' + hi + ', "unit": "degC"}' : "";
    const text = '{\n  "format": "resitab-model",\n  "version": 2,\n  "model": {\n    "kind": "its90-subranges",\n' +
      '    "R_TPW_ohm": ' + value(f.rtpw) + ',\n    "subranges": [' + parts.join(", ") + "]" + range + "\n  }\n}\n";
    const file = path.join(modelDir, "form" + ++modelCount + ".json");
    fs.writeFileSync(file, text);
    return file;
  }
  function subrangeArgs(f, file, format) {
    const a = ["table", file, "-f", format];
    if (f.unit) a.push("--unit", f.unit);
    if (f.orientation) a.push("--orientation", f.orientation);
    if (f.from !== undefined) a.push("--from=" + f.from);
    if (f.to !== undefined) a.push("--to=" + f.to);
    if (f.increment) a.push("--increment", f.increment);
    return a;
  }
  async function setSubrangeFields(f) {
    await page.evaluate((f) => {
      const set = (id, v) => {
        const e = document.getElementById(id);
        e.value = v;
        e.dispatchEvent(new Event("input", { bubbles: true }));
      };
      set("code", "P1");
      set("form", "sub");
      set("sub-rtpw", f.rtpw);
      set("sub-low", String(f.low || 0));
      set("sub-high", String(f.high || 0));
      for (const side of ["low", "high"])
        for (let i = 0; document.getElementById("sub-" + side + "-" + i); i++)
          set("sub-" + side + "-" + i, (f[side + "Coef"] || [])[i] || "");
      set("unit", f.unit || "C");
      set("orientation", f.orientation || "t-r");
      set("from", f.from === undefined ? "" : f.from);
      set("to", f.to === undefined ? "" : f.to);
      set("increment", f.increment || "1");
    }, f);
  }
  // The fields shown: [label, id] of each coefficient field on display.
  const shownCoefficients = () => page.evaluate(() =>
    [...document.querySelectorAll("#subranges input")].filter((e) => e.offsetParent !== null && e.id !== "sub-rtpw")
      .map((e) => [e.labels[0].textContent, e.id]));

  await setSubrangeFields({ rtpw: "25.5", low: 1, high: 8 });
  check(JSON.stringify(await shownCoefficients()) === JSON.stringify(
    [["a1", "sub-low-0"], ["b1", "sub-low-1"], ["c1", "sub-low-2"], ["c2", "sub-low-3"], ["c3", "sub-low-4"],
     ["c4", "sub-low-5"], ["c5", "sub-low-6"], ["a8", "sub-high-0"], ["b8", "sub-high-1"]]) &&
    await page.evaluate(() => document.getElementById("r0").offsetParent === null &&
      document.getElementById("coef0").offsetParent === null),
    "subranges 1 and 8: exactly their coefficient fields, labelled a1..c5, a8, b8; no R0 or other coefficients",
    JSON.stringify(await shownCoefficients()));
  // By keyboard: the lower subrange moves to 3, the upper one to none.
  await page.focus("#sub-low");
  await page.keyboard.press("Home");
  for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowDown");
  await page.focus("#sub-high");
  await page.keyboard.press("Home");
  const byKeys = await shownCoefficients();
  check(JSON.stringify(byKeys) === JSON.stringify([["a3", "sub-low-0"], ["b3", "sub-low-1"], ["c1", "sub-low-2"]]),
    "choosing subrange 3 and no upper one by keyboard shows a3, b3, c1 alone", JSON.stringify(byKeys));
  await page.focus("#sub-low-0");
  await page.keyboard.type("-1.5e-4");
  await page.screenshot({ path: path.join(outDir, "web-page-subranges.png"), fullPage: true });
  check(await page.$eval("#sub-low-0", (e) => e.value) === "-1.5e-4", "a coefficient typed by keyboard");

  const subrangeSettings = [
    { rtpw: "25.5", low: 1, lowCoef: ["-1.2e-4", "3.1e-5", "1.5e-6", "-2e-7", "3e-8", "-1e-9", "2e-10"] },
    { rtpw: "100", low: 4, lowCoef: ["-1.5e-4", "1e-5"], high: 8, highCoef: ["-2.1e-4", "1.3e-5"], increment: "0.5" },
    { rtpw: "25.4", low: 3, lowCoef: ["2.5e-4", "-1.2e-5", "3e-6"], high: 7, highCoef: ["-3e-4", "2e-5", "-4e-6"],
      from: "-200", to: "600", increment: "0.25" },
    { rtpw: "25.5", low: 5, lowCoef: ["-1.1e-4", "2e-5"], increment: "0.1" },
    { rtpw: "25.6", high: 6, highCoef: ["-1e-4", "1e-5", "-2e-6", "3e-5"], increment: "2" },
    { rtpw: "99.99", low: 2, lowCoef: ["1e-4", "-2e-5", "3e-6", "-4e-7", "5e-8"], high: 11, highCoef: ["-2.2e-4"] },
    { rtpw: "100", low: 4, lowCoef: ["-1.5e-4", "1e-5"], high: 8, highCoef: ["-2.1e-4", "1.3e-5"], unit: "F",
      orientation: "r-t", increment: "0.5" },
    { rtpw: "25.5", high: 9, highCoef: ["1e-4", "-1e-5"], unit: "F", from: "40", to: "400", increment: "0.7" },
    // At the limits the custom table takes: R_TPW and a coefficient.
    { rtpw: "0.99", high: 10, highCoef: ["-1"] },
    { rtpw: "6000", low: 4, lowCoef: ["1", "-1"], orientation: "r-t" },
    // Subrange 10 whose ratio stays within 4.29 up to 156 degC, and one
    // whose ratio passes it there: that table has no value at the top.
    { rtpw: "25.5", high: 10, highCoef: ["0.8153"] },
    { rtpw: "25.5", high: 10, highCoef: ["0.8154"] },
  ];
  for (const f of subrangeSettings) {
    await setSubrangeFields(f);
    const file = subrangeFile(f);
    const name = JSON.stringify(f);
    const status = await page.$eval("#table-status", (e) => e.textContent);
    const invalid = await page.$$eval("[aria-invalid=true]", (l) => l.map((e) => e.id));
    check(/^\d+ rows/.test(status) && invalid.length === 0, "subranges " + name + ": the page shows a table", status + " " + invalid);
    for (const format of Object.keys(formats)) {
      sameAsCommandLine(await pageFile(page, format), subrangeArgs(f, file, format), "subranges " + format + " of " + name + " (the model file's)");
    }
  }

  // An R0 typed before the subrange form was chosen is hidden there and
  // takes no part: the table is the model file's own, and the status says
  // its R_TPW's curve, not that R0.
  {
    const f = subrangeSettings[1];
    await setFields(page, { code: "P1", r0: "200" });
    await setSubrangeFields(f);
    const status = await page.$eval("#table-status", (e) => e.textContent);
    const got = await pageFile(page, "csv");
    const want = cli(subrangeArgs(f, subrangeFile(f), "csv"));
    check(!/R0 200/.test(status) && got && firstDifference(got.bytes, want.out) < 0 &&
      await page.$eval("#r0", (e) => e.value) === "200",
      "subranges: an R0 typed for another form is kept but takes no part", status);
    await page.$eval("#r0", (e) => { e.value = ""; });
  }

  // The converter and the plot's values for some of them.
  for (const f of [subrangeSettings[0], subrangeSettings[2], subrangeSettings[4], subrangeSettings[11]]) {
    await setSubrangeFields(f);
    const file = subrangeFile(f);
    const name = JSON.stringify(f);
    for (const value of ["-100C", "0.01C", "156C", "700C", "25.5ohm", "300F"]) {
      await page.focus("#value");
      await page.$eval("#value", (e) => { e.value = ""; });
      await page.keyboard.type(value);
      const shown = await page.$eval("#converted", (e) => e.textContent);
      const want = cli(["convert", file, value]);
      const expected = want.status === 0 ? want.out.toString().replace(/\n$/, "") : convertWords(want.err);
      check(shown === expected, "subranges " + name + ": convert " + value + " as the command line",
        "page: " + shown + "\n  want: " + expected + "\n  cli: " + want.err);
    }
    // The plot's points: each a temperature and the resistance there, which
    // convert gives for that temperature (a point without one has none).
    const fig = await page.evaluate(() => JSON.parse(document.getElementById("plot").dataset.figure || "null"));
    if (!fig || !fig.ok) {
      check(false, "subranges " + name + ": the plot's data", JSON.stringify(fig));
      continue;
    }
    const xs = fig.series[0].x, ys = fig.series[0].y;
    const lines = [];
    for (let i = 0; i < xs.length; i++) {
      const r = cli(["convert", file, xs[i] + "C"]);
      lines.push(r.status === 0 ? r.out.toString().replace(/ ohm\n$/, "") : null);
    }
    const wrong = xs.map((x, i) => [x, ys[i], lines[i]]).filter(([, y, l]) => (y === null ? l !== null : String(y) !== l));
    check(xs.length === 201 && wrong.length === 0,
      "subranges " + name + ": the plot's 201 points are convert's resistances", JSON.stringify(wrong.slice(0, 5)));
  }

  // Refused values: beside the field it names, in the page's words with
  // its units (no "ohm", no member of the model file), and no table; each
  // beside an accepted value at the same limit above.
  const good4 = { rtpw: "25.5", low: 4, lowCoef: ["-1.5e-4", "1e-5"] };
  const subrangeRefused = [
    { f: { rtpw: "25.5", low: 5, lowCoef: ["1e-4", "0"], high: 7, highCoef: ["0", "0", "0"] }, field: "subranges",
      words: "Subrange 5 spans both sides of 0.01 \u00b0C: it takes no second subrange beside it." },
    { f: { rtpw: "25.5" }, field: "subranges",
      words: "Choose a subrange below 0.01 \u00b0C, one from 0.01 \u00b0C, or one of each." },
    { f: { ...good4, lowCoef: ["-1.5e-4", "q"] }, field: "sub-low-1", words: "b4: \u201cq\u201d is not a number." },
    { f: { ...good4, lowCoef: ["", "1e-5"] }, field: "sub-low-0", words: "a4: type a number." },
    { f: { ...good4, high: 6, highCoef: ["0", "0", "0", "x"] }, field: "sub-high-3", words: "d: \u201cx\u201d is not a number." },
    { f: { ...good4, high: 8, highCoef: ["1.0000001", "0"] }, field: "sub-high-0",
      words: "a8 must lie between \u22121 and 1 (it is 1.0000001)." },
    { f: { ...good4, lowCoef: ["-1.5e-4", "-1.0000001"] }, field: "sub-low-1",
      words: "b4 must lie between \u22121 and 1 (it is \u22121.0000001)." },
    { f: { ...good4, rtpw: "0.98" }, field: "sub-rtpw", words: "R_TPW must lie between 0.99 and 6000 \u03a9." },
    { f: { ...good4, rtpw: "6000.5" }, field: "sub-rtpw", words: "R_TPW must lie between 0.99 and 6000 \u03a9." },
    { f: { ...good4, rtpw: "0" }, field: "sub-rtpw", words: "R_TPW must lie between 0.99 and 6000 \u03a9." },
    { f: { ...good4, rtpw: "ohm" }, field: "sub-rtpw", words: "R_TPW: \u201cohm\u201d is not a number." },
  ];
  for (const { f, field, words } of subrangeRefused) {
    await setSubrangeFields(f);
    const file = subrangeFile(f);
    const want = cli(subrangeArgs(f, file, "csv"));
    const message = words || want.err.replace(file + ": ", "");
    const shown = await page.evaluate((field) => {
      const id = field === "subranges" ? "subranges-error" : field + "-error";
      const input = document.getElementById(field === "subranges" ? "sub-low" : field);
      return {
        message: document.getElementById(id).textContent,
        invalid: input.getAttribute("aria-invalid"),
        body: document.getElementById("page-body").textContent,
        csv: document.getElementById("download-csv").disabled,
        plot: document.querySelectorAll("#plot svg").length,
        text: document.body.innerText,
      };
    }, field);
    const name = JSON.stringify(f);
    check(want.status === 2 && shown.message === message && message.length > 0,
      "subranges refused " + name + ": " + (words ? "the page's words" : "the model file's message") + " beside " + field,
      "page: " + shown.message + "\n  cli (" + want.status + "): " + want.err);
    check(shown.invalid === "true" && shown.body === "" && shown.csv && shown.plot === 0 && !/NaN|undefined/.test(shown.text),
      "subranges refused " + name + ": the field is marked, no table, no plot, no NaN", JSON.stringify(shown).slice(0, 300));
  }
  // A curve without a value over its whole range: the table is the command
  // line's (every value blank), and the plot says why in its own words.
  const none = { rtpw: "25.5", high: 11, highCoef: ["1"] };
  await setSubrangeFields(none);
  const noneFile = subrangeFile(none);
  const noneCsv = cli(subrangeArgs(none, noneFile, "csv"));
  const noneGot = await pageFile(page, "csv");
  const nonePlot = cli(["plot", noneFile, "-o", path.join(modelDir, "none.svg")]);
  const nonePage = await page.evaluate(() => ({ error: document.getElementById("plot-error").textContent,
    svg: document.querySelectorAll("#plot svg").length,
    saves: ["save-svg", "save-png"].filter((id) => !document.getElementById(id).disabled).length }));
  check(noneCsv.status === 0 && noneGot && firstDifference(noneGot.bytes, noneCsv.out) < 0 && nonePlot.status === 1 &&
    /: no value over the range asked$/.test(nonePlot.err) &&
    nonePage.error === "No plot: PIX has no value over the table's range." && nonePage.svg === 0 && nonePage.saves === 0,
    "a curve with no value: its table is the command line's, and the plot says why, in the page's words",
    JSON.stringify(nonePage) + "\n  cli plot: " + nonePlot.err);
  fs.rmSync(modelDir, { recursive: true, force: true });
  await setFields(page, { code: "P1", increment: "1" });

  // ---- what the page gave the engine ------------------------------------
  // The formats the engine offers are the ones above, each with its button,
  // and every settings object the page sent (every form among them) holds
  // exactly the members of the schema the engine states, each of its kind.
  const calls = {
    settings: engineCalls.settings,
    buttons: await page.evaluate(() => [...document.querySelectorAll("button[id^=download-]")].map((b) => "#" + b.id)),
  };
  const started = JSON.parse(engineCalls.starts[engineCalls.starts.length - 1] || "{}");
  const offered = (started.formats || []).map((f) => [f.name, f.extension, f.mime]);
  const known = Object.entries(formats).map(([name, f]) => [name, f.extension, f.type]);
  check(JSON.stringify(offered) === JSON.stringify(known) &&
    JSON.stringify(calls.buttons) === JSON.stringify(Object.values(formats).map((f) => f.button)),
    "the page offers the registry's formats, a button each", JSON.stringify(offered) + "\n  " + calls.buttons.join(" "));
  const schema = started.settings || [];
  const kindOf = (v) => (typeof v === "string" ? "text" : Array.isArray(v) && v.every((x) => typeof x === "string") ? "texts" : "other");
  const misfits = [];
  const forms = new Set();
  for (const text of calls.settings) {
    const o = JSON.parse(text);
    forms.add(o.form);
    const keys = Object.keys(o).sort().join(",");
    const want = schema.map((m) => m.key).sort().join(",");
    if (keys !== want || schema.some((m) => kindOf(o[m.key]) !== m.kind)) misfits.push(text);
  }
  check(schema.length > 0 && calls.settings.length > 0 && misfits.length === 0 &&
    ["", "cvd", "adb", "its", "model", "sub"].every((f) => forms.has(f)),
    "the page's " + calls.settings.length + " settings objects, of every form, are of the engine's schema (" +
      schema.map((m) => m.key).join(", ") + ")", "forms " + JSON.stringify([...forms]) + "\n  " + misfits.slice(0, 3).join("\n"));

  // ---- the network log ---------------------------------------------------
  const foreign = requests.filter((u) => u !== url && !u.startsWith("data:") && !u.startsWith("blob:"));
  check(foreign.length === 0, "the page made no request beyond itself (" + requests.length + " in the log)", foreign.join("\n"));
  check(consoleErrors.length === 0, "no error in the browser's console", consoleErrors.join("\n"));
  // The content security policy refuses a request the page might try.
  const probe = await page.evaluate(async () => {
    let violation = null;
    document.addEventListener("securitypolicyviolation", (e) => { violation = e.violatedDirective; });
    let fetched;
    try {
      await fetch("http://127.0.0.1:9/probe");
      fetched = "fetched";
    } catch (e) {
      fetched = "refused";
    }
    await new Promise((r) => setTimeout(r, 100));
    return { fetched, violation };
  });
  check(probe.fetched === "refused" && probe.violation === "connect-src",
    "the content security policy refuses a request to the network", JSON.stringify(probe));

  // ---- the same page from a web server -----------------------------------
  const bytes = fs.readFileSync(html);
  const server = http.createServer((req, res) => {
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end(bytes);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const served = "http://127.0.0.1:" + server.address().port + "/resitab.html";
  const page2 = await browser.newPage();
  const served_requests = [];
  page2.on("request", (r) => served_requests.push(r.url()));
  await page2.goto(served);
  await page2.waitForSelector("body[data-ready=true]", { timeout: 30000 });
  const servedStatus = await page2.$eval("#table-status", (e) => e.textContent);
  check(servedStatus.startsWith("1051 rows") && served_requests.every((u) => u === served || u.startsWith("data:")),
    "the page works from a web server with one request, itself", served_requests.join("\n"));

  // ---- real downloads ----------------------------------------------------
  // Three, each as a user makes it (a fresh browser context, a trusted
  // click): the file's name and bytes as the browser saved them.
  const real = [
    { url, s: { code: "P1" }, format: "csv", name: "P1.csv", what: "P1's CSV from file://" },
    { url, s: bigTable, format: "csv", name: "P1_step0.1.csv", what: "the 10,501-row CSV from file://" },
    { url: served, s: { code: "N1", unit: "F", orientation: "r-t", increment: "0.5" }, format: "json",
      name: "N1_degF_r-t_step0.5.json",
      what: "N1's JSON from the web server" },
  ];
  for (const d of real) {
    const want = cli(cliArgs(d.s, d.format));
    let got;
    try {
      got = await realDownload(browser, d.url, d.s, formats[d.format].button);
    } catch (e) {
      check(false, "download of " + d.what, e.message);
      continue;
    }
    const at = firstDifference(got.bytes, want.out);
    check(want.status === 0 && JSON.stringify(got.names) === JSON.stringify([d.name]) && at < 0 && got.errors.length === 0,
      "download of " + d.what + ": the browser saved " + d.name + ", the command line's " + want.out.length + " bytes",
      "files " + JSON.stringify(got.names) + "; first difference at byte " + at + "\n  page: " + context(got.bytes, at) +
        "\n  cli:  " + context(want.out, at) + "\n  " + got.errors.join("\n  "));
    if (d.s === bigTable)
      console.log("# 10,501 rows: " + got.ms + " ms from the click until the download is on disk (" + speed[0].ms.toFixed(0) +
        " ms of it until its Blob was ready)");
  }
  server.close();

  await closeBrowser();
  const size = fs.statSync(html).size;
  const gzipped = require("zlib").gzipSync(fs.readFileSync(html), { level: 9 }).length;
  console.log("# resitab.html: " + size + " bytes, " + gzipped + " bytes gzipped");
  console.log(failures ? failures + " FAILED" : "all passed");
}

main().then(() => endWith(failures ? 1 : 0), (e) => {
  if (!ending) console.error(e);
  return endWith(1);
});
