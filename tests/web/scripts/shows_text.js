// arguments: text. Whether the page shows it anywhere.
return document.body.innerText.includes(arguments[0]);
