// Offline play: this build's files, kept in a cache named for the build and served from it
// first. The web build writes the build's name and its file list in (tools/webpage.mjs
// worker); every address is relative to this file, so the folder works from any host and
// path. Saves are in IndexedDB, which nothing here touches.
"use strict";

const kBuild = "@BUILD@";
const kFiles = ["@FILES@"];
const kPrefix = "korvane-";
const kCache = kPrefix + kBuild;

// A new build's files are all fetched before it takes over; then it takes over at once
// (the page says a new version is ready, and a reload shows it).
self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    await cache.addAll(kFiles.map((name) => new Request(name, { cache: "reload" })));
    await self.skipWaiting();
  })());
});

// The caches of older builds go once this one is in charge.
self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(kPrefix) && name !== kCache) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The page's own files come from the cache; the query (?seed=4) does not make another page.
// Anything else (downloads of a save, other addresses) is left to the browser.
const kOwn = new Set(kFiles.map((name) => new URL(name, self.location.href).href));
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const address = new URL(request.url);
  address.search = "";
  address.hash = "";
  if (!kOwn.has(address.href)) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const kept = await cache.match(request, { ignoreSearch: true });
    return kept || fetch(request);
  })());
});
