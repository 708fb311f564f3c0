// arguments: text, buttons selector. Clicks the enabled button of that text; false when none shows yet.
const button = [...document.querySelectorAll(arguments[1])].find(
  (b) => b.textContent.trim() === arguments[0] && !b.disabled,
);
if (!button) return false;
button.click();
return true;
