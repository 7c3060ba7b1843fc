// The page and the HTML report in a real browser: Debian's chromium,
// headless, driven by puppeteer-core, against the page served from
// 127.0.0.1. The page's findings must be the command line's, its repaired
// copy the command line's byte for byte, and the HTML pages must have no
// accessibility violations by axe-core.
//
//   node browser_test.mjs SITE_DIR ICADDLINT ARTEFACT_DIR
import { execFile } from "node:child_process";
import { createReadStream, promises as fs } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const [siteDir, tool, artefacts] = process.argv.slice(2).map((p) => path.resolve(p));
const fixtures = path.join(here, "fixtures");
const axeSource = path.join(here, "node_modules/axe-core/axe.min.js");
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";

let failures = 0;
let passes = 0;
async function check(name, body) {
  try {
    await body();
    passes++;
    console.log("ok   " + name);
  } catch (error) {
    failures++;
    console.log("FAIL " + name + "\n     " + String(error && error.stack ? error.stack : error).replace(/\n/g, "\n     "));
  }
}
function expectEqual(actual, expected, what) {
  const a = JSON.stringify(actual, null, 1);
  const b = JSON.stringify(expected, null, 1);
  if (a !== b) throw new Error(what + " differ:\n--- page\n" + a + "\n--- command line\n" + b);
}

// The tool, by its argument vector (no shell), in dir.
function runTool(args, dir) {
  return new Promise((resolve) => {
    execFile(tool, args, { cwd: dir, encoding: "buffer", maxBuffer: 1 << 30 }, (error, stdout, stderr) => {
      resolve({ status: error ? error.code : 0, out: stdout, err: stderr });
    });
  });
}

function toolArgs(format, run, extra = []) {
  const args = ["--format=" + format];
  for (const option of run.options || "") args.push("/" + option);
  if (run.encoding) args.push("--encoding=" + run.encoding);
  if (run.fix) args.push("--fix", "-o", "target.txt");
  return [...args, ...extra, "--", run.file];
}

// A sandbox holding the fixture and the rule files, as an installed tool finds them.
async function sandbox(file, from = path.join(fixtures, file)) {
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), "icaddlint-web-"));
  await fs.copyFile(from, path.join(dir, file));
  return dir;
}

// Serves the site's files, nothing else, to this machine only. While
// serving.failing holds a status (503, 404), every request gets it instead;
// while it is "offline", every connection is cut.
const serving = { failing: 0 };
function serve(root) {
  const types = {
    ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
    ".wasm": "application/wasm", ".png": "image/png",
  };
  const server = http.createServer((request, response) => {
    if (serving.failing === "offline") {
      request.socket.destroy();
      return;
    }
    if (serving.failing !== 0) {
      response.writeHead(serving.failing, { "Content-Type": "text/plain" }).end("error " + serving.failing + "\n");
      return;
    }
    const url = new URL(request.url, "http://127.0.0.1");
    const name = path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, "");
    const file = path.join(root, name.endsWith("/") ? name + "index.html" : name);
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    fs.stat(file).then(
      () => {
        response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
        createReadStream(file).pipe(response);
      },
      () => response.writeHead(404).end());
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Runs the page on a fixture (or the file at run.path) with the run's
// options; gives the page's result.
async function runInPage(page, run, format) {
  const input = await page.$("#file");
  await input.uploadFile(run.path || path.join(fixtures, run.file));
  await page.waitForFunction(() => !document.getElementById("check").disabled);
  for (const option of ["f", "p", "c", "a", "g"]) {
    const wanted = option === "f" ? Boolean(run.fix) : (run.options || "").includes(option);
    const box = await page.$("#opt-" + option);
    if ((await box.evaluate((b) => b.checked)) !== wanted) await box.click();
  }
  await page.select("#encoding", run.encoding || "auto");
  await page.select("#format", format);
  await page.evaluate(() => delete document.body.dataset.status);
  await page.click("#check");
  await page.waitForFunction(() => document.body.dataset.status !== undefined);
  return page.evaluate(() => ({
    status: Number(document.body.dataset.status),
    text: document.getElementById("report-text").textContent,
  }));
}

// The findings of a JSON report, the file's name and the tool's version aside.
function normalised(json) {
  const document = JSON.parse(json);
  document.tool.version = "VERSION";
  for (const file of document.files) file.name = "FILE";
  return document;
}

// Each finding as "rule|message|places", in an order of their own.
function findingKeys(files) {
  const keys = [];
  for (const file of files) {
    for (const finding of file.findings) {
      const listed = finding.occurrences && finding.occurrences.length > 0;
      const places = listed ? finding.occurrences.map((p) => p.line + ":" + p.column)
                            : [finding.wholeFile ? "whole file" : finding.line + ":" + finding.column];
      keys.push(finding.ruleId + "|" + finding.message + "|" + places.join(","));
    }
  }
  return keys.sort();
}

// The same from the list of the HTML view, shown in the page's own flow.
async function htmlFindingKeys(page) {
  const keys = await page.evaluate(() =>
    [...document.querySelectorAll("#report-view section[aria-labelledby$='-list'] li[data-rule]")].map((li) => {
      // The suggested repair under a finding names places of its own.
      const places = [...li.childNodes].slice(1).filter((n) => !(n.classList && n.classList.contains("sugg")))
        .map((n) => n.textContent).join("");
      const found = [...places.matchAll(/line (\d+), column (\d+)|the whole file/g)].map((m) =>
        m[0] === "the whole file" ? "whole file" : m[1] + ":" + m[2]);
      // After the first "; " come notes on counts and related places.
      const own = places.split("; ")[0];
      const count = [...own.matchAll(/line (\d+), column (\d+)|the whole file/g)].length;
      return li.dataset.rule + "|" + li.querySelector(".msg").textContent + "|" + found.slice(0, count).join(",");
    }));
  return keys.sort();
}

// The places of a JSON report's findings in the source, each once: a mark
// of the HTML view stands on each, several findings at one place sharing it.
function locatedPlaces(files) {
  const offsets = new Set();
  for (const file of files) {
    for (const finding of file.findings) {
      const places = finding.occurrences.length > 0 ? [...finding.occurrences] : [finding];
      if (finding.related) places.push(finding.related);
      for (const place of places) if (typeof place.byteOffset === "number") offsets.add(file.name + "@" + place.byteOffset);
    }
  }
  return offsets.size;
}

// The marks of the report as the accessibility tree has them: the links
// whose name carries a finding's severity and message.
async function marksInAccessibilityTree(page, selector) {
  const root = await page.$(selector);
  const tree = await page.accessibility.snapshot({ interestingOnly: false, root });
  let marks = 0;
  const walk = (node) => {
    if (node.role === "link" && /\((error|warning|note): /.test(node.name || "")) marks++;
    for (const child of node.children || []) walk(child);
  };
  if (tree) walk(tree);
  return marks;
}

async function axeViolations(page) {
  await page.addScriptTag({ path: axeSource });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map((v) => v.id + ": " + v.help + " (" + v.nodes.length + ") " +
                                         v.nodes.slice(0, 2).map((n) => n.html).join(" | "));
  });
}

const runs = [
  { file: "structure.txt" },
  { file: "characters.txt", options: "p", encoding: "cp437" },
  { file: "clean.txt", options: "c" },
  { file: "characters.txt", encoding: "utf-8" },
  { file: "characters.txt", encoding: "windows-1252" },
  { file: "structure.txt", options: "g" },
];
const fixRuns = [
  { file: "structure.txt", fix: true },
  { file: "structure.txt", fix: true, options: "pa" },
  { file: "characters.txt", fix: true, options: "g" },
];

await fs.mkdir(artefacts, { recursive: true });
const server = await serve(siteDir);
const site = "http://127.0.0.1:" + server.address().port + "/";
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: [...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []), "--disable-gpu",
         "--disable-dev-shm-usage"],
});
const downloads = await fs.mkdtemp(path.join(os.tmpdir(), "icaddlint-downloads-"));
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1200, height: 900 });
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(String(error)));
  await page.goto(site, { waitUntil: "load" });
  await page.waitForFunction(() => document.body.dataset.ready === "true", { timeout: 30000 });

  await check("the page itself has no accessibility violations", async () => {
    expectEqual(await axeViolations(page), [], "violations");
  });

  for (const run of runs) {
    const label = run.file + " " + JSON.stringify(run);
    await check("the page's JSON report is the command line's: " + label, async () => {
      const dir = await sandbox(run.file);
      const cli = await runTool(toolArgs("json", run), dir);
      const shown = await runInPage(page, run, "json");
      expectEqual(shown.status, cli.status, "exit statuses");
      expectEqual(normalised(shown.text), normalised(cli.out.toString("utf8")), "JSON reports");
    });
    await check("the page's HTML view lists the command line's findings: " + label, async () => {
      const dir = await sandbox(run.file);
      const cli = await runTool(toolArgs("json", run), dir);
      const shown = await runInPage(page, run, "html");
      expectEqual(shown.status, cli.status, "exit statuses");
      expectEqual(await htmlFindingKeys(page), findingKeys(JSON.parse(cli.out.toString("utf8")).files),
                  "findings");
      const html = await runTool(toolArgs("html", run), dir);
      const report = await page.$eval("#download-report", (a) => fetch(a.href).then((r) => r.text()));
      expectEqual(report, html.out.toString("utf8"), "HTML pages");
    });
    await check("the page's classic report is the command line's byte for byte: " + label, async () => {
      const dir = await sandbox(run.file);
      const cli = await runTool(toolArgs("text", run), dir);
      const shown = await runInPage(page, run, "text");
      expectEqual(shown.text, cli.out.toString("utf8"), "classic reports");
    });
  }

  // A file long enough that most of its marks are off screen at first.
  const longFile = path.join(downloads, "long.txt");
  let longText = "<h1>A long chapter</h1>\n<list>\n";
  for (let n = 1; n <= 150; n++) longText += "<litem>item " + n + " of a list whose items are never ended\n";
  longText += "</list>\n";
  for (let n = 1; n <= 300; n++) longText += "<para>paragraph " + n + (n % 3 === 0 ? " says 3 > 2" : "") + "</para>\n";
  await fs.writeFile(longFile, longText);
  const cleanFile = path.join(downloads, "clean-chapter.txt");
  await fs.writeFile(cleanFile, "<h1>A chapter</h1>\n<para>A paragraph of its own on one line, long enough to be " +
                                "taken for a paragraph of a word processor's file, as such files keep them.</para>\n");
  for (const run of [...runs, { file: "long.txt", path: longFile }]) {
    await check("every mark of the page's HTML view is in the accessibility tree: " + JSON.stringify(run.file), async () => {
      const dir = await sandbox(run.file, run.path);
      const cli = await runTool(toolArgs("json", run), dir);
      await runInPage(page, run, "html");
      const places = locatedPlaces(JSON.parse(cli.out.toString("utf8")).files);
      expectEqual(await page.$$eval("#report-view a.m", (marks) => marks.length), places, "marks in the view");
      expectEqual(await marksInAccessibilityTree(page, "#report-view"), places, "marks in the accessibility tree");
      expectEqual(await axeViolations(page), [], "violations of the page with its report");
    });
  }

  // The repair's edits as the command line's JSON gives them: each one's
  // tag or text, in the order of the source.
  const repairTexts = (json) => JSON.parse(json).files[0].findings
    .filter((f) => f.ruleId.startsWith("repair-") && f.fix)
    .map((f) => (f.ruleId === "repair-text-escaped" ? (f.character === 60 ? "<" : ">") : f.text));
  // The edits the page lists: the first code of each, the text inserted or removed.
  const listedEdits = (page) => page.$$eval("#report-view section[aria-labelledby='f1-edits'] li", (items) =>
    items.map((li) => li.querySelector("code").textContent));

  await check("under each fault of the tags the page suggests its repair, and lists the edits a fix would make",
              async () => {
    const run = { file: "structure.txt" };
    const dir = await sandbox(run.file);
    const fixed = await runTool(toolArgs("json", { ...run, fix: true }), dir);
    await runInPage(page, run, "html");
    const faults = await page.$$eval(
      "#report-view section[aria-labelledby$='-list'] li[data-rule^='tag-'], " +
      "#report-view section[aria-labelledby$='-list'] li[data-rule='member-not-ended']",
      (items) => items.map((li) => {
        const sugg = li.querySelector(".sugg");
        const link = sugg && sugg.querySelector("a[href^='#f1-edit']");
        const edit = link && document.getElementById(link.getAttribute("href").slice(1));
        return {
          rule: li.dataset.rule,
          suggested: Boolean(sugg && /^Suggested repair: /.test(sugg.querySelector("p").textContent)),
          // The edit's entry leads back to the finding.
          back: Boolean(edit && edit.querySelector("a[href='#" + li.id + "']")),
          before: sugg ? sugg.querySelectorAll(".ba").length : 0,
        };
      }));
    if (faults.length < 4) throw new Error("too few faults: " + JSON.stringify(faults));
    for (const fault of faults) expectEqual(fault, { ...fault, suggested: true, back: true, before: 2 }, "a fault");
    expectEqual(await listedEdits(page), repairTexts(fixed.out.toString("utf8")), "the edits listed");
    const view = await browser.newPage();
    await view.setViewport({ width: 1000, height: 560 });
    await view.setContent((await runTool(toolArgs("html", run), dir)).out.toString("utf8"), { waitUntil: "load" });
    await view.evaluate(() => document.querySelector(".sugg").closest("section").scrollIntoView());
    await view.screenshot({ path: path.join(artefacts, "suggestions.png") });
    await view.close();
  });

  await check("a fix run's page lists the edits of its repaired copy, each linked to its mark in the copy",
              async () => {
    const run = { file: "structure.txt", fix: true };
    const dir = await sandbox(run.file);
    const cli = await runTool(toolArgs("json", run), dir);
    await runInPage(page, run, "html");
    expectEqual(await listedEdits(page), repairTexts(cli.out.toString("utf8")), "the edits listed");
    const targets = await page.$$eval("#report-view section[aria-labelledby='f1-edits'] li > p > a:first-child", (links) =>
      links.map((a) => {
        const mark = document.getElementById(a.getAttribute("href").slice(1));
        return Boolean(mark && mark.matches("a.m") && mark.closest("section[aria-labelledby='f1-repaired']"));
      }));
    expectEqual(targets, targets.map(() => true), "links to marks of the repaired copy");
    expectEqual(await axeViolations(page), [], "violations of the page with its edits");
  });

  await check("each insertion and deletion of a suggested repair is read out as such", async () => {
    await runInPage(page, { file: "structure.txt" }, "html");
    const marked = await page.$$eval("#report-view ins, #report-view del", (nodes) => nodes.length);
    const root = await page.$("#report-view");
    const tree = await page.accessibility.snapshot({ interestingOnly: false, root });
    let named = 0;
    const walk = (node) => {
      // Its text, not the text's boxes of lines.
      if (node.role === "StaticText" && /^\[(inserted|deleted):\s*$/.test(node.name || "")) named++;
      for (const child of node.children || []) walk(child);
    };
    if (tree) walk(tree);
    if (marked === 0) throw new Error("no insertion or deletion shown");
    expectEqual(named, marked, "insertions and deletions named in the accessibility tree");
  });

  await check("the page's status says in words what became of the file", async () => {
    const cases = [
      [{ file: "clean-chapter.txt", path: cleanFile }, /^clean-chapter\.txt has no errors\.$/],
      [{ file: "structure.txt" }, /^structure\.txt has errors: the report below lists them/],
      [{ file: "structure.txt", fix: true }, /^The repaired copy of structure\.txt is ready to download/],
      [{ file: "letter.rtf" }, /^letter\.rtf could not be checked: the message below says why\.$/],
    ];
    for (const [run, wanted] of cases) {
      await runInPage(page, run, "html");
      const status = await page.$eval("#status", (p) => p.textContent);
      if (!wanted.test(status)) throw new Error("status for " + JSON.stringify(run) + ": " + status);
      if (/exit status/.test(status)) throw new Error("the status speaks of exit statuses: " + status);
    }
  });

  await check("a link to a finding behind a closed details element opens it", async () => {
    await runInPage(page, { file: "long.txt", path: longFile }, "html");
    const hidden = await page.$eval("#report-view details li[data-rule]", (li) => li.id);
    const mark = await page.$eval("#report-view a.m[href='#" + hidden + "']", (a) => a.id);
    await page.click("#" + mark);
    const open = await page.$eval("#" + hidden, (li) => li.closest("details").open);
    expectEqual(open, true, "the details element open");
  });

  await check("a word-processor file is refused with the command line's advice and nothing to download", async () => {
    const run = { file: "letter.rtf", fix: true };
    const dir = await sandbox(run.file);
    const cli = await runTool(toolArgs("html", run), dir);
    const shown = await runInPage(page, run, "html");
    expectEqual(shown.status, 2, "exit statuses");
    expectEqual(cli.status, 2, "the command line's exit status");
    const messages = await page.$eval("#messages", (m) => (m.hidden ? "" : m.textContent));
    expectEqual(messages, cli.err.toString("utf8"), "messages");
    expectEqual(await page.$eval("#downloads", (d) => d.hidden), true, "downloads hidden");
  });

  await check("the encoding is found from the text by default, and its note speaks of the page's menu", async () => {
    const run = { file: "characters.txt" };
    const dir = await sandbox(run.file);
    const cli = await runTool(toolArgs("gnu", run), dir);
    const shown = await runInPage(page, run, "gnu");
    expectEqual(await page.$eval("#encoding", (s) => s.value), "auto", "the encoding chosen");
    expectEqual(shown.status, cli.status, "exit statuses");
    expectEqual(shown.text, cli.out.toString("utf8"), "reports");
    const messages = await page.$eval("#messages", (m) => (m.hidden ? "" : m.textContent));
    const words = cli.err.toString("utf8");
    expectEqual(words.includes("--encoding"), true, "the command line's note names --encoding");
    expectEqual(messages.includes("--encoding") || messages.includes("/h"), false, "command-line words on the page");
    expectEqual(messages.includes("under Encoding"), true, "the page's note names its menu");
  });

  await check("an edited IMPROVE.RUL is kept in the browser and used by /g as the command line uses it", async () => {
    const rules = (await page.$eval("#improve", (t) => t.value)) + '"<foo>" "<b>"\n"</foo>" "</b>"\n';
    await page.$eval("#improve", (t, text) => {
      t.value = text;
      t.dispatchEvent(new Event("input"));
    }, rules);
    await page.reload({ waitUntil: "load" });
    await page.waitForFunction(() => document.body.dataset.ready === "true", { timeout: 30000 });
    expectEqual(await page.$eval("#improve", (t) => t.value), rules, "rules after a reload");
    const run = { file: "characters.txt", options: "g" };
    const dir = await sandbox(run.file);
    // The modern form reads the rules of a folder only when --rules names it.
    await fs.writeFile(path.join(dir, "IMPROVE.RUL"), rules);
    await fs.copyFile(path.join(here, "../../rules/cleancr.rul"), path.join(dir, "cleancr.rul"));
    const cli = await runTool(toolArgs("json", run, ["--rules=" + dir]), dir);
    const shown = await runInPage(page, run, "json");
    expectEqual(normalised(shown.text), normalised(cli.out.toString("utf8")), "JSON reports");
    if (shown.text.includes("unknown tag </foo>")) throw new Error("the edited rules were not used");
    await page.$eval("details", (d) => { d.open = true; });
    await page.click("#restore");
    expectEqual(await page.evaluate(() => Object.keys(localStorage)), [], "stored items after restoring");
    await page.$eval("details", (d) => { d.open = false; });
  });

  const cdp = await browser.target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
  // Clicks the page's download link and gives the file's name and bytes once
  // the browser has written it.
  const download = async (selector) => {
    const name = await page.$eval(selector, (a) => a.download);
    await fs.rm(path.join(downloads, name), { force: true });
    const done = new Promise((resolve) => {
      const listener = (event) => {
        if (event.state === "completed") {
          cdp.off("Browser.downloadProgress", listener);
          resolve();
        }
      };
      cdp.on("Browser.downloadProgress", listener);
    });
    await page.click(selector);
    await done;
    return { name, bytes: await fs.readFile(path.join(downloads, name)) };
  };
  for (const run of fixRuns) {
    await check("a fix run's download is the command line's target: " + JSON.stringify(run), async () => {
      const dir = await sandbox(run.file);
      const cli = await runTool(toolArgs("gnu", run), dir);
      const shown = await runInPage(page, run, "html");
      expectEqual(shown.status, cli.status, "exit statuses");
      const { bytes: downloaded } = await download("#download-target");
      const target = await fs.readFile(path.join(dir, "target.txt"));
      if (!downloaded.equals(target))
        throw new Error("the download (" + downloaded.length + " bytes) is not the target (" + target.length + ")");
    });
  }

  await check("a fix run offers its EPUB, whose archive stores the mimetype first, and DTBook and XHTML as the " +
              "command line exports them", async () => {
    const run = { file: "structure.txt", fix: true };
    const dir = await sandbox(run.file);
    await runInPage(page, run, "html");
    const { name, bytes: epub } = await download("#download-epub");
    expectEqual(name, "structure.epub", "the EPUB's name");
    expectEqual(epub.subarray(0, 4).toString("latin1"), "PK\x03\x04", "the zip signature");
    expectEqual(epub.subarray(30, 38).toString("latin1"), "mimetype", "the first entry");
    expectEqual(epub.subarray(38, 58).toString("latin1"), "application/epub+zip", "the stored mimetype");
    for (const [format, extension] of [["xhtml", ".xhtml"], ["dtbook", ".xml"]]) {
      const shown = await page.$eval("#download-" + format, (a) => fetch(a.href).then((r) => r.text()));
      const cli = await runTool(["-q", "--export=" + format, "-o", "export" + extension, "--", run.file], dir);
      expectEqual(cli.status === 2, false, "the command line's export was done");
      expectEqual(shown, await fs.readFile(path.join(dir, "export" + extension), "utf8"), "the " + format + " export");
    }
  });

  await check("a screenshot of the page and of its HTML report", async () => {
    await runInPage(page, { file: "structure.txt", fix: true, options: "p" }, "html");
    await page.screenshot({ path: path.join(artefacts, "page.png"), fullPage: true });
    const report = await page.$eval("#download-report", (a) => fetch(a.href).then((r) => r.text()));
    await fs.writeFile(path.join(artefacts, "report.html"), report);
    const view = await browser.newPage();
    await view.setViewport({ width: 1000, height: 760 });
    await view.setContent(report, { waitUntil: "load" });
    await view.evaluate(() => document.getElementById("f1-source").scrollIntoView());
    await view.focus("#f1-source ~ .doc a.m, section[aria-labelledby='f1-source'] a.m");
    await view.screenshot({ path: path.join(artefacts, "report.png") });
    expectEqual(await axeViolations(view), [], "violations of the page's HTML report");
    await view.close();
  });

  for (const run of [...runs, ...fixRuns]) {
    await check("the command line's HTML page has no accessibility violations: " + JSON.stringify(run), async () => {
      const dir = await sandbox(run.file);
      const cli = await runTool(toolArgs("html", run), dir);
      const view = await browser.newPage();
      await view.setContent(cli.out.toString("utf8"), { waitUntil: "load" });
      const violations = await axeViolations(view);
      await view.close();
      expectEqual(violations, [], "violations");
    });
  }

  await check("Check is disabled while a newly chosen file is read, and then checks that file", async () => {
    await runInPage(page, { file: "clean.txt", options: "c" }, "gnu");
    // The new file's bytes are held back until the test lets them go.
    await page.evaluate(() => {
      const read = Blob.prototype.arrayBuffer;
      window.readAsked = false;
      window.releaseRead = null;
      const held = new Promise((resolve) => { window.releaseRead = resolve; });
      Blob.prototype.arrayBuffer = function () {
        Blob.prototype.arrayBuffer = read;
        window.readAsked = true;
        return held.then(() => read.call(this));
      };
      delete document.body.dataset.status;
    });
    try {
      await (await page.$("#file")).uploadFile(path.join(fixtures, "structure.txt"));
      await page.waitForFunction(() => window.readAsked, { timeout: 5000 });
      expectEqual(await page.$eval("#check", (b) => b.disabled), true, "Check disabled while the file is read");
      expectEqual(await page.$eval("#chosen", (c) => c.textContent), "Reading structure.txt…", "what the page says");
      await page.$eval("#form", (f) => f.requestSubmit());
      await new Promise((resolve) => setTimeout(resolve, 200));
      expectEqual(await page.evaluate(() => document.body.dataset.status), undefined,
                  "the status of a check asked for while the file is read");
    } finally {
      await page.evaluate(() => window.releaseRead());
    }
    await page.waitForFunction(() => !document.getElementById("check").disabled);
    expectEqual(await page.$eval("#chosen", (c) => c.textContent.startsWith("Chosen: structure.txt")), true,
                "the file chosen");
    const dir = await sandbox("structure.txt");
    const cli = await runTool(toolArgs("gnu", { file: "structure.txt" }), dir);
    const shown = await runInPage(page, { file: "structure.txt" }, "gnu");
    expectEqual(shown.text, cli.out.toString("utf8"), "reports");
  });

  await check("of several dropped files the page says that it takes one, and which", async () => {
    const said = await page.evaluate(async () => {
      const files = new DataTransfer();
      files.items.add(new File(["<para>one</para>\r\n"], "one.txt"));
      files.items.add(new File(["<para>two</para>\r\n"], "two.txt"));
      files.items.add(new File(["<para>three</para>\r\n"], "three.txt"));
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: files, bubbles: true, cancelable: true }));
      const chosen = document.getElementById("chosen");
      while (!chosen.textContent.startsWith("Chosen: one.txt")) await new Promise((resolve) => setTimeout(resolve, 20));
      return chosen.textContent;
    });
    expectEqual(said, "Chosen: one.txt (18 bytes). 3 files were dropped; this page checks one file at a time, " +
                "so only one.txt was taken. Drop or choose the others one at a time.", "what the page says");
    const one = await page.evaluate(async () => {
      const files = new DataTransfer();
      files.items.add(new File(["<para>one</para>\r\n"], "alone.txt"));
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: files, bubbles: true, cancelable: true }));
      const chosen = document.getElementById("chosen");
      while (!chosen.textContent.startsWith("Chosen: alone")) await new Promise((resolve) => setTimeout(resolve, 20));
      return chosen.textContent;
    });
    expectEqual(one, "Chosen: alone.txt (18 bytes).", "what the page says of one file");
  });

  // The worker keeps only good answers: a server that answers 503 or 404
  // leaves the stored copies as they were, and they are served instead.
  await check("the page's worker stores no error answers and serves its copies in their place", async () => {
    await page.evaluate(() => Promise.race([
      navigator.serviceWorker.ready,
      new Promise((resolve, reject) => setTimeout(() => reject(new Error("no service worker")), 10000)),
    ]).then(() => true));
    await page.reload({ waitUntil: "load" });  // the worker now controls the page and has its files
    await page.waitForFunction(() => document.body.dataset.ready === "true", { timeout: 30000 });
    for (const status of [503, 404]) {
      serving.failing = status;
      try {
        await page.reload({ waitUntil: "load" });
        await page.waitForFunction(() => document.body.dataset.ready === "true", { timeout: 15000 });
      } finally {
        serving.failing = 0;
      }
      const stored = await page.evaluate(async () => {
        const statuses = [];
        for (const name of await caches.keys()) {
          const cache = await caches.open(name);
          for (const request of await cache.keys()) statuses.push((await cache.match(request)).status);
        }
        return statuses;
      });
      if (stored.length === 0 || stored.some((s) => s !== 200))
        throw new Error("after a " + status + " the stored answers are " + JSON.stringify(stored));
    }
    // Then without the server: the stored copies still open the page.
    serving.failing = "offline";
    try {
      await page.reload({ waitUntil: "load" });
      await page.waitForFunction(() => document.body.dataset.ready === "true", { timeout: 15000 });
    } finally {
      serving.failing = 0;
    }
  });

  await check("the page ran without script errors", async () => expectEqual(pageErrors, [], "errors"));

  // Last, as it stops the server: once loaded, the page opens and checks
  // without it.
  await check("the page works offline once loaded", async () => {
    await page.evaluate(() => Promise.race([
      navigator.serviceWorker.ready,
      new Promise((resolve, reject) => setTimeout(() => reject(new Error("no service worker")), 10000)),
    ]).then(() => true));
    await page.reload({ waitUntil: "load" });  // the worker now controls the page and has its files
    await page.waitForFunction(() => document.body.dataset.ready === "true", { timeout: 30000 });
    await new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    });
    await page.reload({ waitUntil: "load" });
    await page.waitForFunction(() => document.body.dataset.ready === "true", { timeout: 30000 });
    const shown = await runInPage(page, { file: "structure.txt" }, "gnu");
    expectEqual(shown.status, 1, "exit statuses");
  });
} finally {
  await browser.close();
  server.close();
  await fs.rm(downloads, { recursive: true, force: true });
}
console.log("browser: " + passes + " passed, " + failures + " failed");
process.exit(failures === 0 ? 0 : 1);
