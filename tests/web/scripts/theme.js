// The theme the page shows.
return document.documentElement.dataset.theme;
