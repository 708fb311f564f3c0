// arguments: message. Throws an error of the message outside the script, as a fault in the page would.
const message = arguments[0];
setTimeout(() => {
  throw new Error(message);
}, 0);
return true;
