// arguments: environment. Runs the open test case in the environment from the run bar.
const input = document.querySelector('.run-bar input[name=environment]');
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0]);
input.dispatchEvent(new Event('input', { bubbles: true }));
setTimeout(() => document.querySelector('.run-bar .run-button').click(), 50);
return true;
