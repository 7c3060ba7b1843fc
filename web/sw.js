// Keeps the page's files, so that it opens and runs without a network.
const CACHE = "icaddlint-v1";
const FILES = ["./", "index.html", "style.css", "app.js", "rules.js", "icaddlint.js", "icaddlint.wasm"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)));
});

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  // The network first, so a new version is taken when there is one.
  event.respondWith(
    fetch(event.request)
      .then((response) => {
        const copy = response.clone();
        caches.open(CACHE).then((cache) => cache.put(event.request, copy));
        return response;
      })
      .catch(() => caches.match(event.request)));
});
