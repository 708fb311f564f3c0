// The items of the open menu by their labels (the first text of each, without its shortcut).
return [...document.querySelectorAll('[role=menuitem]')].map((i) => i.firstChild.textContent);
