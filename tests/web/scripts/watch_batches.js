// The batches of changes the watch of watch_folder.js has reported.
return window.watchBatches;
