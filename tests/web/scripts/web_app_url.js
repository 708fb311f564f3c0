// The service address the shell handed to the page.
return window.__KESTRAFIN_INTERNALS__.config.webAppUrl;
