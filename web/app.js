// The page around the checker: reads the chosen file here, runs the
// checker on its bytes, shows the report and offers the report, the
// repaired copy and its exports as downloads. Nothing is sent anywhere.
"use strict";

const IMPROVE_KEY = "icaddlint.improve.rul";
const $ = (id) => document.getElementById(id);
const reportTypes = {
  html: ["text/html", ".html"], text: ["text/plain", ".rep"], gnu: ["text/plain", ".txt"],
  json: ["application/json", ".json"], sarif: ["application/sarif+json", ".sarif"],
};

let checker = null;
let chosen = null;  // {name, bytes}, once its bytes are read
let reading = 0;    // counts the files chosen: only the last one's bytes are taken
const urls = [];

function improveRules() { return $("improve").value; }

function setupRules() {
  const saved = localStorage.getItem(IMPROVE_KEY);
  $("improve").value = saved !== null ? saved : ICADDLINT_RULES.improve;
  $("improve").addEventListener("input", () => localStorage.setItem(IMPROVE_KEY, improveRules()));
  $("restore").addEventListener("click", () => {
    localStorage.removeItem(IMPROVE_KEY);
    $("improve").value = ICADDLINT_RULES.improve;
  });
}

// Check stays disabled while the file is read, so that a click never
// checks the file chosen before it. note: said after the file's name.
async function choose(file, note = "") {
  if (!file) return;
  const ticket = ++reading;
  chosen = null;
  $("check").disabled = true;
  $("chosen").textContent = "Reading " + file.name + "…" + note;
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    if (ticket === reading) $("chosen").textContent = "Could not read " + file.name + ": " + error + "." + note;
    return;
  }
  if (ticket !== reading) return;  // another file was chosen meanwhile
  chosen = { name: file.name, bytes };
  $("chosen").textContent = "Chosen: " + file.name + " (" + bytes.length + " bytes)." + note;
  $("check").disabled = checker === null;
}

// The page checks one file at a time: of several dropped, the first is
// taken, and the page says so.
function dropped(files) {
  if (files.length === 0) return;
  const others = files.length - 1;
  const note = others === 0 ? "" :
    " " + files.length + " files were dropped; this page checks one file at a time, so only " + files[0].name +
    " was taken. Drop or choose the " + (others === 1 ? "other" : "others") + " one at a time.";
  choose(files[0], note);
}

function setupFile() {
  $("file").addEventListener("change", () => choose($("file").files[0]));
  // A file dropped anywhere on the page is taken, and never opened by the browser.
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("over");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("over"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("over");
    dropped([...event.dataTransfer.files]);
  });
}

function downloadLink(link, bytes, type, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  urls.push(url);
  link.href = url;
  link.download = name;
}

// "book.txt" gives "book-fixed.txt".
function targetName(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) + "-fixed" + name.slice(dot) : name + "-fixed";
}

function summary(status, fix, name) {
  if (status === 2) return name + " could not be checked: the message below says why.";
  if (fix && status === 0) return "The repaired copy of " + name + " is ready to download, and it has no errors.";
  if (fix) return "The repaired copy of " + name + " is ready to download, but it still has errors: " +
                  "the report below lists them, with how to repair each.";
  if (status === 0) return name + " has no errors.";
  return name + " has errors: the report below lists them, with how to repair each.";
}

// The HTML report in the page's own flow: its style, its summary and
// contents, and its findings and views, not a page in a frame.
function showReport(html) {
  const report = new DOMParser().parseFromString(html, "text/html");
  let style = document.getElementById("report-style");
  if (style === null) {
    style = document.createElement("style");
    style.id = "report-style";
    document.head.append(style);
  }
  const reportStyle = report.getElementById("report-style");
  style.textContent = reportStyle ? reportStyle.textContent : "";
  const main = report.querySelector("main");
  const parts = [report.querySelector("header p"), report.querySelector("header nav"),
                 ...(main ? main.childNodes : [])];
  $("report-view").replaceChildren(...parts.filter((node) => node).map((node) => document.importNode(node, true)));
}

// The bytes go into the module's memory in one copy; the run frees them.
function runChecker(name, bytes, options, encoding, format, fix) {
  const address = checker._malloc(Math.max(bytes.length, 1));
  checker.HEAPU8.set(bytes, address);
  return checker.run(name, address, bytes.length, options, encoding, format, fix, improveRules(),
                     ICADDLINT_RULES.cleanUp);
}

// The exports of a fix run, beside its repaired copy: "book.txt" gives
// "book.epub", "book.xml" and "book.xhtml".
const exportTypes = {
  epub: ["application/epub+zip", ".epub"], dtbook: ["application/x-dtbook+xml", ".xml"],
  xhtml: ["application/xhtml+xml", ".xhtml"],
};

function exportName(name, extension) {
  const dot = name.lastIndexOf(".");
  return (dot > 0 ? name.slice(0, dot) : name) + extension;
}

function offerExports(file, options, encoding) {
  let made = 0;
  for (const [format, [type, extension]] of Object.entries(exportTypes)) {
    const address = checker._malloc(Math.max(file.bytes.length, 1));
    checker.HEAPU8.set(file.bytes, address);
    const result = checker.exportBook(file.name, address, file.bytes.length, options, encoding, format,
                                      improveRules(), ICADDLINT_RULES.cleanUp);
    if (result.status === 2) continue;
    downloadLink($("download-" + format), result.export, type, exportName(file.name, extension));
    made++;
  }
  $("download-exports-item").hidden = made !== Object.keys(exportTypes).length;
}

function check(event) {
  event.preventDefault();
  if (checker === null || chosen === null) return;
  const file = chosen;
  const options = ["p", "c", "a", "g"].filter((o) => $("opt-" + o).checked).join("");
  const fix = $("opt-f").checked;
  const format = $("format").value;
  const encoding = $("encoding").value;
  $("status").textContent = "Checking " + file.name + "…";
  // Let the status show before the run takes the thread.
  setTimeout(() => {
    const started = performance.now();
    let result;
    try {
      result = runChecker(file.name, file.bytes, options, encoding, format, fix);
    } catch (error) {
      // Most likely the file does not fit in the memory the browser gives the page.
      $("status").textContent = "The file could not be checked here: " + error +
                                ". Try the command-line tool for a file this large.";
      for (const id of ["downloads", "messages", "report-view", "report-text"]) $(id).hidden = true;
      document.body.dataset.status = "2";
      return;
    }
    show(file, result, format, fix, performance.now() - started);
    $("download-exports-item").hidden = true;
    if (fix && result.status !== 2) offerExports(file, options, encoding);
  }, 0);
}

function show(file, result, format, fix, elapsed) {
  while (urls.length > 0) URL.revokeObjectURL(urls.pop());
  const messages = new TextDecoder().decode(result.messages);
  $("messages").textContent = messages;
  $("messages").hidden = messages.length === 0;
  const [type, extension] = reportTypes[format];
  $("downloads").hidden = result.status === 2;
  downloadLink($("download-report"), result.report, type, file.name + extension);
  $("download-target-item").hidden = !fix || result.status === 2;
  if (fix) downloadLink($("download-target"), result.target, "application/octet-stream", targetName(file.name));
  const view = $("report-view");
  const text = $("report-text");
  view.hidden = format !== "html" || result.status === 2;
  text.hidden = format === "html" || result.status === 2;
  if (format === "html" && result.status !== 2) {
    showReport(new TextDecoder().decode(result.report));
    text.textContent = "";
  } else {
    view.replaceChildren();
    text.textContent = new TextDecoder().decode(result.report);
  }
  document.body.dataset.elapsed = String(elapsed);
  document.body.dataset.status = String(result.status);
  $("status").textContent = summary(result.status, fix, file.name);
}

// A link in the report to a finding behind a closed details element opens
// it (browsers do so for a followed link, not all of them).
function openTarget() {
  const id = decodeURIComponent(location.hash.slice(1));
  for (let node = id ? document.getElementById(id) : null; node; node = node.parentElement) {
    if (node.tagName === "DETAILS") node.open = true;
  }
}

async function start() {
  window.addEventListener("hashchange", openTarget);
  setupRules();
  setupFile();
  $("form").addEventListener("submit", check);
  checker = await createIcaddlint();
  $("version").textContent = runChecker("", new Uint8Array(0), "", "", "text", false).version;
  $("status").textContent = "Ready. Choose a file.";
  $("check").disabled = chosen === null;
  document.body.dataset.ready = "true";
  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }
}

start();
