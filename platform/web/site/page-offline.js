// After one visit the pages start without a network: the folder's service
// worker (service-worker.js) keeps its files. Only a secure page (https, or
// 127.0.0.1) may have one; elsewhere the pages need the network as before.
// On a first visit the worker fetches every file of the folder, both
// programs' among them: it starts once the program has drawn its first
// picture, so that the copying never holds up the start.
'use strict';

if ('serviceWorker' in navigator && window.isSecureContext) {
  varmixCanvas.firstFrame.then(() => navigator.serviceWorker.register('service-worker.js'))
    .catch((error) => console.warn(`no offline copy: ${error.message}`));
}
