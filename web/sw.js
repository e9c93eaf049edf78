// Offline play: this build's files, kept in a cache named for the build and served from it
// first. The web build writes the build's name and its file list in (tools/webpage.mjs
// worker); every address is relative to this file, so the folder works from any host and
// path. Saves are in IndexedDB, which nothing here touches.
"use strict";

const kBuild = "@BUILD@";
const kFiles = ["@FILES@"];
const kPrefix = "korvane-";
const kCache = kPrefix + kBuild;
// The page itself is kept once, as "./"; "index.html" is the same file.
const kPage = new URL("./", self.location.href).href;
const kIndex = new URL("index.html", self.location.href).href;

// The page registers this worker once it shows its first frame, so every file it used is in
// the browser's HTTP cache by then: each is asked for again with "no-cache", which the host
// answers with "304 Not Modified" for what the page has just fetched (no second download)
// and with the file itself when it changed. A build's files are all fetched before it is
// installed.
// The page itself the browser holds under the address a window opened it at ("./?seed=4"):
// that address is asked for, so it too is "not modified", and the answer kept as "./".
async function pageRequest() {
  const windows = await self.clients.matchAll({ type: "window", includeUncontrolled: true });
  for (const client of windows) {
    const address = new URL(client.url);
    address.hash = "";
    const bare = new URL(address.href);
    bare.search = "";
    if (bare.href === kPage || bare.href === kIndex) return new Request(address.href, { cache: "no-cache" });
  }
  return new Request(kPage, { cache: "no-cache" });
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    const page = await fetch(await pageRequest());
    if (!page.ok) throw new Error("the page: " + page.status);
    await cache.addAll(kFiles.filter((name) => new URL(name, self.location.href).href !== kPage)
                             .map((name) => new Request(name, { cache: "no-cache" })));
    await cache.put(kPage, page);
    // The first worker has no page of an older build to wait for.
    const registration = self.registration;
    if (!registration.active) await self.skipWaiting();
  })());
});

// A new build waits until the page's "Update now" asks it to take over; the page then
// reloads once, into it.
self.addEventListener("message", (event) => {
  if (event.data === "take-over") self.skipWaiting();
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
  if (address.href === kIndex) address.href = kPage;
  if (!kOwn.has(address.href)) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const kept = await cache.match(address.href);
    return kept || fetch(request);
  })());
});
