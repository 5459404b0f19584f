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

  function refuse(answer) {
    const field = answer.field === "coef" ? "coef0" : answer.field;
    if (answer.field === "subranges") {
      $("sub-low").setAttribute("aria-invalid", "true");
      $("sub-high").setAttribute("aria-invalid", "true");
      $("subranges-error").textContent = answer.message;
    } else if (answer.field === "coef") {
      for (let i = 0; i < coefNames[$("form").value].length; i++) $("coef" + i).setAttribute("aria-invalid", "true");
      $("coef-error").textContent = answer.message;
    } else if ($(field + "-error")) {
      $(field).setAttribute("aria-invalid", "true");
      $(field + "-error").textContent = answer.message;
    }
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
    refuse(answer);
    showTable();
    // A refusal of no field the page shows (of the settings object itself)
    // stands where the table would.
    if (answer.field === "settings") $("table-status").textContent = answer.message;
    convert();
    plot();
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
    // A file being made is of the table the fields held before.
    if (making) making.cancelled = true;
    clearErrors();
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
    for (const id of ["first-page", "prev-page", "next-page", "print", ...formats.map((f) => "download-" + f.name)])
      $(id).disabled = !ready;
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

  // The same page as a table of two columns, one row a value: what a screen
  // reader reads, and what a phone shows.
  function showRows(cells) {
    const body = $("page-rows");
    body.textContent = "";
    const [first, second] = table.heading.trim().split(/\s{3,}/);
    $("page-col-first").textContent = first;
    $("page-col-second").textContent = second;
    for (const cell of cells) {
      const tr = document.createElement("tr");
      const th = document.createElement("th");
      th.scope = "row";
      th.textContent = cell.first;
      const td = document.createElement("td");
      td.textContent = cell.second;
      tr.append(th, td);
      body.append(tr);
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
    const name = table.code + format.extension;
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

  function convert() {
    const out = $("converted");
    const value = $("value").value.trim();
    out.classList.remove("refused");
    $("convert-status").textContent = stages.curve ? "" : "No curve to convert with: correct the value marked above.";
    if (!value || !stages.curve) {
      out.textContent = "";
      return;
    }
    const classes = [...document.querySelectorAll("#classes input[value]")].filter((c) => c.checked)
      .map((c) => c.value).join(",");
    const answer = json("convert", value, $("out-unit").value, classes, $("film").checked ? 1 : 0,
      $("u").value.trim(), $("k").value.trim());
    if (answer.ok) {
      out.textContent = answer.text;
    } else {
      out.classList.add("refused");
      out.textContent = answer.message;
    }
  }

  // ---- the plot ----------------------------------------------------------

  const svgNS = "http://www.w3.org/2000/svg";
  function el(name, attrs, text) {
    const e = document.createElementNS(svgNS, name);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Round tick spacing for a span: 1, 2 or 5 times a power of ten.
  function ticks(lo, hi, count) {
    if (!(hi > lo)) {
      lo -= 1;
      hi += 1;
    }
    const raw = (hi - lo) / count;
    const p = Math.pow(10, Math.floor(Math.log10(raw)));
    const step = [1, 2, 5, 10].map((m) => m * p).find((s) => s >= raw);
    const first = Math.floor(lo / step) * step, last = Math.ceil(hi / step) * step;
    const list = [];
    for (let v = first; v <= last + step / 2; v += step) list.push(Math.abs(v) < step / 1e6 ? 0 : v);
    return { lo: first, hi: last, list, step };
  }
  function label(v, step) {
    const decimals = Math.max(0, -Math.floor(Math.log10(step)));
    return v.toFixed(decimals);
  }

  function plot() {
    const box = $("plot");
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
      $("plot-error").textContent = fig.message;
      return;
    }
    // What plot says of the band on standard error.
    if (fig.note) $("plot-note").textContent = "Note: " + fig.note;
    // Drawn at the width it is shown at, so that its text stays readable on
    // a phone.
    const W = Math.round(Math.max(340, Math.min(720, box.clientWidth || 720)));
    const H = W < 500 ? 380 : 440, left = W < 500 ? 62 : 80, right = 14, top = 40, bottom = 110;
    const xs = fig.series[0].x;
    const ys = [];
    for (const s of fig.series) for (const y of s.y) if (y !== null) ys.push(y);
    for (const b of fig.bands) for (let i = 0; i < b.x.length; i++) if (b.lo[i] !== null) ys.push(b.lo[i], b.hi[i]);
    const tx = ticks(Math.min(...xs), Math.max(...xs), W < 500 ? 4 : 8);
    const ty = ticks(Math.min(...ys), Math.max(...ys), W < 500 ? 5 : 6);
    const X = (x) => left + ((x - tx.lo) / (tx.hi - tx.lo)) * (W - left - right);
    const Y = (y) => H - bottom - ((y - ty.lo) / (ty.hi - ty.lo)) * (H - top - bottom);
    const svg = el("svg", { viewBox: `0 0 ${W} ${H}`, role: "img", "aria-labelledby": "plot-svg-title plot-svg-desc" });
    svg.append(el("title", { id: "plot-svg-title" }, fig.title));
    svg.append(el("desc", { id: "plot-svg-desc" }, fig.series.map((s) => s.label).join(", ") + "; " +
      fig.x_label + " from " + label(tx.lo, tx.step) + " to " + label(tx.hi, tx.step) + "; " + fig.y_label +
      " from " + label(ty.lo, ty.step) + " to " + label(ty.hi, ty.step) + "."));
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
    // The legend under the plot, one row for each series and band.
    let row = H - bottom + 62;
    fig.series.forEach((s, i) => {
      svg.append(el("line", { x1: left, x2: left + 30, y1: row - 4, y2: row - 4, class: seriesClass(i), "stroke-width": 2 }));
      svg.append(el("text", { x: left + 38, y: row }, s.label));
      row += 20;
    });
    fig.bands.forEach((b) => {
      svg.append(el("rect", { x: left, y: row - 12, width: 30, height: 12, class: "band" }));
      svg.append(el("text", { x: left + 38, y: row }, b.label));
      row += 20;
    });
    box.append(svg);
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
      convert: module.cwrap("rt_convert", "string", ["string", "string", "string", "number", "string", "string"]),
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
    // A download button for each format, before Print.
    for (const f of formats) {
      const button = document.createElement("button");
      button.type = "button";
      button.id = "download-" + f.name;
      button.textContent = "Download " + f.name.toUpperCase();
      button.addEventListener("click", () => download(f));
      $("paper-label").before(button);
    }
    subranges = answer.subranges;
    fileLimit = answer.file_limit;
    makeSubrangeForm();
    for (const t of tables) {
      $("code").append(new Option(t.code + " \u2014 " + t.description, t.code));
      $("plot-reference").append(new Option("deviation from " + t.code, t.code));
    }
    showForm();
    showEntry();
    $("model-file").addEventListener("change", openModel);
    $("settings").addEventListener("input", (e) => {
      if (e.target.id === "model-file") return;
      if (e.target.id === "form") showForm();
      if (e.target.id === "sub-low" || e.target.id === "sub-high") showSubranges();
      if (e.target.id === "code" || e.target.id === "unit") showEntry();
      apply();
    });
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
  }

  // Compiled synchronously (the engine is small), so that the page never
  // fetches its own embedded WebAssembly; the module is ready on return.
  const module = ResitabEngine();
  if (typeof module.then === "function") module.then(start);
  else start(module);
})();
