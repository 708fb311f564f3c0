// Whether the watch of watch_folder.js has reported a batch of changes.
return window.watchBatches.length > 0;
