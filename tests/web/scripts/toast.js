// arguments: text. Whether a notice holding the text shows.
return [...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes(arguments[0]));
