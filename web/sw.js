// Keeps the page's files, so that it opens and runs without a network.
// Only good answers are stored: an error answer (a 503 of a server that is
// down, a 404) never replaces a stored copy, and the stored copy is served
// in its place.
const CACHE = "icaddlint-v2";
const FILES = ["./", "index.html", "style.css", "app.js", "rules.js", "icaddlint.js", "icaddlint.wasm"];

self.addEventListener("install", (event) => {
  // addAll fails on an answer that is not ok, and the worker is then not installed.
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)));
});

// The caches of earlier versions, which may hold error answers, go.
self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys().then((names) =>
    Promise.all(names.filter((name) => name.startsWith("icaddlint-") && name !== CACHE)
                     .map((name) => caches.delete(name)))));
});

async function answer(event) {
  let response;
  try {
    response = await fetch(event.request);
  } catch (error) {
    const stored = await caches.match(event.request);
    if (stored) return stored;
    throw error;
  }
  if (response.ok) {
    const copy = response.clone();
    event.waitUntil(caches.open(CACHE).then((cache) => cache.put(event.request, copy)));
    return response;
  }
  return (await caches.match(event.request)) || response;
}

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  // The network first, so a new version is taken when there is one.
  event.respondWith(answer(event));
});
