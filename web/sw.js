// Keeps the page's files for a visit without the network: each is fetched
// from the server while it answers (and kept), and taken from what was kept
// when it does not. Only the page's own files; nothing else is fetched.
'use strict';

const KEPT = 'intro-page';
const FILES = ['./', 'index.html', 'page.js', 'synth-worker.js', 'sound-worklet.js', 'intro.js', 'intro.wasm',
  'song-chunks.wasm', 'song-chunks-simd.wasm', 'sound-device.wasm'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(KEPT).then((kept) => kept.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      // A copy cut short (the server gone halfway) is not kept.
      caches.open(KEPT).then((kept) => kept.put(request, copy)).catch(() => {});
    }
    return response;
  }).catch(() => caches.match(request, { ignoreSearch: true }).then((kept) => kept || Response.error())));
});
