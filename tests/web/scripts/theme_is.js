// arguments: theme. Whether the page shows the theme.
return document.documentElement.dataset.theme === arguments[0];
