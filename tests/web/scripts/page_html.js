// The whole document as markup.
return document.documentElement.outerHTML;
