// The page's own script: reads the fields, asks the engine (the program's
// C++ compiled to WebAssembly) for every number, and shows the answers.  It
// computes nothing itself.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const coefNames = {
    cvd: ["A", "B", "C"],
    adb: ["alpha", "delta", "beta"],
    its: ["a4", "b4", "a8", "b8"],
    model: [],
    sub: [],
  };
  // The ITS-90 subranges as the engine numbers and names them.
  let subranges = [];
  let engine = null;
  let tables = [];
  let fileLimit = null; // the engine's limit of a file read, and its message
  // The table formats the engine offers for download (the program's
  // registry of formats): name, extension and MIME type.
  let formats = [];
  let table = null; // the engine's answer for the table in use, or null
  // What works while a field is refused: a curve (the converter), a range
  // (the plot); both while there is a table.
  let stages = { curve: false, range: false };
  let view = { first: 0, last: 0, layout: 0 };
  let page = null;

  function call(name, ...args) {
    return engine[name](...args);
  }
  function json(name, ...args) {
    return JSON.parse(call(name, ...args));
  }

  // ---- the table ---------------------------------------------------------

  function clearErrors() {
    for (const e of $("settings").querySelectorAll("[aria-invalid]")) e.removeAttribute("aria-invalid");
    for (const e of $("settings").querySelectorAll(".error")) e.textContent = "";
  }

  // A number of a limit as the page writes it: a minus sign, and a power of
  // ten for the smallest.
  function limitText(v) {
    const t = v !== 0 && Math.abs(v) < 1e-3 ? v.toExponential().replace("e-", "e\u2212") : String(v);
    return t.replace(/^-/, "\u2212");
  }
  const unitSign = (u) => (u === "F" ? "\u00b0F" : "\u00b0C");

  // A refused setting in the page's words, from what the engine says was
  // refused (the setting, the kind, the limits); the engine's message where
  // it gives none (a model file's, the settings object's).
  function worded(answer) {
    const r = answer.refusal;
    if (!r) return answer.message;
    const typed = "\u201c" + (r.typed || "") + "\u201d";
    const names = { cvd: coefNames.cvd, adb: coefNames.adb, its: coefNames.its };
    const fieldName = { increment: "Increment", from: "From", to: "To", r0: "R0" }[r.setting] ||
      (names[r.setting] ? names[r.setting][r.index] : r.setting);
    const firstUnit = $("orientation").value === "r-t" ? "\u03a9" : unitSign(r.unit);
    switch (r.kind) {
      case "not_a_number":
        return fieldName + (r.typed ? ": " + typed + " is not a number." : ": type a number.");
      case "not_whole":
        return fieldName + " takes whole degrees: " + typed + " is not a whole number.";
      case "below":
        return "The increment must be at least " + limitText(r.low) + " " + firstUnit + ".";
      case "too_large":
        return "The increment " + typed + " is too large.";
      case "too_many_rows":
        return "That makes " + r.count.toLocaleString("en") + " rows, more than a table may have (" +
          r.high.toLocaleString("en") + "): choose a larger increment or a smaller range.";
      case "outside":
        if (r.setting === "r0" || r.setting === "R_TPW")
          return fieldName + " must lie between " + limitText(r.low) + " and " + limitText(r.high) + " \u03a9.";
        if ($("form").value === "adb")
          return "These give " + coefNames.cvd[r.index] + " = " + limitText(Number(r.value.toPrecision(6))) + ", which must lie between " +
            limitText(r.low) + " and " + limitText(r.high) + ".";
        // A value typed as it stands: rounded, 1.0000001 would read as 1.
        return fieldName + " must lie between " + limitText(r.low) + " and " + limitText(r.high) + " (it is " +
          (r.typed ? r.typed.replace(/^-/, "\u2212") : limitText(Number(r.value.toPrecision(6)))) + ").";
      case "reversed":
        return "To must be greater than From.";
      case "not_combined":
        if (!r.from && !r.to) return "Choose a subrange below 0.01 \u00b0C, one from 0.01 \u00b0C, or one of each.";
        if (r.from === 5 || r.to === 5)
          return "Subrange 5 spans both sides of 0.01 \u00b0C: it takes no second subrange beside it.";
        return "Subranges " + r.from + " and " + r.to + " do not make one curve: choose one of 1 to 4 below " +
          "0.01 \u00b0C with one of 6 to 11 from 0.01 \u00b0C.";
      case "too_low":
        return "This table starts at " + limitText(r.low) + " " + unitSign(r.unit) + ": From must be " +
          limitText(r.low) + " or more.";
      case "too_high":
        return "This table ends at " + limitText(r.high) + " " + unitSign(r.unit) + ": To must be " +
          limitText(r.high) + " or less.";
    }
    return answer.message;
  }

  function refuse(answer) {
    const message = worded(answer);
    const field = answer.field === "coef" ? "coef" + (answer.refusal && answer.refusal.index >= 0 &&
      $("form").value !== "adb" ? answer.refusal.index : 0) : answer.field;
    if (answer.field === "subranges") {
      $("sub-low").setAttribute("aria-invalid", "true");
      $("sub-high").setAttribute("aria-invalid", "true");
      $("subranges-error").textContent = message;
    } else if (answer.field === "coef") {
      $(field).setAttribute("aria-invalid", "true");
      $("coef-error").textContent = message;
    } else if ($(field + "-error")) {
      $(field).setAttribute("aria-invalid", "true");
      $(field + "-error").textContent = message;
    }
  }

  // A refusal of the field being typed in waits until the field is left or
  // typing pauses, so that a number is not called wrong at each keystroke
  // on its way; the table itself follows every keystroke.
  const pauseMs = 800;
  let typing = null; // the field an input event came from while it has the focus
  let pending = null; // { answer, timer }: a refusal not yet shown
  function showPending() {
    if (!pending) return;
    clearTimeout(pending.timer);
    const answer = pending.answer;
    pending = null;
    refuse(answer);
  }
  function refuseInTime(answer) {
    if (pending) clearTimeout(pending.timer);
    pending = null;
    if (!typing) return refuse(answer);
    pending = { answer, timer: setTimeout(showPending, pauseMs) };
  }

  // The coefficient texts of the subrange chosen on one side, one a line.
  function subrangeTexts(side) {
    const n = Number($("sub-" + side).value);
    const sub = subranges.find((r) => r.number === n);
    return sub ? sub.names.map((_, i) => $("sub-" + side + "-" + i).value.trim()).join("\n") : "";
  }

  function noTable(answer) {
    table = null;
    stages = { curve: !!answer.curve, range: !!answer.range };
    refuseInTime(answer);
    showTable();
    // A refusal of no field the page shows (of the settings object itself)
    // stands where the table would.
    if (answer.field === "settings") $("table-status").textContent = answer.message;
    convert();
    plot();
  }

  // The settings in the address's fragment, so that "this table" can be
  // sent: nothing leaves the machine (a fragment is never sent), nothing
  // is stored.  A model file cannot travel in it.
  function writeFragment() {
    const s = settingsObject();
    if (s.form === "model" || s.form === "sub") return;
    const p = new URLSearchParams();
    for (const [k, v] of Object.entries(s)) {
      if (k === "coef") v.forEach((c, i) => p.set("coef" + i, c));
      else if (v !== "" && !(k === "unit" && v === "C") && !(k === "orientation" && v === "t-r")) p.set(k, v);
    }
    history.replaceState(null, "", "#" + p.toString());
  }
  function readFragment() {
    const p = new URLSearchParams(location.hash.slice(1));
    const ids = { code: "code", form: "form", r0: "r0", unit: "unit", orientation: "orientation", from: "from", to: "to",
      increment: "increment", coef0: "coef0", coef1: "coef1", coef2: "coef2", coef3: "coef3" };
    for (const [k, id] of Object.entries(ids)) if (p.has(k)) $(id).value = p.get(k);
  }

  // The fields as the engine's settings object (web/settings.h) holds them.
  function settingsObject() {
    const form = $("form").value;
    return {
      code: $("code").value,
      form,
      coef: (coefNames[form] || []).map((_, i) => $("coef" + i).value.trim()),
      // A hidden field takes no part; its value waits for its form.
      r0: $("r0-row").hidden ? "" : $("r0").value.trim(),
      unit: $("unit").value,
      orientation: $("orientation").value,
      from: $("from").value.trim(),
      to: $("to").value.trim(),
      increment: $("increment").value.trim(),
    };
  }

  function apply() {
    // A file being made, or a firmware table, is of the table the fields
    // held before.
    if (making) making.cancelled = true;
    forgetFirmware();
    clearErrors();
    if (pending) clearTimeout(pending.timer);
    pending = null;
    const form = $("form").value;
    if (form === "sub") {
      const read = json("subranges", $("sub-rtpw").value.trim(), Number($("sub-low").value),
        Number($("sub-high").value), subrangeTexts("low"), subrangeTexts("high"));
      if (!read.ok) return noTable(read);
    }
    const answer = json("apply", JSON.stringify(settingsObject()));
    if (!answer.ok) return noTable(answer);
    table = answer;
    stages = { curve: true, range: true };
    writeFragment();
    view = { first: table.min, last: table.min, layout: 0 };
    if (form === "model" || form === "sub") {
      $("from").placeholder = String(table.from);
      $("to").placeholder = String(table.to);
    }
    showTable();
    convert();
    plot();
  }

  function showTable() {
    const ready = table !== null;
    for (const id of ["first-page", "prev-page", "next-page", "print", "goto-button", "copy-page", "copy-table",
      ...formats.map((f) => "download-" + f.name)])
      $(id).disabled = !ready;
    $("page").hidden = !ready;
    if (!ready) {
      page = null;
      $("table-name").textContent = "";
      $("page-heading").textContent = "";
      $("page-body").textContent = "";
      $("page-where").textContent = "";
      $("page-rows").textContent = "";
      $("table-status").textContent = "No table: correct the value marked above.";
      return;
    }
    $("table-name").textContent = table.code;
    const unit = $("unit").value === "F" ? "\u00b0F" : "\u00b0C";
    $("table-status").textContent = table.rows + " rows, " + table.from + " to " + table.to + " " + unit +
      ", R0 " + table.r0 + " \u03a9";
    page = json("page", view.first, view.last, view.layout);
    view = { first: page.first, last: page.last, layout: 0 };
    $("page-heading").textContent = Array(4).fill(table.heading).join("");
    $("page-body").textContent = page.text.replace(/\n+$/, "");
    const cells = pageCells();
    showRows(cells);
    $("prev-page").disabled = page.previous === null;
    $("next-page").disabled = page.next === null;
    // The first and last values the page shows, as its cells show them.
    const firstUnit = $("orientation").value === "r-t" ? " \u03a9" : " " + unit;
    $("page-where").textContent = cells.length === 0 ? "no values on this page"
      : "values " + cells[0].first + " to " + cells[cells.length - 1].first + firstUnit;
  }

  // The page's cells in the order of their values, from the engine's page
  // text: four 16-character cells a line, 20 characters apart, in 10-line
  // blocks with an empty line after each; values run down each column.
  function pageCells() {
    const lines = page.text.split("\n");
    const cells = [];
    for (let b = 0; b * 11 < lines.length; b++)
      for (let c = 0; c < 4; c++)
        for (let r = 0; r < 10; r++) {
          const line = lines[b * 11 + r] || "";
          const text = line.substr(c * 20, 16);
          if (text.trim() === "") continue;
          cells.push({ k: c * 20 + b * 10 + r, first: text.substr(0, 7).trim(), second: text.substr(8).trim() });
        }
    return cells.sort((x, y) => x.k - y.k);
  }

  // A table's row: its heading cell, then its cells.
  function tableRow(heading, ...cells) {
    const tr = document.createElement("tr");
    const th = document.createElement("th");
    th.scope = "row";
    th.textContent = heading;
    tr.append(th);
    for (const text of cells) {
      const td = document.createElement("td");
      td.textContent = text;
      tr.append(td);
    }
    return tr;
  }

  // The same page as a table of two columns, one row a value: what a screen
  // reader reads, and what a phone shows.
  function showRows(cells) {
    const body = $("page-rows");
    body.textContent = "";
    const [first, second] = table.heading.trim().split(/\s{3,}/);
    $("page-col-first").textContent = first;
    $("page-col-second").textContent = second;
    for (const cell of cells) body.append(tableRow(cell.first, cell.second));
  }

  // The page that holds a value typed: laid out from it, its row marked.
  function goTo() {
    const typed = $("goto").value.trim().replace(",", ".");
    if (!table || typed === "" || !isFinite(Number(typed))) return;
    view = { first: Number(typed), last: Number(typed), layout: 0 };
    showTable();
    const want = Number(typed).toFixed(1);
    for (const tr of $("page-rows").children) {
      if (tr.firstChild.textContent !== want) continue;
      tr.classList.add("goal");
      tr.setAttribute("aria-current", "true");
      tr.scrollIntoView({ block: "nearest" });
    }
  }

  function turn(to) {
    if (!page) return;
    if (to === "next" && page.next !== null) view = { first: page.next, last: page.next, layout: 0 };
    else if (to === "previous" && page.previous !== null) view = { first: page.previous, last: page.previous, layout: 1 };
    else if (to === "first") view = { first: table.min, last: table.min, layout: 0 };
    // The page that paging forward reaches last, by the engine's rule.
    else if (to === "last") view = { first: 0, last: 0, layout: 2 };
    else return;
    showTable();
  }

  // The table in use as a file, the command line's bytes for the same
  // settings, made a block of rows at a time: between blocks the browser
  // has the page back (to draw the progress, to take a click on Cancel),
  // so a long table never freezes it.  done(file) gets the file, unless
  // the making is cancelled or the table changes first.
  const blockRows = 2000; // rows a call to the engine makes
  const blockMs = 25; // how long the page works before it yields
  let making = null; // the file being made: { cancelled }
  const channel = new MessageChannel();
  let resume = null;
  channel.port1.onmessage = () => {
    const go = resume;
    resume = null;
    if (go) go();
  };
  function tableFile(format, done) {
    const job = { cancelled: false };
    making = job;
    const total = table.rows;
    const name = fileBase() + format.extension;
    const parts = [];
    let from = 0;
    const end = (what) => {
      making = null;
      $("making").hidden = true;
      $("making-status").textContent = what;
    };
    const step = () => {
      if (job.cancelled) return end("Cancelled: " + name + " was not made.");
      const t0 = performance.now();
      do {
        const to = Math.min(total, from + blockRows);
        parts.push(call("table", format.name, -1, from, to));
        from = to;
      } while (from < total && performance.now() - t0 < blockMs);
      if (from < total) {
        $("making").hidden = false;
        $("making-progress").max = total;
        $("making-progress").value = from;
        $("making-status").textContent = "Making " + name + ": " + from.toLocaleString("en") + " of " +
          total.toLocaleString("en") + " rows";
        resume = step;
        channel.port2.postMessage(0);
        return;
      }
      end("");
      done({ name, blob: new Blob(parts, { type: format.mime }) });
    };
    step();
  }

  // A file's name that carries the table's settings: the code, then what
  // differs from the table as catalogued (coefficients, R0, unit,
  // orientation, range, increment), "P1.csv" for P1 as it stands.
  function fileBase() {
    const s = settingsObject();
    const parts = [table ? table.code : s.code];
    (coefNames[s.form] || []).forEach((n, i) => parts.push(n + s.coef[i]));
    if (s.r0) parts.push("R0-" + s.r0);
    if (s.unit === "F") parts.push("degF");
    if (s.orientation === "r-t") parts.push("r-t");
    if (s.from || s.to) parts.push((s.from || table.from) + "to" + (s.to || table.to));
    if (s.increment && s.increment !== "1") parts.push("step" + s.increment);
    return parts.join("_").replace(/[^A-Za-z0-9._+-]/g, "");
  }

  // Hands a file to the browser as a download.
  function save(file) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(file.blob);
    a.download = file.name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    // The browser reads the blob after this handler returns, later on a
    // busy machine: give the address back only once it has had ample time.
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  function download(format) {
    if (table && !making) tableFile(format, save);
  }

  // The printed document, one page a sheet, laid out as `table -f pdf`
  // sets it on the paper chosen: the program's pages (its heading, the
  // curve's code, element, R0 and TCR), a line above each for what the
  // document's curve line does not say (custom coefficients, the model's
  // source, the range and increment), and page x of n with the date below.
  let pageRule = -1; // the @page rule this script put in the style sheet
  function preparePrint() {
    const into = $("print-pages");
    into.textContent = "";
    if (!table) return;
    const doc = json("document", $("paper").value);
    if (!doc.ok) return;
    const sheet = document.styleSheets[0];
    if (pageRule >= 0) sheet.deleteRule(pageRule);
    // The PDF's half-inch margins and its font: a monospaced face's 0.6 em
    // advance, 1.17 em lines, the document's lines and the three added.
    pageRule = sheet.insertRule("@page { size: " + doc.width + "pt " + doc.height + "pt; margin: 36pt; }",
      sheet.cssRules.length);
    const font = Math.min((doc.width - 72) / (doc.chars * 0.602), (doc.height - 72) / ((doc.lines + 3) * 1.17)) * 0.99;
    const unit = $("unit").value === "F" ? "\u00b0F" : "\u00b0C";
    const form = $("form").value;
    const head = [];
    if (form === "model" && $("model-file").files[0]) head.push("Model file " + $("model-file").files[0].name);
    if (form === "sub") head.push("ITS-90 subranges " + [$("sub-low").value, $("sub-high").value].filter((n) => n !== "0").join(" and ") +
      ", R_TPW " + $("sub-rtpw").value.trim() + " \u03a9");
    if (doc.details) head.push(doc.details);
    head.push(table.from + " to " + table.to + " " + unit + ", increment " + $("increment").value.trim() +
      ($("orientation").value === "r-t" ? " \u03a9" : " " + unit));
    const date = new Date().toISOString().slice(0, 10);
    doc.pages.forEach((text, i) => {
      const section = document.createElement("section");
      section.className = "sheet";
      section.style.fontSize = font.toFixed(3) + "pt";
      const top = document.createElement("p");
      top.className = "sheet-head";
      top.textContent = head.join("; ");
      const body = document.createElement("pre");
      body.textContent = text.replace(/\n+$/, "");
      const foot = document.createElement("p");
      foot.className = "sheet-foot";
      foot.textContent = "Page " + (i + 1) + " of " + doc.pages.length + " \u00b7 " + date;
      section.append(top, body, foot);
      into.append(section);
    });
  }

  // ---- the converter -----------------------------------------------------

  // A value as the engine reads it: the number as typed with the unit
  // chosen beside it, unless a unit is typed after the number; a decimal
  // comma, in a number without a point, as a point.
  function valueText(text, unit) {
    let v = text.trim();
    if (/^[+-]?\d*,\d/.test(v) && !v.includes(".")) v = v.replace(",", ".");
    if (!unit || /[A-Za-z\u00b0\u03a9\u2126]\s*$/.test(v)) return v;
    return v + unit;
  }

  function convert() {
    const out = $("converted");
    const value = valueText($("value").value, $("value-unit").value);
    out.classList.remove("refused");
    // Only an answer is copied, not a refusal or nothing.
    $("copy-answer").disabled = true;
    $("convert-status").textContent = stages.curve ? "" : "No curve to convert with: correct the value marked above.";
    if (!value || !stages.curve) {
      out.textContent = "";
      return;
    }
    const classes = [...document.querySelectorAll("#classes input[value]")].filter((c) => c.checked)
      .map((c) => c.value).join(",");
    const answer = json("convert", value, $("out-unit").value, classes, $("film").checked ? 1 : 0,
      $("u").value.trim(), $("k").value.trim(), Number($("decimals").value));
    if (answer.ok) {
      out.textContent = answer.text;
      $("copy-answer").disabled = false;
    } else {
      out.classList.add("refused");
      out.textContent = valueWords(answer, $("value").value.trim());
    }
    within(value, classes);
  }

  // A value the converter refuses, in the page's words and units, from what
  // the engine says was refused; typed is the field as the user left it.
  function valueWords(answer, typed) {
    const r = answer.refusal;
    if (!r) return answer.message;
    const sign = (u) => ({ C: "\u00b0C", F: "\u00b0F", K: "K", R: "\u03a9" })[u];
    const value = limitText(r.value) + " " + sign(r.unit);
    const range = (u) => limitText(r.low) + " to " + limitText(r.high) + " " + sign(u);
    if (r.setting === "every" && r.kind === "outside") return value + " is outside the range of every catalogue curve.";
    if (r.setting === "every" && r.kind === "no_answer")
      return value + " gives no temperature on any catalogue curve within its range.";
    switch (r.kind) {
      case "not_a_value":
        return "\u201c" + typed + "\u201d is not a value: a number, with its unit chosen beside it or written after it (100C, 138.5ohm).";
      case "no_unit":
        return "Choose the unit of " + typed + " beside it, or write it after the number (100C, 212F, 373.15K, 138.5ohm).";
      case "outside":
        return value + " is outside this curve's range, " + range(r.limits_unit || r.unit) + ".";
      case "no_answer":
        return r.unit === "R" ? value + " gives no temperature within " + range(r.limits_unit) + "."
          : "This curve gives no resistance at " + value + ".";
    }
    return answer.message;
  }

  // A plain answer for a sensor read at a known temperature: within each
  // class ticked, or not.
  // Why there is no verdict, in the page's words where the engine says what
  // it refused; its message otherwise.
  function withinWords(answer, reference) {
    const r = answer.refusal;
    if (!r) return answer.message;
    const number = (v) => String(v).replace(/^-/, "\u2212");
    if (r.setting === "measured" && r.kind === "not_a_value")
      return "Within a class: give the value read as a resistance, in \u03a9.";
    if (r.setting === "reference" && r.kind === "not_a_value")
      return "Within a class: \u201c" + reference + "\u201d is not a temperature.";
    if (r.setting === "measured" && r.kind === "no_answer")
      return "Within a class: " + number(r.value) + " \u03a9 gives no temperature on this curve.";
    if (r.setting === "classes" && r.kind === "no_answer")
      return "Within a class: " + r.table + " has no tolerance classes; they are defined for platinum curves of alpha 0.00385.";
    if (r.setting === "class" && r.kind === "outside")
      return "Class " + r.typed + " is not defined at " + number(r.value) + " " + unitSign(r.unit) + ".";
    return answer.message;
  }

  function within(value, classes) {
    const line = $("within");
    line.textContent = "";
    const reference = $("reference").value.trim();
    if (!reference || !classes) return;
    const answer = json("within", value, valueText(reference, $("reference-unit").value), classes, $("film").checked ? 1 : 0);
    if (!answer.ok) {
      line.textContent = withinWords(answer, reference);
      return;
    }
    const unit = $("reference-unit").value === "F" ? "\u00b0F" : "\u00b0C";
    line.textContent = answer.verdicts.map((v) => "Within class " + v.class + " at " + reference + " " + unit + ": " +
      (v.within ? "yes" : "no") + " (" + v.off_K.toPrecision(3) + " K off, " + v.allowed_K.toPrecision(3) + " K allowed)").join("\n");
  }

  // ---- every curve at once -----------------------------------------------

  function lookup() {
    const rows = $("lookup-rows");
    rows.textContent = "";
    $("lookup-table").hidden = true;
    $("lookup-error").textContent = "";
    const typed = $("lookup-value").value.trim();
    if (!typed) return;
    const value = valueText(typed, $("lookup-unit").value);
    const answer = json("convertAll", value, $("out-unit").value, Number($("decimals").value));
    if (!answer.ok) {
      $("lookup-error").textContent = valueWords(answer, typed);
      return;
    }
    $("lookup-caption").textContent = value + " in the " + answer.answers.length + " curves whose range holds it";
    for (const a of answer.answers) rows.append(tableRow(a.code, a.text, a.description));
    $("lookup-table").hidden = false;
  }

  // ---- a table for firmware -------------------------------------------------

  let firmwareFile = null;
  function forgetFirmware() {
    firmwareFile = null;
    $("fw-download").disabled = true;
    $("fw-report").textContent = "";
    $("fw-error-message").textContent = "";
  }
  function makeFirmware() {
    forgetFirmware();
    if (!stages.curve) {
      $("fw-error-message").textContent = "No curve: correct the value marked above.";
      return;
    }
    // Where the curve came from, as the command line's report names it.
    const form = $("form").value;
    const file = $("model-file").files[0];
    let source = form === "model" ? "file " + (file ? file.name : "") : form === "sub" ? "the subrange form" : "catalogue";
    if (["cvd", "adb", "its"].includes(form) || (!$("r0-row").hidden && $("r0").value.trim())) source += ", custom";
    const answer = json("firmware", $("fw-circuit").value.trim(), $("fw-wires").value, $("fw-lead").value.trim(),
      $("fw-from").value.trim(), $("fw-to").value.trim(), $("fw-error").value.trim(), $("fw-unit").value,
      $("fw-form").value, $("fw-name").value.trim(), $("fw-equal").checked ? 1 : 0, source);
    if (!answer.ok) {
      $("fw-error-message").textContent = answer.message;
      return;
    }
    $("fw-report").textContent = answer.report.join("\n");
    firmwareFile = { name: answer.file, blob: new Blob([answer.bytes], { type: answer.mime }) };
    $("fw-download").disabled = false;
  }

  // ---- copying ---------------------------------------------------------------

  function copied(text, what) {
    navigator.clipboard.writeText(text).then(() => { $("making-status").textContent = what + " copied."; },
      (e) => { $("making-status").textContent = what + " not copied: " + e.message; });
  }

  // ---- the plot ----------------------------------------------------------

  const svgNS = "http://www.w3.org/2000/svg";
  function el(name, attrs, text) {
    const e = document.createElementNS(svgNS, name);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Round tick spacing for a span (1, 2 or 5 times a power of ten), the
  // ticks those multiples of it within the span: the axis is the data's,
  // so that the curve fills the plot at every width.
  function ticks(lo, hi, count) {
    if (!(hi > lo)) {
      lo -= 1;
      hi += 1;
    }
    const raw = (hi - lo) / count;
    const p = Math.pow(10, Math.floor(Math.log10(raw)));
    const steps = [0.5, 1, 2, 5, 10].map((m) => m * p);
    let at = steps.findIndex((s) => s >= raw);
    const within = (step) => {
      const near = step * 1e-9;
      const list = [];
      for (let k = Math.ceil((lo - near) / step); k * step <= hi + near; k++) list.push(k === 0 ? 0 : k * step);
      return list;
    };
    // At least three ticks, where the span's ends fall between round values.
    let list = within(steps[at]);
    if (list.length < 3 && at > 0) list = within(steps[--at]);
    return { lo, hi, list, step: steps[at] };
  }
  function label(v, step) {
    const decimals = Math.max(0, -Math.floor(Math.log10(step)));
    return v.toFixed(decimals);
  }

  // The save buttons act only on a plot shown.
  function plotSaves(shown) {
    $("save-svg").disabled = !shown;
    $("save-png").disabled = !shown;
  }

  // Why there is no plot, in the page's words where the engine says what
  // it refused; its message otherwise.
  function plotWords(answer) {
    const r = answer.refusal;
    if (r && r.setting === "plot" && r.kind === "no_answer")
      return r.typed ? "No plot: " + r.table + " and " + r.typed + " have no value in common over the table's range."
        : "No plot: " + r.table + " has no value over the table's range.";
    if (r && r.setting === "band" && r.kind === "no_answer")
      return "No plot: " + r.typed.charAt(0).toLowerCase() + r.typed.slice(1) + " is defined for platinum curves of alpha 0.00385 only, and " + r.table +
        " is not one; show no tolerance band, or the deviation from such a curve.";
    return answer.message;
  }

  function plot() {
    const box = $("plot");
    plotSaves(false);
    box.textContent = "";
    delete box.dataset.figure;
    $("plot-error").textContent = "";
    $("plot-note").textContent = "";
    if (!stages.range) {
      $("plot-error").textContent = "No plot: correct the value marked above.";
      return;
    }
    const text = call("plot", $("plot-reference").value, $("plot-class").value, $("film").checked ? 1 : 0, 201);
    // The engine's figure stays with the plot as data.
    box.dataset.figure = text;
    const fig = JSON.parse(text);
    if (!fig.ok) {
      $("plot-error").textContent = plotWords(fig);
      return;
    }
    // What plot says of the band on standard error.
    if (fig.note) $("plot-note").textContent = "Note: " + fig.note;
    // Drawn at the width it is shown at, so that its text stays readable on
    // a phone.
    const W = Math.round(Math.max(300, Math.min(720, box.clientWidth || 720)));
    const H = W < 500 ? 380 : 440, top = 40, bottom = 110;
    const xs = [], ys = [];
    for (const s of fig.series)
      s.y.forEach((y, k) => {
        if (y !== null && s.x[k] !== null) {
          xs.push(s.x[k]);
          ys.push(y);
        }
      });
    for (const b of fig.bands) for (let i = 0; i < b.x.length; i++) if (b.lo[i] !== null) ys.push(b.lo[i], b.hi[i]);
    const tx = ticks(Math.min(...xs), Math.max(...xs), W < 500 ? 4 : 8);
    const ty = ticks(Math.min(...ys), Math.max(...ys), W < 500 ? 5 : 6);
    // Margins that hold the tick labels whole: the widest y label beside the
    // axis and its rotated name, half the last x label past the plot's end
    // (13 px digits about 7.5 px wide).
    const charW = 7.5;
    const widest = (list, step) => Math.max(...list.map((v) => label(v, step).length)) * charW;
    const left = Math.round(36 + widest(ty.list, ty.step));
    const right = Math.round(Math.max(14, (label(tx.list[tx.list.length - 1], tx.step).length * charW) / 2 + 6));
    const X = (x) => left + ((x - tx.lo) / (tx.hi - tx.lo)) * (W - left - right);
    const Y = (y) => H - bottom - ((y - ty.lo) / (ty.hi - ty.lo)) * (H - top - bottom);
    // The data's ends, for the description read out in place of the picture.
    const end = (v) => String(Number(v.toPrecision(6)));
    const svg = el("svg", { viewBox: `0 0 ${W} ${H}`, role: "img", "aria-labelledby": "plot-svg-title plot-svg-desc" });
    svg.append(el("title", { id: "plot-svg-title" }, fig.title));
    svg.append(el("desc", { id: "plot-svg-desc" }, fig.series.map((s) => s.label).join(", ") + "; " +
      fig.x_label + " from " + end(tx.lo) + " to " + end(tx.hi) + "; " + fig.y_label +
      " from " + end(ty.lo) + " to " + end(ty.hi) + "."));
    svg.append(el("text", { x: W / 2, y: 22, "text-anchor": "middle", "font-weight": "bold" }, fig.title));
    svg.setAttribute("width", W);
    // Colours come from the style sheet by class, so that dark mode and
    // forced colours reach the plot as they reach the rest of the page.
    const grid = el("g", { class: "grid", "stroke-width": 1 });
    for (const v of tx.list) grid.append(el("line", { x1: X(v), x2: X(v), y1: Y(ty.lo), y2: Y(ty.hi) }));
    for (const v of ty.list) grid.append(el("line", { x1: X(tx.lo), x2: X(tx.hi), y1: Y(v), y2: Y(v) }));
    svg.append(grid);
    const seriesClass = (i) => "series series-" + (i % 4);
    fig.bands.forEach((b, i) => {
      let d = "";
      let run = [];
      const flush = () => {
        if (run.length > 1) {
          d += "M" + run.map((k) => X(b.x[k]) + "," + Y(b.hi[k])).join("L") + "L" +
            run.slice().reverse().map((k) => X(b.x[k]) + "," + Y(b.lo[k])).join("L") + "Z";
        }
        run = [];
      };
      for (let k = 0; k < b.x.length; k++) {
        if (b.lo[k] === null) flush();
        else run.push(k);
      }
      flush();
      svg.append(el("path", { d, class: "band" }));
    });
    fig.series.forEach((s, i) => {
      let d = "", pen = "M";
      for (let k = 0; k < s.x.length; k++) {
        if (s.y[k] === null) {
          pen = "M";
          continue;
        }
        d += pen + X(s.x[k]).toFixed(2) + "," + Y(s.y[k]).toFixed(2);
        pen = "L";
      }
      svg.append(el("path", { d, class: seriesClass(i), fill: "none", "stroke-width": 2 }));
    });
    const axes = el("g", { class: "axes", "stroke-width": 1 });
    axes.append(el("line", { x1: X(tx.lo), x2: X(tx.hi), y1: Y(ty.lo), y2: Y(ty.lo) }));
    axes.append(el("line", { x1: X(tx.lo), x2: X(tx.lo), y1: Y(ty.lo), y2: Y(ty.hi) }));
    svg.append(axes);
    for (const v of tx.list)
      svg.append(el("text", { x: X(v), y: Y(ty.lo) + 18, "text-anchor": "middle" }, label(v, tx.step)));
    for (const v of ty.list)
      svg.append(el("text", { x: X(tx.lo) - 6, y: Y(v) + 4, "text-anchor": "end" }, label(v, ty.step)));
    svg.append(el("text", { x: (X(tx.lo) + X(tx.hi)) / 2, y: H - bottom + 40, "text-anchor": "middle" }, fig.x_label));
    svg.append(el("text", { x: 18, y: (Y(ty.lo) + Y(ty.hi)) / 2, "text-anchor": "middle",
      transform: `rotate(-90 18 ${(Y(ty.lo) + Y(ty.hi)) / 2})` }, fig.y_label));
    // The legend under the plot, one row for each series and band, each cut
    // to the width there is (the whole label is the series' in the title).
    const room = Math.floor((W - left - 38 - 4) / 7);
    const fit = (text) => (text.length > room ? text.slice(0, room - 1) + "\u2026" : text);
    let row = H - bottom + 62;
    fig.series.forEach((s, i) => {
      svg.append(el("line", { x1: left, x2: left + 30, y1: row - 4, y2: row - 4, class: seriesClass(i), "stroke-width": 2 }));
      svg.append(el("text", { x: left + 38, y: row }, fit(s.label)));
      row += 20;
    });
    fig.bands.forEach((b) => {
      svg.append(el("rect", { x: left, y: row - 12, width: 30, height: 12, class: "band" }));
      svg.append(el("text", { x: left + 38, y: row }, fit(b.label)));
      row += 20;
    });
    // Under the pointer: the nearest point of the first series, its values
    // as the engine gave them.
    const mark = el("circle", { r: 4, class: "axes", fill: "none", visibility: "hidden" });
    svg.append(mark);
    const first = fig.series[0];
    svg.addEventListener("pointermove", (e) => {
      const rect = svg.getBoundingClientRect();
      const x = tx.lo + (((e.clientX - rect.left) * W) / rect.width - left) / (W - left - right) * (tx.hi - tx.lo);
      let k = -1;
      first.x.forEach((v, i) => {
        if (v !== null && first.y[i] !== null && (k < 0 || Math.abs(v - x) < Math.abs(first.x[k] - x))) k = i;
      });
      if (k < 0) return;
      mark.setAttribute("cx", X(first.x[k]));
      mark.setAttribute("cy", Y(first.y[k]));
      mark.setAttribute("visibility", "visible");
      $("plot-readout").textContent = fig.x_label + " " + first.x[k] + ", " + fig.y_label + " " + first.y[k];
    });
    box.append(svg);
    plotSaves(true);
  }

  // The plot as a file of its own: its colours written into it, since the
  // page's style sheet does not travel with it.
  function plotSvgText() {
    const svg = document.querySelector("#plot svg");
    if (!svg) return null;
    const copy = svg.cloneNode(true);
    const from = svg.querySelectorAll("*"), to = copy.querySelectorAll("*");
    from.forEach((e, i) => {
      const style = getComputedStyle(e);
      for (const p of ["fill", "stroke", "fill-opacity", "font-family", "font-size", "font-weight"])
        to[i].setAttribute(p, style.getPropertyValue(p));
    });
    copy.setAttribute("xmlns", svgNS);
    const [, , w, h] = svg.getAttribute("viewBox").split(" ").map(Number);
    copy.setAttribute("width", w);
    copy.setAttribute("height", h);
    const back = document.createElementNS(svgNS, "rect");
    for (const [k, v] of Object.entries({ x: 0, y: 0, width: w, height: h, fill: getComputedStyle(document.body).backgroundColor }))
      back.setAttribute(k, v);
    copy.insertBefore(back, copy.firstChild);
    return { text: new XMLSerializer().serializeToString(copy), width: w, height: h };
  }
  function plotName() {
    return "plot-" + fileBase();
  }
  function savePlotSvg() {
    const svg = plotSvgText();
    if (svg) save({ name: plotName() + ".svg", blob: new Blob([svg.text], { type: "image/svg+xml" }) });
  }
  function savePlotPng() {
    const svg = plotSvgText();
    if (!svg) return;
    const image = new Image();
    image.onload = () => {
      const canvas = document.createElement("canvas");
      canvas.width = svg.width * 2;
      canvas.height = svg.height * 2;
      const g = canvas.getContext("2d");
      g.scale(2, 2);
      g.drawImage(image, 0, 0);
      canvas.toBlob((blob) => save({ name: plotName() + ".png", blob }), "image/png");
    };
    image.src = "data:image/svg+xml;base64," + btoa(unescape(encodeURIComponent(svg.text)));
  }

  // ---- the fields --------------------------------------------------------

  function showForm() {
    const form = $("form").value;
    $("coefficients").hidden = !form || form === "model" || form === "sub";
    $("model-row").hidden = form !== "model";
    $("subranges").hidden = form !== "sub";
    $("r0-row").hidden = form === "sub";
    // With a model file, R0 scales the file's curve as the command line's
    // --r0 does.
    $("r0-help").textContent = form === "model"
      ? "Scales the model file's curve to this R0, as --r0 does for the file's table; empty keeps the file's."
      : "0.99 to 6000 \u03a9; empty keeps the table's.";
    const names = coefNames[form] || [];
    for (let i = 0; i < 4; i++) {
      $("coef" + i + "-row").hidden = i >= names.length;
      if (i < names.length) $("coef" + i + "-label").textContent = names[i];
    }
    showSubranges();
  }

  // Exactly the coefficient fields of the subranges chosen, each labelled
  // with its coefficient's name.
  function showSubranges() {
    for (const side of ["low", "high"]) {
      const n = Number($("sub-" + side).value);
      const sub = subranges.find((r) => r.number === n);
      const names = sub ? sub.names : [];
      for (let i = 0; $("sub-" + side + "-" + i + "-row"); i++) {
        $("sub-" + side + "-" + i + "-row").hidden = i >= names.length;
        if (i < names.length) $("sub-" + side + "-" + i + "-label").textContent = names[i];
      }
    }
  }

  // The subrange choices and as many coefficient fields a side as its
  // subranges have coefficients at most, from the engine's table.
  function makeSubrangeForm() {
    const degrees = (t) => String(t).replace("-", "\u2212") + " \u00b0C";
    for (const [side, numbers] of [["low", [1, 2, 3, 4, 5]], ["high", [6, 7, 8, 9, 10, 11]]]) {
      let most = 0;
      for (const sub of subranges.filter((r) => numbers.includes(r.number))) {
        $("sub-" + side).append(new Option(sub.number + " (" + degrees(sub.low) + " to " + degrees(sub.high) + ")",
          String(sub.number)));
        most = Math.max(most, sub.names.length);
      }
      const into = $("sub-" + side + "-coefficients");
      for (let i = 0; i < most; i++) {
        const id = "sub-" + side + "-" + i;
        const row = document.createElement("div");
        row.className = "row";
        row.id = id + "-row";
        const label = document.createElement("label");
        label.htmlFor = id;
        label.id = id + "-label";
        const input = document.createElement("input");
        input.id = id;
        input.inputMode = "decimal";
        input.spellcheck = false;
        input.setAttribute("aria-describedby", id + "-error");
        const error = document.createElement("span");
        error.className = "error";
        error.id = id + "-error";
        error.setAttribute("role", "alert");
        row.append(label, input, error);
        into.append(row);
      }
    }
    $("sub-low").value = "4";
    $("sub-high").value = "8";
  }

  // A model file chosen on the user's disk: read here, handed to the engine
  // as text, and its own unit, orientation and increment put in the fields
  // (as the command line takes them from the file).
  function openModel() {
    const file = $("model-file").files[0];
    if (!file) return;
    // Refused unread past the limit of every file the program reads.
    if (file.size > fileLimit.bytes) {
      clearErrors();
      return noTable({ field: "model-file", message: file.name + ": " + fileLimit.message });
    }
    const reader = new FileReader();
    reader.onload = () => {
      clearErrors();
      const answer = JSON.parse(engine.model(file.name, String(reader.result)));
      if (!answer.ok) return noTable(answer);
      $("unit").value = answer.unit;
      $("orientation").value = answer.orientation;
      $("from").value = "";
      $("to").value = "";
      $("increment").value = answer.increment;
      apply();
    };
    reader.onerror = () => {
      clearErrors();
      noTable({ field: "model-file", message: file.name + ": cannot be read: " + reader.error });
    };
    reader.readAsText(file);
  }

  function showEntry() {
    const entry = tables.find((t) => t.code === $("code").value);
    if (!entry) return;
    $("code-info").textContent = entry.description;
    const range = $("unit").value === "F" ? entry.range_degF : entry.range_degC;
    $("from").placeholder = String(range[0]);
    $("to").placeholder = String(range[1]);
  }

  function start(module) {
    engine = {
      start: module.cwrap("rt_start", "string", []),
      apply: module.cwrap("rt_apply", "string", ["string"]),
      subranges: module.cwrap("rt_subranges", "string", ["string", "number", "number", "string", "string"]),
      page: module.cwrap("rt_page", "string", ["number", "number", "number"]),
      document: module.cwrap("rt_document", "string", ["string"]),
      table: module.cwrap("rt_table", "string", ["string", "number", "number", "number"]),
      convert: module.cwrap("rt_convert", "string", ["string", "string", "string", "number", "string", "string", "number"]),
      convertAll: module.cwrap("rt_convert_all", "string", ["string", "string", "number"]),
      within: module.cwrap("rt_within", "string", ["string", "string", "string", "number"]),
      firmware: module.cwrap("rt_firmware", "string", ["string", "string", "string", "string", "string", "string", "string",
        "string", "string", "number", "string"]),
      plot: module.cwrap("rt_plot", "string", ["string", "string", "number", "number"]),
      // The file's text goes through the heap, not the stack: a model file
      // may be larger than the stack.
      model: (name, text) => {
        const size = module.lengthBytesUTF8(text) + 1;
        const at = module._malloc(size);
        module.stringToUTF8(text, at, size);
        try {
          return modelCall(name, at);
        } finally {
          module._free(at);
        }
      },
    };
    const modelCall = module.cwrap("rt_model", "string", ["string", "number"]);
    const answer = json("start");
    if (!answer.ok) {
      $("table-status").textContent = answer.message;
      return;
    }
    tables = answer.catalogue.tables;
    formats = answer.formats;
    // A download button for each format, before the paper and Print.
    for (const f of formats) {
      const button = document.createElement("button");
      button.type = "button";
      button.id = "download-" + f.name;
      button.textContent = "Download " + f.name.toUpperCase();
      button.addEventListener("click", () => download(f));
      $("paper-group").before(button);
    }
    subranges = answer.subranges;
    fileLimit = answer.file_limit;
    makeSubrangeForm();
    for (const t of tables) {
      $("code").append(new Option(t.code + " \u2014 " + t.description, t.code));
      $("plot-reference").append(new Option("deviation from " + t.code, t.code));
    }
    readFragment();
    showForm();
    showEntry();
    $("model-file").addEventListener("change", openModel);
    $("settings").addEventListener("input", (e) => {
      if (e.target.id === "model-file") return;
      if (e.target.id === "form") showForm();
      if (e.target.id === "sub-low" || e.target.id === "sub-high") showSubranges();
      if (e.target.id === "code" || e.target.id === "unit") showEntry();
      typing = e.target.tagName === "INPUT" && e.target === document.activeElement ? e.target : null;
      apply();
      typing = null;
    });
    $("settings").addEventListener("focusout", showPending);
    $("settings").addEventListener("submit", (e) => e.preventDefault());
    for (const id of ["value", "out-unit", "u", "k"]) $(id).addEventListener("input", convert);
    $("classes").addEventListener("change", () => {
      convert();
      plot();
    });
    $("plot-reference").addEventListener("change", plot);
    $("plot-class").addEventListener("change", plot);
    $("first-page").addEventListener("click", () => turn("first"));
    $("prev-page").addEventListener("click", () => turn("previous"));
    $("next-page").addEventListener("click", () => turn("next"));
    $("print").addEventListener("click", () => window.print());
    $("making-cancel").addEventListener("click", () => {
      if (making) making.cancelled = true;
    });
    for (const id of ["reference", "reference-unit"]) $(id).addEventListener("input", convert);
    for (const id of ["value-unit", "decimals"]) $(id).addEventListener("input", () => {
      convert();
      lookup();
    });
    for (const id of ["lookup-value", "lookup-unit"]) $(id).addEventListener("input", lookup);
    $("goto-button").addEventListener("click", goTo);
    $("goto").addEventListener("keydown", (e) => {
      if (e.key === "Enter") goTo();
    });
    $("copy-answer").addEventListener("click", () => copied($("converted").textContent, "The answer"));
    $("copy-page").addEventListener("click", () => copied($("page-heading").textContent + "\n" + $("page-body").textContent, "The page"));
    $("copy-table").addEventListener("click", () => {
      if (!table || making) return;
      // Tab-separated for a spreadsheet: the CSV's fields are numbers and
      // headings without commas or quotes.
      tableFile(formats.find((f) => f.name === "csv"), (file) =>
        file.blob.text().then((text) => copied(text.replace(/,/g, "\t"), "The table")));
    });
    $("save-svg").addEventListener("click", savePlotSvg);
    $("save-png").addEventListener("click", savePlotPng);
    $("fw-make").addEventListener("click", makeFirmware);
    $("fw-download").addEventListener("click", () => {
      if (firmwareFile) save(firmwareFile);
    });
    for (const f of answer.firmware_forms) {
      const o = new Option(f.name + " \u2014 " + f.noun, f.name);
      o.selected = f.default;
      $("fw-form").append(o);
    }
    window.addEventListener("beforeprint", preparePrint);
    let width = window.innerWidth;
    window.addEventListener("resize", () => {
      if (Math.abs(window.innerWidth - width) > 40) {
        width = window.innerWidth;
        plot();
      }
    });
    $("page").addEventListener("keydown", (e) => {
      const to = { PageDown: "next", PageUp: "previous", Home: "first", End: "last" }[e.key];
      if (to) {
        e.preventDefault();
        turn(to);
      }
    });
    apply();
    document.body.dataset.ready = "true";
    // When the page was ready, for the test's report of its load time.
    performance.mark("resitab-ready");
  }

  // Compiled synchronously (the engine is small), so that the page never
  // fetches its own embedded WebAssembly; the module is ready on return.
  const module = ResitabEngine();
  if (typeof module.then === "function") module.then(start);
  else start(module);
})();
