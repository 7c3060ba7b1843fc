// The page's speed on a 5 MB book, for the bench table (not a test): the
// check in the page against the native tool on the same file, and the time
// until the HTML report of it is loaded and laid out.
//
//   node speed.mjs SITE_DIR ICADDLINT
import { execFileSync } from "node:child_process";
import { createReadStream, promises as fs } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

const [siteDir, tool] = process.argv.slice(2).map((p) => path.resolve(p));
const work = await fs.mkdtemp(path.join(os.tmpdir(), "icaddlint-speed-"));

// About 5 MB of tagged text with a fault every few hundred lines; the
// lines as long as LINE_LENGTH says (300 characters unless told).
const lineLength = Number(process.env.LINE_LENGTH || 300);
function book() {
  const lines = ["<h1>A long book</h1>"];
  const words = "the quick brown fox jumps over a lazy dog while transcribers prepare braille".split(" ");
  let size = 0;
  for (let i = 0; size < 5 * 1024 * 1024; i++) {
    let text = "";
    while (text.length < lineLength) text += words[(i * 7 + text.length) % words.length] + " ";
    let line = "<para>" + text.trim() + "</para>";
    if (i % 400 === 0) line = "<para>" + text.trim() + " <foo> 3 > 2</para>";
    if (i % 1000 === 5) line = "<para>" + text.trim();
    lines.push(line);
    size += line.length + 2;
  }
  return lines.join("\r\n") + "\r\n";
}

const name = "book.txt";
await fs.writeFile(path.join(work, name), book(), "latin1");
const bytes = (await fs.stat(path.join(work, name))).size;

function best(times) { return Math.min(...times); }
function nativeSeconds(args) {
  const times = [];
  for (let i = 0; i < 5; i++) {
    const started = process.hrtime.bigint();
    try { execFileSync(tool, args, { cwd: work, stdio: "ignore" }); } catch { /* errors found: status 1 */ }
    times.push(Number(process.hrtime.bigint() - started) / 1e9);
  }
  return best(times);
}

const server = http.createServer((request, response) => {
  const file = request.url.startsWith("/work/") ? path.join(work, request.url.slice(6))
                                                 : path.join(siteDir, request.url === "/" ? "index.html" : request.url);
  const type = file.endsWith(".wasm") ? "application/wasm" : file.endsWith(".js") ? "text/javascript"
             : file.endsWith(".css") ? "text/css" : "text/html; charset=utf-8";
  response.writeHead(200, { "Content-Type": type });
  createReadStream(file).on("error", () => response.end()).pipe(response);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const site = "http://127.0.0.1:" + server.address().port + "/";
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true,
  args: [...(process.getuid() === 0 ? ["--no-sandbox"] : []), "--disable-gpu", "--disable-dev-shm-usage"],
});
try {
  const page = await browser.newPage();
  await page.goto(site);
  await page.waitForFunction(() => document.body.dataset.ready === "true");
  await (await page.$("#file")).uploadFile(path.join(work, name));
  await page.waitForFunction(() => !document.getElementById("check").disabled);
  async function inPage(format) {
    await page.select("#format", format);
    const times = [];
    for (let i = 0; i < 5; i++) {
      await page.evaluate(() => delete document.body.dataset.status);
      await page.click("#check");
      await page.waitForFunction(() => document.body.dataset.status !== undefined, { timeout: 120000 });
      times.push(await page.evaluate(() => Number(document.body.dataset.elapsed) / 1000));
    }
    return best(times);
  }
  const rows = [];
  for (const format of ["text", "gnu", "json", "html"]) {
    const native = format === "html" ? nativeSeconds(["--format=json", name]) : nativeSeconds(["--format=" + format, name]);
    const wasm = await inPage(format);
    rows.push([format, native, wasm]);
  }
  const report = await page.$eval("#download-report", (a) => fetch(a.href).then((r) => r.text()));
  await fs.writeFile(path.join(work, "report.html"), report);
  const layouts = [];
  for (let i = 0; i < 3; i++) {
    const view = await browser.newPage();
    await view.setViewport({ width: 1200, height: 900 });
    await view.goto(site + "work/report.html", { waitUntil: "load", timeout: 120000 });
    // Until the first frame after load: parsed, styled and laid out.
    layouts.push(await view.evaluate(() => new Promise((resolve) => {
      document.body.getBoundingClientRect();
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() / 1000), 0));
    })));
    await view.close();
  }
  console.log("file: " + bytes + " bytes; HTML report: " + Buffer.byteLength(report) + " bytes");
  console.log("format  native s  page s  ratio");
  for (const [format, native, wasm] of rows)
    console.log(format.padEnd(7) + native.toFixed(3).padStart(9) + wasm.toFixed(3).padStart(8) +
                (wasm / native).toFixed(2).padStart(7) + (format === "html" ? "  (native: json)" : ""));
  console.log("HTML report loaded and laid out: " + best(layouts).toFixed(2) + " s");
} finally {
  await browser.close();
  server.close();
  await fs.rm(work, { recursive: true, force: true });
}
